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

    // One run of a kept line, for a drawer that writes glyphs itself: either `count` whole
    // glyphs, or `count` glyph indices set `advance` (Pango units) apart from `x`.
    struct RunView {
        cairo_scaled_font_t* font;
        const cairo_glyph_t* glyphs; // null for a fixed run
        const unsigned* indices;     // null for any other
        size_t count;
        double x;
        int advance;
    };
    // Calls `f(const RunView&)` for every run kept, of every line, in order.
    template <class F> void forEachKeptRun(F&& f) const {
        for (const Run& run : m_runs) {
            const size_t count = run.end - run.begin;
            if (run.fixed)
                f(RunView{run.font, nullptr, m_indices.data() + run.begin, count, run.x,
                          run.advance});
            else
                f(RunView{run.font, m_glyphs.data() + run.begin, nullptr, count, 0, 0});
        }
    }
    // Calls `f(const RunView&)` for each run of the line kept under `key`, in order; nothing for
    // a negative key.
    template <class F> void forEachRun(int key, F&& f) const {
        if (key < 0)
            return;
        const Line& line = m_lines[size_t(key)];
        for (size_t r = line.runBegin; r < line.runEnd; ++r) {
            const Run& run = m_runs[r];
            const size_t count = run.end - run.begin;
            if (run.fixed)
                f(RunView{run.font, nullptr, m_indices.data() + run.begin, count, run.x,
                          run.advance});
            else
                f(RunView{run.font, m_glyphs.data() + run.begin, nullptr, count, 0, 0});
        }
    }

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
