#pragma once

#include "typesetter/glyph_store.h"
#include "typesetter/paginator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ScriptPDF {

// A bookmark as the document outline holds it: its title, the page it goes to (from 1, the
// title page counted) and the top of the view there, in PDF space.
struct OutlineEntry {
    QString title;
    int page = 1;
    double top = 0;
};

// What the document information holds.
struct DocumentInfo {
    QString title;
    QString author;
};

// Writes laid-out pages as PDF bytes without cairo: each line's glyphs from `glyphs` as text in
// the fonts they were shaped in, each font embedded as a subset made with HarfBuzz. Cairo's
// PDF surface spends most of an export on its per-glyph bookkeeping; this spends next to none.
// Nothing when a font is one it does not embed (no OpenType or TrueType outlines, colour,
// variations or a synthesised style): the caller draws with cairo then.
std::optional<QByteArray> writePdf(const PageLayout& layout, const GlyphStore& glyphs,
                                   const DocumentInfo& info, const QList<OutlineEntry>& outline);

} // namespace ScriptPDF
