#pragma once

#include "file_error.h"
#include "screenplay.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Turns a screenplay into PDF bytes in the conventional page format.
//
// Coordinates are PDF user space: points, origin at the bottom-left corner of the page, y
// growing upwards. A line's position is its baseline origin.
namespace ScriptPDF {

struct Rect {
    double x, y, width, height;
};

inline constexpr Rect mediaBox{0, 0, 612, 792};
inline constexpr Rect body{108, 72, 432, 648};

struct FontSpec {
    const char* family; // resolved through fontconfig
    double size;        // points
};

// The only font of the document.
inline constexpr FontSpec font{"Courier", 12};

// One line as the line breaker made it: a range of the text it was given, and its width with
// trailing spaces included.
struct TypesetLine {
    QString text;
    double width = 0;

    friend bool operator==(const TypesetLine&, const TypesetLine&) = default;
};

// Breaks a text into lines of at most `width` points at word breaks (Unicode rules), measured
// with `font`. A word wider than the width is broken between characters. Every line holds at
// least one character, a line-break character ends the line it stands on, and the lines
// together give back the text exactly. Empty text gives no lines.
QList<TypesetLine> wrap(const QString& text, double width);

// The width of a text set as one line, never wrapped.
double lineWidth(const QString& text);

// Text whose every character Pango would set as one Courier glyph of the fixed advance is
// broken at Pango's break opportunities and drawn without shaping. Tests compare that with
// Pango's own shaping: these turn it off and on for the calling thread and count the texts it
// has set there.
void setFixedPitchShortcut(bool enabled);
qsizetype fixedPitchTexts();

struct PlacedLine {
    QString text;
    double x = 0; // where the first glyph starts
    double y = 0; // baseline

    friend bool operator==(const PlacedLine&, const PlacedLine&) = default;
};

struct Page {
    QList<PlacedLine> lines; // in drawing order; a page number comes first

    friend bool operator==(const Page&, const Page&) = default;
};

struct Pagination {
    std::optional<Page> titlePage;
    QList<Page> pages; // body pages, never empty

    friend bool operator==(const Pagination&, const Pagination&) = default;
};

// Places every line of the document: the title page if there is one, then the body pages.
Pagination paginate(const Screenplay& screenplay);

// Never fails for any screenplay; fails with FileError::fileWriteUnknown only when no PDF
// surface can be made.
Result<QByteArray> render(const Screenplay& screenplay);

} // namespace ScriptPDF
