#include "ui/script_print.h"

#include "base/safe_file.h"
#include "document/script_document.h"
#include "model/style_runs.h"
#include "theme/brand.h"
#include "typesetter/page_drawer.h"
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

// The pages on a paint device, `scale` pixels to the point from `origin`, the paper's top-left
// corner: each line piece by piece in the faces of its emphasis, each piece where the fixed
// advance puts it, and the underlines where the PDF has them.
class PainterPageDrawer final : public ScriptPDF::PageDrawer {
public:
    PainterPageDrawer(QPagedPaintDevice& device, QPainter& painter,
                      const std::array<Face, 4>& faces, QPointF origin, double scale)
        : m_device(device)
        , m_painter(painter)
        , m_faces(faces)
        , m_origin(origin)
        , m_scale(scale) {}

    bool beginPage(int) override {
        if (!m_first && !m_device.newPage())
            return false;
        m_first = false;
        return true;
    }
    void drawLine(const ScriptPDF::PlacedLine& line, qsizetype, double x, double top) override {
        const QPointF at = m_origin + QPointF(x * m_scale, top * m_scale);
        for (const ScriptPDF::TextRun& run : ScriptPDF::textRuns(line))
            drawPiece(m_painter, m_faces[run.face], run.text, at + QPointF(run.x * m_scale, 0),
                      m_scale);
    }
    void drawRule(const ScriptPDF::Rule& rule) override {
        m_painter.fillRect(QRectF(m_origin + QPointF(rule.x * m_scale, rule.top * m_scale),
                                  QSizeF(rule.width * m_scale, rule.height * m_scale)),
                           m_painter.pen().color());
    }
    bool endPage() override { return true; }

private:
    QPagedPaintDevice& m_device;
    QPainter& m_painter;
    const std::array<Face, 4>& m_faces;
    QPointF m_origin;
    double m_scale;
    bool m_first = true;
};

} // namespace

void setUp(QPrinter& printer) {
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setCreator(u"OrlithScripts"_s);
}

int pageCount(const ScriptPDF::Pagination& pages) {
    return ScriptPDF::pageCount(pages);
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
    PainterPageDrawer drawer(device, painter, faces, origin, scale);
    if (!ScriptPDF::drawPages(pages, drawer, sequence)) {
        painter.end();
        return false;
    }
    return painter.end();
}

std::optional<QString> print(QPrinter& printer, const ScriptPDF::Pagination& pages) {
    const QList<int> order = sequence(printer, ScriptPrint::pageCount(pages));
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
    dialog->setPalette(Brand::darkPalette());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(ScriptPrintText::tr("Print “%1”").arg(document->displayName()));
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                       QAbstractPrintDialog::PrintShowPageSize);
    dialog->setMinMax(1, ScriptPrint::pageCount(*pages));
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
