/*
 * Turns laid-out pages into PDF bytes, trying writePdf() first and drawing the same pages with
 * cairo when that gives nothing. The title, author and outline entries are prepared once, before
 * either attempt, so both carry the same ones. On the cairo route drawPages() walks the pages and
 * drives CairoPageDrawer, which looks up each line's glyphs by key in the shared glyph store,
 * while the surface streams its output through appendTo() into the byte array that is returned.
 */
#include "pdf/pdf_renderer.h"

#include "base/text_util.h"
#include "pdf/pdf_writer.h"
#include "pdf/script_pdf.h"
#include "typesetter/page_drawer.h"
#include "typesetter/pango_measurer.h"

#include <cairo-pdf.h>

namespace ScriptPDF {
namespace {

// Draws each line from the glyphs the measurer kept for it, and the underlines as one fill per
// page, in cairo's coordinates (y growing downwards, as the walk gives them).
class CairoPageDrawer final : public PageDrawer {
public:
    CairoPageDrawer(cairo_t* cr, GlyphStore& glyphs, const PageLayout& layout)
        : m_cr(cr)
        , m_glyphs(glyphs)
        , m_layout(layout) {}

    bool beginPage(int number) override {
        const bool title = m_layout.pagination.titlePage.has_value();
        // Page numbers start at 1 and count the title page, while pageKeys holds body pages only:
        // page 2 is index 0 with a title page and index 1 without.
        m_keys = title && number == 1 ? &m_layout.titleKeys
                                      : &m_layout.pageKeys[number - 1 - (title ? 1 : 0)];
        m_rules = false;
        return true;
    }
    void drawLine(const PlacedLine&, qsizetype index, double x, double top) override {
        m_glyphs.draw(m_cr, (*m_keys)[index], x, top);
    }
    void drawRule(const Rule& rule) override {
        // Only the page's first rule flushes the text; later ones just add rectangles to the path
        // that endPage() fills. As endPage() does not flush a page with rules, its lines must all
        // be drawn before the first rule.
        if (!m_rules)
            m_glyphs.flush(m_cr); // the text goes first
        m_rules = true;
        cairo_rectangle(m_cr, rule.x, rule.top, rule.width, rule.height);
    }
    bool endPage() override {
        if (m_rules)
            cairo_fill(m_cr);
        else
            m_glyphs.flush(m_cr);
        cairo_show_page(m_cr);
        return true;
    }

private:
    cairo_t* m_cr;
    GlyphStore& m_glyphs;
    const PageLayout& m_layout;
    const QList<int>* m_keys = nullptr;
    bool m_rules = false;
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data),
                                              qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

// A title page text of several lines as the one line a document property holds.
QString oneLine(const QString& text, QStringView glue) {
    // Text without a newline is returned as it is, untrimmed. Otherwise lines are trimmed and
    // blank ones dropped, so "A", "" and " B" joined with ", " give "A, B".
    if (!containsNewline(text))
        return text;
    QStringList lines;
    for (QStringView line : Text::splitLines(text)) {
        if (const QStringView t = Text::trimmed(line); !t.isEmpty())
            lines << t.toString();
    }
    return lines.join(glue);
}

} // namespace

std::optional<QByteArray> PdfRenderer::render(const PageLayout& layout, const TitlePage& info,
                                              const QList<Bookmark>& outline, Report* report) {
    Report ignored;
    Report& r = report ? *report : ignored;
    const auto failed = [&](cairo_surface_t* s) {
        r.failure = QString::fromUtf8(cairo_status_to_string(cairo_surface_status(s)));
        return std::nullopt;
    };
    const QString title = outlineText(oneLine(info.title, u" "), r.replaced);
    const QString author = outlineText(oneLine(info.author, u", "), r.replaced);
    // Each bookmark goes to the top of its line's first row, at the page's left edge.
    const Pagination& p = layout.pagination;
    const int firstBody = p.titlePage ? 2 : 1;
    QList<OutlineEntry> entries;
    for (const Bookmark& mark : outline) {
        // A bookmark whose place is not in this layout is left out; the render goes on without it.
        if (mark.at.page < 0 || mark.at.page >= p.pages.size() || mark.at.line < 0 ||
            mark.at.line >= p.pages[mark.at.page].lines.size())
            continue;
        const PlacedLine& line = p.pages[mark.at.page].lines[mark.at.line];
        // Baselines are measured up from the page's bottom, so adding the font size gives the top
        // of the row.
        entries.append({outlineText(mark.title, r.replaced), firstBody + int(mark.at.page),
                        line.y + font.size});
    }
    if (std::optional<QByteArray> written = writePdf(layout, m_glyphs, {title, author}, entries))
        return written;

    // Declared before the surface so that it outlives it: on an early return, destroying the
    // surface can still write here through appendTo().
    QByteArray out;
    const SurfaceHolder surface(
        cairo_pdf_surface_create_for_stream(appendTo, &out, mediaBox.width, mediaBox.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(surface.get());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   title.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                   author.toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "OrlithScripts");
    // Cairo counts pages from 1 and measures from the top.
    for (const OutlineEntry& e : entries) {
        const QByteArray link = "page=" + QByteArray::number(e.page) + " pos=[0 " +
                                QByteArray::number(mediaBox.height - e.top) + "]";
        cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT,
                                      e.title.toUtf8().constData(), link.constData(),
                                      cairo_pdf_outline_flags_t(0));
    }

    {
        const CairoHolder cr(cairo_create(surface.get()));
        CairoPageDrawer drawer(cr.get(), m_glyphs, layout);
        drawPages(p, drawer);
    } // drawing done: the context goes before the surface is finished
    // Finishing writes out the rest of the document, so `out` is complete only after this, and the
    // status check below also catches errors from that last writing.
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(surface.get());
    return out;
}

} // namespace ScriptPDF
