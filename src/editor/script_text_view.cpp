#include "script_text_view.h"

#include "script_document.h"

using namespace Qt::StringLiterals;

const QString ScriptTextView::screenplayElementKey = u"tools.orlithtools.screenplay.element"_s;

ScriptTextView::ScriptTextView(QWidget* parent)
    : QTextEdit(parent) {}
ScriptTextView::~ScriptTextView() = default;
ScriptDocument* ScriptTextView::scriptDocument() const {
    return m_document.data();
}
void ScriptTextView::setScriptDocument(ScriptDocument* document) {
    m_document = document;
}
void ScriptTextView::load(const QList<ScriptLine>&, TextSelection, Element trailing) {
    m_trailing = trailing;
}
void ScriptTextView::apply(Element) {}
void ScriptTextView::jump(int) {}
void ScriptTextView::insertTab() {}
void ScriptTextView::insertBacktab() {}
void ScriptTextView::insertNewline() {}
TextSelection ScriptTextView::selection() const {
    return {};
}
void ScriptTextView::setSelection(TextSelection) {}
QList<ScriptTextView::Paragraph> ScriptTextView::paragraphs() const {
    return {};
}
int ScriptTextView::activeIndex() const {
    return 0;
}
Element ScriptTextView::element(TextSelection) const {
    return m_trailing;
}
ScriptTextView::Attributes ScriptTextView::attributes(Element) {
    return {};
}
QFont ScriptTextView::editorFont() {
    return {};
}
void ScriptTextView::keyPressEvent(QKeyEvent* event) {
    QTextEdit::keyPressEvent(event);
}
bool ScriptTextView::event(QEvent* event) {
    return QTextEdit::event(event);
}
void ScriptTextView::contextMenuEvent(QContextMenuEvent* event) {
    QTextEdit::contextMenuEvent(event);
}
bool ScriptTextView::canInsertFromMimeData(const QMimeData* source) const {
    return QTextEdit::canInsertFromMimeData(source);
}
void ScriptTextView::insertFromMimeData(const QMimeData* source) {
    QTextEdit::insertFromMimeData(source);
}
QMimeData* ScriptTextView::createMimeDataFromSelection() const {
    return QTextEdit::createMimeDataFromSelection();
}
void ScriptTextView::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
}
void ScriptTextView::refresh() {}
void ScriptTextView::selectionDidChange() {}
void ScriptTextView::setTrailing(Element element) {
    m_trailing = element;
}
