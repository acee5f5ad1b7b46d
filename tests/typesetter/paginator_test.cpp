#include "typesetter/paginator.h"

#include "fake_measurer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace Qt::StringLiterals;
using ScriptPDF::Block;
using ScriptPDF::MeasuredLine;
using ScriptPDF::MeasuredText;
using ScriptPDF::Page;
using ScriptPDF::PageLayout;
using ScriptPDF::Paginator;
using ScriptPDF::PlacedLine;
using ScriptPDF::TypesetLine;

namespace {

// A block of `count` measured lines, each named after the block and its number.
Block block(Element e, int count, const QString& name = u"line"_s) {
    Block b{e, name, {}};
    for (int k = 0; k < count; ++k) {
        const QString text = u"%1 %2 "_s.arg(name).arg(k + 1);
        b.measured.lines.append({text, double(text.size()) * 7.2});
    }
    return b;
}

// An action that leaves the next baseline at `y` on page 1 (before any gap).
Block fillTo(double y) {
    return block(Element::action, int((708 - y) / 12), u"fill"_s);
}

const TitlePage noTitlePage{{}, {}, {}, false};

PageLayout layOut(QList<Block> blocks, FakeMeasurer& m) {
    return Paginator(m).layOut(noTitlePage, blocks);
}

// The lines of a page without its page number.
QList<PlacedLine> body(const Page& page) {
    QList<PlacedLine> out;
    std::copy_if(page.lines.begin(), page.lines.end(), std::back_inserter(out),
                 [](const PlacedLine& l) { return l.y != 746; });
    return out;
}

const PlacedLine* find(const Page& page, const QString& text) {
    const auto it = std::find_if(page.lines.begin(), page.lines.end(),
                                 [&](const PlacedLine& l) { return l.text == text; });
    return it == page.lines.end() ? nullptr : &*it;
}

// The page number and its position come from the measurer, whatever its pitch.
TEST(Paginator, BreaksFullPagesAndNumbersThemFromTwo) {
    for (const double pitch : {7.2, 10.0}) {
        SCOPED_TRACE(pitch);
        FakeMeasurer m(pitch);
        // 54 lines fill a page (708 down to 72).
        const auto p = layOut({block(Element::action, 54 * 9 + 1)}, m).pagination;
        ASSERT_EQ(p.pages.size(), 10);
        EXPECT_FALSE(p.titlePage);
        EXPECT_EQ(p.pages[0].lines.size(), 54);
        EXPECT_EQ(p.pages[0].lines.first(), (PlacedLine{u"line 1 "_s, 108, 708}));
        EXPECT_EQ(p.pages[0].lines.last(), (PlacedLine{u"line 54 "_s, 108, 72}));
        EXPECT_EQ(body(p.pages[0]).size(), 54) << "the first page carries no number";
        EXPECT_EQ(p.pages[1].lines.first(2),
                  (QList<PlacedLine>{{u"2."_s, 540 - 2 * pitch, 746}, {u"line 55 "_s, 108, 708}}));
        EXPECT_EQ(p.pages[9].lines, (QList<PlacedLine>{{u"10."_s, 540 - 3 * pitch, 746},
                                                       {u"line 487 "_s, 108, 708}}));
    }
}

TEST(Paginator, NothingToPrintGivesOneBlankPage) {
    FakeMeasurer m;
    const auto p = layOut({}, m).pagination;
    ASSERT_EQ(p.pages.size(), 1);
    EXPECT_TRUE(p.pages[0].lines.isEmpty());
}

TEST(Paginator, KeepWithNextMovesTheChainAsAWhole) {
    struct Case {
        const char* what;
        double fill; // next baseline after the filler
        QList<Block> chain;
        double firstY; // where the chain's first line goes
        int firstPage;
    };
    const Block heading = block(Element::scene, 1, u"heading"_s);
    const Block cue = block(Element::character, 1, u"cue"_s);
    const QList<Case> cases = {
        // A lone action needs room for its first two lines only.
        {"action fits", 84, {block(Element::action, 1)}, 72, 0},
        {"action moves", 84, {block(Element::action, 2)}, 708, 1},
        // The heading, the action's gap and the action's first two lines.
        {"heading fits", 120, {heading, block(Element::action, 3)}, 108, 0},
        {"heading moves", 108, {heading, block(Element::action, 3)}, 708, 1},
        // Heading, cue (gap) and the first two speech lines (no gap).
        {"chain fits", 132, {heading, cue, block(Element::dialogue, 3)}, 120, 0},
        {"chain moves", 120, {heading, cue, block(Element::dialogue, 3)}, 708, 1},
        // A block of 42 lines or more needs only its first two.
        {"long shot starts",
         192,
         {block(Element::shot, 42), block(Element::action, 1, u"after"_s)},
         180,
         0},
        {"shorter shot moves",
         192,
         {block(Element::shot, 41), block(Element::action, 1, u"after"_s)},
         708,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMeasurer m;
        QList<Block> blocks = {fillTo(c.fill)};
        blocks.append(c.chain);
        const auto p = layOut(blocks, m).pagination;
        ASSERT_GT(p.pages.size(), c.firstPage);
        const QString first = c.chain[0].measured.lines[0].text;
        const PlacedLine* l = find(p.pages[c.firstPage], first);
        ASSERT_NE(l, nullptr) << ::testing::PrintToString(p.pages[c.firstPage].lines);
        EXPECT_EQ(l->y, c.firstY);
        if (c.chain[0].element.keepWithNext()) {
            EXPECT_NE(body(p.pages[c.firstPage]).last().text, first) << "it ends its page alone";
        }
    }
}

TEST(Paginator, ASplitSpeechGetsMoreAndTheContinuedCue) {
    FakeMeasurer m;
    // The cue at 96, the speech from 84: one line, "(MORE)" in the last slot, the rest under
    // the repeated cue, which the measurer wraps at the cue's width.
    Block cue{Element::character, u"MARA"_s, {{{u"MARA"_s, 0}}, {}}};
    const auto p = layOut({fillTo(108), cue, block(Element::dialogue, 3, u"speech"_s)}, m);
    const auto& pages = p.pagination.pages;
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].lines.sliced(pages[0].lines.size() - 3),
              (QList<PlacedLine>{
                  {u"MARA"_s, 266, 96}, {u"speech 1 "_s, 180, 84}, {u"(MORE)"_s, 266, 72}}));
    EXPECT_EQ(pages[1].lines, (QList<PlacedLine>{{u"2."_s, 540 - 2 * 7.2, 746},
                                                 {u"MARA (CONT’D)"_s, 266, 708},
                                                 {u"speech 2 "_s, 180, 696},
                                                 {u"speech 3 "_s, 180, 684}}));
}

// The cue at the top of the page a speech goes on to: every line of it, with "(CONT’D)" once.
// 38 cells fit the cue's width (274 pt).
TEST(Paginator, AContinuedCueSaysOnceAndWholeThatTheSpeechGoesOn) {
    const QString n30 = QString(30, u'N'), m30 = QString(30, u'M'), k10 = QString(10, u'K');
    struct Case {
        QString cue;
        QStringList repeated;
    };
    const QList<Case> cases = {
        {u"MARA (V.O.)"_s, {u"MARA (V.O.) (CONT’D)"_s}},
        // Extensions that already say it.
        {u"MARA (CONT’D)"_s, {u"MARA (CONT’D)"_s}},
        {u"MARA (CONT'D)"_s, {u"MARA (CONT'D)"_s}},
        {u"MARA (cont'd)"_s, {u"MARA (cont'd)"_s}},
        {u"MARA (CONT.)"_s, {u"MARA (CONT.)"_s}},
        {u"MARA (CONT'D) (V.O.)"_s, {u"MARA (CONT'D) (V.O.)"_s}},
        {u"MARA (CONTINUED)"_s, {u"MARA (CONTINUED)"_s}},
        {u"CONT'D"_s, {u"CONT'D (CONT’D)"_s}}, // a name, not an extension
        // Three lines: all of them.
        {n30 + u' ' + m30 + u' ' + k10, {n30 + u' ', m30 + u' ', k10 + u" (CONT’D)"_s}},
        // More than four: the first three, and the fourth says it continues.
        {QStringList(6, n30).join(u' '), {n30 + u' ', n30 + u' ', n30 + u' ', u"(CONT’D)"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cue.toStdString());
        FakeMeasurer m;
        Block cue{Element::character, c.cue, {{{c.cue, 0}}, {}}};
        const auto p = layOut({fillTo(108), cue, block(Element::dialogue, 3, u"speech"_s)}, m);
        ASSERT_EQ(p.pagination.pages.size(), 2);
        QList<PlacedLine> expected;
        double y = 708;
        for (const QString& line : c.repeated) {
            expected.append({line, 266, y});
            y -= 12;
        }
        expected.append({u"speech 2 "_s, 180, y});
        expected.append({u"speech 3 "_s, 180, y - 12});
        EXPECT_EQ(body(p.pagination.pages[1]), expected);
        // The cue's lines come with the keys of their own measurement.
        const Page& page = p.pagination.pages[1];
        for (qsizetype k = 0; k < page.lines.size(); ++k) {
            if (page.lines[k].x == 266) {
                ASSERT_GE(p.pageKeys[1][k], 0);
                EXPECT_EQ(m.kept[p.pageKeys[1][k]], page.lines[k].text);
            }
        }
    }
}

TEST(Paginator, ASpeechEndingInTheLastSlotIsNotSplit) {
    FakeMeasurer m;
    const auto p = layOut({fillTo(108), block(Element::character, 1, u"cue"_s),
                           block(Element::dialogue, 2, u"speech"_s)},
                          m)
                       .pagination;
    ASSERT_EQ(p.pages.size(), 1);
    EXPECT_EQ(p.pages[0].lines.last(), (PlacedLine{u"speech 2 "_s, 180, 72}));
}

// Centring takes the widths the measurer gives, whatever its pitch.
TEST(Paginator, TitlePageCentresTitleAndAuthorAndStacksTheContactFromTheBottom) {
    for (const double pitch : {7.2, 6.0}) {
        SCOPED_TRACE(pitch);
        FakeMeasurer m(pitch);
        const qsizetype cells = qsizetype(432 / pitch + 1e-9);
        const QString longTitle = QString(cells, u'x') + u" end"_s;
        QStringList contact;
        for (int k = 1; k <= 20; ++k)
            contact.append(u"c%1"_s.arg(k));
        const TitlePage page{longTitle, u"Ines Varga"_s, contact.join(u'\n'), true};
        const auto p = Paginator(m).layOut(page, {}).pagination;
        ASSERT_TRUE(p.titlePage);
        const auto centred = [&](const QString& s) {
            return 108 + (432 - pitch * double(s.size())) / 2;
        };
        QList<PlacedLine> expected = {
            {QString(cells, u'X') + u' ', centred(QString(cells + 1, u'X')), 475},
            {u"END"_s, centred(u"END"_s), 461},
            {u"Written by"_s, centred(u"Written by"_s), 447 - 15},
            {u"Ines Varga"_s, centred(u"Ines Varga"_s), 447 - 33},
        };
        // The first eighteen contact lines, the last of them at 74.
        for (int k = 0; k < 18; ++k)
            expected.append({contact[k], 108, 74 + 12.0 * (17 - k)});
        EXPECT_EQ(p.titlePage->lines, expected);
    }
}

// Title, credit, author and source down the middle; notes, contact and copyright at the lower
// left apart by an empty line, the draft date at the lower right; emphasis on every line.
TEST(Paginator, TitlePageSetsEveryTextInItsPlace) {
    FakeMeasurer m;
    TitlePage page{u"Night"_s, u"Ada\nBo"_s, u"c1\nc2"_s, true};
    page.credit = u"Screenplay by"_s;
    page.source = u"Based on the novel\nby Cy"_s;
    page.draftDate = u"May 1\n2026"_s;
    page.notes = u"n1"_s;
    page.copyright = u"(c) 2026"_s;
    page.stylesOf(TitleField::title) = {{0, 5, TextStyle::bold}};
    page.stylesOf(TitleField::source) = {{13, 5, TextStyle::italic}};
    page.stylesOf(TitleField::copyright) = {{0, 3, TextStyle::underline}};
    page.others = {{u"Revision"_s, u"Blue"_s}}; // kept, not printed
    const PageLayout layout = Paginator(m).layOut(page, {});
    ASSERT_TRUE(layout.pagination.titlePage);
    const auto centred = [](const QString& s) { return 108 + (432 - 7.2 * double(s.size())) / 2; };
    const QList<PlacedLine> expected = {
        {u"NIGHT"_s, centred(u"NIGHT"_s), 475, {{0, 5, TextStyle::bold}}},
        {u"Screenplay by"_s, centred(u"Screenplay by"_s), 446},
        {u"Ada\n"_s, centred(u"Ada"_s), 428},
        {u"Bo"_s, centred(u"Bo"_s), 414},
        {u"Based on the novel\n"_s,
         centred(u"Based on the novel"_s),
         385,
         {{13, 5, TextStyle::italic}}},
        {u"by Cy"_s, centred(u"by Cy"_s), 371},
        {u"n1"_s, 108, 134},
        {u"c1"_s, 108, 110},
        {u"c2"_s, 108, 98},
        {u"(c) 2026"_s, 108, 74, {{0, 3, TextStyle::underline}}},
        {u"May 1"_s, 540 - 7.2 * 5, 86},
        {u"2026"_s, 540 - 7.2 * 4, 74},
    };
    EXPECT_EQ(layout.pagination.titlePage->lines, expected);
    // Each line drawn from its own measurement, in its faces where it has bold or italic.
    ASSERT_EQ(layout.titleKeys.size(), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k)
        EXPECT_EQ(m.kept[layout.titleKeys[k]], expected[k].text) << k;
    EXPECT_EQ(m.styled, (QStringList{u"NIGHT"_s, u"Based on the novel\n"_s}));

    // A credit prints without an author; any text alone makes a title page.
    TitlePage credited;
    credited.credit = u"by"_s;
    const auto p = Paginator(m).layOut(credited, {}).pagination;
    ASSERT_TRUE(p.titlePage);
    EXPECT_EQ(p.titlePage->lines,
              (QList<PlacedLine>{{u"UNTITLED SCREENPLAY"_s, centred(u"UNTITLED SCREENPLAY"_s), 475},
                                 {u"by"_s, centred(u"by"_s), 446}}));
    for (const TitleField f :
         {TitleField::source, TitleField::draftDate, TitleField::copyright, TitleField::notes}) {
        TitlePage alone;
        alone.text(f) = u"x"_s;
        EXPECT_TRUE(Paginator(m).layOut(alone, {}).pagination.titlePage) << int(f);
        alone.text(f) = u" \n "_s;
        EXPECT_FALSE(Paginator(m).layOut(alone, {}).pagination.titlePage) << int(f);
    }
    // Entries of their own print nothing.
    TitlePage kept;
    kept.others = {{u"Revision"_s, u"Blue"_s}};
    EXPECT_FALSE(Paginator(m).layOut(kept, {}).pagination.titlePage);
}

TEST(Paginator, TitlePageOnlyWhenEnabledAndNotEmpty) {
    FakeMeasurer m;
    for (const TitlePage& page :
         {TitlePage{u"T"_s, u"A"_s, u"C"_s, false}, TitlePage{{}, {}, {}, true}}) {
        EXPECT_FALSE(Paginator(m).layOut(page, {}).pagination.titlePage);
    }
    const auto p = Paginator(m).layOut(TitlePage{{}, {}, u"Agent"_s, true}, {}).pagination;
    ASSERT_TRUE(p.titlePage);
    EXPECT_EQ(p.titlePage->lines.first().text, u"UNTITLED SCREENPLAY"_s);
}

// Every newline character ends a contact line, a CR LF pair included, and blank lines vanish:
// a contact written on any system prints the same lines.
TEST(Paginator, ContactLinesEndAtEveryKindOfLineBreak) {
    FakeMeasurer m;
    const auto contactLines = [&](const QString& contact) {
        const auto p = Paginator(m).layOut(TitlePage{u"T"_s, {}, contact, true}, {}).pagination;
        QStringList out;
        if (!p.titlePage)
            return QStringList{u"(no title page)"_s};
        for (const PlacedLine& l : p.titlePage->lines.sliced(1))
            out << l.text;
        return out;
    };
    const QStringList expected{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s};
    EXPECT_EQ(contactLines(u"a\nb\nc\nd\ne\nf"_s), expected);
    EXPECT_EQ(contactLines(u"a\r\nb\r\n\r\nc\rd\u2028e\u2029\u0085f\r\n"_s), expected);
}

// From paragraphs to blocks: each kind printed as it prints, wrapped at its own width; blank
// paragraphs leave nothing. Transitions are set flush right, from widths they ask for.
TEST(Paginator, BlocksWrapEachKindAtItsWidth) {
    FakeMeasurer m(10);
    Screenplay s;
    s.lines = {{Element::scene, u"int. hall - day"_s},
               {Element::action, u"   "_s},
               {Element::dialogue, QString(30, u'd') + u' ' + QString(25, u'e')},
               {Element::transition, u"cut to:"_s}};
    const QList<Block> blocks = Paginator(m).blocks(s);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].text, u"INT. HALL - DAY"_s);
    // Dialogue is 252 pt wide: 25 cells.
    ASSERT_EQ(blocks[1].measured.lines.size(), 3);
    EXPECT_EQ(blocks[1].measured.lines[1].text, QString(5, u'd') + u' ');
    const auto p = Paginator(m).layOut(noTitlePage, blocks).pagination;
    EXPECT_EQ(p.pages[0].lines.last(), (PlacedLine{u"CUT TO:"_s, 540 - 70, 708 - 12 * 4 - 12}));
}

// The renderer draws each placed line from what the measurer kept under its key, so every key
// must name the measurement of that very line: body lines from shared wraps, page numbers,
// "(MORE)", continued cues, the title page and a cut contact block.
TEST(Paginator, EveryPlacedLineCarriesTheKeyOfItsOwnMeasurement) {
    FakeMeasurer m;
    Screenplay s;
    QStringList contact;
    for (int k = 1; k <= 25; ++k)
        contact.append(u"contact line %1"_s.arg(k));
    s.titlePage = {u"The Keeper"_s, u"Ines"_s, contact.join(u'\n'), true};
    for (int k = 0; k < 40; ++k) {
        s.lines.append({Element::scene, u"int. lamp room - night"_s});
        s.lines.append({Element::action, u"The lamp turns. "_s.repeated(k % 7 + 1)});
        s.lines.append({Element::character, k % 2 ? u"maren"_s : u"tomas"_s});
        s.lines.append({Element::dialogue, u"Keep it burning. "_s.repeated(k % 11 + 1)});
        s.lines.append({Element::transition, u"cut to:"_s});
    }
    const PageLayout layout = Paginator(m).layOut(s);
    const auto check = [&](const Page& page, const QList<int>& keys) {
        ASSERT_EQ(keys.size(), page.lines.size());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            ASSERT_GE(keys[k], 0);
            ASSERT_LT(keys[k], m.kept.size());
            EXPECT_EQ(m.kept[keys[k]], page.lines[k].text);
        }
    };
    ASSERT_TRUE(layout.pagination.titlePage);
    check(*layout.pagination.titlePage, layout.titleKeys);
    ASSERT_EQ(layout.pageKeys.size(), layout.pagination.pages.size());
    ASSERT_GT(layout.pagination.pages.size(), 3);
    bool split = false;
    for (qsizetype k = 0; k < layout.pageKeys.size(); ++k) {
        SCOPED_TRACE(k);
        check(layout.pagination.pages[k], layout.pageKeys[k]);
        split = split || find(layout.pagination.pages[k], u"(MORE)"_s);
    }
    EXPECT_TRUE(split) << "the fixture should split a speech";

    // Each printed paragraph's first line is where its start says, split speeches included.
    const QList<Block> blocks = Paginator(m).blocks(s);
    ASSERT_EQ(layout.blockStarts.size(), blocks.size());
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const ScriptPDF::LinePlace at = layout.blockStarts[b];
        ASSERT_LT(at.page, layout.pagination.pages.size());
        ASSERT_LT(at.line, layout.pagination.pages[at.page].lines.size());
        EXPECT_EQ(layout.pagination.pages[at.page].lines[at.line].text,
                  blocks[b].measured.lines.constFirst().text);
        if (b > 0) {
            const ScriptPDF::LinePlace before = layout.blockStarts[b - 1];
            EXPECT_TRUE(at.page > before.page || (at.page == before.page && at.line > before.line));
        }
    }
}

} // namespace

namespace {

ScriptLine cue(const QString& name, bool dual = false) {
    ScriptLine l{Element::character, name};
    l.dualDialogue = dual;
    return l;
}

// The placed line of `text` (a failure and an empty line when there is none).
PlacedLine placed(const Page& page, const QString& text) {
    const PlacedLine* line = find(page, text);
    if (!line) {
        ADD_FAILURE() << "no line " << text.toStdString();
        return {};
    }
    return *line;
}

// A screenplay of `fill` lines of action, then two speeches marked as a dual dialogue and an
// action after them.
Screenplay dualScene(int fill, int words = 3) {
    Screenplay s;
    s.lines.clear();
    if (fill > 0)
        s.lines.append({Element::action, QString(fill * 60 - 1, u'x')});
    s.lines.append(cue(u"ANNA"_s));
    s.lines.append({Element::dialogue, u"Go. "_s.repeated(words)});
    s.lines.append(cue(u"BEN"_s, true));
    s.lines.append({Element::parenthetical, u"(loud)"_s});
    s.lines.append({Element::dialogue, u"Stay here. "_s.repeated(words)});
    s.lines.append({Element::action, u"After."_s});
    return s;
}

} // namespace

TEST(Paginator, DualDialogueSetsTheTwoSpeechesSideBySide) {
    FakeMeasurer m;
    const ScriptPDF::Pagination p = Paginator(m).layOut(dualScene(0, 12)).pagination;
    ASSERT_EQ(p.pages.size(), 1);
    const Page& page = p.pages[0];
    // Cue at the column + 54, parenthetical + 27, dialogue + 9 wrapped to 198 pt (27 cells).
    EXPECT_EQ(placed(page, u"ANNA"_s), (PlacedLine{u"ANNA"_s, 162, 708}));
    EXPECT_EQ(placed(page, u"BEN"_s), (PlacedLine{u"BEN"_s, 378, 708}));
    EXPECT_EQ(placed(page, u"(loud)"_s), (PlacedLine{u"(loud)"_s, 351, 696}));
    EXPECT_EQ(placed(page, u"Go. Go. Go. Go. Go. Go. Go. "_s),
              (PlacedLine{u"Go. Go. Go. Go. Go. Go. Go. "_s, 117, 696}));
    EXPECT_EQ(placed(page, u"Stay here. Stay here. Stay "_s),
              (PlacedLine{u"Stay here. Stay here. Stay "_s, 333, 684}));
    // What follows goes below the longer column.
    const PlacedLine* after = find(page, u"After."_s);
    ASSERT_TRUE(after);
    double lowest = 708;
    for (const PlacedLine& l : page.lines) {
        if (l.text != u"After."_s)
            lowest = std::min(lowest, l.y);
    }
    EXPECT_EQ(after->y, lowest - 24);
}

// The pair keeps together: when it does not fit it moves to the next page whole, and no
// "(MORE)" is set inside it; a pair taller than a page goes one speech after the other.
TEST(Paginator, ADualDialogueMovesWholeOrIsSetOneSpeechAfterTheOther) {
    FakeMeasurer m;
    // 50 lines of action leave four lines: the pair needs six.
    const ScriptPDF::Pagination moved = Paginator(m).layOut(dualScene(50, 12)).pagination;
    ASSERT_EQ(moved.pages.size(), 2);
    EXPECT_EQ(find(moved.pages[0], u"ANNA"_s), nullptr);
    EXPECT_EQ(placed(moved.pages[1], u"ANNA"_s).y, 708);
    EXPECT_EQ(placed(moved.pages[1], u"BEN"_s).y, 708);
    for (const Page& page : moved.pages)
        EXPECT_EQ(find(page, u"(MORE)"_s), nullptr);

    // A heading before the pair goes with it.
    Screenplay headed = dualScene(48, 12);
    headed.lines.insert(1, {Element::scene, u"INT. HOLD - NIGHT"_s});
    const ScriptPDF::Pagination kept = Paginator(m).layOut(headed).pagination;
    ASSERT_EQ(kept.pages.size(), 2);
    EXPECT_EQ(placed(kept.pages[1], u"INT. HOLD - NIGHT"_s).y, 708);
    EXPECT_EQ(placed(kept.pages[1], u"ANNA"_s).y, 708 - 24);

    const ScriptPDF::Pagination tall = Paginator(m).layOut(dualScene(0, 400)).pagination;
    ASSERT_GE(tall.pages.size(), 2);
    const PlacedLine* first = find(tall.pages[0], u"ANNA"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->x, 108 + 158); // the cue's own place
    bool more = false;
    for (const Page& page : tall.pages)
        more = more || find(page, u"(MORE)"_s);
    EXPECT_TRUE(more);
    // Its cue does not wait for a page the pair could never fit on.
    const ScriptPDF::Pagination late = Paginator(m).layOut(dualScene(20, 400)).pagination;
    EXPECT_TRUE(find(late.pages[0], u"ANNA"_s));
}

// A pair that fits a page only without the heading before it is set one speech after the
// other, so the heading keeps with its first lines as with any speech, rather than end a page
// of its own.
TEST(Paginator, AHeadingStaysWithAPairThatCannotShareAPageWithIt) {
    FakeMeasurer m;
    Screenplay s;
    s.lines = {{Element::action, QString(20 * 60 - 1, u'x')},
               {Element::scene, u"int. hold - night"_s},
               cue(u"ANNA"_s),
               {Element::dialogue, u"Word "_s.repeated(5 * 52)}, // 52 lines in its column
               cue(u"BEN"_s, true),
               {Element::dialogue, u"No."_s},
               {Element::action, u"After."_s}};
    const ScriptPDF::Pagination p = Paginator(m).layOut(s).pagination;
    const PlacedLine heading = placed(p.pages[0], u"INT. HOLD - NIGHT"_s);
    EXPECT_EQ(heading.y, 708 - 12 * 20 - 12);
    EXPECT_EQ(placed(p.pages[0], u"ANNA"_s), (PlacedLine{u"ANNA"_s, 266, heading.y - 24}));
    EXPECT_EQ(body(p.pages[0]).last().text, u"(MORE)"_s);
    EXPECT_EQ(placed(p.pages[1], u"ANNA (CONT’D)"_s).y, 708);
    EXPECT_EQ(placed(p.pages[1], u"BEN"_s).x, 266);

    // Without the heading the pair fits a page of its own, beside each other.
    s.lines.remove(1);
    const ScriptPDF::Pagination q = Paginator(m).layOut(s).pagination;
    ASSERT_GE(q.pages.size(), 2);
    EXPECT_EQ(placed(q.pages[1], u"ANNA"_s), (PlacedLine{u"ANNA"_s, 162, 708}));
    EXPECT_EQ(placed(q.pages[1], u"BEN"_s), (PlacedLine{u"BEN"_s, 378, 708}));
}

// A mark with no speech right before it, or on a cue whose speech before is already the second
// of a pair, is set as an ordinary speech.
TEST(Paginator, ADualMarkWithoutASpeechBeforeItIsIgnored) {
    FakeMeasurer m;
    Screenplay s;
    s.lines = {{Element::action, u"Door."_s}, cue(u"ANNA"_s, true),
               {Element::dialogue, u"Hi."_s}, cue(u"BEN"_s, true),
               {Element::dialogue, u"Yo."_s}, cue(u"CARL"_s, true),
               {Element::dialogue, u"Me."_s}};
    const Page page = Paginator(m).layOut(s).pagination.pages[0];
    EXPECT_EQ(placed(page, u"ANNA"_s).x, 162); // its own mark does nothing

    EXPECT_EQ(placed(page, u"BEN"_s).x, 378);
    EXPECT_EQ(placed(page, u"CARL"_s).x, 266);
}

TEST(Paginator, SceneNumbersInBothMarginsWhenShown) {
    FakeMeasurer m;
    Screenplay s;
    s.lines = {{Element::scene, u"int. a - day"_s},
               {Element::action, u"Wait."_s},
               {Element::scene, u"ext. b - day"_s},
               {Element::scene, QString()},
               {Element::scene, u"int. c - night"_s}};
    s.lines[2].sceneNumber = u"12A"_s;
    EXPECT_EQ(find(Paginator(m).layOut(s).pagination.pages[0], u"1"_s), nullptr);
    s.showSceneNumbers = true;
    const Page page = Paginator(m).layOut(s).pagination.pages[0];
    const auto numbers = [&](const QString& n) {
        QList<PlacedLine> out;
        for (const PlacedLine& l : page.lines) {
            if (l.text == n)
                out.append(l);
        }
        return out;
    };
    EXPECT_EQ(numbers(u"1"_s), (QList<PlacedLine>{{u"1"_s, 90 - 7.2, 708}, {u"1"_s, 558, 708}}));
    EXPECT_EQ(numbers(u"12A"_s),
              (QList<PlacedLine>{{u"12A"_s, 90 - 3 * 7.2, 660}, {u"12A"_s, 558, 660}}));
    // The blank heading prints nothing and counts for nothing; the one of its own number takes
    // no automatic one.
    EXPECT_EQ(numbers(u"2"_s).size(), 2);
    EXPECT_TRUE(numbers(u"3"_s).isEmpty());
}

// Where the margins' places would put a long number of a heading's own off the paper, it is
// moved in to stay a quarter inch inside; one that fits stays where the others stand.
TEST(Paginator, LongSceneNumbersStayOnThePaper) {
    FakeMeasurer m;
    Screenplay s;
    s.showSceneNumbers = true;
    s.lines = {{Element::scene, u"int. a - day"_s},
               {Element::scene, u"int. b - day"_s},
               {Element::scene, u"int. c - day"_s}};
    s.lines[0].sceneNumber = u"1234567"_s;          // 50.4 wide: fits both places
    s.lines[1].sceneNumber = u"12345678"_s;         // would end past the right edge
    s.lines[2].sceneNumber = u"ABCDEFGHIJKLMNOP"_s; // past both edges
    const Page page = Paginator(m).layOut(s).pagination.pages[0];
    const auto xs = [&](const QString& n) {
        QList<double> out;
        for (const PlacedLine& l : page.lines) {
            if (l.text == n)
                out.append(l.x);
        }
        return out;
    };
    EXPECT_EQ(xs(u"1234567"_s), (QList<double>{90 - 7 * 7.2, 558}));
    EXPECT_EQ(xs(u"12345678"_s), (QList<double>{90 - 8 * 7.2, 612 - 18 - 8 * 7.2}));
    EXPECT_EQ(xs(u"ABCDEFGHIJKLMNOP"_s), (QList<double>{18, 612 - 18 - 16 * 7.2}));
}

// Emphasis follows the text into its lines, reworded as the paragraph prints; a line with a
// bold or italic run is set again in those faces.
TEST(Paginator, PlacedLinesCarryTheirEmphasis) {
    FakeMeasurer m;
    Screenplay s;
    ScriptLine heading{Element::scene, u" int. hall - day"_s};
    heading.styles = {{1, 4, TextStyle::underline}};
    ScriptLine action{Element::action, QString(58, u'a') + u" bold word"_s};
    action.styles = {{59, 4, TextStyle::bold}};
    s.lines = {heading, action};
    const Page page = Paginator(m).layOut(s).pagination.pages[0];
    EXPECT_EQ(placed(page, u"INT. HALL - DAY"_s).styles,
              (QList<StyleRun>{{0, 4, TextStyle::underline}}));
    EXPECT_EQ(placed(page, QString(58, u'a') + u' ').styles, QList<StyleRun>());
    EXPECT_EQ(placed(page, u"bold word"_s).styles, (QList<StyleRun>{{0, 4, TextStyle::bold}}));
    EXPECT_EQ(m.styled, QStringList{u"bold word"_s});
}

// Notes, sections, synopses and omitted text print only when asked (omitted text never); a page
// break starts a page; centred action is set in the middle; lyrics are set as dialogue in
// italics.
TEST(Paginator, OutlineNotesAndOmittedTextPrintOnlyWhenAsked) {
    FakeMeasurer m;
    Screenplay s;
    ScriptLine act{Element::section, u"ACT ONE"_s};
    ScriptLine inline_{Element::action, u"Rain why falls. Gone"_s};
    inline_.styles = {{5, 3, TextStyle::note}, {16, 4, TextStyle::omitted}};
    s.lines = {act,
               {Element::synopsis, u"She comes home."_s},
               {Element::scene, u"INT. HALL"_s},
               {Element::note, u"Shorter?"_s},
               inline_,
               {Element::action, u"Cut."_s, {{0, 4, TextStyle::omitted}}}};
    struct Case {
        PrintOptions options;
        QStringList texts;
    };
    const Case cases[] = {
        {{}, {u"INT. HALL"_s, u"Rain falls."_s}},
        {{true, false, false}, {u"INT. HALL"_s, u"Shorter?"_s, u"Rain why falls."_s}},
        {{false, true, true},
         {u"ACT ONE"_s, u"She comes home."_s, u"INT. HALL"_s, u"Rain falls."_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(u" / "_s).toStdString());
        const QList<Block> blocks = Paginator(m).blocks(s, c.options);
        QStringList texts;
        for (const Block& b : blocks)
            texts << b.text;
        EXPECT_EQ(texts, c.texts);
    }
    // A section prints bold and underlined, a synopsis and a note in italics.
    const QList<Block> all = Paginator(m).blocks(s, {true, true, true});
    EXPECT_EQ(all[0].styles, (QList<StyleRun>{{0, 7, TextStyle::bold | TextStyle::underline}}));
    EXPECT_EQ(all[1].styles, (QList<StyleRun>{{0, 15, TextStyle::italic}}));
}

TEST(Paginator, PageBreaksCentredActionAndLyrics) {
    FakeMeasurer m;
    Screenplay s;
    ScriptLine end{Element::action, u"THE END"_s};
    end.centred = true;
    s.lines = {{Element::pageBreak, QString()}, // before anything: no blank first page
               {Element::action, u"Rain."_s},
               {Element::pageBreak, QString()},
               {Element::pageBreak, QString()}, // two in a row make one new page
               end,
               {Element::character, u"ANNA"_s},
               {Element::lyric, u"Row me home"_s}};
    const ScriptPDF::Pagination p = Paginator(m).layOut(s).pagination;
    ASSERT_EQ(p.pages.size(), 2);
    EXPECT_EQ(body(p.pages[0]), (QList<PlacedLine>{{u"Rain."_s, 108, 708}}));
    const QList<PlacedLine> second = body(p.pages[1]);
    ASSERT_EQ(second.size(), 3);
    // 7 characters of 7.2 pt in the middle of 432 pt.
    EXPECT_EQ(second[0], (PlacedLine{u"THE END"_s, 108 + (432 - 7 * 7.2) / 2, 708}));
    EXPECT_EQ(
        second[2],
        (PlacedLine{u"Row me home"_s, 108 + 72, 708 - 24 - 12, {{0, 11, TextStyle::italic}}}));
}

// A screenplay with nothing new prints as it did: no block gains a mark or a style.
TEST(Paginator, WithoutTheOutlineTheBlocksAreAsBefore) {
    FakeMeasurer m;
    Screenplay s;
    s.lines = {{Element::scene, u"INT. HALL"_s},
               {Element::action, u"Rain."_s, {{0, 4, TextStyle::bold}}}};
    for (const Block& b : Paginator(m).blocks(s, {true, true, true})) {
        EXPECT_FALSE(b.centred);
        EXPECT_FALSE(b.newPage);
    }
    EXPECT_EQ(
        Paginator(m).layOut(s).pagination,
        Paginator(m).layOut(noTitlePage, Paginator(m).blocks(s, {true, true, true})).pagination);
}
