#include "pdf/script_pdf.h"

#include "pdf/pdf_renderer.h"

#include <QCoreApplication>

namespace ScriptPDF {
namespace {

FileError writeFailure() {
    return FileError{FileError::fileWriteUnknown,
                     QCoreApplication::translate("ScriptPDF", "The file couldn’t be saved.")};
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
    const PageLayout layout = Paginator(measurer).layOut(screenplay);
    std::optional<QByteArray> pdf = renderer.render(layout, screenplay.titlePage);
    if (!pdf)
        return writeFailure();
    return std::move(*pdf);
}

} // namespace ScriptPDF
