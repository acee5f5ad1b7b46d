#include "typesetter/page_drawer.h"

#include "typesetter/typesetting.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;
using ScriptPDF::Page;
using ScriptPDF::Pagination;
using ScriptPDF::PlacedLine;
using ScriptPDF::Rule;
using ScriptPDF::TextRun;

namespace {

// Writes down every call, one text per call, and can refuse a page.
class RecordingDrawer final : public ScriptPDF::PageDrawer {
public:
    QStringList calls;
    int refuse = 0; // the page whose start is refused

    bool beginPage(int number) override {
        calls << u"page %1"_s.arg(number);
        return number != refuse;
    }
    void drawLine(const PlacedLine& line, qsizetype index, double x, double top) override {
        calls << u"line %1 %2 at %3,%4"_s.arg(index).arg(line.text).arg(x).arg(top);
    }
    void drawRule(const Rule& r) override {
        calls << u"rule %1,%2 %3x%4"_s.arg(r.x).arg(r.top).arg(r.width).arg(r.height);
    }
    bool endPage() override {
        calls << u"end"_s;
        return true;
    }
};

Pagination pages() {
    Pagination p;
    p.titlePage = Page{{{u"TITLE"_s, 270, 500}}};
    // "x _ab_" underlined over "ab": the rule is two advances wide, 1.5 pt under the baseline.
    p.pages = {Page{{{u"one"_s, 108, 700}, {u"x ab"_s, 108, 688, {{2, 2, TextStyle::underline}}}}},
               Page{{{u"2."_s, 504, 746}}}};
    return p;
}

// Lines go where the paginator put them, measured from the top; the underlines follow the lines
// of their page; pages are numbered with the title page counted.
TEST(PageDrawer, WalksPagesInOrderWithLinesThenRules) {
    RecordingDrawer all;
    EXPECT_TRUE(ScriptPDF::drawPages(pages(), all));
    const double underlineTop = 792 - (688 - 1.5) - 0.3;
    EXPECT_EQ(all.calls,
              (QStringList{u"page 1"_s, u"line 0 TITLE at 270,292"_s, u"end"_s, u"page 2"_s,
                           u"line 0 one at 108,92"_s, u"line 1 x ab at 108,104"_s,
                           u"rule %1,%2 %3x0.6"_s.arg(108 + 2 * 7.2).arg(underlineTop).arg(2 * 7.2),
                           u"end"_s, u"page 3"_s, u"line 0 2. at 504,46"_s, u"end"_s}));
    EXPECT_EQ(ScriptPDF::pageCount(pages()), 3);
}

// A sequence picks pages, repeats them and leaves out numbers that name no page; a refused page
// stops the walk.
TEST(PageDrawer, FollowsASequenceAndStopsWhenRefused) {
    RecordingDrawer some;
    EXPECT_TRUE(ScriptPDF::drawPages(pages(), some, {3, 0, 9, 1, 3}));
    EXPECT_EQ(some.calls.filter(u"page"_s), (QStringList{u"page 3"_s, u"page 1"_s, u"page 3"_s}));

    RecordingDrawer refusing;
    refusing.refuse = 2;
    EXPECT_FALSE(ScriptPDF::drawPages(pages(), refusing));
    EXPECT_EQ(refusing.calls.last(), u"page 2"_s);
}

// The pieces a line is drawn in: split where bold or italic change (not underline), the line
// break left out, each at the fixed advance of the characters before it (a surrogate pair is
// one character).
TEST(PageDrawer, TextRunsSplitAtFaceChanges) {
    constexpr quint8 b = TextStyle::bold, i = TextStyle::italic, u = TextStyle::underline;
    const QString emoji = u"\U0001F600"_s;
    struct Case {
        PlacedLine line;
        QList<TextRun> runs;
    };
    const QString plain = u"plain\n"_s, mixed = u"ab cd ef"_s, wide = emoji + u"xy"_s;
    const QList<Case> cases{
        {{plain, 0, 0}, {{QStringView(plain).first(5), 0, 0}}},
        {{mixed, 0, 0, {{0, 2, u}, {3, 2, b}, {6, 2, b | i | u}}},
         {{QStringView(mixed).first(3), 0, 0},
          {QStringView(mixed).sliced(3, 2), b, 3 * 7.2},
          {QStringView(mixed).sliced(5, 1), 0, 5 * 7.2},
          {QStringView(mixed).sliced(6), b | i, 6 * 7.2}}},
        {{wide, 0, 0, {{2, 1, i}}},
         {{QStringView(wide).first(2), 0, 0},
          {QStringView(wide).sliced(2, 1), i, 7.2},
          {QStringView(wide).sliced(3), 0, 2 * 7.2}}},
        {{u"\n"_s, 0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptPDF::textRuns(c.line), c.runs) << c.line.text.toStdString();
}

} // namespace
