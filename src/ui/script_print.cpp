#include "ui/script_print.h"

#include "base/safe_file.h"
#include "base/text_util.h"
#include "document/script_document.h"
#include "model/style_runs.h"
#include "typesetter/typesetting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QGlyphRun>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRawFont>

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

// A face of the page font, with the glyphs it has for characters.
struct Face {
    QFont font;
    QRawFont raw;
};

// Whether `c` is set on a cell of its own, left to right, unshaped: a letter, digit,
// punctuation, symbol or space of Latin or common script, as the export's fixed-pitch text.
bool ownCell(uint c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        break;
    default:
        return false;
    }
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Latin || script == QChar::Script_Common;
}

// `piece` at `at`, each character on its own fixed cell. The font engine's advances at the
// device's resolution are rounded (at 72 dpi Courier's 7.2 pt becomes 7.1875), which would move
// every character after the first a little more, so the glyphs are placed one by one. A piece
// that needs shaping (marks, right-to-left text) or has a character the face lacks is left to
// the font engine, set as one text.
void drawPiece(QPainter& painter, const Face& face, QStringView piece, QPointF at, double scale) {
    const QList<uint> characters = piece.toUcs4();
    const bool cells = std::all_of(characters.cbegin(), characters.cend(), ownCell);
    const QList<quint32> glyphs =
        cells ? face.raw.glyphIndexesForString(piece.toString()) : QList<quint32>();
    if (glyphs.isEmpty() || glyphs.size() != characters.size() || glyphs.contains(0)) {
        painter.setFont(face.font);
        painter.drawText(at, piece.toString());
        return;
    }
    QList<QPointF> positions(glyphs.size());
    for (qsizetype k = 0; k < glyphs.size(); ++k)
        positions[k] = QPointF(ScriptPDF::advance * double(k) * scale, 0);
    QGlyphRun run;
    run.setRawFont(face.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(at, run);
}

// One line, at `at` in device pixels, `scale` pixels to the point: piece by piece in the faces
// of its emphasis, each piece where the fixed advance puts it, then its underlines where the PDF
// has them.
void drawLine(QPainter& painter, const ScriptPDF::PlacedLine& line, QPointF at, double scale,
              const std::array<Face, 4>& faces) {
    const QString text = drawn(line.text);
    const QList<quint8> styles = StyleRuns::perCharacter(line.styles, text.size());
    double columns = 0; // characters before the piece, a surrogate pair being one
    for (qsizetype i = 0; i < text.size();) {
        const quint8 style = styles[i] & (TextStyle::bold | TextStyle::italic);
        qsizetype j = i + 1;
        while (j < text.size() && (styles[j] & (TextStyle::bold | TextStyle::italic)) == style)
            ++j;
        const QStringView piece = QStringView(text).sliced(i, j - i);
        drawPiece(painter, faces[style], piece,
                  at + QPointF(ScriptPDF::advance * columns * scale, 0), scale);
        columns += double(piece.toUcs4().size());
        i = j;
    }
    if (line.styles.isEmpty())
        return;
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
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Points to device pixels, from the paper's top-left corner (the printer's origin may sit
    // at the edge of its printable area).
    const double scale = double(device.logicalDpiX()) / 72;
    // Indexed by the emphasis's bold and italic bits; the glyphs at the device's size.
    std::array<Face, 4> faces;
    for (quint8 style = 0; style < 4; ++style) {
        faces[style].font = face(font, style);
        faces[style].raw = QRawFont::fromFont(faces[style].font);
        faces[style].raw.setPixelSize(ScriptPDF::font.size * scale);
    }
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
