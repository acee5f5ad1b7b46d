#pragma once

#include "typesetter/paginator.h"

#include <QList>
#include <QStringView>

namespace ScriptPDF {

// A filled rectangle on a page (an underline), in points from the page's top-left corner, y
// growing downwards.
struct Rule {
    double x, top, width, height;

    friend bool operator==(const Rule&, const Rule&) = default;
};

// A piece of a line set in one face: its text, its bold and italic bits (TextStyle), and where
// it starts, in points to the right of the line's origin.
struct TextRun {
    QStringView text;
    quint8 face = 0;
    double x = 0;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Whatever draws typeset pages: the PDF export and the printer. `drawPages` walks the pages and
// says where every line and rule goes, so no two of them can place anything differently.
class PageDrawer {
public:
    virtual ~PageDrawer() = default;

    // Page `number` begins: numbered from 1, the title page counted. False stops the drawing.
    virtual bool beginPage(int number) = 0;
    // Line `index` of the page, its baseline origin `x` and `top` points from the page's
    // top-left corner.
    virtual void drawLine(const PlacedLine& line, qsizetype index, double x, double top) = 0;
    // An underline, after every line of its page.
    virtual void drawRule(const Rule& rule) = 0;
    // The page is complete. False stops the drawing.
    virtual bool endPage() = 0;
};

// Every page, numbered from 1 with the title page counted.
int pageCount(const Pagination& pages);

// Draws the pages of `sequence` (numbered as above; one out of range is left out) one after the
// other: each page's lines in order, then the underlines of its lines. False when the drawer
// stopped.
bool drawPages(const Pagination& pages, PageDrawer& drawer, const QList<int>& sequence);
// Every page once, in order.
bool drawPages(const Pagination& pages, PageDrawer& drawer);

// The pieces of `line` as drawn: without the line-break character it may end in, split where
// bold or italic changes, each where the fixed advance puts it.
QList<TextRun> textRuns(const PlacedLine& line);

} // namespace ScriptPDF
