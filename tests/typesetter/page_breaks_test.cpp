#include "typesetter/page_breaks.h"

#include "fake_measurer.h"
#include "layout_breaks.h"
#include "pagination_cases.h"
#include "screenplay_generator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

using namespace Qt::StringLiterals;
using ScriptPDF::PageBreaks;

namespace ScriptPDF {
void PrintTo(const PageBreaks::Break& b, std::ostream* os) {
    *os << "{paragraph " << b.paragraph << ", line " << b.line << (b.more ? ", more" : "")
        << ", cue " << b.cue << "}";
}
} // namespace ScriptPDF

namespace {

Screenplay play(QList<ScriptLine> lines) {
    Screenplay s;
    s.titlePage.enabled = false;
    s.lines = std::move(lines);
    return s;
}

// The breaks the PDF's own layout makes of `lines`.
QList<PageBreaks::Break> pdfBreaks(const QList<ScriptLine>& lines) {
    FakeMeasurer fake;
    KeyingMeasurer keyed(fake);
    return layoutBreaks(play(lines), keyed).breaks;
}

QList<ScriptLine> generated(int pages) {
    return ScreenplayGenerator().screenplay(pages).lines;
}

// A short speech that splits across the page, with empty paragraphs around it and inside the
// chains, which print nothing and must not change what the others do.
QList<ScriptLine> withBlanks() {
    QList<ScriptLine> lines;
    lines.append({Element::action, QString(60 * 48, u'a')});
    lines.append({Element::scene, u"  "_s});
    lines.append({Element::character, u"mara"_s});
    lines.append({Element::parenthetical, u"()"_s});
    lines.append({Element::dialogue, u"word "_s.repeated(30)});
    lines.append({Element::scene, u"int. hall"_s});
    lines.append({Element::action, QString()});
    lines.append({Element::action, u"After."_s});
    return lines;
}

// Page breaks, with notes, the outline and omitted text around them, which print nothing.
QList<ScriptLine> withOutline() {
    QList<ScriptLine> lines;
    lines.append({Element::section, u"ACT ONE"_s});
    lines.append({Element::action, u"First."_s});
    lines.append({Element::pageBreak, QString()});
    lines.append({Element::note, u"A note after the break"_s});
    lines.append({Element::action, u"Gone."_s, {{0, 5, TextStyle::omitted}}});
    lines.append({Element::character, u"MARA"_s});
    lines.append({Element::lyric, u"la "_s.repeated(200)});
    lines.append({Element::pageBreak, QString()});
    lines.append({Element::pageBreak, QString()});
    ScriptLine end{Element::action, u"THE END"_s};
    end.centred = true;
    lines.append(end);
    return lines;
}

TEST(PageBreaks, BreakWhereThePdfLayoutBreaks) {
    const QList<QList<ScriptLine>> cases = {
        {}, withBlanks(), generated(12), generated(60), withOutline()};
    for (const QList<ScriptLine>& lines : cases) {
        SCOPED_TRACE(lines.size());
        FakeMeasurer m;
        PageBreaks pages(m);
        pages.reset(lines);
        const QList<PageBreaks::Break> expected = pdfBreaks(lines);
        EXPECT_EQ(pages.breaks(), expected);
        EXPECT_EQ(pages.pageCount(), expected.size() + 1);
    }
    for (const PaginationCases::Case& c : PaginationCases::all()) {
        SCOPED_TRACE(c.name);
        FakeMeasurer m;
        PageBreaks pages(m);
        pages.reset(c.lines);
        EXPECT_EQ(pages.breaks(), pdfBreaks(c.lines));
    }
    // Each page break starts a page; two in a row start one.
    EXPECT_EQ(pdfBreaks(withOutline()).size(), 2);
    // The fixtures split speeches, and one without a page's room for "(MORE)" is no fixture.
    FakeMeasurer m;
    PageBreaks pages(m);
    pages.reset(withBlanks());
    ASSERT_EQ(pages.breaks().size(), 1);
    EXPECT_EQ(pages.breaks()[0], (PageBreaks::Break{4, 2, true, 2}));
}

// Random edits of every size and kind, each followed edit by edit: the breaks always equal
// those of the whole screenplay paginated afresh, and so do the scenes; what the change names
// as moved covers every paragraph whose breaks are not what they were.
void followEdits(bool marked) {
    std::mt19937 random(20261230);
    QList<ScriptLine> lines =
        marked ? ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(30)).lines
               : generated(30);
    FakeMeasurer m;
    PageBreaks pages(m);
    pages.reset(lines);
    const auto pick = [&](qsizetype n) {
        return n <= 0 ? 0 : qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    const auto randomLine = [&] {
        const auto elements = Element::allCases();
        const Element e = elements[pick(elements.size())];
        const int size = int(pick(5)) == 0 ? 0 : int(pick(400));
        QString text;
        for (int k = 0; k < size; ++k)
            text += pick(6) == 0 ? u' ' : QChar(u'a' + char16_t(pick(26)));
        ScriptLine line{e, text};
        line.dualDialogue = marked && e == Element::character && pick(2) == 0;
        return line;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const QList<PageBreaks::Break> before = pages.breaks();
        const qsizetype first = pick(lines.size() + 1);
        const qsizetype removed = std::min<qsizetype>(pick(4), lines.size() - first);
        QList<ScriptLine> fresh;
        if (round % 3 == 0 && removed > 0) {
            // Typing: the same paragraph with a character more or less.
            fresh = {lines[first]};
            if (marked && fresh[0].element == Element::character && pick(2))
                fresh[0].dualDialogue = !fresh[0].dualDialogue;
            else if (pick(2) && !fresh[0].text.isEmpty())
                fresh[0].text.chop(1);
            else
                fresh[0].text += u'x';
        } else {
            for (qsizetype k = pick(4); k > 0; --k)
                fresh.append(randomLine());
        }
        const qsizetype added = fresh.size();
        lines.remove(first, removed);
        for (qsizetype k = 0; k < added; ++k)
            lines.insert(first + k, fresh[k]);
        pages.replace(lines, first, removed, added);
        ASSERT_EQ(pages.paragraphCount(), lines.size());

        PageBreaks afresh(m);
        afresh.reset(lines);
        ASSERT_EQ(pages.breaks(), afresh.breaks());
        ASSERT_EQ(pages.breaks(), pdfBreaks(lines));
        ASSERT_EQ(pages.scenes(), afresh.scenes());

        // Every paragraph outside the change whose breaks differ from before is named.
        const qsizetype delta = added - removed;
        const auto now = [&](qsizetype p) {
            QList<PageBreaks::Break> out;
            for (const PageBreaks::Break& b : pages.breaks()) {
                if (b.paragraph == p)
                    out.append(b);
            }
            return out;
        };
        const auto was = [&](qsizetype p) {
            const qsizetype q = p < first ? p : p - delta;
            QList<PageBreaks::Break> out;
            for (PageBreaks::Break b : before) {
                if (b.paragraph != q)
                    continue;
                b.paragraph = p;
                if (b.cue >= first + removed)
                    b.cue += delta;
                out.append(b);
            }
            return out;
        };
        for (qsizetype p = 0; p < lines.size(); ++p) {
            if (p >= first && p < first + added)
                continue;
            if (now(p) != was(p)) {
                EXPECT_TRUE(pages.moved().contains(p)) << "paragraph " << p;
            }
        }
    }
}

TEST(PageBreaks, FollowEditsAsIfPaginatedAfresh) {
    // As written, and with dual dialogues (and emphasis) whose marks come and go with the edits.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "plain");
        followEdits(marked);
    }
}

// Whether a dual dialogue is set in columns depends on the blocks that keep with it from before
// it: a change there is followed through the pair, even where the walk is back in step before
// the pair begins.
TEST(PageBreaks, AChangeBeforeADualDialogueIsFollowedThroughIt) {
    using namespace PaginationCases;
    QList<ScriptLine> lines = {fillTo(400),
                               {Element::shot, u"close on the lamp"_s},
                               {Element::scene, u"int. lamp room - night"_s}};
    lines.append(pair(51, 3));
    lines.append({Element::action, u"They stop."_s});
    FakeMeasurer m;
    PageBreaks pages(m);
    pages.reset(lines);
    for (const Element e : {Element::action, Element::shot}) {
        SCOPED_TRACE(e.rawValue().toStdString());
        lines[1].element = e;
        pages.replace(lines, 1, 1, 1);
        EXPECT_EQ(pages.breaks(), pdfBreaks(lines));
    }
}

// One character typed in the middle of a long screenplay walks a page or two again, not the
// rest of the screenplay, and the page count follows a page that comes or goes.
TEST(PageBreaks, ATypedCharacterWalksOnlyWhereThePagesChange) {
    QList<ScriptLine> lines = generated(400);
    FakeMeasurer m;
    PageBreaks pages(m);
    pages.reset(lines);
    const qsizetype middle = lines.size() / 2;
    for (int k = 0; k < 40; ++k) {
        lines[middle].text += u" word"_s;
        pages.replace(lines, middle, 1, 1);
        EXPECT_LT(pages.walked(), 200) << "of " << lines.size();
    }
    PageBreaks afresh(m);
    afresh.reset(lines);
    EXPECT_EQ(pages.breaks(), afresh.breaks());
    EXPECT_EQ(pages.pageCount(), afresh.pageCount());
}

TEST(PageBreaks, PagesScenesAndOffsetsOfParagraphs) {
    FakeMeasurer m;
    PageBreaks pages(m);
    QList<ScriptLine> lines = withBlanks();
    pages.reset(lines);
    // The break is inside the speech (paragraph 4), before its third line.
    EXPECT_EQ(pages.pageOf(0), 1);
    EXPECT_EQ(pages.pageOf(4, 1), 1);
    EXPECT_EQ(pages.pageOf(4, 2), 2);
    EXPECT_EQ(pages.pageOf(7), 2);
    EXPECT_EQ(pages.breaksIn(4), std::make_pair(qsizetype(0), qsizetype(1)));
    EXPECT_EQ(pages.breaksIn(3), std::make_pair(qsizetype(0), qsizetype(0)));
    // A blank heading prints nothing and is no scene.
    EXPECT_EQ(pages.scenes(), QList<qsizetype>{5});
    EXPECT_EQ(pages.sceneOf(4), 0);
    EXPECT_EQ(pages.sceneOf(5), 1);

    // Offsets count in the paragraph's own text: blanks trimmed, parentheses added.
    lines = {{Element::dialogue, u"  "_s + u"word "_s.repeated(10)},
             {Element::parenthetical, u"quietly and then a good deal louder than that"_s}};
    pages.reset(lines);
    ASSERT_EQ(pages.block(0).measured.lines.size(), 2); // 35 cells a line
    EXPECT_EQ(pages.offsetOf(0, 0), 2);
    EXPECT_EQ(pages.offsetOf(0, 1), 2 + 35);
    EXPECT_EQ(pages.lineAt(0, 2 + 34), 0);
    EXPECT_EQ(pages.lineAt(0, 2 + 35), 1);
    const QString second = pages.block(1).measured.lines[1].text;
    const qsizetype at = pages.offsetOf(1, 1);
    EXPECT_EQ(lines[1].text.mid(at, 5), second.left(5));
}

} // namespace
