#include "pdf/pdf_renderer.h"

#include "pdf/script_pdf.h"
#include "typesetter/pango_measurer.h"

#include <cairo-pdf.h>

namespace ScriptPDF {
namespace {

// The underlines of a line as rectangles, in cairo's coordinates (y growing downwards).
void addUnderlines(cairo_t* cr, const PlacedLine& line) {
    for (const Underline& u : underlines(line))
        cairo_rectangle(cr, u.x, mediaBox.height - u.y - u.thickness / 2, u.width, u.thickness);
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data),
                                              qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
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
    QByteArray out;
    const SurfaceHolder surface(
        cairo_pdf_surface_create_for_stream(appendTo, &out, mediaBox.width, mediaBox.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(surface.get());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   outlineText(info.title, r.replaced).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                   outlineText(info.author, r.replaced).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "OrlithScripts");

    // Each bookmark goes to the top of its line's first row, at the page's left edge; cairo
    // counts pages from 1 and measures from the top.
    const Pagination& p = layout.pagination;
    const qsizetype firstBody = p.titlePage ? 2 : 1;
    for (const Bookmark& mark : outline) {
        if (mark.at.page < 0 || mark.at.page >= p.pages.size() || mark.at.line < 0 ||
            mark.at.line >= p.pages[mark.at.page].lines.size())
            continue;
        const PlacedLine& line = p.pages[mark.at.page].lines[mark.at.line];
        const QByteArray link = "page=" + QByteArray::number(firstBody + mark.at.page) +
                                " pos=[0 " +
                                QByteArray::number(mediaBox.height - line.y - font.size) + "]";
        cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT,
                                      outlineText(mark.title, r.replaced).toUtf8().constData(),
                                      link.constData(), cairo_pdf_outline_flags_t(0));
    }

    {
        const CairoHolder cr(cairo_create(surface.get()));
        auto drawPage = [&](const Page& page, const QList<int>& keys) {
            bool styled = false;
            for (qsizetype k = 0; k < page.lines.size(); ++k) {
                const PlacedLine& line = page.lines[k];
                m_glyphs.draw(cr.get(), keys[k], line.x, mediaBox.height - line.y);
                styled = styled || !line.styles.isEmpty();
            }
            m_glyphs.flush(cr.get());
            if (styled) {
                for (const PlacedLine& line : page.lines)
                    addUnderlines(cr.get(), line);
                cairo_fill(cr.get());
            }
            cairo_show_page(cr.get());
        };
        if (p.titlePage)
            drawPage(*p.titlePage, layout.titleKeys);
        for (qsizetype k = 0; k < p.pages.size(); ++k)
            drawPage(p.pages[k], layout.pageKeys[k]);
    } // drawing done: the context goes before the surface is finished
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(surface.get());
    return out;
}

} // namespace ScriptPDF
