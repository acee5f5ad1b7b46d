#include "typesetter/glyph_store.h"

#include <algorithm>

namespace ScriptPDF {

void GlyphStore::reserve(size_t glyphs) {
    m_indices.reserve(glyphs);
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
        if (font)
            addRun(font, begin);
    }
    return finishLine(out);
}

int GlyphStore::addFixed(cairo_scaled_font_t* font, const unsigned* glyphs, qsizetype count,
                         int advance) {
    Line out{m_runs.size(), m_runs.size()};
    const size_t begin = m_indices.size();
    m_indices.insert(m_indices.end(), glyphs, glyphs + count);
    addFixedRun(font, begin, 0, advance);
    return finishLine(out);
}

int GlyphStore::addFixed(cairo_scaled_font_t* const* fonts, const unsigned* glyphs, qsizetype count,
                         int advance) {
    Line out{m_runs.size(), m_runs.size()};
    // Summed as Pango's advances are, so both ways give the same positions; `draw` goes on
    // from each run's first position the same way.
    double x = 0, start = 0;
    size_t begin = m_indices.size();
    for (qsizetype k = 0; k < count; ++k) {
        if (k > 0 && fonts[k] != fonts[k - 1]) {
            addFixedRun(fonts[k - 1], begin, start, advance);
            begin = m_indices.size();
            start = x;
        }
        m_indices.push_back(glyphs[k]);
        x += double(advance) / PANGO_SCALE;
    }
    if (count > 0)
        addFixedRun(fonts[count - 1], begin, start, advance);
    return finishLine(out);
}

void GlyphStore::draw(cairo_t* cr, int key, double x, double y) {
    if (key < 0)
        return;
    const Line& line = m_lines[size_t(key)];
    for (size_t r = line.runBegin; r < line.runEnd; ++r) {
        const Run& run = m_runs[r];
        if (run.font != m_pendingFont) {
            flush(cr);
            m_pendingFont = run.font;
        }
        const size_t at = m_scratch.size();
        m_scratch.resize(at + (run.end - run.begin));
        cairo_glyph_t* to = m_scratch.data() + at;
        if (run.fixed) {
            // Summed as `addFixed` summed them: the same positions, bit for bit.
            double gx = run.x;
            for (size_t k = run.begin; k < run.end; ++k) {
                *to++ = {m_indices[k], gx + x, 0 + y};
                gx += double(run.advance) / PANGO_SCALE;
            }
        } else {
            for (size_t k = run.begin; k < run.end; ++k) {
                const cairo_glyph_t& g = m_glyphs[k];
                *to++ = {g.index, g.x + x, g.y + y};
            }
        }
    }
}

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
    keep(font);
    m_runs.push_back({font, begin, m_glyphs.size()});
}

// The glyphs of `m_indices` from `begin` on, the first at `x`, each `advance` after the one
// before.
void GlyphStore::addFixedRun(cairo_scaled_font_t* font, size_t begin, double x, int advance) {
    if (m_indices.size() == begin)
        return;
    keep(font);
    m_runs.push_back({font, begin, m_indices.size(), x, advance, true});
}

void GlyphStore::keep(cairo_scaled_font_t* font) {
    const bool known = std::any_of(m_fonts.begin(), m_fonts.end(),
                                   [font](const ScaledFontHolder& f) { return f.get() == font; });
    if (!known)
        m_fonts.emplace_back(cairo_scaled_font_reference(font));
}

int GlyphStore::finishLine(Line out) {
    out.runEnd = m_runs.size();
    m_lines.push_back(out);
    return int(m_lines.size() - 1);
}

} // namespace ScriptPDF
