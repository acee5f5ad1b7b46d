#include "pdf/pdf_renderer.h"

#include <cairo-pdf.h>

namespace ScriptPDF {
namespace {

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data),
                                              qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<QByteArray> PdfRenderer::render(const PageLayout& layout, const TitlePage& info) {
    QByteArray out;
    const SurfaceHolder surface(
        cairo_pdf_surface_create_for_stream(appendTo, &out, mediaBox.width, mediaBox.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   printable(info.title).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                   printable(info.author).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "OrlithScripts");

    {
        const CairoHolder cr(cairo_create(surface.get()));
        auto drawPage = [&](const Page& page, const QList<int>& keys) {
            for (qsizetype k = 0; k < page.lines.size(); ++k) {
                const PlacedLine& line = page.lines[k];
                m_glyphs.draw(cr.get(), keys[k], line.x, mediaBox.height - line.y);
            }
            m_glyphs.flush(cr.get());
            cairo_show_page(cr.get());
        };
        const Pagination& p = layout.pagination;
        if (p.titlePage)
            drawPage(*p.titlePage, layout.titleKeys);
        for (qsizetype k = 0; k < p.pages.size(); ++k)
            drawPage(p.pages[k], layout.pageKeys[k]);
    } // drawing done: the context goes before the surface is finished
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

} // namespace ScriptPDF
