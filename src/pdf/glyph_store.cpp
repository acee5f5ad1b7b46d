/*
 * Stores laid-out lines of glyphs in flat arrays and draws them with cairo. Adding a line returns
 * an integer key that draw() takes with a position. A line is a range of runs and a run a range of
 * glyphs in one font, held as indices so that growing the arrays does not break them. draw() only
 * gathers positioned glyphs; flush() hands them to cairo, so neighbouring runs and lines in one
 * font share a call, and a last flush() must follow the last draw().
 */
#include "pdf/glyph_store.h"

#include <algorithm>

namespace ScriptPDF {

void GlyphStore::reserve(size_t glyphs) {
    m_glyphs.reserve(glyphs);
    m_runs.reserve(glyphs / 16);
    m_lines.reserve(glyphs / 16);
}

int GlyphStore::add(PangoLayoutLine* line) {
    Line out{m_runs.size(), m_runs.size()};
    double x = 0;
    for (GSList* r = line->runs; r; r = r->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(r->data);
        cairo_scaled_font_t* font =
            pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
        const size_t begin = m_glyphs.size();
        const PangoGlyphString* g = run->glyphs;
        for (int k = 0; k < g->num_glyphs; ++k) {
            const PangoGlyphInfo& info = g->glyphs[k];
            // Empty glyphs and missing ones (which Pango would draw as boxes) leave a gap.
            if (!(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info.glyph != PANGO_GLYPH_EMPTY) {
                m_glyphs.push_back({info.glyph, x + double(info.geometry.x_offset) / PANGO_SCALE,
                                    double(info.geometry.y_offset) / PANGO_SCALE});
            }
            x += double(info.geometry.width) / PANGO_SCALE;
        }
        // Without a font the glyphs stay stored but belong to no run, so they are not drawn,
        // though x has moved past them.
        if (font)
            addRun(font, begin);
    }
    return finishLine(out);
}

int GlyphStore::addFixed(cairo_scaled_font_t* font, const unsigned* glyphs, qsizetype count,
                         int advance) {
    Line out{m_runs.size(), m_runs.size()};
    const size_t begin = m_glyphs.size();
    // Summed as Pango's advances are, so both ways give the same positions.
    double x = 0;
    for (qsizetype k = 0; k < count; ++k) {
        m_glyphs.push_back({glyphs[k], x, 0});
        x += double(advance) / PANGO_SCALE;
    }
    addRun(font, begin);
    return finishLine(out);
}

int GlyphStore::addFixed(cairo_scaled_font_t* const* fonts, const unsigned* glyphs, qsizetype count,
                         int advance) {
    Line out{m_runs.size(), m_runs.size()};
    double x = 0;
    size_t begin = m_glyphs.size();
    for (qsizetype k = 0; k < count; ++k) {
        // Fonts F, F, G give the runs [0, 2) in F, closed here at k = 2, and [2, 3) in G, closed
        // after the loop.
        if (k > 0 && fonts[k] != fonts[k - 1]) {
            addRun(fonts[k - 1], begin);
            begin = m_glyphs.size();
        }
        m_glyphs.push_back({glyphs[k], x, 0});
        x += double(advance) / PANGO_SCALE;
    }
    if (count > 0)
        addRun(fonts[count - 1], begin);
    return finishLine(out);
}

void GlyphStore::draw(cairo_t* cr, int key, double x, double y) {
    if (key < 0)
        return;
    const Line& line = m_lines[size_t(key)];
    for (size_t r = line.runBegin; r < line.runEnd; ++r) {
        const Run& run = m_runs[r];
        if (run.font != m_pendingFont) {
            // Must come before the new font is set: flush() draws with the pending font and then
            // resets it.
            flush(cr);
            m_pendingFont = run.font;
        }
        for (size_t k = run.begin; k < run.end; ++k) {
            const cairo_glyph_t& g = m_glyphs[k];
            m_scratch.push_back({g.index, g.x + x, g.y + y});
        }
    }
}

// Gathered glyphs take the colour and transformation `cr` has now, not those at draw(), so flush
// before changing either.
void GlyphStore::flush(cairo_t* cr) {
    if (!m_scratch.empty()) {
        cairo_set_scaled_font(cr, m_pendingFont);
        cairo_show_glyphs(cr, m_scratch.data(), int(m_scratch.size()));
        m_scratch.clear();
    }
    m_pendingFont = nullptr;
}

// The glyphs from `begin` on, in one font, as a run of the line being built.
void GlyphStore::addRun(cairo_scaled_font_t* font, size_t begin) {
    if (m_glyphs.size() == begin)
        return;
    const bool known = std::any_of(m_fonts.begin(), m_fonts.end(),
                                   [font](const ScaledFontHolder& f) { return f.get() == font; });
    // Runs keep bare font pointers; the one reference taken here per distinct font keeps them
    // valid.
    if (!known)
        m_fonts.emplace_back(cairo_scaled_font_reference(font));
    m_runs.push_back({font, begin, m_glyphs.size()});
}

int GlyphStore::finishLine(Line out) {
    // A line that gained no runs has runEnd equal to runBegin: it still gets a key, and drawing it
    // does nothing.
    out.runEnd = m_runs.size();
    m_lines.push_back(out);
    return int(m_lines.size() - 1);
}

} // namespace ScriptPDF
