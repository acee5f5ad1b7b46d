#include "pdf/pdf_renderer.h"

#include <cairo-pdf.h>

namespace ScriptPDF {
namespace {

// Every face of the font advances the same per character.
constexpr double advance = 7.2;
constexpr double underlineOffset = 1.5; // below the baseline, to the line's middle
constexpr double underlineThickness = 0.6;

// The underlines of a line as rectangles under its characters, trailing white space left out.
void addUnderlines(cairo_t* cr, const PlacedLine& line, double baseline) {
    qsizetype end = line.text.size();
    while (end > 0 && line.text[end - 1].isSpace())
        --end;
    for (const StyleRun& run : line.styles) {
        if (!(run.styles & TextStyle::underline))
            continue;
        const qsizetype from = std::min(run.start, end);
        const qsizetype to = std::min(run.start + run.length, end);
        if (to <= from)
            continue;
        // Counted in characters: a surrogate pair is one.
        const double x =
            line.x + advance * double(QStringView(line.text).first(from).toUcs4().size());
        const double width =
            advance * double(QStringView(line.text).sliced(from, to - from).toUcs4().size());
        cairo_rectangle(cr, x, baseline + underlineOffset - underlineThickness / 2, width,
                        underlineThickness);
    }
}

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
            bool underlines = false;
            for (qsizetype k = 0; k < page.lines.size(); ++k) {
                const PlacedLine& line = page.lines[k];
                m_glyphs.draw(cr.get(), keys[k], line.x, mediaBox.height - line.y);
                underlines = underlines || !line.styles.isEmpty();
            }
            m_glyphs.flush(cr.get());
            if (underlines) {
                for (const PlacedLine& line : page.lines)
                    addUnderlines(cr.get(), line, mediaBox.height - line.y);
                cairo_fill(cr.get());
            }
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
