#pragma once

#include "typesetter/glyph_store.h"
#include "typesetter/paginator.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace ScriptPDF {

// One entry of the document outline: a reader's sidebar lists it and goes to its line.
struct Bookmark {
    QString title;
    LinePlace at; // a line of the body pages
};

// Makes laid-out pages into PDF bytes: written directly (pdf_writer.h), or drawn with cairo
// when a font is one the writer does not embed. Lines are drawn from the glyphs a measurer
// kept in `glyphs()` while the pages were laid out, found by each line's key. For the
// typesetter's own use, like the glyph store.
class PdfRenderer {
public:
    GlyphStore& glyphs() { return m_glyphs; }

    // How a render went: what cairo said when it failed, and how many characters of the
    // title, author and bookmarks the document information and outline could not hold.
    struct Report {
        QString failure;
        qsizetype replaced = 0;
    };

    // The title page first, if there is one; `info` gives the document's title and author,
    // `outline` the document's bookmarks, in order. Nothing when cairo can make no PDF surface
    // or cannot finish the document; `report` then says why.
    std::optional<QByteArray> render(const PageLayout& layout, const TitlePage& info,
                                     const QList<Bookmark>& outline = {}, Report* report = nullptr);

private:
    GlyphStore m_glyphs;
};

} // namespace ScriptPDF
