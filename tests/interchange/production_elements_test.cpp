// Styles, dual dialogue and scene numbers through Final Draft, and through every format in turn.
#include "interchange/final_draft.h"
#include "interchange/fountain.h"

#include "interchange_test_support.h"

#include <QRegularExpression>

#include <optional>

namespace {

constexpr quint8 B = TextStyle::bold, I = TextStyle::italic, U = TextStyle::underline;

constexpr Element::Kind S = Element::scene, A = Element::action, C = Element::character,
                        D = Element::dialogue, P = Element::parenthetical;

// The argument rest goes after Content but inside the root element, which is where the cases below
// put SceneNumberOptions.
QByteArray fdx(const QByteArray& content, const QByteArray& rest = {}) {
    return "<?xml version=\"1.0\"?><FinalDraft DocumentType=\"Script\"><Content>" + content +
           "</Content>" + rest + "</FinalDraft>";
}

// Both texts go in unescaped, so they must already be valid XML. The first literal is made a
// QByteArray because two plain char pointers cannot be joined with +.
QByteArray speech(const char* cue, const char* line) {
    return QByteArray("<Paragraph Type=\"Character\"><Text>") + cue +
           "</Text></Paragraph><Paragraph Type=\"Dialogue\"><Text>" + line + "</Text></Paragraph>";
}

// Each case gives one document, the paragraphs the reader must make of it, the names of the
// features it must report as dropped and whether scene numbers are shown. Fields left out mean
// nothing dropped and numbers not shown.
TEST(FinalDraftRead, ProductionElements) {
    struct Case {
        const char* name;
        QByteArray data;
        QList<ScriptLine> lines;
        QStringList dropped = {};
        bool shown = false;
    };
    // Runs count from the start of the paragraph's joined text. In the first case the bold italic
    // pieces BA and NG start at 2 and 4 and become one run {2, 4}; the underlined piece is four
    // characters long with its leading space, giving {6, 4}, and x falls at 12. Where a line break
    // splits a paragraph, positions start again at 0, so three becomes {0, 5}. A feature lost
    // twice is still listed once, as with the two scene numbers.
    const Case cases[] = {
        {"styles in any order and letter case, touching runs merged",
         fdx("<Paragraph Type=\"Action\"><Text>A </Text><Text Style=\"Italic+Bold\">BA</Text>"
             "<Text Style=\"bold+italic\">NG</Text><Text Style=\"Underline\"> and</Text>"
             "<Text Style=\"\">, </Text><Text Style=\"Underline+Italic+Bold\">x</Text>"
             "<Text Style=\"Normal\">.</Text></Paragraph>"),
         {L(A, u"A BANG and, x."_s, {{2, 4, B | I}, {6, 4, U}, {12, 1, B | I | U}})}},
        {"styles Final Draft knows and the model does not",
         fdx("<Paragraph Type=\"Action\"><Text Style=\"AllCaps+Bold\">loud</Text>"
             "<Text Style=\"Strikeout\">gone</Text></Paragraph>"),
         {L(A, u"loudgone"_s, {{0, 4, B}})},
         {u"text styles"_s}},
        {"a styled text over a line break splits with its paragraph",
         fdx("<Paragraph Type=\"Action\"><Text>one </Text><Text Style=\"Bold\">two\nthree</Text>"
             "<Text> four</Text></Paragraph>"),
         {L(A, u"one two"_s, {{4, 3, B}}), L(A, u"three four"_s, {{0, 5, B}})}},
        {"entities inside a styled text",
         fdx("<Paragraph Type=\"Action\"><Text Style=\"Italic\">a &amp; b</Text></Paragraph>"),
         {L(A, u"a & b"_s, {{0, 5, I}})}},
        {"a heading's number, trimmed",
         fdx("<Paragraph Number=\" 12A \" Type=\"Scene Heading\"><Text>INT. A</Text></Paragraph>"
             "<Paragraph Number=\"\" Type=\"Scene Heading\"><Text>INT. B</Text></Paragraph>"),
         {numbered(u"INT. A"_s, u"12A"_s), L(S, u"INT. B"_s)}},
        {"a number on another paragraph or too long to be one is dropped",
         fdx("<Paragraph Number=\"3\" Type=\"Action\"><Text>x</Text></Paragraph>"
             "<Paragraph Number=\"12345678901234567\" Type=\"Scene Heading\"><Text>INT. C</Text>"
             "</Paragraph>"),
         {L(A, u"x"_s), L(S, u"INT. C"_s)},
         {u"scene numbers"_s}},
        {"a dual dialogue of two, then three speeches",
         fdx("<Paragraph><DualDialogue>" + speech("TOM", "Now?") + speech("JUNE", "Now!") +
             "</DualDialogue></Paragraph><Paragraph><DualDialogue>" + speech("A", "1") +
             speech("B", "2") + speech("C", "3") + "</DualDialogue></Paragraph>"),
         // A pair is two speeches: the third keeps its words, not its mark.
         {L(C, u"TOM"_s), L(D, u"Now?"_s), dualCue(u"JUNE"_s), L(D, u"Now!"_s), L(C, u"A"_s),
          L(D, u"1"_s), dualCue(u"B"_s), L(D, u"2"_s), L(C, u"C"_s), L(D, u"3"_s)},
         {u"dual dialogue"_s}},
        {"a dual dialogue whose second cue has no speech before it",
         fdx("<Paragraph><DualDialogue><Paragraph Type=\"Character\"><Text>TOM</Text>"
             "</Paragraph>" +
             speech("JUNE", "Now!") + "</DualDialogue></Paragraph>"),
         {L(C, u"TOM"_s), L(C, u"JUNE"_s), L(D, u"Now!"_s)},
         {u"dual dialogue"_s}},
        {"scene numbers shown on the left",
         fdx("", "<SceneNumberOptions ShowNumbersOnLeft=\"Yes\" ShowNumbersOnRight=\"No\"/>"),
         {L(S, QString())},
         {},
         true},
        {"scene numbers shown on the right",
         fdx("", "<SceneNumberOptions ShowNumbersOnRight=\"yes\"/>"),
         {L(S, QString())},
         {},
         true},
        {"scene numbers not shown",
         fdx("", "<SceneNumberOptions ShowNumbersOnLeft=\"No\" ShowNumbersOnRight=\"No\"/>"),
         {L(S, QString())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList dropped;
        const Result<Screenplay> r = FinalDraft::read(c.data, &dropped);
        // Stops the test when reading fails, as the checks below need a value.
        ASSERT_TRUE(r.ok()) << r.error().message.toStdString();
        EXPECT_EQ(r.value().lines, c.lines);
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(r.value().showSceneNumbers, c.shown);
    }
}

// Searches the written XML itself and does not read it back, so a mistake shared by reader and
// writer cannot hide.
TEST(FinalDraftWrite, ProductionElements) {
    Screenplay s;
    s.showSceneNumbers = true;
    // The last cue carries the dual mark but follows an action, so it has no speech to pair with
    // and must stay outside the pair. TOM's speech has a parenthetical, which shows that a pair
    // takes in the whole speech and not just cue and dialogue.
    s.lines = {numbered(u"INT. HALL"_s, u"12A"_s),
               L(A, u"A BANG, then under."_s, {{2, 4, B | I}, {13, 5, U}}),
               L(C, u"TOM"_s),
               L(P, u"softly"_s, {{0, 6, I}}),
               L(D, u"Now?"_s),
               dualCue(u"JUNE"_s),
               L(D, u"Now!"_s),
               L(A, u"Later."_s),
               dualCue(u"NOT PAIRED"_s),
               L(D, u"So?"_s)};
    const QString xml = QString::fromUtf8(FinalDraft::write(s));
    QString compact = xml;
    // Takes out each line break with the spaces after it, so that searches across neighbouring
    // tags do not depend on indentation. xml stays whole for the failure messages and for the
    // offsets below.
    compact.remove(QRegularExpression(u"\n *"_s));
    EXPECT_TRUE(compact.contains(u"<Paragraph Number=\"12A\" Type=\"Scene Heading\">"_s))
        << xml.toStdString();
    EXPECT_TRUE(compact.contains(u"<Text>A </Text><Text Style=\"Bold+Italic\">BANG</Text>"
                                 "<Text>, then </Text><Text Style=\"Underline\">under</Text>"
                                 "<Text>.</Text>"_s))
        << xml.toStdString();
    // The parentheses Final Draft needs move the runs with the text.
    EXPECT_TRUE(
        compact.contains(u"<Text>(</Text><Text Style=\"Italic\">softly</Text><Text>)</Text>"_s));
    // The two speeches, and only they, inside one DualDialogue.
    const qsizetype open = xml.indexOf(u"<DualDialogue>"_s);
    const qsizetype close = xml.indexOf(u"</DualDialogue>"_s);
    // indexOf gives -1 when the tag is absent, and sliced needs a start inside the string, so the
    // test must stop here.
    ASSERT_GE(open, 0);
    EXPECT_EQ(xml.count(u"<DualDialogue>"_s), 1);
    EXPECT_TRUE(compact.contains(u"<Paragraph><DualDialogue><Paragraph Type=\"Character\">"
                                 "<Text>TOM</Text>"_s));
    const QString inside = xml.sliced(open, close - open);
    EXPECT_TRUE(inside.contains(u"TOM"_s) && inside.contains(u"softly"_s) &&
                inside.contains(u"JUNE"_s) && inside.contains(u"Now!"_s));
    EXPECT_FALSE(inside.contains(u"NOT PAIRED"_s));
    // The first speech must move into the pair, not be written ahead of it as well.
    EXPECT_FALSE(xml.sliced(0, open).contains(u"TOM"_s));
    EXPECT_TRUE(xml.contains(
        u"<SceneNumberOptions ShowNumbersOnLeft=\"Yes\" ShowNumbersOnRight=\"Yes\"/>"_s));

    // Without them, nothing of them is written.
    const QString plain = QString::fromUtf8(FinalDraft::write(Screenplay()));
    for (const QString& absent : {u"Style="_s, u"Number="_s, u"DualDialogue"_s, u"SceneNumber"_s})
        EXPECT_FALSE(plain.contains(absent)) << absent.toStdString();
}

// Final Draft gets the pairs the pages set side by side: a blank paragraph before the second
// cue does not part them, and a third marked speech is no part of the pair before it.
TEST(FinalDraftWrite, DualDialogueIsThePairThePagesSet) {
    Screenplay s;
    s.lines = {L(C, u"TOM"_s),  L(D, u"Now?"_s),   L(A, u"  "_s), dualCue(u"JUNE"_s),
               L(D, u"Now!"_s), dualCue(u"EVE"_s), L(D, u"Me."_s)};
    const QString xml = QString::fromUtf8(FinalDraft::write(s));
    ASSERT_EQ(xml.count(u"<DualDialogue>"_s), 1) << xml.toStdString();
    const qsizetype open = xml.indexOf(u"<DualDialogue>"_s);
    const QString inside = xml.sliced(open, xml.indexOf(u"</DualDialogue>"_s) - open);
    EXPECT_TRUE(inside.contains(u"TOM"_s) && inside.contains(u"JUNE"_s)) << xml.toStdString();
    EXPECT_FALSE(inside.contains(u"EVE"_s));
    const Result<Screenplay> back = FinalDraft::read(xml.toUtf8());
    ASSERT_TRUE(back.ok());
    QList<ScriptLine> expected = s.lines;
    // Index 5 is EVE, who is written outside the pair and so comes back without the mark.
    // Everything else must return unchanged, including JUNE's mark and the blank action at index
    // 2.
    expected[5].dualDialogue = false;
    EXPECT_EQ(back.value().lines, expected);
}

// Small scripts that use all three, in Fountain as a writer types it.
const char* const scripts[] = {
    "INT. HALL - NIGHT #12A#\n\nA **BANG**, then *silence*. _Under_ the ***door***.\n\n"
    "TOM\n(*softly*)\nNow?\n\nJUNE ^\nNow!\n\nEXT. ROAD #13#\n\nThey run.",
    "Title: The Pair\nAuthor: Ada\n\n.DREAM #1#\n\n**The *real* thing** happens.\n\nBOB\n"
    "Hi _there_.\n\nALICE ^\nHey.\n\nDAN\nSo.\n\nCAROL ^\n**Yo.**\n\n> **THE END** <",
    "EXT. ROOF #A1#\n\nRain. _Lots_ of it.\n\n@mara\nWait.\n\nTOM ^\n(*aside*)\nNo.\n\n"
    "INT. ATTIC\n\nDust, *and* **cobwebs**.",
};

TEST(ProductionRoundTrip, FountainToFinalDraftToFountainKeepsEverything) {
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        QStringList dropped;
        const Screenplay first = Fountain::read(QString::fromUtf8(script), &dropped).value();
        // Styles, dual dialogue and scene numbers, in that order. If the first reading lost one of
        // them, the comparisons below could pass without testing it, so each script must show all
        // three.
        bool used[3] = {};
        for (const ScriptLine& l : first.lines) {
            used[0] = used[0] || !l.styles.isEmpty();
            used[1] = used[1] || l.dualDialogue;
            used[2] = used[2] || !l.sceneNumber.isEmpty();
        }
        EXPECT_TRUE(used[0] && used[1] && used[2]);
        // Centring is the one loss allowed here; an empty list passes too.
        for (const QString& d : dropped)
            EXPECT_EQ(d, u"centring"_s);

        const Result<Screenplay> viaFdx = FinalDraft::read(FinalDraft::write(first));
        ASSERT_TRUE(viaFdx.ok()) << viaFdx.error().message.toStdString();
        EXPECT_EQ(viaFdx.value().lines, first.lines);
        const QString again = Fountain::write(viaFdx.value());
        EXPECT_EQ(again, Fountain::write(first));
        // The two texts would also be equal if the writer spoiled both in the same way, so the
        // result is read once more and compared with the first lines.
        EXPECT_EQ(Fountain::read(again).value().lines, first.lines) << again.toStdString();
    }
}

// The first Final Draft file is the reference: it is read, stored as a project, loaded and written
// again, and the two files must match byte for byte. Whatever the writer puts out therefore has to
// survive both the reader and the project format, and the writer must give the same bytes for the
// same script.
TEST(ProductionRoundTrip, FinalDraftToProjectToFinalDraftKeepsEverything) {
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        Screenplay s = Fountain::read(QString::fromUtf8(script)).value();
        // Turned on here so that the flag is carried through both formats as well.
        s.showSceneNumbers = true;
        const QByteArray original = FinalDraft::write(s);
        const Screenplay read = FinalDraft::read(original).value();
        ASSERT_TRUE(read.showSceneNumbers);
        const QByteArray project = read.encoded();
        // A centred line needs version 3; the rest version 2.
        EXPECT_TRUE(
            project.contains(read.lines.last().centred ? "\"version\": 3\n" : "\"version\": 2\n"));
        const Result<Screenplay> stored = Screenplay::decoded(project);
        ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
        EXPECT_EQ(FinalDraft::write(stored.value()), original);
    }
}

} // namespace
