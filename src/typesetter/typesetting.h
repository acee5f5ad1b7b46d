#pragma once

#include "model/screenplay.h"
#include "typesetter/paginator.h"
#include "typesetter/pango_measurer.h"

#include <QList>
#include <QString>

// The typesetter as its users see it: lines broken and measured with Pango in `font`
// (pango_measurer.h), placed on pages by the paginator (paginator.h). The PDF export, the
// printer and the editor all place lines through here, so they cannot place them differently.
namespace ScriptPDF {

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

// Starts setting up the document's font on another thread, for the calling thread's next
// layout: a command that will typeset calls it first and reads its input meanwhile.
void prepareFonts();

// The family the document's font resolved to ("Nimbus Mono PS"), for anything else that draws
// the pages and must use the very same glyphs; empty when no font was found.
QString fontFamily();

// What each character of the document's font advances, in points, in every face.
inline constexpr double advance = 7.2;

// An underline under emphasised characters of a placed line, in the page's coordinates: it
// starts at `x`, runs `width` points and is `thickness` thick about `y`.
struct Underline {
    double x, y, width, thickness;

    friend bool operator==(const Underline&, const Underline&) = default;
};

// The underlines of `line`: under its underlined characters, trailing white space left out,
// 1.5 pt below the baseline and 0.6 pt thick. Whatever draws the pages draws these.
QList<Underline> underlines(const PlacedLine& line);

// Places every line of the document: the title page if there is one, then the body pages.
// `options` says which notes, sections and synopses print.
Pagination paginate(const Screenplay& screenplay, const PrintOptions& options = {});

} // namespace ScriptPDF
