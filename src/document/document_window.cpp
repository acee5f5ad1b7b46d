#include "document_window.h"

#include "script_document.h"

#include <QCloseEvent>

DocumentWindow::DocumentWindow(ScriptDocument* document, QWidget* content)
    : m_document(document) {
    if (content)
        setCentralWidget(content);
    resize(contentSize);
}

DocumentWindow::~DocumentWindow() = default;

ScriptDocument* DocumentWindow::document() const {
    return m_document.data();
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}
void DocumentWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
}
void DocumentWindow::updateTitle() {}
