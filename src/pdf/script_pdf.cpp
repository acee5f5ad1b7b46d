#include "pdf/script_pdf.h"

#include "pdf/pdf_renderer.h"

#include "model/outline.h"
#include "model/production_marks.h"

#include <QCoreApplication>

namespace ScriptPDF {
namespace {

FileError writeFailure(const QString& reason) {
    return FileError{FileError::fileWriteUnknown,
                     QCoreApplication::translate("ScriptPDF",
                                                 "The PDF could not be made: cairo, which draws "
                                                 "its pages, says “%1”.")
                         .arg(reason)};
}

// A bookmark for each scene heading, "12  INT. HOUSE – NIGHT": the number the heading prints
// by, and the heading as printed. `blocks` are the printed paragraphs of `lines`, in order.
QList<Bookmark> sceneBookmarks(const QList<ScriptLine>& lines, const QList<Block>& blocks,
                               const PageLayout& layout, const PrintOptions& options) {
    QList<Bookmark> out;
    qsizetype block = 0;
    int automatic = 0;
    for (const ScriptLine& line : lines) {
        if (block >= blocks.size() || block >= layout.blockStarts.size())
            break;
        if (!Outline::prints(line, options))
            continue; // not printed, so no block
        if (line.element == Element::scene) {
            const QString number = ProductionMarks::sceneNumber(line.sceneNumber, automatic);
            out.append({number + u"  " + blocks[block].text, layout.blockStarts[block]});
        }
        ++block;
    }
    return out;
}

} // namespace

Result<QByteArray> render(const Screenplay& screenplay, QStringList* changed,
                          const PrintOptions& options) {
    if (changed)
        changed->clear();
    PdfRenderer renderer;
    // Room for every glyph of the text and the page furniture, so the store does not grow by
    // copying.
    size_t characters = 0;
    for (const ScriptLine& line : screenplay.lines)
        characters += size_t(line.text.size());
    renderer.glyphs().reserve(characters + characters / 8);

    PangoMeasurer measurer(&renderer.glyphs());
    const Paginator paginator(measurer);
    const QList<Block> blocks = paginator.blocks(screenplay, options);
    const PageLayout layout = paginator.layOut(screenplay.titlePage, blocks);
    PdfRenderer::Report report;
    std::optional<QByteArray> pdf =
        renderer.render(layout, screenplay.titlePage,
                        sceneBookmarks(screenplay.lines, blocks, layout, options), &report);
    if (!pdf)
        return writeFailure(report.failure);
    if (changed && report.replaced == 1)
        *changed << QCoreApplication::translate(
            "ScriptPDF", "1 character the PDF’s bookmarks and properties cannot hold, shown "
                         "there as � (the page prints it)");
    else if (changed && report.replaced > 1)
        *changed << QCoreApplication::translate(
                        "ScriptPDF", "%1 characters the PDF’s bookmarks and properties cannot "
                                     "hold, shown there as � (the pages print them)")
                        .arg(report.replaced);
    return std::move(*pdf);
}

} // namespace ScriptPDF
