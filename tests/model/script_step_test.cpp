// Steps on a screenplay: what each does, that it fails cleanly where it does not fit, that its
// inverse gives back the screenplay to the byte and the id, and how positions move through it.
#include "model/script_step.h"
#include "model/style_runs.h"

#include "script_description.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Style bits are joined with | and the expected descriptions print the sum after the colon: 5+5:1
// is five characters from offset 5 in bold, 0+11:3 is bold and italic, and 5+5:17 further down is
// bold (1) with omitted (16).
constexpr quint8 b = TextStyle::bold;
constexpr quint8 i = TextStyle::italic;

// sample() gives out the ids 1 to 5. The cases below therefore take 9 or 77 for a paragraph that
// is to be new, and 42 for one that does not exist.
ParagraphId id(quint32 n) {
    return ParagraphId(n);
}

// Offsets count UTF-16 units, as QString does, and the end of the text is a position too:
// paragraph 2 has 11 characters and takes 0 to 11.
ScriptPosition at(quint32 paragraph, qsizetype offset) {
    return {id(paragraph), offset};
}

// Paragraphs 1, 2, 3, …: a heading with its own number, an action with bold in it, a cue marked
// as the second speaker, its speech, and text with a character outside the BMP.
Screenplay sample() {
    // The cases write offsets, ids and whole descriptions of this screenplay as literals, so a
    // changed text, mark or order here changes what nearly every table below must expect.
    Screenplay s;
    ScriptLine heading{Element::scene, u"INT. HALL"_s};
    heading.sceneNumber = u"4A"_s;
    // The bold run is offset 5, length 5: it covers "falls" and leaves the full stop plain. So
    // offset 7 is inside bold, 10 is its end, and a range from 0 to 7 is part plain, part bold.
    ScriptLine action{Element::action, u"Rain falls."_s, {{5, 5, b}}};
    ScriptLine cue{Element::character, u"ANNA"_s};
    // With the mark set, this cue cannot become an action by a bare SetElement, and setting the
    // mark once more changes nothing; both are cases below.
    cue.dualDialogue = true;
    ScriptLine speech{Element::dialogue, u"Hello."_s};
    // Four units long: a at 0, the surrogate pair at 1 and 2, b at 3. Offset 2 splits the pair and
    // has to be refused, while 3 is a proper place to type.
    ScriptLine emoji{Element::action, u"a\U0001F600b"_s};
    s.lines = {heading, action, cue, speech, emoji};
    // Ids follow the order of the lines and start at 1, so id(k + 1) is the line with index k.
    // ScriptSteps::move takes indices and the steps take ids, which is easy to mix up in the
    // cases.
    for (qsizetype k = 0; k < s.lines.size(); ++k)
        s.lines[k].id = id(quint32(k + 1));
    return s;
}

// Neither encoded() nor == takes notice of ids, so the tests compare this list as well. Without
// it, a step that gave back the right text under the wrong id would pass.
QList<ParagraphId> ids(const Screenplay& s) {
    QList<ParagraphId> out;
    for (const ScriptLine& line : s.lines)
        out.append(line.id);
    return out;
}

// Every position of the screenplay, both halves of a surrogate pair aside.
QList<ScriptPosition> positions(const Screenplay& s) {
    QList<ScriptPosition> out;
    for (const ScriptLine& line : s.lines) {
        // The end of the text counts as a position, hence <=; an empty paragraph still yields one.
        for (qsizetype k = 0; k <= line.text.size(); ++k) {
            // The bound on k comes before text[k] is read, because at the end of the line there is
            // no character to look at. In sample() this leaves out only offset 2 of paragraph 5.
            if (k > 0 && k < line.text.size() && line.text[k].isLowSurrogate())
                continue;
            out.append({line.id, k});
        }
    }
    return out;
}

// The only lines that change: all the others are as in sample().
QString unchangedRest(const Screenplay& s, qsizetype from) {
    // Paragraphs are told apart by the separator alone, so no text in a case may contain " / ". A
    // start past the last paragraph gives an empty string, which is how the case that names all
    // five paragraphs compares nothing with nothing.
    const QStringList lines = describeParagraphs(s).split(u" / "_s);
    return lines.mid(from).join(u" / "_s);
}

} // namespace

// Each case runs forwards, back and forwards again on one screenplay. The result is compared in
// two parts: the paragraphs the case spells out, and the rest, which must read as in the original.
TEST(ScriptSteps, EachStepChangesWhatItSaysAndItsInverseGivesAllBack) {
    const Screenplay original = sample();
    struct Case {
        const char* name;
        QList<ScriptStep> steps;
        // Whole paragraphs only: the number of separators in here decides where the untouched rest
        // begins.
        QString firstLines; // the first paragraphs afterwards, up to those left as they were
        qsizetype sameFrom; // from which paragraph on sample() is unchanged (shifted)
    };
    // Steps built by ScriptSteps from original.lines are worked out while the table is filled,
    // before any case runs. They fit only because each case starts from a fresh copy of that same
    // original.
    const QList<Case> cases{
        {"plain text inside bold takes no bold",
         {ScriptStep::insertText(at(2, 7), u"xy"_s)},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain faxylls.\" 5+2:1 9+3:1"_s,
         2},
        {"bold text at the end of bold joins it",
         {ScriptStep::insertText(at(2, 10), u"!!"_s, b)},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls!!.\" 5+7:1"_s,
         2},
        {"a split gives the text after it to a new paragraph",
         {ScriptStep::split(at(2, 5), id(9), Element::action)},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain \" / 9 action \"falls.\" 0+5:1"_s,
         2},
        {"a split at the start leaves the first paragraph empty with its marks",
         {ScriptStep::split(at(1, 0), id(9), Element::scene)},
         u"1 scene \"\" #4A / 9 scene \"INT. HALL\""_s,
         1},
        {"a deletion inside a paragraph takes its styles along",
         {ScriptStep::deleteRange(at(2, 3), at(2, 8))},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rails.\" 3+2:1"_s,
         2},
        {"a deletion over three paragraphs keeps the first one's element and marks",
         {ScriptStep::deleteRange(at(1, 4), at(3, 2))},
         u"1 scene \"INT.NA\" #4A"_s,
         3},
        {"a join keeps the first paragraph", ScriptSteps::join(original.lines, id(3)),
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\" 5+5:1 / 3 character \"ANNAHello.\" "
         u"dual"_s,
         4},
        {"an element change clears first the marks the element cannot carry",
         ScriptSteps::setElement(original.lines, id(1), Element::action),
         u"1 action \"INT. HALL\""_s, 1},
        {"emphasis set only where it lacks",
         ScriptSteps::style(original.lines, at(2, 0), at(3, 2), b | i, true),
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\" 0+11:3 / "
         u"3 character \"ANNA\" 0+2:3 dual"_s,
         3},
        {"emphasis cleared", ScriptSteps::style(original.lines, at(2, 0), at(2, 11), b, false),
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\""_s, 2},
        {"marks and the title page",
         {ScriptStep::SetDual{id(3), false}, ScriptStep::SetSceneNumber{id(1), u"12"_s},
          ScriptStep::SetTitle{TitleField::title, u"Rain"_s},
          ScriptStep::SetFlag{ScriptFlag::sceneNumbers, true}},
         u"1 scene \"INT. HALL\" #12 / 2 action \"Rain falls.\" 5+5:1 / 3 character \"ANNA\""_s,
         3},
        {"a scene moved to the top keeps every paragraph whole",
         {*ScriptSteps::move(original.lines, 2, 3, 0)},
         u"3 character \"ANNA\" dual / 4 dialogue \"Hello.\" / 1 scene \"INT. HALL\" #4A / "
         u"2 action \"Rain falls.\" 5+5:1"_s,
         4},
        {"the first paragraph moved to the end",
         {*ScriptSteps::move(original.lines, 0, 0, 5)},
         u"2 action \"Rain falls.\" 5+5:1 / 3 character \"ANNA\" dual / 4 dialogue \"Hello.\" / "
         u"5 action \"a\U0001F600b\" / 1 scene \"INT. HALL\" #4A"_s,
         5},
        {"the whole title page, one step a text and one for the entries of their own",
         ScriptSteps::titlePage(original.titlePage,
                                [] {
                                    TitlePage p{u"Rain"_s, u"Ada"_s, u"c"_s, false};
                                    p.credit = u"Story by"_s;
                                    p.notes = u"one\ntwo"_s;
                                    // Offset 4 is just after the line break, as "one" and the
                                    // break take 0 to 3, so the run covers "two". Styles in a
                                    // title text count from the start of the whole text, not of
                                    // its line.
                                    p.stylesOf(TitleField::notes) = {{4, 3, TextStyle::bold}};
                                    p.others = {{u"Revision"_s, u"Blue"_s}};
                                    return p;
                                }()),
         u"1 scene \"INT. HALL\" #4A"_s, 1},
        {"a note typed inside a paragraph is text marked as a note",
         {ScriptStep::insertNote(at(2, 4), u" why?"_s)},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain why? falls.\" 4+5:8 10+5:1"_s,
         2},
        {"omitting a paragraph and part of the next marks their text omitted",
         ScriptSteps::style(original.lines, at(2, 0), at(3, 2), TextStyle::omitted, true),
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\" 0+5:16 5+5:17 10+1:16 / "
         u"3 character \"ANNA\" 0+2:16 dual"_s,
         3},
        {"omitting paragraphs whole", ScriptSteps::omitParagraphs(original.lines, 0, 1, true),
         u"1 scene \"INT. HALL\" 0+9:16 #4A / 2 action \"Rain falls.\" 0+5:16 5+5:17 10+1:16"_s, 2},
        {"an action line centred, then made a section of level 2",
         {ScriptStep::SetCentred{id(2), true}, ScriptStep::SetCentred{id(2), false},
          ScriptStep::SetElement{id(2), Element::section}, ScriptStep::SetLevel{id(2), 2}},
         u"1 scene \"INT. HALL\" #4A / 2 section \"Rain falls.\" 5+5:1 level 2"_s,
         2},
        {"a section made action loses its level first",
         [] {
             QList<ScriptStep> steps{ScriptStep::SetElement{id(2), Element::section},
                                     ScriptStep::SetLevel{id(2), 3}};
             // setElement looks at the marks the paragraph has now. In the original, paragraph 2
             // is already an action without a level, so the steps are worked out on a scratch copy
             // where it is a section of level 3.
             Screenplay s = sample();
             ScriptSteps::apply(s, steps);
             steps.append(ScriptSteps::setElement(s.lines, id(2), Element::action));
             // Only fits once the paragraph is an action again, so it also shows that the steps
             // before it left no level and no section behind.
             steps.append(ScriptStep::SetCentred{id(2), true});
             return steps;
         }(),
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\" 5+5:1 centred"_s, 2},
        {"a heading coloured, recoloured, then made action loses its colour first",
         [] {
             // Two colours in a row make the undoing pass through both: the inverse of the second
             // has to bring back 2, not an uncoloured heading.
             QList<ScriptStep> steps{ScriptStep::SetColour{id(1), 2},
                                     ScriptStep::SetColour{id(1), 5}};
             Screenplay s = sample();
             ScriptSteps::apply(s, steps);
             // Worked out where the heading has colour 5 as well as its number 4A. Both must go
             // before the element changes, which is why the expected line ends with colour 6 and
             // has no #4A.
             steps.append(ScriptSteps::setElement(s.lines, id(1), Element::action));
             steps.append(ScriptStep::SetElement{id(1), Element::section});
             steps.append(ScriptStep::SetColour{id(1), 6});
             return steps;
         }(),
         u"1 section \"INT. HALL\" colour 6"_s, 1},
        {"text after a character outside the BMP",
         {ScriptStep::insertText(at(5, 3), u"c"_s)},
         u"1 scene \"INT. HALL\" #4A / 2 action \"Rain falls.\" 5+5:1 / 3 character \"ANNA\" dual "
         u"/ "
         u"4 dialogue \"Hello.\" / 5 action \"a\U0001F600cb\""_s,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay s = original;
        // apply changes s in place and returns in done the steps as they were carried out. Those,
        // not the ones in the table, are what can be inverted and mapped.
        const AppliedSteps outcome = ScriptSteps::apply(s, c.steps);
        ASSERT_TRUE(outcome.ok) << outcome.failure.toStdString();
        // A step that changes nothing is left out of done, so equal sizes mean that each step of
        // the case had an effect.
        EXPECT_EQ(outcome.done.size(), c.steps.size());
        EXPECT_TRUE(describeParagraphs(s).startsWith(c.firstLines))
            << describeParagraphs(s).toStdString();
        // The two sides start at different places when the number of paragraphs changes. After the
        // split of paragraph 2 the case names three paragraphs, so s is read from index 3 and the
        // original from index 2; both begin with paragraph 3.
        EXPECT_EQ(unchangedRest(s, c.firstLines.count(u" / "_s) + 1),
                  unchangedRest(original, c.sameFrom));
        const Screenplay after = s;

        // Undone newest first, from the steps as done alone.
        QList<ScriptStep> back;
        // An inverse fits the screenplay as its own step left it, so the order has to be reversed.
        // After a split and typing in the new paragraph, say, the typing must go before the
        // paragraph can.
        for (qsizetype k = outcome.done.size() - 1; k >= 0; --k)
            back.append(outcome.done[k].inverted());
        ASSERT_TRUE(ScriptSteps::apply(s, back).ok);
        EXPECT_EQ(s.encoded(), original.encoded());
        EXPECT_EQ(ids(s), ids(original));
        // Done again: the same paragraphs with the same ids.
        ASSERT_TRUE(ScriptSteps::apply(s, outcome.done).ok);
        // Redoing has to bring back the same ids too, such as 9 for the split, since later steps
        // name their paragraphs by id.
        EXPECT_EQ(s.encoded(), after.encoded());
        EXPECT_EQ(ids(s), ids(after));
    }
}

// A step that does not fit is refused as a whole, with a reason, and leaves bytes and ids alone.
// Many cases sit right beside a valid value: offset 12 in a text of 11 characters, or offset 2 of
// paragraph 5, between the halves of the pair.
TEST(ScriptSteps, AStepThatDoesNotFitFailsAndChangesNothing) {
    const Screenplay original = sample();
    struct Case {
        const char* name;
        ScriptStep step;
    };
    // Single steps are strict where the builders in ScriptSteps are helpful. SetStyle wants a
    // range that lacks the style throughout, as 0 to 7 does not, and SetElement wants marks the
    // new element can carry; ScriptSteps::style and setElement put together several steps that
    // each meet this.
    const QList<Case> cases{
        {"unknown paragraph", ScriptStep::insertText(at(42, 0), u"x"_s)},
        {"no paragraph", ScriptStep::insertText(at(0, 0), u"x"_s)},
        {"offset past the end", ScriptStep::insertText(at(2, 12), u"x"_s)},
        {"negative offset", ScriptStep::deleteRange(at(2, -1), at(2, 2))},
        {"inside a surrogate pair", ScriptStep::insertText(at(5, 2), u"x"_s)},
        {"a deletion ending inside a surrogate pair", ScriptStep::deleteRange(at(5, 0), at(5, 2))},
        {"a newline in inserted text", ScriptStep::insertText(at(2, 0), u"a\nb"_s)},
        {"a range ending before it starts", ScriptStep::deleteRange(at(2, 5), at(2, 3))},
        {"a range ending in an earlier paragraph", ScriptStep::deleteRange(at(3, 0), at(1, 2))},
        {"a split into an id in use", ScriptStep::split(at(2, 3), id(4), Element::action)},
        {"a split into no id", ScriptStep::split(at(2, 3), ParagraphId::none, Element::action)},
        {"an element the marks do not suit", ScriptStep::SetElement{id(3), Element::action}},
        {"a dual mark on an action", ScriptStep::SetDual{id(2), true}},
        {"a scene number on a cue", ScriptStep::SetSceneNumber{id(3), u"1"_s}},
        {"a scene number too long", ScriptStep::SetSceneNumber{id(1), QString(17, u'1')}},
        {"bold where some is bold already", ScriptStep::SetStyle{id(2), 0, 7, b, true}},
        {"italic cleared where there is none", ScriptStep::SetStyle{id(2), 5, 7, i, false}},
        {"an emphasis that does not exist", ScriptStep::SetStyle{id(2), 0, 2, 32, true}},
        {"paragraphs moved among themselves", ScriptStep::Move{id(2), id(4), id(3)}},
        {"a stretch that ends before it starts", ScriptStep::Move{id(4), id(2), id(5)}},
        {"a move after a stranger", ScriptStep::Move{id(2), id(3), id(42)}},
        {"emphasis outside a text of the title page",
         ScriptStep::SetTitle{TitleField::notes, u"ab"_s, {{1, 5, b}}}},
        {"a title page entry without a name",
         ScriptStep::SetTitleEntries{{TitleEntry{u" "_s, u"x"_s}}}},
        {"a level on action", ScriptStep::SetLevel{id(2), 1}},
        {"a centred cue", ScriptStep::SetCentred{id(3), true}},
        {"a card colour on action", ScriptStep::SetColour{id(2), 1}},
        {"a card colour past the palette", ScriptStep::SetColour{id(1), cardColourCount + 1}},
        {"an element that cannot hold the centred mark",
         ScriptStep::Insert{
             at(2, 0),
             {{ScriptLine{},
               ScriptLine{Element::scene, u"X"_s, {}, false, {}, ParagraphId(77), 0, true}}}}},
        {"styles outside the inserted text",
         ScriptStep::Insert{at(2, 0), {{ScriptLine{Element::action, u"ab"_s, {{1, 5, b}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay s = original;
        // Applied directly, without ScriptSteps::apply, so nothing is there to roll back: the step
        // itself must find out that it does not fit before it changes anything.
        const StepResult result = c.step.apply(s);
        EXPECT_EQ(result.status, StepResult::failed);
        EXPECT_FALSE(result.failure.isEmpty());
        EXPECT_EQ(s.encoded(), original.encoded());
        EXPECT_EQ(ids(s), ids(original));
    }

    // In a transaction, the steps before the one that fails are undone.
    Screenplay s = original;
    // The split leaves "Rai" in paragraph 2 and "n falls." in 9, and the second step makes that
    // "xn falls.". The third then fails because 9 is an action, and the two that went well have to
    // be taken back.
    const AppliedSteps outcome = ScriptSteps::apply(
        s, {ScriptStep::split(at(2, 3), id(9), Element::action),
            ScriptStep::insertText(at(9, 0), u"x"_s), ScriptStep::SetDual{id(9), true}});
    EXPECT_FALSE(outcome.ok);
    // With done empty after a failure, a caller has nothing left to undo.
    EXPECT_TRUE(outcome.done.isEmpty());
    EXPECT_EQ(s.encoded(), original.encoded());
    EXPECT_EQ(ids(s), ids(original));
}

// A step can be applied, failed or unchanged. The last is no error, but it is kept apart from
// applied so that a step without effect does not end up among those done.
TEST(ScriptSteps, StepsThatChangeNothingAreKnownAsSuch) {
    const Screenplay original = sample();
    // Each of these asks for what sample() already holds, or has an empty text or range. The first
    // three are looked up by index at the end of the test, so they must keep their places.
    const QList<ScriptStep> steps{
        ScriptStep::insertText(at(2, 3), QString()),
        ScriptStep::deleteRange(at(2, 3), at(2, 3)),
        ScriptStep::SetElement{id(2), Element::action},
        ScriptStep::SetDual{id(3), true},
        ScriptStep::SetSceneNumber{id(1), u"4A"_s},
        ScriptStep::SetStyle{id(2), 4, 4, b, true},
        ScriptStep::SetTitle{TitleField::author, QString()},
        ScriptStep::SetFlag{ScriptFlag::titlePage, true},
        ScriptStep::Move{id(2), id(3), id(1)}, // where it is already
        ScriptStep::SetTitle{TitleField::source, QString()},
        ScriptStep::SetTitleEntries{{}},
    };
    for (const ScriptStep& step : steps) {
        Screenplay s = original;
        EXPECT_EQ(step.apply(s).status, StepResult::unchanged);
    }
    // The same steps in one transaction: none of them may show up in done.
    Screenplay s = original;
    EXPECT_TRUE(ScriptSteps::apply(s, steps).done.isEmpty());
    // The builders give an empty list rather than steps without effect. The range 5 to 10 is
    // exactly the bold run, so nothing in it lacks bold.
    EXPECT_TRUE(ScriptSteps::style(original.lines, at(2, 5), at(2, 10), b, true).isEmpty());
    EXPECT_TRUE(ScriptSteps::titlePage(original.titlePage, original.titlePage).isEmpty());
    EXPECT_TRUE(ScriptSteps::join(original.lines, id(5)).isEmpty()); // nothing after the last
    // A move to either end of itself, or out of the lines, is none.
    for (qsizetype before : {1, 2, 3, -1, 6})
        EXPECT_FALSE(ScriptSteps::move(original.lines, 1, 2, before)) << before;
    // Without a screenplay, only the empty ones.
    EXPECT_TRUE(steps[0].isEmpty());
    EXPECT_TRUE(steps[1].isEmpty());
    // Whether this one changes anything depends on the element paragraph 2 has, so it cannot be
    // known from the step alone.
    EXPECT_FALSE(steps[2].isEmpty());
}

TEST(ScriptSteps, PositionsMoveWithTheText) {
    Screenplay s = sample();
    struct Case {
        const char* name;
        ScriptStep step;
        ScriptPosition position;
        // Matters where text is put in exactly at the position: -1 keeps it before the new text, 1
        // puts it after. With two characters typed at 4, position 4 stays at 4 or goes to 6.
        int assoc;
        ScriptPosition expected;
        // Set when the text around the position was taken out. The position then lands where the
        // deletion began; one further on only shifts and stays false.
        bool deleted;
    };
    // Two results worked out: deleting 2 to 6 takes four characters, so 9 becomes 5. Deleting from
    // offset 2 of paragraph 1 to offset 1 of paragraph 3 leaves 3:3 two characters past the end of
    // the deletion, which puts it at 2 + 2 = 4 in paragraph 1.
    const QList<Case> cases{
        {"before an insertion", ScriptStep::insertText(at(2, 4), u"xy"_s), at(2, 3), 1, at(2, 3),
         false},
        {"at an insertion, kept before", ScriptStep::insertText(at(2, 4), u"xy"_s), at(2, 4), -1,
         at(2, 4), false},
        {"at an insertion, put after", ScriptStep::insertText(at(2, 4), u"xy"_s), at(2, 4), 1,
         at(2, 6), false},
        {"in another paragraph", ScriptStep::insertText(at(2, 0), u"xy"_s), at(3, 1), 1, at(3, 1),
         false},
        {"after a split, into the new paragraph",
         ScriptStep::split(at(2, 5), id(9), Element::action), at(2, 8), 1, at(9, 3), false},
        {"inside a deletion", ScriptStep::deleteRange(at(2, 2), at(2, 6)), at(2, 4), 1, at(2, 2),
         true},
        {"after a deletion", ScriptStep::deleteRange(at(2, 2), at(2, 6)), at(2, 9), 1, at(2, 5),
         false},
        {"in a paragraph a deletion took", ScriptStep::deleteRange(at(1, 2), at(3, 1)), at(2, 4), 1,
         at(1, 2), true},
        {"after a deletion's end, joined to the first paragraph",
         ScriptStep::deleteRange(at(1, 2), at(3, 1)), at(3, 3), 1, at(1, 4), false},
        {"a join moves the second paragraph onto the first", ScriptSteps::join(s.lines, id(3))[0],
         at(4, 2), 1, at(3, 6), false},
        {"an element change moves nothing", ScriptStep::SetElement{id(2), Element::shot}, at(2, 3),
         1, at(2, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay copy = s;
        const StepResult result = c.step.apply(copy);
        ASSERT_EQ(result.status, StepResult::applied) << result.failure.toStdString();
        // The mapping is asked of the step as done, not of the one in the table.
        const MappedPosition mapped = result.done.map(c.position, c.assoc);
        EXPECT_EQ(mapped.position, c.expected);
        EXPECT_EQ(mapped.deleted, c.deleted);
    }
}

// Through a step and then its inverse as its mirror, every position comes back where it was;
// without the mirror, every one outside what the step removed does.
TEST(ScriptSteps, PositionsComeBackThroughAStepAndItsInverse) {
    const Screenplay original = sample();
    // These cover text put in, breaks put in and taken out, and deletions within one paragraph and
    // over several, each applied to a fresh sample().
    const QList<ScriptStep> steps{
        ScriptStep::insertText(at(2, 4), u"xy"_s),
        ScriptStep::split(at(2, 5), id(9), Element::action),
        ScriptStep::deleteRange(at(2, 2), at(2, 6)),
        ScriptStep::deleteRange(at(1, 4), at(4, 2)),
        ScriptSteps::join(original.lines, id(2))[0],
        ScriptStep::Insert{at(3, 2),
                           {{ScriptLine{Element::action, u"ab"_s},
                             [] {
                                 ScriptLine l{Element::shot, u"CLOSE"_s};
                                 // A new paragraph brings its id along in the step, and it must be
                                 // one that is not in use.
                                 l.id = id(9);
                                 return l;
                             }()}}},
    };
    for (const ScriptStep& step : steps) {
        Screenplay s = original;
        const StepResult done = step.apply(s);
        ASSERT_EQ(done.status, StepResult::applied) << done.failure.toStdString();
        // Applied to s as the step left it, since the inverse fits nothing else.
        const StepResult undone = done.done.inverted().apply(s);
        ASSERT_EQ(undone.status, StepResult::applied);
        // The 0 is the index of the step that the second one undoes. It matters for positions in
        // removed text: after deleting 2 to 6, offset 4 lies at 2, and the text coming back there
        // would leave it at 2 or push it to 6. Knowing the mirror, the mapping can return 4.
        StepMapping mirrored;
        mirrored.append(done.done);
        mirrored.append(undone.done, 0);
        StepMapping plain;
        plain.append(done.done);
        plain.append(undone.done);
        for (const ScriptPosition& p : positions(original)) {
            // Both sides are tried because they differ just at the edges of a change, where a
            // position is most easily put back wrongly.
            for (int assoc : {-1, 1}) {
                SCOPED_TRACE(testing::Message()
                             << quint32(p.paragraph) << ':' << p.offset << ' ' << assoc);
                EXPECT_EQ(mirrored.map(p, assoc).position, p);
                // Without the mirror, a position the step touched may have lost its exact place,
                // so only the others are held to coming back.
                if (!done.done.map(p, assoc).touched) {
                    EXPECT_EQ(plain.map(p, assoc).position, p);
                }
            }
        }
    }
}

// Ids say which paragraph is which; they are no part of what the paragraph holds, so equal
// paragraphs stay equal and the project file stays as it was.
TEST(ScriptSteps, IdsAreNoPartOfTheContent) {
    const Screenplay withIds = sample();
    // The same content with the ids wiped, so that any difference found below could come only from
    // them.
    Screenplay without = withIds;
    for (ScriptLine& line : without.lines)
        line.id = ParagraphId::none;
    EXPECT_EQ(withIds, without);
    EXPECT_EQ(withIds.encoded(), without.encoded());
    const auto decoded = Screenplay::decoded(withIds.encoded());
    ASSERT_TRUE(decoded.ok());
    // The bytes hold no ids, so a paragraph that has been read back has none, and ids must be
    // given out before a step can name it.
    for (const ScriptLine& line : decoded.value().lines)
        EXPECT_EQ(line.id, ParagraphId::none);
    // Content that differs is unequal whatever the ids say.
    Screenplay other = withIds;
    // The ids are still equal here, so this rules out a comparison that looks at them instead of
    // the content.
    other.lines[1].text = u"Snow falls."_s;
    EXPECT_NE(other, withIds);
}

// Two steps merge only if the second carries on where the first left off. The merged step must
// then do what both did, and its inverse must undo both at once.
TEST(ScriptSteps, KeystrokesInARowMergeIntoOneStep) {
    const Screenplay original = sample();
    struct Case {
        const char* name;
        ScriptStep first;
        ScriptStep second;
        bool merges;
    };
    // Offsets in the second step count after the first. Typing a at 3 and b at 4 carries on; b at
    // 3 would land before the a and stays a step of its own. Deleting 3 to 4 and then 3 to 5 takes
    // 3 to 6 of the original text.
    const QList<Case> cases{
        {"typing on", ScriptStep::insertText(at(2, 3), u"a"_s),
         ScriptStep::insertText(at(2, 4), u"b"_s, b), true},
        {"typing on in bold", ScriptStep::insertText(at(2, 10), u"a"_s, b),
         ScriptStep::insertText(at(2, 11), u"b"_s, b), true},
        {"backspace after backspace", ScriptStep::deleteRange(at(2, 6), at(2, 7)),
         ScriptStep::deleteRange(at(2, 5), at(2, 6)), true},
        {"delete after delete", ScriptStep::deleteRange(at(2, 3), at(2, 4)),
         ScriptStep::deleteRange(at(2, 3), at(2, 5)), true},
        {"typing somewhere else", ScriptStep::insertText(at(2, 3), u"a"_s),
         ScriptStep::insertText(at(2, 3), u"b"_s), false},
        {"typing after a split", ScriptStep::split(at(2, 3), id(9), Element::action),
         ScriptStep::insertText(at(9, 0), u"b"_s), false},
        {"a join, then backspace", ScriptSteps::join(original.lines, id(2))[0],
         ScriptStep::deleteRange(at(2, 10), at(2, 11)), false},
        {"typing, then backspace", ScriptStep::insertText(at(2, 3), u"a"_s),
         ScriptStep::deleteRange(at(2, 3), at(2, 4)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay both = original;
        const StepResult first = c.first.apply(both);
        // Has to run on the result of the first step, whose changes its offsets take into account.
        const StepResult second = c.second.apply(both);
        ASSERT_EQ(first.status, StepResult::applied);
        ASSERT_EQ(second.status, StepResult::applied);
        // Takes the steps as done, so that the merged one can be inverted straight away, as it is
        // below, without using what its own apply returns.
        const std::optional<ScriptStep> one = ScriptSteps::merged(first.done, second.done);
        ASSERT_EQ(one.has_value(), c.merges);
        if (!one)
            continue;
        Screenplay s = original;
        ASSERT_EQ(one->apply(s).status, StepResult::applied);
        // Comparing bytes also covers styles: plain a followed by bold b must stay plain and bold
        // after merging.
        EXPECT_EQ(s.encoded(), both.encoded());
        ASSERT_EQ(one->inverted().apply(s).status, StepResult::applied);
        EXPECT_EQ(s.encoded(), original.encoded());
    }
}

// A step made on an older screenplay (a co-writer's, or one the history keeps) moves over the
// changes made since, or goes when what it acts on is gone.
TEST(ScriptSteps, AStepMovesOverTheChangesMadeSinceIt) {
    const Screenplay original = sample();
    struct Case {
        const char* name;
        // The change that came in between. The step after it is written against the original, as
        // if this one had not happened, and mapped() has to carry it over.
        ScriptStep since;
        ScriptStep step;
        std::optional<QString> after; // the paragraph the step changed, afterwards; none: gone
    };
    // For the deletion over its start: once 0 to 4 is gone, only 4 to 6 of the range 2 to 6 is
    // left, and that is now 0 to 2, so " falls." becomes "alls.". The bold with a break inside it
    // goes entirely, as SetStyle names a single paragraph and its range would now end in another.
    const QList<Case> cases{
        {"text typed before it", ScriptStep::insertText(at(2, 0), u"xx"_s),
         ScriptStep::insertText(at(2, 8), u"!"_s), u"2 action \"xxRain fal!ls.\" 7+3:1 11+2:1"_s},
        {"a split before it", ScriptStep::split(at(2, 5), id(9), Element::action),
         ScriptStep::insertText(at(2, 8), u"!"_s), u"9 action \"fal!ls.\" 0+3:1 4+2:1"_s},
        {"a deletion over its start", ScriptStep::deleteRange(at(2, 0), at(2, 4)),
         ScriptStep::deleteRange(at(2, 2), at(2, 6)), u"2 action \"alls.\" 0+4:1"_s},
        {"a deletion of all of it", ScriptStep::deleteRange(at(2, 1), at(2, 6)),
         ScriptStep::deleteRange(at(2, 2), at(2, 4)), std::nullopt},
        {"bold over text typed before it", ScriptStep::insertText(at(2, 0), u"xx"_s),
         ScriptStep::SetStyle{id(2), 0, 4, b, true}, u"2 action \"xxRain falls.\" 2+4:1 7+5:1"_s},
        {"bold over a break put inside it", ScriptStep::split(at(2, 2), id(9), Element::action),
         ScriptStep::SetStyle{id(2), 0, 4, b, true}, std::nullopt},
        {"an element change of a paragraph joined away",
         ScriptSteps::join(original.lines, id(2))[0],
         ScriptStep::SetElement{id(3), Element::action}, std::nullopt},
        {"an element change of a paragraph still there",
         ScriptSteps::join(original.lines, id(3))[0], ScriptStep::SetElement{id(2), Element::shot},
         u"2 shot \"Rain falls.\" 5+5:1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay s = original;
        const StepResult since = c.since.apply(s);
        ASSERT_EQ(since.status, StepResult::applied);
        // Built from the step as done. Several changes could be appended in the order they were
        // made; one is enough here.
        StepMapping mapping;
        mapping.append(since.done);
        const std::optional<ScriptStep> moved = c.step.mapped(mapping);
        ASSERT_EQ(moved.has_value(), c.after.has_value());
        if (!moved)
            continue;
        // s already holds the change made since, and the moved step is meant for that screenplay,
        // not for the original.
        const StepResult result = moved->apply(s);
        ASSERT_EQ(result.status, StepResult::applied) << result.failure.toStdString();
        const QStringList lines = describeParagraphs(s).split(u" / "_s);
        // A whole entry has to match, so element, text and style runs are all checked, but not
        // where the paragraph stands among the others.
        EXPECT_TRUE(lines.contains(*c.after)) << describeParagraphs(s).toStdString();
    }
}
