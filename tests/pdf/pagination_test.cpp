#include "pagination_cases.h"
#include "pdf/script_pdf.h"
#include "screenplay_generator.h"

#include <QSet>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using ScriptPDF::Page;
using ScriptPDF::PlacedLine;

namespace {

constexpr double advance = 7.2; // Courier at 12 pt

// Texts of four-letter words that wrap to exactly `lines` lines for each element's width:
// 60 characters an action line, 35 a speech line.
using PaginationCases::actionLines;
using PaginationCases::fillTo;
using PaginationCases::speechLines;
using PaginationCases::words;
QString shotLines(int lines) {
    return words(12 * lines, u'S');
}

Screenplay play(QList<ScriptLine> lines, TitlePage page = {{}, {}, {}, false}) {
    Screenplay s;
    s.titlePage = page;
    s.lines = std::move(lines);
    return s;
}

ScriptLine line(Element e, const QString& text) {
    return ScriptLine{e, text};
}

// The lines of a page without its page number.
QList<PlacedLine> body(const Page& page) {
    QList<PlacedLine> out;
    for (const PlacedLine& l : page.lines) {
        if (l.y != 746)
            out.append(l);
    }
    return out;
}

// Text and baseline exactly, x within Pango's rounding of advances (1/1024 pt per glyph).
void expectLines(const QList<PlacedLine>& actual, const QList<PlacedLine>& expected) {
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (qsizetype i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_NEAR(actual[i].x, expected[i].x, 0.05);
        EXPECT_EQ(actual[i].y, expected[i].y);
    }
}

const PlacedLine* find(const Page& page, const QString& text) {
    for (const PlacedLine& l : page.lines) {
        if (l.text == text)
            return &l;
    }
    return nullptr;
}

} // namespace

// Everything below depends on Courier's fixed advance; a stand-in face with other metrics would
// move every line, so say so plainly.
TEST(Font, CourierResolvesToAFaceWithCouriersAdvance) {
    ASSERT_EQ(QString::fromLatin1(ScriptPDF::font.family), u"Courier"_s);
    ASSERT_EQ(ScriptPDF::font.size, 12);
    // Ligatures would give "office" fewer cells than characters.
    for (const QString& s :
         {u"M"_s, u"i"_s, u" "_s, u"W."_s, u"0123456789"_s, u"office"_s, u"fluffy"_s, u"final"_s}) {
        ASSERT_NEAR(ScriptPDF::lineWidth(s), advance * double(s.size()), 0.01)
            << "\"Courier\" 12 pt did not resolve to a face with Courier's 7.2 pt advance "
               "(install a metric-compatible Courier such as Debian's fonts-urw-base35)";
    }
    EXPECT_EQ(ScriptPDF::wrap(QString(60, u'x'), 432).size(), 1) << "60 characters fill 432 pt";
    EXPECT_EQ(ScriptPDF::wrap(QString(61, u'x'), 432).size(), 2);
}

TEST(Wrap, BreaksAtWordsAndGivesBackTheTextExactly) {
    struct Case {
        QString text;
        double width;
        QStringList lines;
    };
    const QList<Case> cases = {
        {u""_s, 432, {}},
        {u"hello world"_s, 432, {u"hello world"_s}},
        {u"hello world foo bar"_s, 7 * advance, {u"hello "_s, u"world "_s, u"foo bar"_s}},
        // A word longer than the width breaks between characters, with no hyphen added.
        {u"abcdefghij"_s, 4 * advance, {u"abcd"_s, u"efgh"_s, u"ij"_s}},
        // Narrower than one character: still one character a line.
        {u"abc"_s, 1, {u"a"_s, u"b"_s, u"c"_s}},
        // A line-break character ends the line it stands on.
        {u"one\ntwo\r\nthree"_s, 432, {u"one\n"_s, u"two\r\n"_s, u"three"_s}},
        {u"end\n"_s, 432, {u"end\n"_s}},
        // A surrogate pair is never split, even where a line cannot hold it.
        {u"\U0001F600\U0001F600x"_s, 1, {u"\U0001F600"_s, u"\U0001F600"_s, u"x"_s}},
        {u"caf\u00E9 na\u00EFve"_s, 5 * advance, {u"caf\u00E9 "_s, u"na\u00EFve"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList got;
        for (const ScriptPDF::TypesetLine& l : ScriptPDF::wrap(c.text, c.width))
            got.append(l.text);
        EXPECT_EQ(got, c.lines);
    }
}

// A run of white characters hangs past the width as one space does: a word that fills its
// line stays on it however many spaces follow, and the next line starts with the next word.
TEST(Wrap, ARunOfSpacesHangsPastTheWidth) {
    const QString a55 = QString(55, u'a');
    const QString fish = words(11) + u" fish."_s; // 60 characters
    struct Case {
        QString text;
        QStringList lines;
    };
    const QList<Case> cases = {
        {a55 + u" bbbb cc"_s, {a55 + u" bbbb "_s, u"cc"_s}},
        {a55 + u" bbbb  cc"_s, {a55 + u" bbbb  "_s, u"cc"_s}},
        {fish + u"  They swim."_s, {fish + u"  "_s, u"They swim."_s}},
        {QString(60, u'x') + QString(9, u' ') + u"y"_s,
         {QString(60, u'x') + QString(9, u' '), u"y"_s}},
        // The whole text but for its spaces fits.
        {QString(60, u'x') + u"   "_s, {QString(60, u'x') + u"   "_s}},
        // A line-break character after the run still ends the line.
        {QString(60, u'x') + u"  \ny"_s, {QString(60, u'x') + u"  \n"_s, u"y"_s}},
        // Text Pango shapes itself (a combining accent, a tab) breaks by the same rule.
        {u"e\u0301"_s + QString(54, u'a') + u" bbbb  cc"_s,
         {u"e\u0301"_s + QString(54, u'a') + u" bbbb  "_s, u"cc"_s}},
        {u"\t"_s + QString(47, u'a') + u" bbbb  cc"_s,
         {u"\t"_s + QString(47, u'a') + u" bbbb  "_s, u"cc"_s}},
        // What is not white still has to fit.
        {QString(61, u'x') + u"  y"_s, {QString(60, u'x'), u"x  y"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        for (const bool shortcut : {true, false}) {
            SCOPED_TRACE(shortcut ? "fixed pitch" : "shaped");
            ScriptPDF::setFixedPitchShortcut(shortcut);
            QStringList got;
            for (const ScriptPDF::TypesetLine& l : ScriptPDF::wrap(c.text, 432))
                got.append(l.text);
            ScriptPDF::setFixedPitchShortcut(true);
            EXPECT_EQ(got, c.lines);
        }
    }
    // The width of a line counts its hanging spaces.
    const auto lines = ScriptPDF::wrap(a55 + u" bbbb   cc"_s, 432);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_NEAR(lines[0].width, 63 * advance, 0.05);
}

TEST(Wrap, SurvivesTextsPangoCannotTakeAsTheyStand) {
    // A NUL and lone surrogates have no place in Pango's UTF-8; the ranges still cover the text.
    const QString text = u"a"_s + QChar(0) + u"b "_s + QChar(0xD800) + u"c "_s + QChar(0xDC00) +
                         u" \uFFFE\uFFFF \x01\x7F\tz"_s;
    QString joined;
    for (const ScriptPDF::TypesetLine& l : ScriptPDF::wrap(text, 2 * advance)) {
        EXPECT_FALSE(l.text.isEmpty());
        joined += l.text;
    }
    EXPECT_EQ(joined, text);
}

TEST(Wrap, WidthCountsTrailingSpaces) {
    const auto lines = ScriptPDF::wrap(u"abcd efgh"_s, 5 * advance);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_NEAR(lines[0].width, 5 * advance, 0.01); // "abcd " with its space
    EXPECT_NEAR(lines[1].width, 4 * advance, 0.01);
}

TEST(Pagination, NothingPrintableGivesOneBlankPage) {
    for (const Screenplay& s :
         {play({line(Element::scene, u""_s)}),
          play({line(Element::action, u" \t "_s), line(Element::parenthetical, u"  "_s)}),
          play({}, TitlePage{u""_s, u""_s, u""_s, true})}) {
        const auto p = ScriptPDF::paginate(s);
        EXPECT_FALSE(p.titlePage);
        ASSERT_EQ(p.pages.size(), 1);
        EXPECT_TRUE(p.pages[0].lines.isEmpty());
    }
}

TEST(Pagination, PlacesEachElementWithItsIndentAndGap) {
    const auto p = ScriptPDF::paginate(play({
        line(Element::scene, u"int. kitchen - day"_s),
        line(Element::action, u"   "_s), // leaves no trace, not even its gap
        line(Element::action, u"Rain."_s),
        line(Element::character, u"mara"_s),
        line(Element::parenthetical, u"quietly"_s),
        line(Element::dialogue, u"  Hello.  "_s),
        line(Element::transition, u"cut to:"_s),
        line(Element::shot, u"close on the door"_s),
    }));
    ASSERT_EQ(p.pages.size(), 1);
    expectLines(p.pages[0].lines, {
                                      {u"INT. KITCHEN - DAY"_s, 108, 708},
                                      {u"Rain."_s, 108, 684},
                                      {u"MARA"_s, 266, 660},
                                      {u"(quietly)"_s, 216, 648},
                                      {u"Hello."_s, 180, 636},
                                      {u"CUT TO:"_s, 540 - 7 * advance, 612},
                                      {u"CLOSE ON THE DOOR"_s, 108, 588},
                                  });
}

TEST(Pagination, TransitionLinesAreFlushRight) {
    // Width 432: "FADE " (its trailing space counts) and then the long word.
    const QString text = u"fade "_s + QString(58, u'x');
    const auto p = ScriptPDF::paginate(play({line(Element::transition, text)}));
    expectLines(p.pages[0].lines, {
                                      {u"FADE "_s, 540 - 5 * advance, 708},
                                      {QString(58, u'X'), 540 - 58 * advance, 696},
                                  });
    // Spaces that hang past the width leave the line's last word at the right edge.
    const auto q =
        ScriptPDF::paginate(play({line(Element::transition, QString(60, u'x') + u"   out"_s)}));
    expectLines(q.pages[0].lines, {
                                      {QString(60, u'X') + u"   "_s, 108, 708},
                                      {u"OUT"_s, 540 - 3 * advance, 696},
                                  });
}

TEST(Pagination, PlainBreaksAndPageNumbers) {
    // 54 lines fill page 1 (708 down to 72); the 55th opens page 2 at the top.
    const auto p = ScriptPDF::paginate(play({line(Element::action, actionLines(54 + 54 * 9 + 1))}));
    ASSERT_EQ(p.pages.size(), 11);
    EXPECT_EQ(p.pages[0].lines.size(), 54);
    EXPECT_EQ(p.pages[0].lines.first().y, 708);
    EXPECT_EQ(p.pages[0].lines.last().y, 72);
    for (const PlacedLine& l : p.pages[0].lines)
        EXPECT_NE(l.y, 746) << "the first body page carries no number";
    expectLines(p.pages[1].lines.first(2),
                {{u"2."_s, 540 - 2 * advance, 746}, {p.pages[0].lines[0].text, 108, 708}});
    expectLines(p.pages[10].lines,
                {{u"11."_s, 540 - 3 * advance, 746}, {actionLines(1), 108, 708}});
}

TEST(Pagination, FitTestMovesABlockThatLacksRoomForItsFirstTwoLines) {
    struct Case {
        int lines;     // of the action that follows the filler
        double firstY; // where its first line goes
        int firstPage; // 0 or 1
    };
    // After the filler the next baseline is 84; with the gap the block starts at 72.
    for (const Case c : {Case{1, 72, 0}, Case{2, 708, 1}, Case{3, 708, 1}}) {
        SCOPED_TRACE(c.lines);
        const auto p =
            ScriptPDF::paginate(play({fillTo(84), line(Element::action, actionLines(c.lines))}));
        const Page& page = p.pages[c.firstPage];
        const QList<PlacedLine> lines = body(page);
        const PlacedLine& first = c.firstPage == 0 ? lines.last() : lines.first();
        EXPECT_EQ(first.y, c.firstY);
        EXPECT_EQ(first.text, actionLines(c.lines).left(60));
    }
}

TEST(Pagination, KeepWithNextLooksAheadAtTheFollowingBlocks) {
    const QList<ScriptLine> scene = {line(Element::scene, u"ext. pier - night"_s),
                                     line(Element::character, u"mara"_s),
                                     line(Element::dialogue, speechLines(3))};
    // The heading needs itself, the cue (up to 4) and two speech lines: 4 lines in all.
    {
        QList<ScriptLine> lines = {fillTo(132)}; // heading at 120, its four lines reach 84
        lines.append(scene);
        const auto p = ScriptPDF::paginate(play(lines));
        ASSERT_NE(find(p.pages[0], u"EXT. PIER - NIGHT"_s), nullptr);
        EXPECT_EQ(find(p.pages[0], u"EXT. PIER - NIGHT"_s)->y, 120);
        ASSERT_NE(find(p.pages[0], u"MARA"_s), nullptr);
        EXPECT_EQ(find(p.pages[0], u"MARA"_s)->y, 96);
    }
    {
        QList<ScriptLine> lines = {fillTo(108)}; // heading would sit at 96: no room
        lines.append(scene);
        const auto p = ScriptPDF::paginate(play(lines));
        ASSERT_EQ(p.pages.size(), 2);
        EXPECT_EQ(find(p.pages[0], u"EXT. PIER - NIGHT"_s), nullptr);
        expectLines(body(p.pages[1]).first(3), {{u"EXT. PIER - NIGHT"_s, 108, 708},
                                                {u"MARA"_s, 266, 684},
                                                {speechLines(1) + u' ', 180, 672}});
    }
}

// The look-ahead counts the gaps above the blocks it keeps with, so the chain fits as a whole
// or moves as a whole: a heading is never left alone at the foot of a page.
TEST(Pagination, KeepWithNextCountsTheGapsOfTheBlocksItKeepsWith) {
    struct Case {
        double fill; // next baseline after the filler
        QList<ScriptLine> chain;
        double headingY; // where the heading goes
        int headingPage;
    };
    const ScriptLine heading = line(Element::scene, u"int. lamp room - night"_s);
    const QList<Case> cases = {
        // Heading at 96, then the action's gap: its two lines would need 72 and 60.
        {108, {heading, line(Element::action, actionLines(3))}, 708, 1},
        // One line higher the action's two lines fit (72 is the last slot).
        {120, {heading, line(Element::action, actionLines(3))}, 108, 0},
        // Heading, cue (gap) and the first two speech lines (no gap).
        {132,
         {heading, line(Element::character, u"maren"_s), line(Element::dialogue, speechLines(3))},
         120,
         0},
        {120,
         {heading, line(Element::character, u"maren"_s), line(Element::dialogue, speechLines(3))},
         708,
         1},
        // A shot keeps with its action through the action's gap as well.
        {108,
         {line(Element::shot, u"close on the lens"_s), line(Element::action, actionLines(2))},
         708,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        QList<ScriptLine> lines = {fillTo(c.fill)};
        lines.append(c.chain);
        const auto p = ScriptPDF::paginate(play(lines));
        const QString text = c.chain[0].element.formatted(c.chain[0].text);
        ASSERT_GT(p.pages.size(), c.headingPage);
        const PlacedLine* h = find(p.pages[c.headingPage], text);
        ASSERT_NE(h, nullptr) << ::testing::PrintToString(p.pages[c.headingPage].lines);
        EXPECT_EQ(h->y, c.headingY);
        // What it keeps with starts on the same page.
        EXPECT_NE(body(p.pages[c.headingPage]).last().text, text) << "the heading ends the page";
    }
}

// With its gaps a chain of many short keep-with-next blocks can need more than a page; one that
// is already first on its page stays there rather than leave the page blank.
TEST(Pagination, AChainLongerThanAPageLeavesNoBlankPage) {
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        QList<ScriptLine> lines;
        if (filled)
            lines.append(fillTo(400));
        for (int i = 0; i < 45; ++i)
            lines.append(line(Element::shot, u"angle %1"_s.arg(i)));
        lines.append(line(Element::action, actionLines(2)));
        const auto p = ScriptPDF::paginate(play(lines));
        for (qsizetype k = 0; k < p.pages.size(); ++k)
            EXPECT_FALSE(body(p.pages[k]).isEmpty()) << "page " << k + 1;
        const Page& first = p.pages[filled ? 1 : 0];
        ASSERT_FALSE(body(first).isEmpty());
        EXPECT_EQ(body(first).first(), (PlacedLine{u"ANGLE 0"_s, 108, 708}));
    }
}

// Over a long generated screenplay no page ends with a scene heading.
TEST(Pagination, NoPageEndsWithASceneHeading) {
    const Screenplay s = ScreenplayGenerator().screenplay(120);
    QSet<QString> headings;
    for (const ScriptLine& l : s.lines) {
        if (l.element == Element::scene)
            headings.insert(l.element.formatted(l.text));
    }
    const auto p = ScriptPDF::paginate(s);
    for (qsizetype k = 0; k < p.pages.size(); ++k) {
        const QList<PlacedLine> lines = body(p.pages[k]);
        if (!lines.isEmpty()) {
            EXPECT_FALSE(headings.contains(lines.last().text))
                << "page " << k + 1 << " ends with " << lines.last().text.toStdString();
        }
    }
}

TEST(Pagination, LongKeepWithNextBlocksNeedOnlyTwoLines) {
    // After the filler only 10 lines remain (180 down to 72).
    const auto at = [](int shotLineCount) {
        return ScriptPDF::paginate(play({fillTo(192), line(Element::shot, shotLines(shotLineCount)),
                                         line(Element::action, u"After."_s)}));
    };
    {
        // 41 lines and the look-ahead: far more than fits, so the shot moves.
        const auto p = at(41);
        EXPECT_EQ(body(p.pages[1]).first().text, shotLines(1) + u' ');
        EXPECT_EQ(body(p.pages[1]).first().y, 708);
    }
    {
        // 42 lines: only its first two must fit; it starts at once and runs on.
        const auto p = at(42);
        const QList<PlacedLine> first = body(p.pages[0]);
        EXPECT_EQ(first.last().y, 72);
        EXPECT_EQ(first.size(), 43 + 10);
        EXPECT_EQ(body(p.pages[1]).first().y, 708);
        EXPECT_EQ(body(p.pages[1]).size(), 32 + 1);
    }
}

TEST(Pagination, SpeechSplitsWithMoreAndContinuedCue) {
    // The cue at 96, the speech from 84: one line, "(MORE)" in the last slot, the rest under the
    // repeated cue.
    const auto p = ScriptPDF::paginate(play({fillTo(108), line(Element::character, u"Mara"_s),
                                             line(Element::dialogue, speechLines(3))}));
    ASSERT_EQ(p.pages.size(), 2);
    expectLines(body(p.pages[0]).sliced(body(p.pages[0]).size() - 3),
                {{u"MARA"_s, 266, 96}, {speechLines(1) + u' ', 180, 84}, {u"(MORE)"_s, 266, 72}});
    expectLines(p.pages[1].lines, {{u"2."_s, 540 - 2 * advance, 746},
                                   {u"MARA (CONT’D)"_s, 266, 708},
                                   {speechLines(1) + u' ', 180, 696},
                                   {speechLines(1), 180, 684}});
}

TEST(Pagination, SpeechEndingInTheLastSlotIsNotSplit) {
    for (int speech : {1, 2}) {
        SCOPED_TRACE(speech);
        // The cue at 96 (or 84), the speech's last line lands on 72.
        const double cueY = speech == 2 ? 96 : 84;
        const auto p =
            ScriptPDF::paginate(play({fillTo(cueY + 12), line(Element::character, u"Mara"_s),
                                      line(Element::dialogue, speechLines(speech))}));
        ASSERT_EQ(p.pages.size(), 1);
        EXPECT_EQ(p.pages[0].lines.last().y, 72);
        EXPECT_EQ(find(p.pages[0], u"(MORE)"_s), nullptr);
    }
}

TEST(Pagination, ContinuedCueKeepsEveryLineAndSaysItOnce) {
    // 38 characters fit the cue's width (274 pt); name and " (CONT’D)" make three lines.
    const QString name = words(7, u'N') + u' ' + words(7, u'M') + u' ' + words(4, u'K');
    const auto p = ScriptPDF::paginate(
        play({line(Element::character, name), line(Element::dialogue, speechLines(60))}));
    ASSERT_GE(p.pages.size(), 2);
    ASSERT_EQ(ScriptPDF::wrap(name + u" (CONT’D)"_s, 274).size(), 3);
    expectLines(body(p.pages[1]).first(4), {{words(7, u'N') + u' ', 266, 708},
                                            {words(7, u'M') + u' ', 266, 696},
                                            {words(4, u'K') + u" (CONT’D)"_s, 266, 684},
                                            {speechLines(1) + u' ', 180, 672}});

    // A cue that already says it continues is repeated as it stands.
    for (const QString& cue : {u"Maren (cont’d)"_s, u"Maren (CONT'D) (V.O.)"_s}) {
        SCOPED_TRACE(cue.toStdString());
        const auto q = ScriptPDF::paginate(play(
            {fillTo(108), line(Element::character, cue), line(Element::dialogue, speechLines(3))}));
        ASSERT_EQ(q.pages.size(), 2);
        EXPECT_EQ(body(q.pages[1]).first().text, cue.toUpper());
    }
}

TEST(Pagination, WhatStandsBetweenCueAndSpeechDecidesTheSplit) {
    const auto last = [](const Page& page) { return body(page).last(); };
    {
        // A parenthetical keeps the cue.
        const auto p = ScriptPDF::paginate(play({fillTo(132), line(Element::character, u"Mara"_s),
                                                 line(Element::parenthetical, u"low"_s),
                                                 line(Element::dialogue, speechLines(6))}));
        EXPECT_EQ(last(p.pages[0]).text, u"(MORE)"_s);
        EXPECT_EQ(body(p.pages[1]).first().text, u"MARA (CONT’D)"_s);
    }
    {
        // An action clears it: the later speech has no cue and breaks plainly.
        const auto p = ScriptPDF::paginate(play(
            {fillTo(144), line(Element::character, u"Mara"_s), line(Element::dialogue, u"Hm."_s),
             line(Element::action, u"She turns."_s), line(Element::dialogue, speechLines(6))}));
        EXPECT_EQ(find(p.pages[0], u"(MORE)"_s), nullptr);
        EXPECT_EQ(last(p.pages[0]).y, 72);
        EXPECT_EQ(body(p.pages[1]).first().text, speechLines(1) + u' ');
        EXPECT_EQ(body(p.pages[1]).first().y, 708);
    }
    {
        // A parenthetical (long enough to start at once) runs across the page plainly.
        const QString paren = u"("_s + words(5 * 45) + u")"_s; // 25 characters a line
        const auto p = ScriptPDF::paginate(play({fillTo(144), line(Element::character, u"Mara"_s),
                                                 line(Element::parenthetical, paren)}));
        EXPECT_EQ(find(p.pages[0], u"(MORE)"_s), nullptr);
        EXPECT_EQ(last(p.pages[0]).y, 72);
        EXPECT_EQ(body(p.pages[1]).first().y, 708);
        EXPECT_EQ(body(p.pages[1]).first().x, 216);
    }
}

TEST(TitlePage, CentredTitleAndAuthorContactFromTheBottom) {
    const auto p =
        ScriptPDF::paginate(play({line(Element::action, u"x"_s)},
                                 TitlePage{u"Straße"_s, u"Ines Varga"_s,
                                           u"Harbour Lane 4\r\nPort Ellery\n\n\u2028Draft"_s}));
    ASSERT_TRUE(p.titlePage);
    const auto centred = [](qsizetype chars) { return 108 + (432 - advance * double(chars)) / 2; };
    expectLines(p.titlePage->lines, {
                                        {u"STRASSE"_s, centred(7), 475},
                                        {u"Written by"_s, centred(10), 475 - 14 - 15},
                                        {u"Ines Varga"_s, centred(10), 475 - 14 - 33},
                                        {u"Harbour Lane 4"_s, 108, 98},
                                        {u"Port Ellery"_s, 108, 86},
                                        {u"Draft"_s, 108, 74},
                                    });
    // The title page is not counted: the first body page still has no number.
    ASSERT_EQ(p.pages.size(), 1);
    expectLines(p.pages[0].lines, {{u"x"_s, 108, 708}});
}

TEST(TitlePage, WrappedTitleAndAuthorMoveDown) {
    const QString title = words(12) + u' ' + words(2); // two lines at 432
    const QString author = words(12, u'b') + u" bbbb";
    const auto p = ScriptPDF::paginate(play({}, TitlePage{title, author, u""_s}));
    ASSERT_TRUE(p.titlePage);
    const QList<PlacedLine>& l = p.titlePage->lines;
    ASSERT_EQ(l.size(), 5);
    EXPECT_EQ(l[0].y, 475);
    EXPECT_EQ(l[1].y, 461);
    EXPECT_NEAR(l[1].x, 108 + (432 - 9 * advance) / 2, 0.05);
    EXPECT_EQ(l[2].text, u"Written by"_s);
    EXPECT_EQ(l[2].y, 447 - 15);
    EXPECT_EQ(l[3].y, 447 - 33);
    EXPECT_EQ(l[4].y, 447 - 33 - 14);
}

TEST(TitlePage, OnlyAContactGivesAnUntitledScreenplay) {
    const auto p = ScriptPDF::paginate(play({}, TitlePage{u""_s, u""_s, u"ines@example.org"_s}));
    ASSERT_TRUE(p.titlePage);
    expectLines(p.titlePage->lines,
                {{u"UNTITLED SCREENPLAY"_s, 108 + (432 - 19 * advance) / 2, 475},
                 {u"ines@example.org"_s, 108, 74}});
}

TEST(TitlePage, ContactKeepsItsFirstEighteenLines) {
    QStringList contact;
    for (int i = 1; i <= 20; ++i)
        contact.append(u"line %1"_s.arg(i));
    const auto p = ScriptPDF::paginate(play({}, TitlePage{u"T"_s, u""_s, contact.join(u'\n')}));
    ASSERT_TRUE(p.titlePage);
    const QList<PlacedLine> lines = p.titlePage->lines.sliced(1);
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines.first().text, u"line 1"_s);
    EXPECT_EQ(lines.first().y, 74 + 12 * 17);
    EXPECT_EQ(lines.last().text, u"line 18"_s);
    EXPECT_EQ(lines.last().y, 74);
}

TEST(TitlePage, DrawnOnlyWhenEnabledAndNotEmpty) {
    EXPECT_FALSE(ScriptPDF::paginate(play({}, TitlePage{u"T"_s, u"A"_s, u"C"_s, false})).titlePage);
    EXPECT_FALSE(ScriptPDF::paginate(play({}, TitlePage{u""_s, u""_s, u""_s, true})).titlePage);
    // Fields of blanks print nothing, and alone they make no title page.
    EXPECT_FALSE(ScriptPDF::paginate(play({}, TitlePage{u"  "_s, u""_s, u""_s, true})).titlePage);
    EXPECT_FALSE(
        ScriptPDF::paginate(play({}, TitlePage{u" \t\u3000"_s, u"  "_s, u" \n \n"_s, true}))
            .titlePage);
    const auto p =
        ScriptPDF::paginate(play({}, TitlePage{u"   "_s, u" "_s, u"Agent\n  \nPort"_s, true}));
    ASSERT_TRUE(p.titlePage);
    expectLines(p.titlePage->lines,
                {{u"UNTITLED SCREENPLAY"_s, 108 + (432 - 19 * advance) / 2, 475},
                 {u"Agent"_s, 108, 86},
                 {u"Port"_s, 108, 74}});
}

TEST(Render, NeverFailsForOddScreenplays) {
    Screenplay noLines;
    noLines.lines.clear();
    const QList<Screenplay> cases = {
        noLines,
        play({line(Element::action, u"line\nfeed\r\nand\u2028separators\u2029"_s)}),
        play({line(Element::character, QString(5000, u'x')), line(Element::dialogue, words(3000))}),
        play({line(Element::transition, u"\t\ttabs\tinside"_s),
              line(Element::action, u"\U0001F600 \u05E9\u05DC\u05D5\u05DD \u4E2D\u6587"_s)},
             TitlePage{QString(3000, u'T'), u"A"_s, QString(40, u'\n')}),
    };
    for (const Screenplay& s : cases) {
        const auto pdf = ScriptPDF::render(s);
        ASSERT_TRUE(pdf.ok());
        EXPECT_TRUE(pdf.value().startsWith("%PDF-"));
        EXPECT_TRUE(pdf.value().trimmed().endsWith("%%EOF"));
    }
}

TEST(Render, TypesettersOnSeveralThreadsAgree) {
    QList<ScriptLine> lines;
    for (int i = 0; i < 40; ++i) {
        lines.append(line(Element::character, u"mara"_s));
        lines.append(line(Element::dialogue, speechLines(1 + i % 7)));
    }
    const Screenplay s = play(lines, TitlePage{u"Threads"_s, u"A"_s, u"C"_s});
    const auto expected = ScriptPDF::paginate(s);
    std::vector<std::thread> threads;
    std::vector<ScriptPDF::Pagination> results(4);
    std::vector<char> rendered(4); // not vector<bool>: each thread writes its own element
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            rendered[t] = ScriptPDF::render(s).ok();
            results[t] = ScriptPDF::paginate(s);
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_TRUE(rendered[t]);
        EXPECT_EQ(results[t], expected);
    }
}

// Paragraphs are wrapped several to a layout; the lines must be those of wrapping each alone.
TEST(Pagination, LinesAreThoseOfEachParagraphWrappedAlone) {
    Screenplay s = ScreenplayGenerator().screenplay(40);
    s.lines.append({Element::dialogue, u"Tabs\tand \u00E9l\u00E8ve, \u05E9\u05DC\u05D5\u05DD, "
                                       u"\U0001F600 and a looooooooooooooooooooooooooooooooong "
                                       u"word, all in one speech."_s});
    s.lines.append({Element::action, u"One\nparagraph with\u2028breaks inside."_s});
    s.lines.append({Element::character, u"mara"_s});
    s.lines.append({Element::character, u"mara"_s});
    QStringList expected;
    for (const ScriptLine& l : s.lines) {
        const QString text = l.element.formatted(l.text);
        for (const ScriptPDF::TypesetLine& t :
             ScriptPDF::wrap(text, 432 - l.element.left() - l.element.right()))
            expected.append(t.text);
    }
    qsizetype next = 0;
    for (const Page& page : ScriptPDF::paginate(s).pages) {
        for (const PlacedLine& l : body(page)) {
            if (next < expected.size() && l.text == expected[next]) {
                ++next;
                continue;
            }
            // Only what a speech split adds may come between.
            EXPECT_TRUE(l.text == u"(MORE)"_s || (l.x == 266 && l.y >= 696))
                << "unexpected line \"" << l.text.toStdString() << "\" before \""
                << expected.value(next).toStdString() << '"';
        }
    }
    EXPECT_EQ(next, expected.size());
}
