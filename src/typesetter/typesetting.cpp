/*
 * Works out the underlines of a placed line, and passes wrapping, measuring and pagination on to
 * PangoMeasurer and Paginator. Every call that measures makes a measurer of its own without a
 * glyph store, so no state is kept here between calls.
 */
#include "typesetter/typesetting.h"

#include <algorithm>

namespace ScriptPDF {

QList<Underline> underlines(const PlacedLine& line) {
    constexpr double offset = 1.5; // below the baseline, to the line's middle
    constexpr double thickness = 0.6;
    QList<Underline> out;
    qsizetype end = line.text.size();
    while (end > 0 && line.text[end - 1].isSpace())
        --end;
    for (const StyleRun& run : line.styles) {
        if (!(run.styles & TextStyle::underline))
            continue;
        // Both ends are clamped to the trimmed end, so a run reaching into trailing white space is
        // cut short: with `end` 5, a run at 3 of length 4 covers 3 to 5, 14.4 points for two
        // characters. A run wholly in that white space comes out empty.
        const qsizetype from = std::min(run.start, end);
        const qsizetype to = std::min(run.start + run.length, end);
        if (to <= from)
            continue;
        // Counted in characters: a surrogate pair is one.
        const double x =
            line.x + advance * double(QStringView(line.text).first(from).toUcs4().size());
        const double width =
            advance * double(QStringView(line.text).sliced(from, to - from).toUcs4().size());
        out.append({x, line.y - offset, width, thickness});
    }
    return out;
}

QList<TypesetLine> wrap(const QString& text, double width) {
    return PangoMeasurer().wrap(text, width, true).lines;
}

double lineWidth(const QString& text) {
    return PangoMeasurer().line(text).width;
}

void setFixedPitchShortcut(bool enabled) {
    PangoMeasurer::setFixedPitchShortcut(enabled);
}

qsizetype fixedPitchTexts() {
    return PangoMeasurer::fixedPitchTexts();
}

void prepareFonts() {
    PangoMeasurer::prepare();
}

QString fontFamily() {
    return PangoMeasurer::fontFamily();
}

Pagination paginate(const Screenplay& screenplay, const PrintOptions& options) {
    PangoMeasurer measurer;
    const Paginator paginator(measurer);
    return paginator.layOut(screenplay.titlePage, paginator.blocks(screenplay, options)).pagination;
}

} // namespace ScriptPDF
