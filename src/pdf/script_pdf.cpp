#include "pdf/script_pdf.h"

#include "pdf/pdf_renderer.h"

#include "model/text_util.h"

#include <QCoreApplication>

namespace ScriptPDF {
namespace {

FileError writeFailure() {
    return FileError{FileError::fileWriteUnknown,
                     QCoreApplication::translate("ScriptPDF", "The file couldn’t be saved.")};
}

// A bookmark for each scene heading, "12  INT. HOUSE – NIGHT": its own number or the next
// automatic one, and the heading as printed. `blocks` are the printed paragraphs of `lines`,
// in order.
QList<Bookmark> sceneBookmarks(const QList<ScriptLine>& lines, const QList<Block>& blocks,
                               const PageLayout& layout) {
    QList<Bookmark> out;
    qsizetype block = 0;
    int automatic = 0;
    for (const ScriptLine& line : lines) {
        if (block >= blocks.size() || block >= layout.blockStarts.size())
            break;
        if (line.element.formatted(line.text).isEmpty())
            continue; // not printed, so no block
        if (line.element == Element::scene) {
            const QString own = Text::trimmedWithNewlines(line.sceneNumber).toString();
            const QString number = own.isEmpty() ? QString::number(++automatic) : own;
            out.append({number + u"  " + blocks[block].text, layout.blockStarts[block]});
        }
        ++block;
    }
    return out;
}

} // namespace

QList<TypesetLine> wrap(const QString& text, double width) {
    return PangoMeasurer().wrap(text, width, true).lines;
}

double lineWidth(const QString& text) {
    return PangoMeasurer().line(text).width;
}

void setFixedPitchShortcut(bool enabled) {
    PangoMeasurer::setFixedPitchShortcut(enabled);
}

qsizetype fixedPitchTexts() {
    return PangoMeasurer::fixedPitchTexts();
}

QString fontFamily() {
    return PangoMeasurer::fontFamily();
}

Pagination paginate(const Screenplay& screenplay) {
    PangoMeasurer measurer;
    return Paginator(measurer).layOut(screenplay).pagination;
}

Result<QByteArray> render(const Screenplay& screenplay) {
    PdfRenderer renderer;
    // Room for every glyph of the text and the page furniture, so the store does not grow by
    // copying.
    size_t characters = 0;
    for (const ScriptLine& line : screenplay.lines)
        characters += size_t(line.text.size());
    renderer.glyphs().reserve(characters + characters / 8);

    PangoMeasurer measurer(&renderer.glyphs());
    const Paginator paginator(measurer);
    const QList<Block> blocks = paginator.blocks(screenplay);
    const PageLayout layout = paginator.layOut(screenplay.titlePage, blocks);
    std::optional<QByteArray> pdf = renderer.render(
        layout, screenplay.titlePage, sceneBookmarks(screenplay.lines, blocks, layout));
    if (!pdf)
        return writeFailure();
    return std::move(*pdf);
}

} // namespace ScriptPDF
