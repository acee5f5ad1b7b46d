/*
 * Checks what Outline lets through to the printed page and what it lists for navigation. The first
 * tests settle which text and which paragraphs print; the test of dual dialogue then leans on
 * that, because notes and omitted paragraphs print nothing and so cannot come between two
 * speeches. The later tests cover the entries for sections and scenes and the collected notes,
 * both of which refer to paragraphs by their index in the list.
 */
#include "model/outline.h"

#include "model/production_marks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
constexpr quint8 n = TextStyle::note;
constexpr quint8 o = TextStyle::omitted;
constexpr quint8 b = TextStyle::bold;
} // namespace

// What a paragraph prints once its notes and omitted text are taken out.
TEST(Outline, PrintedTextLeavesHiddenTextOut) {
    struct Case {
        const char* name;
        ScriptLine line;
        PrintOptions options;
        QString text;
        QList<StyleRun> styles;
    };
    // Runs are {start, length, styles}. Cutting only the note {5, 3} from "Rain why falls." would
    // leave two blanks, so one of them goes too, while the omitted run {5, 5} already covers its
    // own blank. In the last row "ab " takes three units away, which moves the bold from 3 to 0. A
    // note that prints loses its note bit, so n | b comes out as b.
    const Case cases[] = {
        {"nothing hidden keeps text and emphasis",
         {Element::action, u"Rain falls."_s, {{0, 4, b}}},
         {},
         u"Rain falls."_s,
         {{0, 4, b}}},
        {"a note between blanks leaves one blank",
         {Element::action, u"Rain why falls."_s, {{5, 3, n}}},
         {},
         u"Rain falls."_s,
         {}},
        {"a note at the end",
         {Element::action, u"Rain. later"_s, {{6, 5, n}}},
         {},
         u"Rain. "_s,
         {}},
        {"a note printed when asked for, as plain text",
         {Element::action, u"Rain why falls."_s, {{0, 4, b}, {5, 3, n | b}}},
         {true},
         u"Rain why falls."_s,
         {{0, 4, b}, {5, 3, b}}},
        {"omitted text never prints, notes or not",
         {Element::action, u"Rain gone falls."_s, {{5, 5, o}}},
         {true, true, true},
         u"Rain falls."_s,
         {}},
        {"emphasis after what was left out moves with its text",
         {Element::action, u"ab cd ef"_s, {{0, 3, o}, {3, 2, b}}},
         {},
         u"cd ef"_s,
         {{0, 2, b}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outline::Printed p = Outline::printed(c.line, c.options);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.styles, c.styles);
    }
}

// What prints at all: the kinds the options let through, and paragraphs with printed text.
TEST(Outline, WhatPrintsUnderWhichOptions) {
    const ScriptLine section{Element::section, u"ACT ONE"_s};
    const ScriptLine synopsis{Element::synopsis, u"She comes home."_s};
    const ScriptLine note{Element::note, u"Check."_s};
    const ScriptLine omitted{Element::action, u"Gone."_s, {{0, 5, o}}};
    const ScriptLine pageBreak{Element::pageBreak, QString()};
    const ScriptLine lyric{Element::lyric, u"La la"_s};
    for (const ScriptLine* l : {&section, &synopsis, &note, &omitted, &pageBreak})
        EXPECT_FALSE(Outline::prints(*l)) << l->element.rawValue().toStdString();
    EXPECT_TRUE(Outline::prints(lyric));
    // The options are, in order, notes, sections and synopses; each lets through only its own
    // kind, as the next line shows with the other two switched on.
    EXPECT_TRUE(Outline::prints(section, {false, true, false}));
    EXPECT_FALSE(Outline::prints(section, {true, false, true}));
    EXPECT_TRUE(Outline::prints(synopsis, {false, false, true}));
    EXPECT_TRUE(Outline::prints(note, {true, false, false}));
    EXPECT_FALSE(Outline::prints(omitted, {true, true, true}));
    EXPECT_FALSE(Outline::prints(pageBreak, {true, true, true}));
    EXPECT_TRUE(Outline::omittedWhole(omitted));
    // An empty paragraph has no text that could be omitted, so it does not count as omitted whole.
    EXPECT_FALSE(Outline::omittedWhole({Element::action, QString()}));
}

// A note between two speeches leaves them a dual dialogue, as it prints nothing.
TEST(Outline, NotesAndOmittedTextStandOutsideTheSpeeches) {
    const QList<ScriptLine> lines = {
        {Element::character, u"ANNA"_s},
        {Element::dialogue, u"Hi."_s},
        {Element::note, u"Louder"_s},
        {Element::action, u"x"_s, {{0, 1, o}}},
        {Element::character, u"BOB"_s, {}, true},
        {Element::dialogue, u"Hi."_s},
    };
    // BOB at 4 pairs with ANNA at 0: the run {0, 1} omits all of the action at 3, so neither it
    // nor the note at 2 ends her speech.
    EXPECT_EQ(ProductionMarks::dualPartners(lines)[4], 0);
}

// The navigator's levels: sections over the scenes under them, each scene with its synopsis.
TEST(Outline, EntriesNestScenesUnderSectionsWithTheirSynopses) {
    QList<ScriptLine> lines = {
        {Element::section, u"ACT ONE"_s},              // 0
        {Element::scene, u"INT. HALL"_s},              // 1
        {Element::synopsis, u"Anna is back."_s},       // 2
        {Element::section, u"Arrival"_s},              // 3, level 2
        {Element::scene, u"EXT. YARD"_s},              // 4
        {Element::action, u"Rain."_s},                 // 5
        {Element::synopsis, u"Stray synopsis"_s},      // 6: under no heading
        {Element::scene, u"INT. GONE"_s, {{0, 9, o}}}, // 7: omitted
        {Element::section, u"ACT TWO"_s},              // 8
        {Element::scene, u"INT. CAR"_s},               // 9
    };
    lines[3].level = 2;
    const QList<Outline::Entry> e = Outline::entries(lines);
    struct Want {
        qsizetype line;
        int depth;
        qsizetype synopsis;
    };
    // Rows are paragraph, depth and synopsis, with -1 for none. The section of level 2 has depth 1
    // and the scene under it depth 2; ACT TWO starts again at 0. The synopsis at 6 follows action,
    // so no scene takes it, and the omitted scene at 7 has no entry.
    const QList<Want> want = {{0, 0, -1}, {1, 1, 2},  {3, 1, -1},
                              {4, 2, -1}, {8, 0, -1}, {9, 1, -1}};
    ASSERT_EQ(e.size(), want.size());
    for (qsizetype k = 0; k < e.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(e[k].line, want[k].line);
        EXPECT_EQ(e[k].depth, want[k].depth);
        EXPECT_EQ(e[k].synopsis, want[k].synopsis);
    }
}

TEST(Outline, NotesListsEveryNoteWhereItStands) {
    const QList<ScriptLine> lines = {
        {Element::note, u"Whole note"_s},
        // One note in two runs (part of it bold) and a second one further on.
        {Element::action, u"Rain why not falls. later"_s, {{5, 3, n | b}, {8, 4, n}, {20, 5, n}}},
    };
    // The runs {5, 3} and {8, 4} touch at 8 and both carry the note bit, so they give one note,
    // "why not", although only the first is bold.
    const QList<Outline::Note> notes = Outline::notes(lines);
    ASSERT_EQ(notes.size(), 3);
    EXPECT_TRUE(notes[0].paragraph);
    EXPECT_EQ(notes[0].text, u"Whole note"_s);
    EXPECT_EQ(notes[1].line, 1);
    EXPECT_EQ(notes[1].offset, 5);
    EXPECT_EQ(notes[1].text, u"why not"_s);
    EXPECT_EQ(notes[2].offset, 20);
    EXPECT_EQ(notes[2].text, u"later"_s);
}
