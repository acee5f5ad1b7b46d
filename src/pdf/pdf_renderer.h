#pragma once

#include "pdf/glyph_store.h"
#include "pdf/paginator.h"

#include <QByteArray>

#include <optional>

namespace ScriptPDF {

// Draws laid-out pages into PDF bytes with cairo. Lines are drawn from the glyphs a measurer
// kept in `glyphs()` while the pages were laid out, found by each line's key. For the
// typesetter's own use, like the glyph store.
class PdfRenderer {
public:
    GlyphStore& glyphs() { return m_glyphs; }

    // The title page first, if there is one; `info` gives the document's title and author.
    // Nothing when cairo can make no PDF surface or cannot finish the document.
    std::optional<QByteArray> render(const PageLayout& layout, const TitlePage& info);

private:
    GlyphStore m_glyphs;
};

} // namespace ScriptPDF
