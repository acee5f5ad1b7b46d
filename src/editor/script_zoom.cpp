// The editor's zoom: the document's font and the layout's lengths scale together, so the text
// keeps its line breaks at every size.
#include "editor/script_layout.h"
#include "editor/script_text_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

int ScriptTextView::fontPixelSize(qreal factor) {
    return std::max(1, int(std::lround(editorFont().pixelSize() * factor)));
}

qreal ScriptTextView::zoom() const {
    const auto* layout = qobject_cast<const ScriptLayout*>(document()->documentLayout());
    return layout ? layout->scale() : 1;
}

void ScriptTextView::setZoom(qreal factor) {
    auto* layout = qobject_cast<ScriptLayout*>(document()->documentLayout());
    if (!layout || factor <= 0)
        return;
    // The lengths follow the font's whole pixels, so indents and type keep their proportion.
    const int pixels = fontPixelSize(factor);
    const qreal scale = qreal(pixels) / editorFont().pixelSize();
    if (scale == layout->scale())
        return;
    // The caret's paragraph stays where it was on screen.
    const QTextBlock anchor = textCursor().block();
    const qreal before = layout->blockBoundingRect(anchor).top() - verticalScrollBar()->value();
    QFont font = editorFont();
    font.setPixelSize(pixels);
    // The font is no edit of the text: nothing to take into the document.
    const bool wasWriting = m_writing;
    m_writing = true;
    document()->setDefaultFont(font);
    layout->setScale(scale);
    setLineWrapColumnOrWidth(pageWidth());
    m_writing = wasWriting;
    verticalScrollBar()->setValue(qRound(layout->blockBoundingRect(anchor).top() - before));
    ensureCursorVisible();
    viewport()->update();
}

int ScriptTextView::pageWidth() const {
    const auto* layout = qobject_cast<const ScriptLayout*>(document()->documentLayout());
    return layout ? int(std::ceil(layout->pageWidth())) : 0;
}
