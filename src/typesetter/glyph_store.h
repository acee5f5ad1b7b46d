#pragma once

#include "typesetter/pango_cairo_support.h"

#include <QtGlobal>

#include <vector>

namespace ScriptPDF {

// The glyphs of typeset lines, kept from line breaking to drawing so no text is shaped twice.
// A line is kept under a key, the index `add` or `addFixed` gives back. Positions are relative
// to the line's baseline origin. For the typesetter's own use: it needs Pango's and cairo's
// headers, which are not part of the library's interface.
class GlyphStore {
public:
    GlyphStore() = default;
    GlyphStore(const GlyphStore&) = delete;
    GlyphStore& operator=(const GlyphStore&) = delete;

    // Room for about `glyphs` glyphs, so the store does not grow by copying.
    void reserve(size_t glyphs);

    // Keeps the glyphs of one layout line.
    int add(PangoLayoutLine* line);

    // Keeps a line of glyphs set one fixed advance apart (Pango units).
    int addFixed(cairo_scaled_font_t* font, const unsigned* glyphs, qsizetype count, int advance);
    // The same with the glyphs in several fonts of that advance: `fonts[k]` sets `glyphs[k]`.
    int addFixed(cairo_scaled_font_t* const* fonts, const unsigned* glyphs, qsizetype count,
                 int advance);

    // Glyphs of one font are gathered across lines and drawn together at a font change or by
    // `flush`: cairo's cost is mostly per call, not per glyph. A negative key draws nothing.
    void draw(cairo_t* cr, int key, double x, double y);
    void flush(cairo_t* cr);

private:
    // A run of glyphs set a fixed advance apart keeps only their indices, from `begin` to `end`
    // in `m_indices`, and where the first stands; any other keeps whole glyphs in `m_glyphs`.
    struct Run {
        cairo_scaled_font_t* font;
        size_t begin, end;
        double x = 0;    // the first glyph's position, for a fixed run
        int advance = 0; // Pango units, for a fixed run
        bool fixed = false;
    };
    struct Line {
        size_t runBegin, runEnd;
    };
    std::vector<cairo_glyph_t> m_glyphs;
    std::vector<unsigned> m_indices;
    std::vector<Run> m_runs;
    std::vector<Line> m_lines;
    std::vector<ScaledFontHolder> m_fonts; // keep every run's font alive until drawn
    std::vector<cairo_glyph_t> m_scratch;
    cairo_scaled_font_t* m_pendingFont = nullptr;

    void addRun(cairo_scaled_font_t* font, size_t begin);
    void addFixedRun(cairo_scaled_font_t* font, size_t begin, double x, int advance);
    void keep(cairo_scaled_font_t* font);
    int finishLine(Line out);
};

} // namespace ScriptPDF
