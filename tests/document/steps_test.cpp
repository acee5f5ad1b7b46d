// Editing a document by steps with no widget: sessions of typing, Return, Backspace, element
// changes, emphasis, marks and undo replayed from a table, and random sessions whose undo and
// redo must give back every byte and every paragraph id.
#include "document/script_document.h"
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QGuiApplication>
#include <QSet>
#include <QSignalSpy>
#include <QUndoStack>

#include "script_description.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// Makes the one application object the tests share. The static pointer is set on the first call
// and later calls return the same object; it is not deleted, so it lasts until the process ends.
// Each test calls this before it makes a document.
QGuiApplication& application() {
    // Static because QGuiApplication keeps references to argc and argv, which must stay valid for
    // as long as the application lives.
    static int argc = 1;
    static char name[] = "document_steps_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// Gives the ids in document order, so comparing two of these lists checks the order of the
// paragraphs as well as which ones there are.
QList<ParagraphId> ids(const Screenplay& s) {
    QList<ParagraphId> out;
    for (const ScriptLine& line : s.lines)
        out.append(line.id);
    return out;
}

// The entries Undo goes through, then "|", then those Redo goes through.
QString history(const QUndoStack* stack) {
    // index() is the number of entries applied, so the bar goes before the entry with that number.
    // With entries A and B and one undo, the index is 1 and the result is "A | B".
    QStringList out;
    for (int k = 0; k < stack->count(); ++k) {
        if (k == stack->index())
            out.append(u"|"_s);
        out.append(stack->text(k));
    }
    // When all entries are applied the loop ends without meeting the index, so the bar is added
    // here. An empty stack gives "|" alone.
    if (stack->index() == stack->count())
        out.append(u"|"_s);
    return out.join(u' ');
}

// A writer at a caret, whose keys and menus become steps as the view will make them.
class Session {
public:
    // The lines go through the encoded form and are read back, so the document hands out the ids
    // and any in `lines` do not matter. The caret starts before the first character. `lines` needs
    // at least one paragraph for first() to have something to return.
    explicit Session(const QList<ScriptLine>& lines) {
        Screenplay s;
        s.lines = lines;
        EXPECT_FALSE(document.read(s.encoded()));
        caret = {document.script().lines.first().id, 0};
    }

    const QList<ScriptLine>& lines() const { return document.script().lines; }
    // Needs the caret's paragraph to exist. Undo and redo leave the caret alone, so after an undo
    // that took its paragraph away a table has to give a "move" before an instruction that looks
    // at the line.
    const ScriptLine& line() const { return lines()[indexOfParagraph(lines(), caret.paragraph)]; }

    // One instruction: "type:TEXT", "return:ELEMENT", "back", "tab:ELEMENT", "move:ID:OFFSET",
    // "bold:FROM-TO" (in the caret's paragraph), "dual", "number:N", "title:TEXT", "numbers",
    // "undo", "redo", "stranger" (a step for a paragraph that is not there).
    void run(const QString& instruction) {
        // Splits at the first colon, so "move:3:5" gives "move" and "3:5", and typed text may hold
        // colons itself. Without a colon the index is -1, for which left() returns the whole
        // string, and the argument is empty.
        const qsizetype colon = instruction.indexOf(u':');
        const QString op = instruction.left(colon);
        const QString arg = colon < 0 ? QString() : instruction.mid(colon + 1);
        ScriptTransaction t;
        // From here to "numbers" the steps are built by hand and go through apply(), so no element
        // rules are asked for. The editor's own route through textReplacement() and applyEdit()
        // starts at "key".
        if (op == u"type") {
            t.add(ScriptStep::insertText(caret, arg));
            typing(t, {caret.paragraph, caret.offset + arg.size()});
        } else if (op == u"return") {
            // The id is drawn before the step is made and travels inside it, so a redo of the
            // split can give the new paragraph the same id again.
            const ParagraphId id = document.newParagraphId();
            t.add(ScriptStep::split(caret, id, *Element::fromRawValue(arg)));
            typing(t, {id, 0});
        } else if (op == u"back") {
            // Takes out the code unit before the caret or, at a paragraph's start, joins the
            // paragraph to the one before. At the start of the first paragraph neither branch runs
            // and nothing is applied.
            const qsizetype index = indexOfParagraph(lines(), caret.paragraph);
            if (caret.offset > 0) {
                const ScriptPosition from{caret.paragraph, caret.offset - 1};
                t.add(ScriptStep::deleteRange(from, caret));
                typing(t, from);
            } else if (index > 0) {
                const ScriptLine& previous = lines()[index - 1];
                // Taken before the join, while the previous text still has its own length: this is
                // the seam where the caret belongs afterwards. Joining "Rain." to "INT. HALL"
                // leaves the caret at 9, so the next "back" removes the last L and gives "INT.
                // HALRain.".
                const ScriptPosition end{previous.id, previous.text.size()};
                t.add(ScriptSteps::join(lines(), previous.id));
                typing(t, end);
            }
        } else if (op == u"tab") {
            // Not marked as a keystroke, so it stands as its own entry and typing after it starts
            // another. The text does not change, which is why the caret can stay as it is.
            t.add(ScriptSteps::setElement(lines(), caret.paragraph, *Element::fromRawValue(arg)));
            document.apply(t, u"Change Element"_s);
        } else if (op == u"move") {
            const QStringList parts = arg.split(u':');
            // Ids and offsets are taken as written, with no check that the place exists. The
            // anchor is dropped, so a "select" has to come after its "move".
            caret = {ParagraphId(parts[0].toUInt()), parts[1].toLongLong()};
            anchor.reset();
        } else if (op == u"bold") {
            const QStringList parts = arg.split(u'-');
            const ScriptPosition from{caret.paragraph, parts[0].toLongLong()};
            const ScriptPosition to{caret.paragraph, parts[1].toLongLong()};
            // Bold works as a switch: it is set unless the whole range has it already. After
            // "bold:0-4" the range 1-3 is covered, so "bold:1-3" clears it there and leaves bold
            // on characters 0 and 3, written "0+1:1 3+1:1".
            const bool set = !StyleRuns::coverAll(line().styles, from.offset,
                                                  to.offset - from.offset, TextStyle::bold);
            t.add(ScriptSteps::style(lines(), from, to, TextStyle::bold, set));
            document.apply(t, u"Bold"_s);
        } else if (op == u"dual") {
            // Flips the mark the paragraph has now, so "dual" twice puts it back.
            t.add(ScriptStep::SetDual{caret.paragraph, !line().dualDialogue});
            document.apply(t, u"Dual Dialogue"_s);
        } else if (op == u"number") {
            t.add(ScriptStep::SetSceneNumber{caret.paragraph, arg});
            document.apply(t, u"Set Scene Number"_s);
        } else if (op == u"title") {
            // The page is a copy of the current one with a new title, so its other fields stay as
            // they are. The helper gets the old page and the new one to make its step from.
            TitlePage page = document.script().titlePage;
            page.title = arg;
            t.add(ScriptSteps::titlePage(document.script().titlePage, page));
            document.apply(t, u"Edit Title Page"_s);
        } else if (op == u"numbers") {
            // The entry is named after what the switch does this time, so two runs of "numbers"
            // leave "Show Scene Numbers" and then "Hide Scene Numbers" in the history.
            const bool show = !document.script().showSceneNumbers;
            t.add(ScriptStep::SetFlag{ScriptFlag::sceneNumbers, show});
            document.apply(t, show ? u"Show Scene Numbers"_s : u"Hide Scene Numbers"_s);
        } else if (op == u"key" || op == u"bold-key" || op == u"paste") {
            // As the editor makes them: in place of the selection, with the element rules.
            const auto [from, to] = selected();
            // textReplacement() fills this in with the place the caret goes to after the edit.
            // writer() uses it as the selection after the edit and, once the edit is applied, as
            // the new caret.
            ScriptPosition after;
            // The run counts from the start of the inserted text, not of the paragraph: "Now"
            // typed bold gives a run from 0 of length 3 wherever it lands.
            const QList<StyleRun> runs = op == u"bold-key"
                                             ? QList<StyleRun>{{0, arg.size(), TextStyle::bold}}
                                             : QList<StyleRun>{};
            ScriptTransaction edit = document.textReplacement(from, to, arg, runs, &after);
            // A paste is not a keystroke, so it gets an entry of its own instead of growing the
            // typing run before it.
            edit.keystroke = op != u"paste";
            writer(edit, after, op == u"paste" ? u"Paste"_s : u"Typing"_s);
        } else if (op == u"enter") {
            // The transaction is used as paragraphBreak() makes it, with no keystroke mark added
            // here. The first row of the keys table shows the effect: the text before each Return,
            // the Return and the text after it are separate entries.
            const auto [from, to] = selected();
            ScriptPosition after;
            ScriptTransaction edit = document.paragraphBreak(from, to, &after);
            writer(edit, after, u"Typing"_s);
        } else if (op == u"cut") {
            // Replaces the selection with nothing, so the caret ends at the selection's first end,
            // whichever end it was at before.
            const auto [from, to] = selected();
            writer(document.textReplacement(from, to, QString()), from, u"Cut"_s);
        } else if (op == u"backspace") {
            // One character back, or the paragraph joined to the one before.
            const qsizetype index = indexOfParagraph(lines(), caret.paragraph);
            ScriptPosition from{caret.paragraph, caret.offset - 1};
            if (caret.offset == 0 && index > 0)
                from = {lines()[index - 1].id, lines()[index - 1].text.size()};
            // Unlike "back", this asks the document for the edit, so the element rules decide what
            // a joined paragraph becomes. An empty action before a numbered heading ends as the
            // heading with its number, under the action's id.
            ScriptTransaction edit = document.textReplacement(from, caret, QString());
            edit.keystroke = true;
            writer(edit, from, u"Typing"_s);
        } else if (op == u"tab-key") {
            // Tab changes the caret's paragraph alone, so the first and the last index are the
            // same. The new element comes from the present one through nextOnTab(), while "tab"
            // names it outright.
            const qsizetype index = indexOfParagraph(lines(), caret.paragraph);
            t.steps = ScriptSteps::changeElement(lines(), index, index, line().element.nextOnTab());
            t.redoKeepsSelection = true;
            t.origin = ChangeOrigin::user;
            document.apply(t, u"Change Element"_s);
        } else if (op == u"select") {
            const QStringList parts = arg.split(u':');
            // Sets the far end and leaves the caret where it is, so a selection may run backwards:
            // "move:3:2" and "select:2:4" put the anchor before the caret.
            anchor = ScriptPosition{ParagraphId(parts[0].toUInt()), parts[1].toLongLong()};
        } else if (op == u"undo") {
            // Goes straight to the stack. The caret and the anchor keep their values, since this
            // session does not follow the selection that the document reports.
            document.undoStack()->undo();
        } else if (op == u"redo") {
            document.undoStack()->redo();
        } else if (op == u"stranger") {
            // This first step fits and the second does not, so the refusal has to take back an x
            // that could have been inserted. The table row then checks that neither text nor
            // history shows it.
            t.add(ScriptStep::insertText(caret, u"x"_s));
            t.add(ScriptStep::insertText({ParagraphId(999), 0}, u"x"_s));
            QString failure;
            EXPECT_FALSE(document.apply(t, u"Typing"_s, &failure));
            EXPECT_EQ(failure, u"no paragraph 999"_s);
        } else {
            // A misspelt instruction fails the test; skipped without a word, its row could pass
            // without doing what it says.
            ADD_FAILURE() << "no instruction " << op.toStdString();
        }
    }

    ScriptDocument document;
    // Moves when an instruction says so or when typing and edits are applied; a refused
    // transaction leaves it where it was.
    ScriptPosition caret;
    std::optional<ScriptPosition> anchor; // the selection's other end, when there is one

private:
    // The selection, first end first.
    std::pair<ScriptPosition, ScriptPosition> selected() const {
        // With no anchor the selection is empty and both ends are the caret, so edits can treat
        // typing and replacing alike.
        if (!anchor)
            return {caret, caret};
        // The ends are compared by place in the document, because ids do not follow that order:
        // splitting paragraph 2 puts a newer id before paragraph 3.
        const qsizetype a = indexOfParagraph(lines(), anchor->paragraph);
        const qsizetype c = indexOfParagraph(lines(), caret.paragraph);
        // With the anchor at 2:4 and the caret at 3:2 the indexes are 0 and 1, so the anchor comes
        // first. Within one paragraph the offsets decide.
        if (a < c || (a == c && anchor->offset <= caret.offset))
            return {*anchor, caret};
        return {caret, *anchor};
    }

    // Applies an edit as the writer's own. The document may add steps for the element rules in
    // applyEdit(), all within the same entry.
    void writer(ScriptTransaction t, ScriptPosition after, const QString& name) {
        const auto [from, to] = selected();
        // Keeps the direction of the selection, anchor first and then caret, where selected()
        // would put the ends in document order.
        t.selectionBefore = ScriptRange{anchor.value_or(caret), caret};
        t.selectionAfter = ScriptRange{after, after};
        t.origin = ChangeOrigin::user;
        // Caret and anchor change after success alone, so a refused edit leaves the session as it
        // was.
        if (document.applyEdit(t, name)) {
            caret = after;
            anchor.reset();
        }
    }

    // Applies a transaction as one keystroke. The selection before and after lets the document see
    // whether this keystroke starts where the last one ended: such keystrokes share an entry,
    // while typing after a "move" elsewhere starts a new one.
    void typing(ScriptTransaction& t, ScriptPosition after) {
        t.keystroke = true;
        t.selectionBefore = ScriptRange{caret, caret};
        t.selectionAfter = ScriptRange{after, after};
        if (document.apply(t, u"Typing"_s))
            caret = after;
    }
};

ScriptLine line(Element element, const QString& text) {
    return ScriptLine{element, text};
}

} // namespace

// The paragraphs of a read document are numbered after the empty one it starts with (1), so
// the first one read is 2.
TEST(DocumentSteps, SessionsReplayedFromATable) {
    application();
    const QList<ScriptLine> empty{line(Element::scene, QString())};
    const QList<ScriptLine> two{line(Element::scene, u"INT. HALL"_s),
                                line(Element::action, u"Rain."_s)};
    const QList<ScriptLine> speech{line(Element::character, u"ANNA"_s),
                                   line(Element::dialogue, u"Hi."_s),
                                   line(Element::character, u"BOB"_s)};
    struct Case {
        const char* name;
        QList<ScriptLine> start;
        QStringList instructions;
        // The form describe() writes: id, element and quoted text for each paragraph, then style
        // runs as start+length:style, "#" with a scene number, and "dual". Paragraphs are parted
        // by " / ", and the flag and the title come last.
        QString lines;
        QString history;
    };
    // The Backspace run over a join, traced: from 3:2 the first two take out "a" and "R", the
    // third joins "in." to "INT. HALL", and the fourth removes the last L, which leaves "INT.
    // HALin.". All four are one entry, so a single undo must give back both texts and paragraph 3.
    const QList<Case> cases{
        {"keystrokes that go on where the last one ended are one entry",
         empty,
         {u"type:INT."_s, u"type: "_s, u"type:HALL"_s},
         u"2 scene \"INT. HALL\""_s,
         u"Typing |"_s},
        {"Return goes on with the run and gives the new paragraph an id of its own",
         empty,
         {u"type:INT. HALL"_s, u"return:action"_s, u"type:Rain."_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"Typing |"_s},
        {"undo takes the whole run back",
         empty,
         {u"type:INT. HALL"_s, u"return:action"_s, u"type:Rain."_s, u"undo"_s},
         u"2 scene \"\""_s,
         u"| Typing"_s},
        {"redo brings back the same paragraphs with the same ids",
         empty,
         {u"type:INT. HALL"_s, u"return:action"_s, u"type:Rain."_s, u"undo"_s, u"redo"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"Typing |"_s},
        {"typing somewhere else starts a new entry",
         two,
         {u"move:3:5"_s, u"type:!"_s, u"move:2:0"_s, u"type:X"_s},
         u"2 scene \"XINT. HALL\" / 3 action \"Rain.!\""_s,
         u"Typing Typing |"_s},
        {"Backspace at a paragraph's start joins it to the one before, which keeps its id",
         two,
         {u"move:3:0"_s, u"back"_s, u"back"_s},
         u"2 scene \"INT. HALRain.\""_s,
         u"Typing |"_s},
        {"undoing a run of Backspace over a join gives back every character and id",
         two,
         {u"move:3:2"_s, u"back"_s, u"back"_s, u"back"_s, u"back"_s, u"undo"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"| Typing"_s},
        {"undoing a join gives the second paragraph its id again",
         two,
         {u"move:3:0"_s, u"back"_s, u"undo"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"| Typing"_s},
        {"an element change is an entry of its own and ends the run",
         empty,
         {u"type:anna"_s, u"tab:character"_s, u"type:!"_s},
         u"2 character \"anna!\""_s,
         u"Typing Change Element Typing |"_s},
        {"bold on a range, then off again",
         two,
         {u"move:3:0"_s, u"bold:0-4"_s, u"bold:1-3"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\" 0+1:1 3+1:1"_s,
         u"Bold Bold |"_s},
        {"an element change takes the dual mark along in the same entry",
         speech,
         {u"move:4:0"_s, u"dual"_s, u"tab:action"_s},
         u"2 character \"ANNA\" / 3 dialogue \"Hi.\" / 4 action \"BOB\""_s,
         u"Dual Dialogue Change Element |"_s},
        {"and its undo puts the mark back",
         speech,
         {u"move:4:0"_s, u"dual"_s, u"tab:action"_s, u"undo"_s},
         u"2 character \"ANNA\" / 3 dialogue \"Hi.\" / 4 character \"BOB\" dual"_s,
         u"Dual Dialogue | Change Element"_s},
        {"scene numbers, their switch and the title page",
         two,
         {u"number:4A"_s, u"numbers"_s, u"title:Rain"_s, u"numbers"_s, u"undo"_s},
         u"2 scene \"INT. HALL\" #4A / 3 action \"Rain.\" / numbers shown / title \"Rain\""_s,
         u"Set Scene Number Show Scene Numbers Edit Title Page | Hide Scene Numbers"_s},
        {"new typing after an undo drops what could be redone",
         empty,
         {u"type:a"_s, u"tab:action"_s, u"undo"_s, u"type:b"_s},
         u"2 scene \"ab\""_s,
         u"Typing Typing |"_s},
        {"a transaction with a step that does not fit changes nothing and makes no entry",
         two,
         {u"type:x"_s, u"stranger"_s},
         u"2 scene \"xINT. HALL\" / 3 action \"Rain.\""_s,
         u"Typing |"_s},
        {"a step that changes nothing makes no entry",
         two,
         {u"tab:scene"_s, u"number:"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"|"_s},
    };
    for (const Case& c : cases) {
        // Puts the row's name into each failure message, since all rows fail at the same lines of
        // code.
        SCOPED_TRACE(c.name);
        // A new document for each row, so ids start at 2 again and no history is carried over.
        Session session(c.start);
        for (const QString& instruction : c.instructions)
            session.run(instruction);
        EXPECT_EQ(describe(session.document.script()), c.lines);
        EXPECT_EQ(history(session.document.undoStack()), c.history);
    }
}

// A writer's keys as the editor turns them into steps: the element rules (headings recognised
// while typing, what follows on Return, marks that stay with their text) run on the lines, in
// the same entry as the keys, and undo and redo give back the same paragraphs and ids.
TEST(DocumentSteps, AWritersKeysReplayedFromATable) {
    application();
    const QList<ScriptLine> empty{line(Element::scene, QString())};
    // Read with its number so that the rows can tell whether the number follows the text or stays
    // with the paragraph when the heading is split at 0 or at 4.
    ScriptLine numbered = line(Element::scene, u"INT. HALL"_s);
    numbered.sceneNumber = u"4"_s;
    // A cue with the dual mark, read as paragraph 4 after a first cue and its speech.
    ScriptLine beside = line(Element::character, u"BEN"_s);
    beside.dualDialogue = true;
    const QList<ScriptLine> dual{line(Element::character, u"ANNA"_s),
                                 line(Element::dialogue, u"Hi."_s), beside};
    struct Case {
        const char* name;
        QList<ScriptLine> start;
        QStringList keys;
        QString lines;
        QString history;
    };
    // The emphasis row, traced: "Now" and "!" are typed bold before "Go.", then a plain space,
    // giving "Now! Go." with the caret at 5. The anchor at 6 selects the G, which "g" replaces.
    // The bold run still covers 0 to 4, and since each edit is a keystroke going on from the last,
    // the history holds one entry.
    const QList<Case> cases{
        {"a scene as a writer types it: Return finishes each paragraph and chooses the next",
         empty,
         {u"key:int. house - night"_s, u"enter"_s, u"key:Rain."_s, u"enter"_s, u"tab-key"_s,
          u"key:anna"_s, u"enter"_s, u"key:Hello."_s},
         u"2 scene \"INT. HOUSE - NIGHT\" / 3 action \"Rain.\" / 4 character \"ANNA\" / "
         u"5 dialogue \"Hello.\""_s,
         u"Typing Typing Typing Typing Change Element Typing Typing Typing |"_s},
        {"typing that makes a heading is one entry, its element change in it",
         {line(Element::action, QString())},
         {u"key:e"_s, u"key:xt. road"_s, u"undo"_s},
         u"2 action \"\""_s,
         u"| Typing"_s},
        {"and redo makes it a heading again",
         {line(Element::action, QString())},
         {u"key:e"_s, u"key:xt. road"_s, u"undo"_s, u"redo"_s},
         u"2 scene \"ext. road\""_s,
         u"Typing |"_s},
        {"Return at the start of a numbered heading leaves the number with its text",
         {numbered},
         {u"move:2:0"_s, u"enter"_s},
         u"2 scene \"\" / 3 scene \"INT. HALL\" #4"_s,
         u"Typing |"_s},
        {"Return inside a paragraph keeps its element in both halves",
         {line(Element::dialogue, u"Hello there."_s)},
         {u"move:2:5"_s, u"enter"_s},
         u"2 dialogue \"Hello\" / 3 dialogue \" there.\""_s,
         u"Typing |"_s},
        {"Return after an empty cue gives action",
         {line(Element::character, QString())},
         {u"enter"_s},
         u"2 character \"\" / 3 action \"\""_s,
         u"Typing |"_s},
        {"a paste of several lines: paragraphs of the element it lands in, headings recognised",
         {line(Element::action, u"Walk."_s)},
         {u"move:2:5"_s, u"paste:\nint. car\nThey drive."_s},
         u"2 action \"Walk.\" / 3 scene \"int. car\" / 4 action \"They drive.\""_s,
         u"Paste |"_s},
        {"a paste that ends in a line feed at a paragraph's end leaves what follows it",
         {line(Element::character, u"ANNA"_s)},
         {u"move:2:4"_s, u"paste:!\n"_s},
         u"2 character \"ANNA!\" / 3 dialogue \"\""_s,
         u"Paste |"_s},
        {"a paste of a line feed at the start of a numbered heading leaves the number with "
         "its text, as Return does",
         {numbered},
         {u"move:2:0"_s, u"paste:\n"_s},
         u"2 scene \"\" / 3 scene \"INT. HALL\" #4"_s,
         u"Paste |"_s},
        {"a paste of paragraphs before a cue beside a speech leaves the mark with the cue",
         dual,
         {u"move:4:0"_s, u"paste:CARL\n"_s},
         u"2 character \"ANNA\" / 3 dialogue \"Hi.\" / 4 character \"CARL\" / "
         u"5 character \"BEN\" dual"_s,
         u"Paste |"_s},
        {"and its undo gives the mark back to the paragraph that had it",
         dual,
         {u"move:4:0"_s, u"paste:CARL\nDAN\n"_s, u"undo"_s},
         u"2 character \"ANNA\" / 3 dialogue \"Hi.\" / 4 character \"BEN\" dual"_s,
         u"| Paste"_s},
        {"a paste inside a numbered heading leaves the number where it is",
         {numbered},
         {u"move:2:4"_s, u"paste:\n"_s},
         u"2 scene \"INT.\" #4 / 3 scene \" HALL\""_s,
         u"Paste |"_s},
        {"a cut across paragraphs joins them in one entry, and its undo gives both back",
         {line(Element::scene, u"INT. HALL"_s), line(Element::action, u"Rain."_s)},
         {u"move:3:2"_s, u"select:2:4"_s, u"cut"_s, u"key:!"_s, u"undo"_s, u"undo"_s},
         u"2 scene \"INT. HALL\" / 3 action \"Rain.\""_s,
         u"| Cut Typing"_s},
        {"Backspace in an empty paragraph before a heading gives way to the heading",
         {line(Element::action, QString()), numbered},
         {u"move:3:0"_s, u"backspace"_s},
         u"2 scene \"INT. HALL\" #4"_s,
         u"Typing |"_s},
        {"emphasis typed goes on as one run, and typing over a selection is a keystroke",
         {line(Element::action, u"Go."_s)},
         {u"move:2:0"_s, u"bold-key:Now"_s, u"bold-key:!"_s, u"key: "_s, u"select:2:6"_s,
          u"key:g"_s},
         u"2 action \"Now! go.\" 0+4:1"_s,
         u"Typing |"_s},
        {"a selection replaced by Return",
         {line(Element::action, u"One two"_s)},
         {u"move:2:3"_s, u"select:2:4"_s, u"enter"_s},
         u"2 action \"One\" / 3 action \"two\""_s,
         u"Typing |"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with the caret at the start of its first paragraph, so rows that begin
        // with "key" or "enter" need no "move".
        Session session(c.start);
        for (const QString& key : c.keys)
            session.run(key);
        EXPECT_EQ(describe(session.document.script()), c.lines);
        EXPECT_EQ(history(session.document.undoStack()), c.history);
        // Every entry is the writer's, with the selection it started from.
        for (int k = 0; k < session.document.undoStack()->count(); ++k) {
            // The entry is tested for being there before its fields are read, and entries already
            // undone are looked at too, since count() covers the whole stack.
            const auto entry = session.document.historyEntry(k);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->origin, ChangeOrigin::user);
            // writer() records the caret, but run() gives "tab-key" no selection to go with its
            // steps, so for that entry the check asks the document to have recorded a place by
            // itself.
            EXPECT_NE(entry->before.head.paragraph, ParagraphId::none);
        }
    }
}

// Each entry of the history says where the selection was before and after it and who made it:
// the writer at a view, or a program.
TEST(DocumentSteps, EntriesRecordTheirSelectionsAndOrigin) {
    application();
    Session session({line(Element::action, u"Rain."_s)});
    ScriptDocument& document = session.document;
    const ParagraphId id = document.script().lines[0].id;
    // "Rain." is 5 long and " Wind." is 6, so the caret goes from 5 to 11, the two offsets the
    // entry has to give back.
    ScriptTransaction typed = document.textReplacement({id, 5}, {id, 5}, u" Wind."_s);
    typed.selectionBefore = ScriptRange{{id, 5}, {id, 5}};
    typed.selectionAfter = ScriptRange{{id, 11}, {id, 11}};
    typed.origin = ChangeOrigin::user;
    ASSERT_TRUE(document.applyEdit(typed, u"Typing"_s));
    TitlePage page;
    page.title = u"Storm"_s;
    // A change made through the document's own setter, with no origin given, has to be recorded as
    // a program's.
    document.setTitlePage(page);
    const auto first = document.historyEntry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, u"Typing"_s);
    EXPECT_EQ(first->origin, ChangeOrigin::user);
    EXPECT_EQ(first->before, (ScriptRange{{id, 5}, {id, 5}}));
    EXPECT_EQ(first->after, (ScriptRange{{id, 11}, {id, 11}}));
    const auto second = document.historyEntry(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, u"Edit Title Page"_s);
    EXPECT_EQ(second->origin, ChangeOrigin::programmatic);
    // Two entries were made, numbered 0 and 1, so asking for the next gives nothing.
    EXPECT_FALSE(document.historyEntry(2));
    // A program's keystroke never joins the writer's typing run.
    ScriptTransaction program = document.textReplacement({id, 11}, {id, 11}, u"!"_s);
    // The text goes in at 11, exactly where the writer's typing ended, and is a keystroke under
    // the same name. That leaves the origin, not set here, to keep the two apart.
    program.keystroke = true;
    // Makes the typing the latest applied entry again, as it must be for a keystroke to have a run
    // to join. The text is untouched, so the position worked out before the undo still holds, and
    // the next edit drops the undone title page entry.
    document.undoStack()->undo(); // the title page
    ASSERT_TRUE(document.applyEdit(program, u"Typing"_s));
    EXPECT_EQ(history(document.undoStack()), u"Typing Typing |"_s);
}

// The views follow an applied step as they follow an undo: inside a history step, line by line,
// with the selection it leaves; the document is edited and will be saved.
// Choosing an element for the paragraphs a selection covers: one entry, the marks the new
// element cannot carry gone, a paragraph that opens like a heading left a heading; undo puts
// everything back, and redo leaves the selection where the writer had it when undoing.
TEST(DocumentSteps, ChoosingAnElementChangesTheParagraphsItCovers) {
    application();
    ScriptLine heading = line(Element::scene, u"INT. HALL"_s);
    heading.sceneNumber = u"7A"_s;
    ScriptLine first = line(Element::character, u"ANNA"_s);
    ScriptLine second = line(Element::character, u"BOB"_s);
    // The mark can stay while the paragraph is a character cue; the rows watch it go when the
    // element changes and stay when the range leaves this paragraph out.
    second.dualDialogue = true;
    const QList<ScriptLine> start{heading, line(Element::action, u"Rain."_s), first,
                                  line(Element::dialogue, u"Hi."_s), second};
    // Read: paragraphs 2 to 6.
    struct Case {
        const char* name;
        // An index into the lines, not an id: index 0 is paragraph 2. Both ends are included, and
        // the last may lie past the end.
        qsizetype first;
        qsizetype last;
        Element element;
        QString lines; // empty: nothing changes and no entry is made
    };
    // In the row with range 1 to 3, "Rain." and "Hi." become character and "ANNA" is one already.
    // "BOB", at index 4, lies outside the range and so keeps its dual mark.
    const QList<Case> cases{
        {"a heading stays one, and keeps its number, when action is chosen", 0, 2, Element::action,
         u"2 scene \"INT. HALL\" #7A / 3 action \"Rain.\" / 4 action \"ANNA\" / "
         u"5 dialogue \"Hi.\" / 6 character \"BOB\" dual"_s},
        {"a cue turned into dialogue loses its dual mark", 3, 4, Element::dialogue,
         u"2 scene \"INT. HALL\" #7A / 3 action \"Rain.\" / 4 character \"ANNA\" / "
         u"5 dialogue \"Hi.\" / 6 dialogue \"BOB\""_s},
        {"every paragraph in the range, those of the element already left alone", 1, 3,
         Element::character,
         u"2 scene \"INT. HALL\" #7A / 3 character \"Rain.\" / 4 character \"ANNA\" / "
         u"5 character \"Hi.\" / 6 character \"BOB\" dual"_s},
        {"nothing to change", 2, 2, Element::character, QString()},
        {"a heading chosen for a heading", 0, 0, Element::scene, QString()},
        {"a range past the end is cut to the lines", 4, 9, Element::transition,
         u"2 scene \"INT. HALL\" #7A / 3 action \"Rain.\" / 4 character \"ANNA\" / "
         u"5 dialogue \"Hi.\" / 6 transition \"BOB\""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(start);
        ScriptDocument& document = session.document;
        const QString before = describe(document.script());
        ScriptTransaction t;
        // Steps are made for paragraphs that really change, so an empty list is how a choice
        // without effect shows itself.
        t.steps = ScriptSteps::changeElement(document.script().lines, c.first, c.last, c.element);
        if (c.lines.isEmpty()) {
            EXPECT_TRUE(t.steps.isEmpty());
            continue;
        }
        // A backward selection: the anchor is in paragraph 3 and the head before it in paragraph
        // 2. It tests that undo reports a start and a positive length whichever way the writer
        // selected.
        const ScriptRange selected{{ParagraphId(3), 1}, {ParagraphId(2), 0}};
        t.selectionBefore = t.selectionAfter = selected;
        // Asks redo to leave the selection the view had when the entry was undone, in place of the
        // one recorded after the change.
        t.redoKeepsSelection = true;
        ASSERT_TRUE(document.apply(t, u"Change Element"_s));
        EXPECT_EQ(describe(document.script()), c.lines);
        EXPECT_EQ(history(document.undoStack()), u"Change Element |"_s);
        // The writer moves the caret into the last paragraph, then undoes.
        const int moved = int(document.offsetOf({ParagraphId(6), 2}));
        // Tells the document where the view's caret is now. Counting one place between paragraphs,
        // 2 in paragraph 6 is 10 + 6 + 5 + 4 + 2 = 27. An element change leaves the text alone, so
        // that offset means the same place before and after undo.
        document.setViewSelection({moved, 0});
        // Connected after apply(), so it hears the undo and the redo and not the first
        // application. The signal also carries a flag; Qt lets a slot take fewer arguments than
        // the signal gives.
        QList<TextSelection> finished;
        QObject::connect(&document, &ScriptDocument::historyStepFinished,
                         [&](TextSelection selection) { finished.append(selection); });
        document.undoStack()->undo();
        EXPECT_EQ(describe(document.script()), before);
        // The head is the earlier end here, so it gives the start: 0 for the head and 9 + 1 + 1 =
        // 11 for the anchor, a selection of length 11 from 0.
        const int from = int(document.offsetOf(selected.head));
        EXPECT_EQ(finished,
                  (QList<TextSelection>{{from, int(document.offsetOf(selected.anchor)) - from}}));
        document.undoStack()->redo();
        EXPECT_EQ(describe(document.script()), c.lines);
        // Checked with ASSERT because the next line reads the second element.
        ASSERT_EQ(finished.size(), 2);
        EXPECT_EQ(finished[1], (TextSelection{moved, 0}));
    }
}

TEST(DocumentSteps, AppliedStepsAreFollowedAsUndoIs) {
    application();
    Session session({line(Element::scene, u"INT. HALL"_s), line(Element::action, u"Rain."_s)});
    ScriptDocument& document = session.document;
    // The signals are written down in the order they arrive, so one comparison checks what was
    // told and when. A lines signal gives the first line, the number removed and the number added.
    QStringList heard;
    QObject::connect(&document, &ScriptDocument::historyStepStarted,
                     [&] { heard.append(u"start"_s); });
    QObject::connect(&document, &ScriptDocument::linesChanged,
                     [&](qsizetype first, qsizetype removed, qsizetype added) {
                         // A change told while the document is not replaying history gets "
                         // outside" added, which no expected list has. Steps applied for the first
                         // time must therefore look to a view just like an undo.
                         heard.append(u"lines %1 %2 %3%4"_s.arg(first).arg(removed).arg(added).arg(
                             document.isReplayingHistory() ? u""_s : u" outside"_s));
                     });
    QObject::connect(&document, &ScriptDocument::historyStepFinished,
                     [&](TextSelection selection, bool elementsOnly) {
                         heard.append(u"finish %1+%2%3"_s.arg(selection.location)
                                          .arg(selection.length)
                                          .arg(elementsOnly ? u" elements"_s : u""_s));
                     });
    QSignalSpy changed(&document, &ScriptDocument::scriptChanged);
    // Reading leaves a document unedited; without this check the expectation after the transaction
    // would prove nothing.
    EXPECT_FALSE(document.isEdited());

    ScriptTransaction t;
    // The id is needed before the split is applied, because the second step already names the
    // paragraph that the first one makes.
    const ParagraphId id = document.newParagraphId();
    // Splits after "INT." and types X at the start of the new paragraph, giving "INT." and "X
    // HALL". A step's positions refer to the lines as the steps before it leave them.
    t.add(ScriptStep::split({ParagraphId(2), 4}, id, Element::action))
        .add(ScriptStep::insertText({id, 0}, u"X"_s));
    // One past the X: 4 for "INT.", 1 for the paragraph break and 1 for the X make the 6 that the
    // finish signal reports.
    t.selectionAfter = ScriptRange{{id, 1}, {id, 1}};
    ASSERT_TRUE(document.apply(t, u"Typing"_s));
    // The typing in the paragraph the split made is told with the split.
    EXPECT_EQ(heard, (QStringList{u"start"_s, u"lines 0 1 2"_s, u"finish 6+0"_s}));
    // Two steps in one transaction count as one change of the script.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(document.isEdited());
    EXPECT_FALSE(document.isWorkKept()); // the autosave is due

    heard.clear();
    document.undoStack()->undo();
    // The typing taken out of the new paragraph and the join are told as one change.
    EXPECT_EQ(heard, (QStringList{u"start"_s, u"lines 0 2 1"_s, u"finish 0+0"_s}));
    // The list is emptied between the parts so that each comparison holds the signals of one
    // action.
    heard.clear();
    ScriptTransaction element;
    element.add(ScriptSteps::setElement(document.script().lines, ParagraphId(3), Element::shot));
    ASSERT_TRUE(document.apply(element, u"Change Element"_s));
    // Paragraph 3 is back at index 1 after the undo, so one line is replaced by one. The flag is
    // set because nothing but an element changed, which spares a view from treating it as a change
    // of text.
    EXPECT_EQ(heard, (QStringList{u"start"_s, u"lines 1 1 1"_s, u"finish 0+0 elements"_s}));
    EXPECT_EQ(document.undoStack()->undoText(), u"Change Element"_s);
    // The clean point now lies after the element change, so undoing that change moves away from it
    // and the document must count as edited again.
    document.undoStack()->setClean();
    document.undoStack()->undo();
    EXPECT_TRUE(document.isEdited());
}

// The writer's edits keep the ids too: a paragraph keeps its id through typing, a Return's
// second half gets a new one, and undo and redo give back the same.
TEST(DocumentSteps, EditsOfTheWriterKeepIds) {
    application();
    Session session({line(Element::scene, u"INT. HALL"_s), line(Element::action, u"Rain."_s)});
    ScriptDocument& document = session.document;
    // Between "Rain" and the full stop, so the insertion gives "Rain falls.".
    const ScriptPosition end{ParagraphId(3), 4};
    ASSERT_TRUE(document.applyEdit(document.textReplacement(end, end, u" falls"_s), u"Typing"_s));
    // The same offset after the insertion now lies before " falls.", and the break there leaves
    // "Rain" in paragraph 3 and " falls." in the new one.
    const ScriptPosition middle{ParagraphId(3), 4};
    ASSERT_TRUE(document.applyEdit(document.paragraphBreak(middle, middle), u"Typing"_s));
    const QList<ParagraphId> after = ids(document.script());
    // Paragraph 3 keeps its id for the first half; 4 is the next id free after the two that were
    // read.
    EXPECT_EQ(after, (QList<ParagraphId>{ParagraphId(2), ParagraphId(3), ParagraphId(4)}));
    EXPECT_EQ(describe(document.script()),
              u"2 scene \"INT. HALL\" / 3 action \"Rain\" / 4 action \" falls.\""_s);
    document.undoStack()->undo();
    EXPECT_EQ(ids(document.script()), (QList<ParagraphId>{ParagraphId(2), ParagraphId(3)}));
    document.undoStack()->redo();
    EXPECT_EQ(ids(document.script()), after);
    // And the steps find them.
    ScriptTransaction t;
    // Paragraph 4 was taken away by the undo and made again by the redo. The step can find it by
    // id only if the redo gave the same one.
    t.add(ScriptStep::insertText({ParagraphId(4), 0}, u"!"_s));
    EXPECT_TRUE(document.apply(t, u"Typing"_s));
    EXPECT_EQ(document.script().lines[2].text, u"! falls."_s);
}

namespace {

// A random small screenplay and random actions on it, as a writer's keys and menus make them.
class RandomSession {
public:
    // The seed fixes the whole run of draws, so a failing session can be played again from its
    // number. Adding or moving a draw anywhere in the class changes the sessions that each seed
    // gives.
    explicit RandomSession(unsigned seed)
        : m_random(seed) {}

    Screenplay screenplay() {
        Screenplay s;
        // Emptied so that the screenplay holds exactly the lines made below, whatever a new one
        // starts with.
        s.lines.clear();
        const int count = number(1, 6);
        for (int k = 0; k < count; ++k) {
            ScriptLine l{anElement(), text(0, 12)};
            // Made from the finished text, because the runs have to fit its length.
            l.styles = runs(l.text);
            // Marks are given to the elements tested here alone. The original bytes are compared
            // after a full undo, so the starting document should hold marks its elements can
            // carry.
            if (l.element == Element::character && chance(3))
                l.dualDialogue = true;
            if (l.element == Element::scene && chance(3))
                l.sceneNumber = u"%1A"_s.arg(number(1, 40));
            if (l.element == Element::section && chance(2))
                l.level = quint8(number(1, 6));
            if (l.element == Element::action && chance(4))
                l.centred = true;
            s.lines.append(l);
        }
        s.showSceneNumbers = chance(4);
        s.titlePage.title = chance(2) ? text(0, 6) : QString();
        return s;
    }

    // One action on `document`: a transaction applied, or an undo or a redo.
    void act(ScriptDocument& document) {
        // References to the live script, not copies: each step below is worked out from the lines
        // as they are before the transaction, and they change once it is applied.
        const Screenplay& s = document.script();
        const QList<ScriptLine>& lines = s.lines;
        // Stays empty when an action finds nothing to do, and applying it is still expected to
        // succeed.
        ScriptTransaction t;
        QString name = u"Typing"_s;
        bool rules = false; // a writer's edit, the element rules after it
        // Seventeen equal draws: typing has two of them, each other case one, and 16 falls to the
        // default, where a transaction has to be refused.
        switch (number(0, 16)) {
        case 0:
        case 1: {
            // Often on where the last keystroke left the caret, so runs of typing form.
            const ScriptPosition at = caret(lines).value_or(position(lines));
            const QString typed = text(1, 3);
            // Now and then a note typed in, or omitted text.
            const quint8 styles = number(0, 3) == 0 ? quint8(1)
                                  : chance(6)
                                      ? quint8(chance(2) ? TextStyle::note : TextStyle::omitted)
                                      : quint8(0);
            t.add(ScriptStep::insertText(at, typed, styles));
            t.keystroke = true;
            // Counted in UTF-16 units by size(), since the typed pieces can be longer than one. It
            // is set before the step is applied, and act() expects that to succeed.
            m_caret = {at.paragraph, at.offset + typed.size()};
            break;
        }
        case 2: {
            // The random range is the fallback; a remembered caret with text before it turns this
            // into a Backspace. Both are marked as keystrokes, so deletions can go on with a
            // typing run or break it.
            auto [from, to] = range(lines);
            if (const auto at = caret(lines); at && at->offset > 0) {
                // Backspace.
                const QString& text = lines[indexOfParagraph(lines, at->paragraph)].text;
                to = *at;
                // Goes back over a whole character: after "a" and an emoji the caret is at 3, the
                // unit at 2 is a low surrogate, and the deletion starts at 1. Taking one unit
                // would leave half a pair.
                from = {at->paragraph,
                        at->offset - (text[at->offset - 1].isLowSurrogate() ? 2 : 1)};
                m_caret = from;
            }
            t.add(ScriptStep::deleteRange(from, to));
            t.keystroke = true;
            break;
        }
        case 3:
            // The remembered caret is not moved, so a later keystroke may find its paragraph
            // shorter; caret() checks for that.
            t.add(ScriptStep::split(position(lines), document.newParagraphId(), anElement()));
            t.keystroke = true;
            break;
        case 4:
            // The last paragraph can be drawn as well, with none after it to join. act() still
            // expects the result to apply without an error.
            t.add(ScriptSteps::join(lines, lines[number(0, int(lines.size()) - 1)].id));
            break;
        case 5:
            t.add(ScriptSteps::setElement(lines, lines[number(0, int(lines.size()) - 1)].id,
                                          anElement()));
            name = u"Change Element"_s;
            break;
        case 6: {
            auto [from, to] = range(lines);
            // The mask is at least 1, so some style is named, and it may combine several. The
            // entry is called "Bold" whatever the mask holds.
            t.add(
                ScriptSteps::style(lines, from, to, quint8(number(1, TextStyle::all)), chance(2)));
            name = u"Bold"_s;
            break;
        }
        case 7: {
            // The paragraph's element decides which mark is tried, so that the step fits. Colour
            // is asked about before scene and section, and with a chance of one in three, so an
            // element that holds colour still reaches its other mark in most draws.
            const ScriptLine& l = lines[number(0, int(lines.size()) - 1)];
            if (l.element == Element::character)
                t.add(ScriptStep::SetDual{l.id, !l.dualDialogue});
            else if (l.element.holdsColour() && chance(3))
                t.add(ScriptStep::SetColour{l.id, quint8(number(0, cardColourCount))});
            else if (l.element == Element::scene)
                t.add(ScriptStep::SetSceneNumber{l.id, chance(2) ? u"%1"_s.arg(number(1, 9))
                                                                 : QString()});
            else if (l.element == Element::section)
                t.add(ScriptStep::SetLevel{l.id, quint8(number(0, 6))});
            else if (l.element == Element::action)
                t.add(ScriptStep::SetCentred{l.id, !l.centred});
            else
                t.add(ScriptSteps::omitParagraphs(lines, indexOfParagraph(lines, l.id),
                                                  indexOfParagraph(lines, l.id), chance(2)));
            name = u"Mark"_s;
            break;
        }
        case 8: {
            TitlePage page = s.titlePage;
            page.author = text(0, 5);
            page.enabled = chance(2);
            // The title page and the flag change in one transaction, so one undo has to put back
            // two unlike things.
            t.add(ScriptSteps::titlePage(s.titlePage, page));
            t.add(ScriptStep::SetFlag{ScriptFlag::sceneNumbers, chance(2)});
            name = u"Edit Title Page"_s;
            break;
        }
        case 9: {
            // A replacement: a deletion and an insertion where it was.
            auto [from, to] = range(lines);
            // The insertion can use `from` as it stands: it is the earlier end of the range, so
            // the deletion before it does not move it. The text may be empty, which leaves a plain
            // deletion.
            t.add(ScriptStep::deleteRange(from, to));
            t.add(ScriptStep::insertText(from, text(0, 4)));
            name = u"Replace"_s;
            break;
        }
        case 10: {
            // A paste of several paragraphs.
            ScriptSlice slice;
            // A new slice already has its first piece, whose text goes into the paragraph at the
            // insertion point. Each piece added after it brings a paragraph.
            slice.pieces[0].text = text(0, 4);
            for (int k = number(1, 3); k > 0; --k) {
                ScriptLine l{anElement(), text(0, 5)};
                l.styles = runs(l.text);
                // Each pasted paragraph needs an id that the document has not given to another;
                // expectValid() looks for ids that appear twice.
                l.id = document.newParagraphId();
                slice.pieces.append(l);
            }
            t.add(ScriptStep::Insert{position(lines), slice});
            name = u"Paste"_s;
            break;
        }
        case 13: {
            // A card moved: a stretch of whole paragraphs before another paragraph.
            const int n = int(lines.size());
            const int first = number(0, n - 1);
            // The stretch runs from `first` to a paragraph at or after it, and the target may be
            // n, the place after the last paragraph. A move that comes to nothing gives no step,
            // and the transaction stays empty.
            if (const auto step =
                    ScriptSteps::move(lines, first, number(first, n - 1), number(0, n)))
                t.add(*step);
            name = u"Move Scene"_s;
            break;
        }
        case 14: {
            // Typed or pasted text over a range, as the editor makes it.
            auto [from, to] = range(lines);
            QString typed = text(0, 4);
            // A line feed makes the text span paragraphs, and "int. " after it gives the heading
            // rule something to recognise.
            if (chance(3))
                typed += u"\n"_s + (chance(2) ? u"int. "_s : QString()) + text(0, 3);
            t = document.textReplacement(from, to, typed, runs(typed));
            t.keystroke = chance(2);
            // Sends the transaction through applyEdit(), where the element rules may add steps of
            // their own to the entry.
            rules = true;
            break;
        }
        case 15: {
            auto [from, to] = range(lines);
            t = document.paragraphBreak(from, to);
            rules = true;
            break;
        }
        case 11:
            // Returns at once, as there is no transaction to check or apply. With nothing left to
            // undo, QUndoStack does nothing.
            document.undoStack()->undo();
            return;
        case 12:
            document.undoStack()->redo();
            return;
        default: {
            // A transaction whose last step does not fit: nothing of it may stay.
            const QByteArray before = document.data();
            // The count includes entries that could still be redone, so a refused transaction that
            // threw those away would show here too.
            const int entries = document.undoStack()->count();
            t.add(ScriptStep::insertText(position(lines), text(1, 2)));
            // The range starts in a real paragraph and ends in one whose id no session is long
            // enough to reach. The insertion before it fits, so the document has to take it back.
            t.add(ScriptStep::deleteRange({lines.first().id, 0}, {ParagraphId(0xFFFFFF), 0}));
            EXPECT_FALSE(document.apply(t, name));
            EXPECT_EQ(document.data(), before);
            EXPECT_EQ(document.undoStack()->count(), entries);
            return;
        }
        }
        // Has to come before the transaction is applied: `s` is the document's own script and
        // would already hold the change. The check works on a copy.
        checkMapping(s, t.steps);
        // A transaction from any case that reaches this line has to be accepted, an empty one
        // included.
        EXPECT_TRUE(rules ? document.applyEdit(t, name) : document.apply(t, name));
    }

    // Both ends can be drawn. Callers that pick an index pass size - 1, so their list must not be
    // empty.
    int number(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // True once in `oneIn` draws on average; chance(2) is an even draw.
    bool chance(int oneIn) { return number(1, oneIn) == 1; }

private:
    std::mt19937 m_random;
    ScriptPosition m_caret;

    // Where the last keystroke left the caret, half the time, while it is still a place.
    std::optional<ScriptPosition> caret(const QList<ScriptLine>& lines) {
        // Undo, joins and moves may have removed the paragraph since, so it is looked up again
        // each time.
        const qsizetype index = indexOfParagraph(lines, m_caret.paragraph);
        if (index < 0 || !chance(2))
            return std::nullopt;
        const QString& text = lines[index].text;
        const qsizetype at = m_caret.offset;
        // The text may also have become shorter or different. An offset past the end, or one
        // between the halves of a surrogate pair, is given up in favour of a random place.
        if (at > text.size() || (at > 0 && at < text.size() && text[at].isLowSurrogate()))
            return std::nullopt;
        return m_caret;
    }

    Element anElement() {
        return Element::everyKind()[number(0, int(Element::everyKind().size()) - 1)];
    }

    // The limits count pieces, not UTF-16 units. The emoji and the "e" with its combining accent
    // are two units each, so text(1, 3) can be up to 6 long. The mix brings out code that takes
    // one unit for one character.
    QString text(int low, int high) {
        static const QStringList pieces{u"a"_s,       u"B"_s,          u" "_s, u"é"_s,
                                        u"e\u0301"_s, u"\U0001F600"_s, u"."_s, u"ß"_s};
        QString out;
        for (int k = number(low, high); k > 0; --k)
            out += pieces[number(0, int(pieces.size()) - 1)];
        return out;
    }

    QList<StyleRun> runs(const QString& text) {
        // One style value for each UTF-16 unit, turned into runs at the end.
        QList<quint8> each(text.size());
        quint8 current = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            // The style can change at the start of a character but not at a low surrogate, so both
            // halves of a pair have the same one.
            if (!text[k].isLowSurrogate() && chance(3))
                current = quint8(number(0, TextStyle::all));
            each[k] = current;
        }
        return StyleRuns::fromPerCharacter(each);
    }

    // A random place that splits no surrogate pair.
    ScriptPosition position(const QList<ScriptLine>& lines) {
        const ScriptLine& l = lines[number(0, int(lines.size()) - 1)];
        // The text's size is a possible offset too: the place after the last character. In an
        // empty paragraph 0 is the one choice.
        qsizetype offset = number(0, int(l.text.size()));
        if (offset > 0 && offset < l.text.size() && l.text[offset].isLowSurrogate())
            --offset;
        return {l.id, offset};
    }

    // Gives two places in document order, and they may be the same. Half the time the ends are
    // drawn apart, possibly in different paragraphs; otherwise the range starts out empty and may
    // then be stretched within the paragraph.
    std::pair<ScriptPosition, ScriptPosition> range(const QList<ScriptLine>& lines) {
        ScriptPosition a = position(lines);
        ScriptPosition b = chance(2) ? position(lines) : a;
        if (b.paragraph == a.paragraph && !chance(2)) {
            const ScriptLine& l = lines[indexOfParagraph(lines, a.paragraph)];
            // Takes up to three units from the start and stops at the end of the text. If that
            // lands inside a surrogate pair the end moves on by one, which still lies within the
            // text because the low half is there.
            b.offset = std::min<qsizetype>(l.text.size(), a.offset + number(0, 3));
            if (b.offset < l.text.size() && b.offset > 0 && l.text[b.offset].isLowSurrogate())
                ++b.offset;
        }
        const qsizetype ia = indexOfParagraph(lines, a.paragraph);
        const qsizetype ib = indexOfParagraph(lines, b.paragraph);
        // Steps want the earlier end first, and separately drawn places can come either way round.
        // Paragraph indexes are compared because ids do not tell the order.
        if (ib < ia || (ia == ib && b.offset < a.offset))
            std::swap(a, b);
        return {a, b};
    }

    // Every position comes back through the steps and their inverses as mirrors, and the
    // inverses give back the screenplay.
    void checkMapping(const Screenplay& before, const QList<ScriptStep>& steps) {
        // The copy goes forward through the steps and back through their inverses, so the document
        // itself is not touched.
        Screenplay s = before;
        // The result lists the steps that were really carried out, and the inverses are made from
        // these. Steps that fail or do nothing leave nothing to reverse here; act() checks
        // afterwards that the transaction applies.
        const AppliedSteps done = ScriptSteps::apply(s, steps);
        if (!done.ok || done.done.isEmpty())
            return;
        StepMapping mapping;
        for (const ScriptStep& step : done.done)
            mapping.append(step);
        const qsizetype n = done.done.size();
        // Inverses go last step first, since each one fits the state its own step left behind.
        // Each is added with the index of the step it mirrors: for three steps the map holds 0, 1,
        // 2 and then the inverses of 2, 1, 0.
        for (qsizetype k = n - 1; k >= 0; --k) {
            const StepResult back = done.done[k].inverted().apply(s);
            ASSERT_EQ(back.status, StepResult::applied);
            mapping.append(back.done, k);
        }
        EXPECT_EQ(s.encoded(), before.encoded());
        // The mirrors matter for places in deleted text. With 2 to 5 deleted, a position at 4
        // falls to 2, and the insertion alone could not tell where in the text it had been; the
        // mirror brings it back to 4. Both sides, 1 and -1, have to give the same answer.
        for (int k = 0; k < 4; ++k) {
            const ScriptPosition p = position(before.lines);
            EXPECT_EQ(mapping.map(p, chance(2) ? 1 : -1).position, p);
        }
    }
};

// Holds after each action: each paragraph has an id, no id appears twice, style runs are in their
// normal form for the length of the text, and the encoded form can be read again.
void expectValid(const Screenplay& s) {
    QSet<quint32> seen;
    for (const ScriptLine& l : s.lines) {
        EXPECT_NE(l.id, ParagraphId::none);
        EXPECT_FALSE(seen.contains(quint32(l.id))) << "id " << quint32(l.id) << " twice";
        seen.insert(quint32(l.id));
        EXPECT_EQ(l.styles, StyleRuns::normalised(l.styles, l.text.size()));
    }
    EXPECT_TRUE(Screenplay::decoded(s.encoded()).ok());
}

// The lines as a view that follows linesChanged has them: each change it is told of replaces
// the lines it names with the document's lines as they are when it is told.
class Follower {
public:
    // Starts from a copy of the lines, so from then on it is right only if the signals are. The
    // slot keeps `this` and the connection has no context object, so a Follower must stay in place
    // and the document must send no changes after it is gone.
    explicit Follower(const ScriptDocument& document)
        : lines(document.script().lines) {
        QObject::connect(&document, &ScriptDocument::linesChanged,
                         [this, &document](qsizetype first, qsizetype removed, qsizetype added) {
                             const QList<ScriptLine>& now = document.script().lines;
                             // The removed lines are measured against the follower's old lines and
                             // the added ones against the document's new lines, because the signal
                             // describes the step from one to the other.
                             if (first < 0 || first + removed > lines.size() ||
                                 first + added > now.size()) {
                                 ADD_FAILURE() << "told of lines " << first << " " << removed << " "
                                               << added << " outside the lines";
                                 // Takes over the true lines after reporting the fault, so that
                                 // the next signal is judged by itself.
                                 lines = now;
                                 return;
                             }
                             lines.remove(first, removed);
                             // Empty lines hold the places and are filled from the document in the
                             // loop below. Lines outside the named range are not refreshed, so a
                             // change the signal leaves out shows up when the test compares the
                             // lists.
                             lines.insert(first, added, ScriptLine{});
                             for (qsizetype i = first; i < first + added; ++i)
                                 lines[i] = now[i];
                         });
    }

    QList<ScriptLine> lines;
};

// An unset variable, text that is not a number, zero and negative numbers all give 300.
int sequences() {
    const QByteArray wanted = qgetenv("ORLITH_STEP_SEQUENCES");
    bool ok = false;
    const int n = wanted.toInt(&ok);
    return ok && n > 0 ? n : 300;
}

} // namespace

// ORLITH_STEP_SEQUENCES sets how many sessions run (300 unless set).
TEST(DocumentSteps, RandomSessionsUndoToTheFirstByteAndRedoToTheLast) {
    application();
    const int count = sequences();
    const auto started = std::chrono::steady_clock::now();
    // Stops at the first session with a failure, so the output is about that session and not about
    // all those after it.
    for (int n = 0; n < count && !testing::Test::HasFailure(); ++n) {
        SCOPED_TRACE(testing::Message() << "session " << n);
        // The session's number is its seed, and the trace above prints it with each failure.
        RandomSession session{unsigned(n)};
        ScriptDocument document;
        const Screenplay start = session.screenplay();
        ASSERT_FALSE(document.read(start.encoded()));
        // Taken from the document after reading, so the comparison after the undos is between two
        // results of data().
        const QByteArray original = document.data();
        const QList<ParagraphId> originalIds = ids(document.script());
        // A view following the changes has the document's lines after every one of them.
        const Follower view(document);
        // Checked after each action and not just at the end, so a failure points to the action
        // that broke the lines or the follower.
        for (int k = session.number(5, 40); k > 0; --k) {
            session.act(document);
            expectValid(document.script());
            ASSERT_EQ(view.lines, document.script().lines);
        }
        QUndoStack* stack = document.undoStack();
        // The random actions may stop with entries still undone. Going to the end of the history
        // first makes `last` the state that the redos below must reach.
        while (stack->canRedo())
            stack->redo();
        ASSERT_EQ(view.lines, document.script().lines);
        const QByteArray last = document.data();
        const QList<ParagraphId> lastIds = ids(document.script());
        // The follower is compared at each single undo, since a wrong signal could be hidden by a
        // later one that covers the same lines.
        while (stack->canUndo()) {
            stack->undo();
            ASSERT_EQ(view.lines, document.script().lines);
        }
        EXPECT_EQ(document.data(), original);
        // The ids are compared separately from the bytes, so paragraphs that come back with the
        // right text under other ids fail here.
        EXPECT_EQ(ids(document.script()), originalIds);
        while (stack->canRedo()) {
            stack->redo();
            ASSERT_EQ(view.lines, document.script().lines);
        }
        EXPECT_EQ(document.data(), last);
        EXPECT_EQ(ids(document.script()), lastIds);
    }
    // The time is printed for information; no limit is tested.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::printf("%d sessions in %lld ms\n", count, static_cast<long long>(took.count()));
}
