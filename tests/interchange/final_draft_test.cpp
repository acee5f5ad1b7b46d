/*
 * Checks the conversion between Final Draft XML and the Screenplay model in both directions. A
 * fixture or hand-made XML goes through FinalDraft::read and is compared with a model built in the
 * test; models go through write or exported and back through read, and must come out equal or with
 * the differences the test spells out. Both directions can fill a list of what they left out or
 * altered, which many tests compare as well, so that a silent loss fails. The remaining tests feed
 * damaged, oversized or extreme XML and pin the error, or the limits up to which reading still
 * succeeds.
 */
#include "interchange/final_draft.h"

#include "interchange_test_support.h"

#include <QXmlStreamReader>

#include <random>

namespace {

// Short forms of enumerators keep the expected lists narrow; kinds without one, such as lyric and
// synopsis, are spelled out where they occur.
constexpr Element::Kind S = Element::scene, A = Element::action, C = Element::character,
                        D = Element::dialogue, P = Element::parenthetical, T = Element::transition,
                        H = Element::shot;

TEST(FinalDraftRead, TakesParagraphsByTypeAndJoinsRunsWithTheirStyles) {
    QStringList dropped;
    const Result<Screenplay> r = FinalDraft::read(fixture("harbour.fdx"), &dropped);
    // The test has to stop here on failure, because the next lines use r.value(); the reader's own
    // message is printed to say why.
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    const Screenplay& s = r.value();
    // A style run is start, length and style, counted in UTF-16 units of the joined text: "Rain on
    // the glass. " is 19 long, so MARA is {19, 4}. The note run {11, 23} starts right after the 11
    // characters of "First line." and so takes in the blank before "Note". Since the whole list is
    // compared, an extra, lost or reordered paragraph fails as surely as a wrong type.
    const QList<ScriptLine> expected = {
        numbered(u"INT. HARBOUR OFFICE - NIGHT"_s, u"1"_s),
        L(Element::synopsis, u"This summary is not part of the script."_s), // the scene's summary
        L(A, u"Rain on the glass. MARA waits, a brass compass in hand."_s,
          {{19, 4, TextStyle::bold}, {33, 5, TextStyle::italic}}),
        // The script note stays with its paragraph, after a blank that belongs to it.
        L(A, u"First line. Note for the director."_s, {{11, 23, TextStyle::note}}),
        L(A, u"Second line."_s),
        L(C, u"MARA"_s),
        L(P, u"(quietly)"_s),
        L(D, u"They’re late & the light’s out."_s),
        L(Element::lyric, u"Row me home, row me home."_s),
        L(C, u"TOM"_s),
        L(D, u"Now?"_s),
        dualCue(u"JUNE"_s),
        L(D, u"Now!"_s),
        L(H, u"CLOSE ON THE LAMP"_s),
        L(A, u"A general paragraph."_s),
        L(Element::lyric, u"A lyric with no singer."_s),
        L(A, QString()),
        L(T, u"CUT TO:"_s),
    };
    EXPECT_EQ(s.lines, expected);
    // The positional values are title, author, contact and whether the page is enabled; credit,
    // source and styles are set by name below.
    TitlePage page{u"The Harbour"_s, u"Nell Arden"_s, u"14 Quay Lane\nCarrow"_s, true};
    page.credit = u"Screenplay by"_s;
    page.source = u"Based on a story by the pilots"_s;
    page.stylesOf(TitleField::title) = {{0, 11, TextStyle::underline}};
    EXPECT_EQ(s.titlePage, page);
    // The model knows no AllCaps.
    EXPECT_EQ(dropped, (QStringList{u"text styles"_s}));
    expectNoNewlines(s);
}

// Goes round one and a half times. The last comparison is of bytes, so it also catches output that
// differs although the two models compare equal.
TEST(FinalDraftRoundTrip, ModelToFdxToModelKeepsEverything) {
    const Screenplay s = everyElementScreenplay();
    const QByteArray fdx = FinalDraft::write(s);
    QStringList dropped;
    const Result<Screenplay> back = FinalDraft::read(fdx, &dropped);
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), s);
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_EQ(FinalDraft::write(back.value()), fdx);
}

// Every text of the page comes back from where the export puts it, emphasis and all.
TEST(FinalDraftRoundTrip, TitlePagesComeBack) {
    // Starts from a default page and returns the changed copy, which lets the array below set only
    // the fields a case is about.
    auto with = [](auto change) {
        TitlePage p;
        change(p);
        return p;
    };
    // The sparse pages matter as much as the full one: a field has to be recognised when its usual
    // neighbours are absent, as with a credit but no author, notes and contact without a title, or
    // a draft date alone.
    const TitlePage pages[] = {
        TitlePage{u"Night"_s, u"Ada"_s, u"ada@example.org\n555 0100"_s},
        with([](TitlePage& p) {
            p.title = u"The Salt Road\nPart One"_s;
            // The run covers the 13 characters of "The Salt Road" and stops before the line break,
            // so the second title line has to come back plain.
            p.stylesOf(TitleField::title) = {{0, 13, TextStyle::bold | TextStyle::underline}};
            p.credit = u"Screenplay by"_s;
            p.author = u"Ines Varga\nTomas Brand"_s;
            p.source = u"Based on the novel by Mara Holt"_s;
            p.stylesOf(TitleField::source) = {{22, 9, TextStyle::italic}};
            p.draftDate = u"12 March 2026\nBlue draft"_s;
            p.contact = u"14 Harbour Lane\nPortsmouth"_s;
            p.copyright = u"\u00A9 2026 Ines Varga"_s;
            p.notes = u"For the producers\nNot for circulation"_s;
        }),
        with([](TitlePage& p) {
            p.title = u"T"_s;
            p.credit = u"by"_s;
        }),
        with([](TitlePage& p) {
            p.title = u"T"_s;
            p.author = u"A"_s;
            // Unlike the source above, this one does not open with "Based on", so it cannot be
            // told by that wording.
            p.source = u"From the diaries of B"_s;
        }),
        with([](TitlePage& p) {
            p.notes = u"n"_s;
            p.contact = u"c"_s;
        }),
        with([](TitlePage& p) { p.draftDate = u"May"_s; }),
    };
    // Each page travels in a fresh screenplay with fresh lists. Both lists must stay empty: a
    // field that came back by luck but was reported as changed or dropped would still fail.
    for (const TitlePage& page : pages) {
        Screenplay s;
        s.titlePage = page;
        QStringList changed;
        const QByteArray fdx = FinalDraft::write(s, &changed);
        EXPECT_EQ(changed, QStringList());
        QStringList dropped;
        const Result<Screenplay> back = FinalDraft::read(fdx, &dropped);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value().titlePage, page) << fdx.toStdString();
        EXPECT_EQ(dropped, QStringList());
    }
    // Keys of the page's own have no place in Final Draft, and the export says so.
    Screenplay kept;
    kept.titlePage.title = u"T"_s;
    kept.titlePage.others = {{u"Revision"_s, u"Blue"_s}};
    QStringList changed;
    FinalDraft::write(kept, &changed);
    EXPECT_EQ(
        changed,
        (QStringList{u"the title page field “Revision”, which Final Draft has no place for"_s}));
}

// Builds paragraphs from pieces that XML treats specially and expects the exact text back. The
// fixed seed makes a failing round repeatable, though the numbers a distribution draws from it may
// differ between standard libraries.
TEST(FinalDraftRoundTrip, RandomTextsComeBackExactly) {
    // The literal text "&amp;" has to come back as those five characters, which fails if escaping
    // is skipped or undone twice. Blanks, tabs and U+00A0 can land at either end of a paragraph,
    // where trimming would show.
    const QString pieces[] = {u"a"_s,          u" "_s,     u"<"_s,          u">"_s,
                              u"&"_s,          u"&amp;"_s, u"\""_s,         u"'"_s,
                              u"]]>"_s,        u"\t"_s,    u"<!--"_s,       u"é"_s,
                              u"\U0001F30A"_s, u"by"_s,    u"Written by"_s, u"\u00A0"_s};
    std::mt19937 random(4242);
    // Gives an index from 0 to n - 1. The argument must not be 0, since n - 1 would wrap round to
    // the largest size_t.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // Joins none to five pieces, so empty paragraphs are covered too.
    auto text = [&] {
        QString t;
        for (size_t k = pick(6); k > 0; --k)
            t += pieces[pick(std::size(pieces))];
        return t;
    };
    for (int round = 0; round < 500; ++round) {
        Screenplay s;
        s.lines.clear();
        for (size_t i = 1 + pick(8); i > 0; --i) {
            const Element e = Element::allCases()[pick(7)];
            // The writer adds parentheses to a parenthetical that has none, so a bare "a" would
            // come back as "(a)" and differ from the model. Adding them here keeps the comparison
            // exact.
            s.lines << L(e, e == Element::parenthetical ? u'(' + text() + u')' : text());
        }
        const Result<Screenplay> back = FinalDraft::read(FinalDraft::write(s));
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        // A fatal check ends the test at the first round that differs instead of repeating the
        // same failure for the rounds that follow.
        ASSERT_EQ(back.value().lines, s.lines);
    }
}

// Looks at the output with Qt's XML reader instead of FinalDraft::read, so that a mistake the
// project's reader and writer share cannot hide.
TEST(FinalDraftWrite, IsAFinalDraftScriptDocument) {
    Screenplay s;
    s.lines = {L(S, u"INT. A"_s), L(C, u"BOB"_s), L(P, u"beat"_s), L(D, u"Hi."_s)};
    s.titlePage = TitlePage{u"Stand By"_s, QString(), QString(), true};
    const QByteArray fdx = FinalDraft::write(s);
    EXPECT_TRUE(fdx.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));

    QXmlStreamReader xml(fdx);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), "FinalDraft"_L1);
    EXPECT_EQ(xml.attributes().value("DocumentType"_L1), "Script"_L1);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), "Content"_L1);
    QStringList types;
    // Each call finds the next child of Content, and the loop ends at Content's end tag. Skipping
    // the rest of the paragraph is what keeps the search on that level; without it the next call
    // would step into the paragraph's own children.
    while (xml.readNextStartElement()) {
        types << xml.attributes().value("Type"_L1).toString();
        xml.skipCurrentElement();
    }
    EXPECT_EQ(types,
              (QStringList{u"Scene Heading"_s, u"Character"_s, u"Parenthetical"_s, u"Dialogue"_s}));

    // A parenthetical gets the parentheses Final Draft would otherwise not show; a title that
    // ends in "by" is not taken for a credit.
    const Screenplay back = FinalDraft::read(fdx).value();
    EXPECT_EQ(back.lines[2], L(P, u"(beat)"_s));
    EXPECT_EQ(back.titlePage, s.titlePage);
}

TEST(FinalDraftWrite, CharactersXmlCannotHoldBecomeReplacementCharacters) {
    Screenplay s;
    // XML 1.0 allows neither U+0007 nor U+0000, not even as character references. The _s literal
    // knows its length, so the embedded NUL does not cut the string short, and the blank after
    // each \x escape ends it.
    s.lines = {L(A, u"bell\x07 and nul\x00 end"_s)};
    // This character is a surrogate pair in UTF-16. Judged one unit at a time, both halves would
    // look forbidden and be replaced.
    s.lines << L(A, u"emoji \U0001F30A kept"_s);
    const Result<Screenplay> back = FinalDraft::read(FinalDraft::write(s));
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value().lines[0].text, u"bell\uFFFD and nul\uFFFD end"_s);
    EXPECT_EQ(back.value().lines[1].text, u"emoji \U0001F30A kept"_s);
}

TEST(FinalDraftWrite, StyleRunsAreCutOnWholeCharacters) {
    // Runs that end or start between the two halves of a surrogate pair: each takes the whole
    // character, and every word after it is still there.
    struct Case {
        QList<StyleRun> runs;
        // The runs as they read back, widened to character borders.
        QList<StyleRun> written;
    };
    const QString text = u"a\U0001F600b \U0001F30A end"_s; // a, 2 units, b, blank, 2 units, …
    // The emoji stand at units 1-2 and 5-6. Bold {0, 2} ends inside the first, so it grows to {0,
    // 3}; italic {2, 2} starts inside it, so it moves back to {1, 3}. When both are given they
    // meet in the emoji, which becomes bold and italic. Underline {6, 4} covers units 6 to 9 and
    // grows to {5, 5}.
    const QList<Case> cases = {
        {{{0, 2, TextStyle::bold}}, {{0, 3, TextStyle::bold}}},
        {{{2, 2, TextStyle::italic}}, {{1, 3, TextStyle::italic}}},
        {{{0, 2, TextStyle::bold}, {2, 2, TextStyle::italic}},
         {{0, 1, TextStyle::bold},
          {1, 2, TextStyle::bold | TextStyle::italic},
          {3, 1, TextStyle::italic}}},
        {{{6, 4, TextStyle::underline}}, {{5, 5, TextStyle::underline}}},
    };
    for (const Case& c : cases) {
        Screenplay s;
        // The scene behind the styled paragraph shows whether anything after a cut run is lost.
        s.lines = {L(A, text, c.runs), L(S, u"INT. AFTER"_s)};
        const QByteArray fdx = FinalDraft::write(s);
        const Result<Screenplay> back = FinalDraft::read(fdx);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString() << "\n" << fdx.toStdString();
        EXPECT_EQ(back.value().lines,
                  (QList<ScriptLine>{L(A, text, c.written), L(S, u"INT. AFTER"_s)}));
        // The checked export has to produce the same bytes as write, and it accepts a null list
        // from callers who do not want the report.
        const Result<QByteArray> exported = FinalDraft::exported(s, nullptr);
        ASSERT_TRUE(exported.ok()) << exported.error().message.toStdString();
        EXPECT_EQ(exported.value(), fdx);
    }
}

TEST(FinalDraftWrite, SaysWhatBecameReplacementCharacters) {
    Screenplay s;
    s.titlePage = TitlePage{u"Night\uFFFF"_s, QString(), QString(), true};
    // "1\x01" and "2" are separate literals because a hex escape takes in all hex digits that
    // follow, so "\x012" would be a single character.
    s.lines = {numbered(u"INT. A"_s, u"1\x01"_s + u"2"_s),
               L(A, u"a\x01 b\uFFFE c"_s + QChar(0xD800) + u" d"_s), numbered(u"INT. B"_s, u"3"_s),
               numbered(u"INT. C"_s, u"\uFFFF"_s)};
    QStringList changed;
    const Result<QByteArray> fdx = FinalDraft::exported(s, &changed);
    ASSERT_TRUE(fdx.ok()) << fdx.error().message.toStdString();
    // The four counted characters are U+FFFF in the title and U+0001, U+FFFE and the lone
    // surrogate in the action. Scene numbers are reported one by one instead, and named by the
    // heading's position: the third heading is "scene 3" although the second carries the number 3.
    EXPECT_EQ(changed, (QStringList{u"4 characters a Final Draft file cannot hold, written as �"_s,
                                    u"scene 1’s number, written as “1�2”"_s,
                                    u"scene 3’s number, written as “�”"_s}));
    const Screenplay back = FinalDraft::read(fdx.value()).value();
    EXPECT_EQ(back.lines[0].sceneNumber, u"1\uFFFD"_s + u"2"_s);
    EXPECT_EQ(back.lines[1].text, u"a\uFFFD b\uFFFD c\uFFFD d"_s);

    // Nothing to say about a script the format holds as it is.
    ASSERT_TRUE(FinalDraft::exported(everyElementScreenplay(), &changed).ok());
    // The list still holds the three entries of the export above, so this also requires exported
    // to replace its contents and not append to them.
    EXPECT_EQ(changed, QStringList());
}

struct BadCase {
    // Also becomes the end of the test's name, so it must stay unique once punctuation and blanks
    // are turned into underscores.
    const char* name;
    QByteArray data;
    const char* message; // a part of the message
};

// Empty input and a foreign root count as another kind of document, a truncated file has its own
// message, and the rest is bad XML. A document type is refused for being there, before its
// entities matter: the nested ones here would grow to 10 x 10 x 10 = 1000 characters, and the
// external one names a local file.
const QList<BadCase> badCases = {
    {"not XML", "This is a Fountain file, really.", "not well-formed XML"},
    {"empty", "", "not a Final Draft document"},
    {"cut off", "<?xml version=\"1.0\"?><FinalDraft><Content><Paragraph Type=\"Action\"><Text>Hi",
     "ends too early"},
    {"another XML document", "<?xml version=\"1.0\"?><html><body/></html>",
     "not a Final Draft document"},
    {"entity expansion bomb",
     "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft [<!ENTITY a \"aaaaaaaaaa\">"
     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
     "]><FinalDraft><Content><Paragraph><Text>&c;</Text></Paragraph></Content></FinalDraft>",
     "document type"},
    {"external entity",
     "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
     "<FinalDraft><Content><Paragraph><Text>&x;</Text></Paragraph></Content></FinalDraft>",
     "document type"},
    {"undeclared entity",
     "<FinalDraft><Content><Paragraph><Text>&x;</Text></Paragraph></Content></FinalDraft>",
     "not well-formed XML"},
    {"text after the root", "<FinalDraft><Content/></FinalDraft><Extra/>", "not well-formed XML"},
};

class FinalDraftBad : public testing::TestWithParam<BadCase> {};

TEST_P(FinalDraftBad, FailsWithAClearMessage) {
    const Result<Screenplay> r = FinalDraft::read(GetParam().data);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
    EXPECT_TRUE(r.error().message.contains(QLatin1StringView(GetParam().message)))
        << r.error().message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Malformed, FinalDraftBad, testing::ValuesIn(badCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             std::string n;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "not XML" becomes "not_XML". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(FinalDraftRead, RefusesInputOverTheLimitBeforeParsing) {
    QByteArray huge("<FinalDraft><Content><Paragraph><Text>");
    // The 38 bytes already there push the input just over the limit. The elements are never
    // closed, so a reader that parsed first would complain of an early end and not of the size.
    huge.append(QByteArray(FinalDraft::maxInputSize, 'a'));
    const Result<Screenplay> r = FinalDraft::read(huge);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message,
              u"The Final Draft file is larger than 32 MB, too large for a screenplay."_s);
}

TEST(FinalDraftRead, AnEmptyScriptIsTheEmptyScreenplay) {
    const Result<Screenplay> r =
        FinalDraft::read("<FinalDraft DocumentType=\"Script\"><Content/></FinalDraft>");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), Screenplay());
}

// Either outcome passes: the point is that the call returns at all, where a reader that recursed
// once per level could run out of stack. The exact refusal of this nesting is pinned in a later
// test.
TEST(FinalDraftRead, DeeplyNestedParagraphsDoNotRecurse) {
    QByteArray deep = "<FinalDraft><Content>";
    for (int i = 0; i < 100000; ++i)
        deep += "<Paragraph><DualDialogue>";
    deep += "<Paragraph Type=\"Action\"><Text>x</Text></Paragraph>";
    for (int i = 0; i < 100000; ++i)
        deep += "</DualDialogue></Paragraph>";
    deep += "</Content></FinalDraft>";
    const Result<Screenplay> r = FinalDraft::read(deep);
    EXPECT_TRUE(r.ok() || r.error().code == FileError::fileReadCorruptFile);
}

// Adds two levels of nesting and no line break, which the depth counts and line numbers below rely
// on.
QByteArray inContent(const QByteArray& content) {
    return "<FinalDraft><Content>" + content + "</Content></FinalDraft>";
}

QByteArray nested(const QByteArray& open, const QByteArray& close, int levels,
                  const QByteArray& inside = "x") {
    return open.repeated(levels) + inside + close.repeated(levels);
}

// The names are numbered because XML forbids repeating an attribute within a tag. Each value is
// itself an equals sign, so counting those signs would give twice the number of attributes.
QByteArray attributes(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"=\"";
    return out;
}

// Depth and width are bounded: such files are refused in time linear in their size, with a
// message that says where, instead of overflowing the stack or taking minutes.
TEST(FinalDraftRead, RefusesElementsNestedTooDeepOrTooWide) {
    struct Case {
        const char* name;
        QByteArray data;
        QString message;
    };
    const QString deep = u"The Final Draft file nests its elements more than 100 deep (line 1); "
                         "a screenplay never needs that many."_s;
    const QString wide = u"An element of the Final Draft file has more than 128 attributes "
                         "(line %1); a screenplay never needs that many."_s;
    QByteArray utf16Wide;
    {
        const QString text =
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<FinalDraft>\n<Content"_s +
            QString::fromLatin1(attributes(129)) + u"/></FinalDraft>"_s;
        utf16Wide = QByteArray("\xFF\xFE") +
                    QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // The cases of 101 levels and 129 attributes stand one past each limit, while the huge ones
    // would show slow or recursive handling. In the last case the 200 attributes sit in a comment
    // and must not count, so the document type is what gets reported.
    const Case cases[] = {
        {"100,000 elements inside a run",
         inContent("<Paragraph><Text>" + nested("<b>", "</b>", 100000) + "</Text></Paragraph>"),
         deep},
        {"100,000 dual dialogues",
         inContent(nested("<Paragraph><DualDialogue>", "</DualDialogue></Paragraph>", 100000)),
         deep},
        {"one level too many", nested("<FinalDraft>", "</FinalDraft>", 101), deep},
        {"a paragraph with 129 attributes",
         inContent("<Paragraph" + attributes(129) + "><Text>x</Text></Paragraph>"), wide.arg(1)},
        {"an unknown element with 100,000 attributes, on line 3",
         "<FinalDraft>\n<Content>\n<Settings" + attributes(100000) + "/></Content></FinalDraft>",
         wide.arg(3)},
        {"UTF-16 with 129 attributes", utf16Wide, wide.arg(3)},
        {"a document type of many declarations",
         "<!-- <a" + attributes(200) + "> --><!DOCTYPE FinalDraft [<!ATTLIST FinalDraft" +
             QByteArray(" a CDATA #IMPLIED").repeated(1000) + ">]><FinalDraft/>",
         u"The Final Draft file declares a document type, which this program does not accept."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Screenplay> r = FinalDraft::read(c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, FileError::fileReadCorruptFile);
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST(FinalDraftRead, TakesElementsUpToTheLimits) {
    // 100 levels in all, the deepest inside a run, whose text is kept; 128 attributes; "=" and
    // ">" in values, comments, character data and text are no attributes.
    const QByteArray run = "<Text>a" + nested("<b>", "</b>", 95, "b<i>c</i>d") + "e</Text>";
    // Far more equals signs than the 128 attributes allowed, so counting them outside start tags
    // would refuse this file.
    const QByteArray eq = QByteArray("=").repeated(500);
    // FinalDraft, Content, Paragraph, Text, 95 b and one i make 100 levels; Type and 127 generated
    // attributes make 128. The DOCTYPE inside the comment must not count as a document type, nor
    // may the ">" in the quoted Note value end its tag.
    const QByteArray data =
        inContent("<Paragraph Type=\"Action\"" + attributes(127) + ">" + run +
                  "</Paragraph><!-- <x " + eq + "> <!DOCTYPE x> --><?pi " + eq +
                  "?>"
                  "<Paragraph Type=\"Action\" Note='" +
                  eq + ">'><Text>" + eq + "<![CDATA[<a " + eq + ">]]></Text></Paragraph>");
    const Result<Screenplay> r = FinalDraft::read(data);
    ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
    EXPECT_EQ(
        r.value().lines,
        (QList<ScriptLine>{L(A, u"abcde"_s), L(A, QString::fromLatin1(eq + "<a " + eq + ">"))}));
}

} // namespace
