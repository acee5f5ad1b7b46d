#include "document_controller.h"

#include "document_window.h"
#include "script_document.h"

using namespace Qt::StringLiterals;

namespace {
DocumentController* sharedController = nullptr;
DocumentController::SavePathPrompt savePrompt;
} // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent) {
    sharedController = this;
}

DocumentController::~DocumentController() {
    if (sharedController == this)
        sharedController = nullptr;
}

DocumentController* DocumentController::shared() {
    return sharedController;
}
void DocumentController::setSavePathPrompt(SavePathPrompt prompt) {
    savePrompt = std::move(prompt);
}
QString DocumentController::askSavePath(QWidget*, const QString&, const QString&, const QString&) {
    return {};
}

ScriptDocument* DocumentController::newDocument() {
    auto* document = new ScriptDocument(this);
    addDocument(document);
    showWindow(document);
    return document;
}

void DocumentController::openDocument() {}
Result<ScriptDocument*> DocumentController::openDocument(const QString&, bool) {
    return FileError{FileError::fileReadUnknown, u"Not yet."_s};
}
ScriptDocument* DocumentController::document(const QString&) const {
    return nullptr;
}
ScriptDocument* DocumentController::currentDocument() const {
    return m_current;
}
void DocumentController::presentError(const FileError&, QWidget*) {}
bool DocumentController::saveDocument(ScriptDocument*) {
    return false;
}
bool DocumentController::saveDocumentAs(ScriptDocument*) {
    return false;
}
bool DocumentController::revertDocument(ScriptDocument*) {
    return false;
}
bool DocumentController::closeDocument(ScriptDocument*) {
    return true;
}
bool DocumentController::closeAll() {
    return true;
}
QList<ScriptDocument*> DocumentController::reopenRecovered() {
    return {};
}
QString DocumentController::recoveryDirectory() {
    return {};
}
void DocumentController::addDocument(ScriptDocument* document) {
    m_documents.append(document);
    emit documentAdded(document);
}
void DocumentController::showWindow(ScriptDocument* document) {
    auto* window =
        new DocumentWindow(document, m_contentFactory ? m_contentFactory(document) : nullptr);
    document->setWindow(window);
    emit windowCreated(window);
    window->show();
}
void DocumentController::removeDocument(ScriptDocument*) {}
void DocumentController::windowActivated(ScriptDocument*) {}
QString DocumentController::nextUntitledName() const {
    return u"Untitled"_s;
}
