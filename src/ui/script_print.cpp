#include "ui/script_print.h"

#include "document/script_document.h"
#include "interchange/safe_file.h"
#include "model/style_runs.h"
#include "model/text_util.h"
#include "pdf/script_pdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <memory>

using namespace Qt::StringLiterals;

namespace ScriptPrint {
namespace {

// The context translators find this file's texts under.
class ScriptPrintText {
    Q_DECLARE_TR_FUNCTIONS(ScriptPrintText)
};

// The glyphs the PDF has: the same family, one fixed cell per character, no ligatures, no
// kerning, no hinting to move them.
QFont pageFont() {
    QFont font(ScriptPDF::fontFamily().isEmpty() ? QString::fromLatin1(ScriptPDF::font.family)
                                                 : ScriptPDF::fontFamily());
    font.setPointSizeF(ScriptPDF::font.size);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setFixedPitch(true);
    return font;
}

// A line's text as drawn: without the line-break character it may end in.
QString drawn(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isNewline(text[end - 1].unicode()))
        --end;
    return text.first(end);
}

// The face of `font` for a run's emphasis: Courier's bold, italic or bold italic.
QFont face(QFont font, quint8 styles) {
    font.setBold(styles & TextStyle::bold);
    font.setItalic(styles & TextStyle::italic);
    return font;
}

// One line, at `at` in device pixels, `scale` pixels to the point: a plain line in one go, an
// emphasised one piece by piece in its faces, each piece where the fixed advance puts it, then
// its underlines where the PDF has them.
void drawLine(QPainter& painter, const ScriptPDF::PlacedLine& line, QPointF at, double scale,
              const std::array<QFont, 4>& faces) {
    const QString text = drawn(line.text);
    if (line.styles.isEmpty()) {
        painter.drawText(at, text);
        return;
    }
    const QList<quint8> styles = StyleRuns::perCharacter(line.styles, text.size());
    double columns = 0; // characters before the piece, a surrogate pair being one
    for (qsizetype i = 0; i < text.size();) {
        const quint8 style = styles[i] & (TextStyle::bold | TextStyle::italic);
        qsizetype j = i + 1;
        while (j < text.size() && (styles[j] & (TextStyle::bold | TextStyle::italic)) == style)
            ++j;
        const QStringView piece = QStringView(text).sliced(i, j - i);
        painter.setFont(faces[style]);
        painter.drawText(at + QPointF(ScriptPDF::advance * columns * scale, 0), piece.toString());
        columns += double(piece.toUcs4().size());
        i = j;
    }
    painter.setFont(faces[0]);
    for (const ScriptPDF::Underline& u : ScriptPDF::underlines(line)) {
        const QPointF from =
            at + QPointF((u.x - line.x) * scale, (line.y - u.y - u.thickness / 2) * scale);
        painter.fillRect(QRectF(from, QSizeF(u.width * scale, u.thickness * scale)),
                         painter.pen().color());
    }
}

} // namespace

void setUp(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(u"OrlithScripts"_s);
}

int pageCount(const ScriptPDF::Pagination& pages) {
    return int(pages.pages.size()) + (pages.titlePage ? 1 : 0);
}

QList<int> sequence(const QPrinter& printer, int count) {
    const QPageRanges ranges =
        printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    QList<int> once;
    for (int n = 1; n <= count; ++n)
        if (ranges.isEmpty() || ranges.contains(n))
            once.append(n);
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(once.begin(), once.end());
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    QList<int> out;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            out += once;
    } else {
        for (const int n : once)
            out += QList<int>(copies, n);
    }
    return out;
}

bool paint(QPagedPaintDevice& device, const ScriptPDF::Pagination& pages,
           const QList<int>& sequence) {
    QList<const ScriptPDF::Page*> all;
    if (pages.titlePage)
        all.append(&*pages.titlePage);
    for (const ScriptPDF::Page& page : pages.pages)
        all.append(&page);

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QFont font = pageFont();
    // Indexed by the emphasis's bold and italic bits.
    const std::array<QFont, 4> faces = {font, face(font, TextStyle::bold),
                                        face(font, TextStyle::italic),
                                        face(font, TextStyle::bold | TextStyle::italic)};
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Points to device pixels, from the paper's top-left corner (the printer's origin may sit
    // at the edge of its printable area).
    const double scale = double(device.logicalDpiX()) / 72;
    const QPointF origin = device.pageLayout().fullRectPixels(device.logicalDpiX()).topLeft() -
                           device.pageLayout().paintRectPixels(device.logicalDpiX()).topLeft();
    bool first = true;
    for (const int n : sequence) {
        if (n < 1 || n > all.size())
            continue;
        if (!first && !device.newPage()) {
            painter.end();
            return false;
        }
        first = false;
        for (const ScriptPDF::PlacedLine& line : all[n - 1]->lines) {
            const QPointF at(line.x * scale, (ScriptPDF::mediaBox.height - line.y) * scale);
            drawLine(painter, line, origin + at, scale, faces);
        }
    }
    return painter.end();
}

std::optional<QString> print(QPrinter& printer, const ScriptPDF::Pagination& pages) {
    const QList<int> order = sequence(printer, pageCount(pages));
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // Printed to a file: made in memory and written as every export is.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            writer.setResolution(printer.resolution());
            writer.setPageLayout(printer.pageLayout());
            writer.setCreator(printer.creator());
            writer.setTitle(printer.docName());
            if (!paint(writer, pages, order))
                return ScriptPrintText::tr("The pages couldn’t be drawn.");
        }
        return SafeFile::write(printer.outputFileName(), buffer.data());
    }
    if (!paint(printer, pages, order) || printer.printerState() == QPrinter::Error)
        return ScriptPrintText::tr("The printer couldn’t be started.");
    return std::nullopt;
}

void showPrintDialog(ScriptDocument* document, QWidget* parent) {
    if (!document)
        return;
    // The pages as they are now: the dialog keeps the window from changing meanwhile.
    auto pages = std::make_shared<ScriptPDF::Pagination>(ScriptPDF::paginate(document->script()));
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    setUp(*printer);
    printer->setDocName(document->displayName());

    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setObjectName(u"printDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(ScriptPrintText::tr("Print “%1”").arg(document->displayName()));
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                       QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, pageCount(*pages));
    QPointer<QWidget> over(parent);
    const QString name = document->displayName();
    QObject::connect(dialog, &QDialog::accepted, dialog, [printer, pages, over, name] {
        if (const std::optional<QString> error = print(*printer, *pages)) {
            QMessageBox box(QMessageBox::Warning, ScriptPrintText::tr("Couldn’t print"),
                            ScriptPrintText::tr("“%1” couldn’t be printed. %2").arg(name, *error),
                            QMessageBox::Ok, over);
            box.setObjectName(u"printFailure"_s);
            box.exec();
        }
    });
    dialog->open();
}

} // namespace ScriptPrint
