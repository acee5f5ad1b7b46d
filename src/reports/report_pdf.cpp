// The reports as PDF tables, drawn with cairo and Pango like the script's own PDF, so a report
// needs nothing the export does not already need (no Qt GUI: the command line can make one too).
#include "reports/script_reports.h"

#include "typesetter/pango_cairo_support.h"

#include <QCoreApplication>

#include <cairo-pdf.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The context translators find this file's texts under.
class ReportPdfText {
    Q_DECLARE_TR_FUNCTIONS(ReportPdfText)
};

} // namespace

namespace Reports {
namespace {

using namespace ScriptPDF;

// Letter paper, upright, with three-quarter-inch margins. The sans face comes with the fonts
// the package already depends on (URW's base 35).
constexpr double paperWidth = 612;
constexpr double paperHeight = 792;
constexpr double margin = 54;
constexpr double tableWidth = paperWidth - 2 * margin;
constexpr double padding = 4;
constexpr double minimumText = 60; // the narrowest a column of text is squeezed to
constexpr const char* family = "Nimbus Sans";
constexpr double textSize = 9;

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

FontDescriptionHolder font(double size, bool bold) {
    FontDescriptionHolder f(pango_font_description_new());
    pango_font_description_set_family(f.get(), family);
    pango_font_description_set_absolute_size(f.get(), size * PANGO_SCALE);
    pango_font_description_set_weight(f.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return f;
}

class Writer {
public:
    explicit Writer(cairo_t* cr)
        : m_cr(cr)
        , m_layout(pango_cairo_create_layout(cr))
        , m_text(font(textSize, false))
        , m_bold(font(textSize, true)) {}

    // The size of `text` set in the table's face, wrapped at `width` (unwrapped when negative).
    std::pair<double, double> measure(const QString& text, bool bold, double width) {
        set(text, bold, width, false);
        int w = 0, h = 0;
        pango_layout_get_size(m_layout.get(), &w, &h);
        return {double(w) / PANGO_SCALE, double(h) / PANGO_SCALE};
    }

    void draw(const QString& text, const PangoFontDescription* face, double x, double y,
              double width, bool right) {
        pango_layout_set_font_description(m_layout.get(), face);
        setText(text, width, right);
        cairo_move_to(m_cr, x, y);
        pango_cairo_show_layout(m_cr, m_layout.get());
    }
    void draw(const QString& text, bool bold, double x, double y, double width, bool right) {
        draw(text, bold ? m_bold.get() : m_text.get(), x, y, width, right);
    }

private:
    cairo_t* m_cr;
    GObjectHolder<PangoLayout> m_layout;
    FontDescriptionHolder m_text;
    FontDescriptionHolder m_bold;

    void set(const QString& text, bool bold, double width, bool right) {
        pango_layout_set_font_description(m_layout.get(), bold ? m_bold.get() : m_text.get());
        setText(text, width, right);
    }
    void setText(const QString& text, double width, bool right) {
        const QByteArray utf8 = printable(text).toUtf8();
        pango_layout_set_text(m_layout.get(), utf8.constData(), int(utf8.size()));
        pango_layout_set_width(m_layout.get(), width < 0 ? -1 : int(width * PANGO_SCALE));
        pango_layout_set_wrap(m_layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(m_layout.get(), right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    }
};

// Each column as wide as its widest cell; the columns of text share what is left of the page's
// width, or when they do not all fit give up width in proportion to theirs (down to a least
// width), and their cells wrap.
QList<double> columnWidths(Writer& w, const Table& t) {
    const qsizetype n = t.columns.size();
    QList<double> natural(n, 0);
    for (qsizetype c = 0; c < n; ++c) {
        natural[c] = w.measure(t.columns[c], true, -1).first;
        for (const QStringList& row : t.rows)
            if (c < row.size())
                natural[c] = std::max(natural[c], w.measure(row[c], false, -1).first);
        natural[c] += 2 * padding;
    }
    double fixed = 0, flexible = 0;
    for (qsizetype c = 0; c < n; ++c)
        (t.numeric.value(c) ? fixed : flexible) += natural[c];
    if (flexible <= 0)
        return natural;
    if (fixed + flexible <= tableWidth) {
        // Room to spare goes to the columns of text, so the table spans the page.
        const double spare = tableWidth - fixed - flexible;
        for (qsizetype c = 0; c < n; ++c)
            if (!t.numeric.value(c))
                natural[c] += spare * natural[c] / flexible;
        return natural;
    }
    QList<double> widths = natural;
    const double room = std::max(0.0, tableWidth - fixed);
    for (qsizetype c = 0; c < n; ++c)
        if (!t.numeric.value(c))
            widths[c] = std::max(std::min(natural[c], minimumText), room * natural[c] / flexible);
    return widths;
}

} // namespace

PdfResult pdf(const Table& t, const QString& title, const QString& subtitle) {
    PdfResult result;
    const SurfaceHolder surface(
        cairo_pdf_surface_create_for_stream(appendTo, &result.bytes, paperWidth, paperHeight));
    const auto failed = [&](cairo_status_t status) {
        result.bytes.clear();
        result.failure = QString::fromUtf8(cairo_status_to_string(status));
        return result;
    };
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(cairo_surface_status(surface.get()));
    qsizetype replaced = 0;
    const QString documentTitle =
        subtitle.isEmpty() ? title : ReportPdfText::tr("%1 — %2").arg(title, subtitle);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                   outlineText(documentTitle, replaced).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "OrlithScripts");
    const CairoHolder cr(cairo_create(surface.get()));
    Writer w(cr.get());

    const QList<double> widths = columnWidths(w, t);
    const auto rowHeight = [&](const QStringList& cells, bool bold) {
        double h = 0;
        for (qsizetype c = 0; c < widths.size(); ++c)
            h = std::max(h, w.measure(cells.value(c), bold, widths[c] - 2 * padding).second);
        return h + 2 * padding;
    };
    const double headerHeight = rowHeight(t.columns, true);
    QList<double> heights;
    heights.reserve(t.rows.size());
    for (const QStringList& row : t.rows)
        heights.append(rowHeight(row, false));

    // The rows each page takes, the first page under the title.
    const FontDescriptionHolder titleFace = font(14, true);
    const FontDescriptionHolder subtitleFace = font(10, false);
    const double titleBlock = subtitle.isEmpty() ? 28 : 44;
    const double footer = 24;
    QList<qsizetype> pageStarts{0};
    {
        double y = margin + titleBlock + headerHeight;
        for (qsizetype r = 0; r < heights.size(); ++r) {
            // A row taller than a page stands alone on one.
            if (y + heights[r] > paperHeight - margin - footer && pageStarts.last() != r) {
                pageStarts.append(r);
                y = margin + headerHeight;
            }
            y += heights[r];
        }
    }

    const auto drawRow = [&](const QStringList& cells, double y, double height, bool header) {
        if (header) {
            cairo_set_source_rgb(cr.get(), 0.9, 0.9, 0.9);
            cairo_rectangle(cr.get(), margin, y, tableWidth, height);
            cairo_fill(cr.get());
        }
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        double x = margin;
        for (qsizetype c = 0; c < widths.size(); ++c) {
            w.draw(cells.value(c), header, x + padding, y + padding, widths[c] - 2 * padding,
                   t.numeric.value(c));
            x += widths[c];
        }
        cairo_set_source_rgb(cr.get(), 0.7, 0.7, 0.7);
        cairo_set_line_width(cr.get(), header ? 0.8 : 0.4);
        cairo_move_to(cr.get(), margin, y + height);
        cairo_line_to(cr.get(), margin + tableWidth, y + height);
        cairo_stroke(cr.get());
    };

    const qsizetype pageCount = pageStarts.size();
    for (qsizetype p = 0; p < pageCount; ++p) {
        double y = margin;
        if (p == 0) {
            cairo_set_source_rgb(cr.get(), 0, 0, 0);
            w.draw(title, titleFace.get(), margin, y, tableWidth, false);
            if (!subtitle.isEmpty())
                w.draw(subtitle, subtitleFace.get(), margin, y + 20, tableWidth, false);
            y += titleBlock;
        }
        drawRow(t.columns, y, headerHeight, true);
        y += headerHeight;
        const qsizetype end = p + 1 < pageCount ? pageStarts[p + 1] : t.rows.size();
        for (qsizetype r = pageStarts[p]; r < end; ++r) {
            drawRow(t.rows[r], y, heights[r], false);
            y += heights[r];
        }
        if (pageCount > 1) {
            cairo_set_source_rgb(cr.get(), 0.3, 0.3, 0.3);
            w.draw(ReportPdfText::tr("Page %1 of %2").arg(p + 1).arg(pageCount), false, margin,
                   paperHeight - margin - 12, tableWidth, true);
        }
        cairo_show_page(cr.get());
    }
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return failed(cairo_status(cr.get()));
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return failed(cairo_surface_status(surface.get()));
    return result;
}

} // namespace Reports
