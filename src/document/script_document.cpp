#include "script_document.h"

#include "document_window.h"
#include "script_text_view.h"

#include <QTimer>
#include <QUndoStack>

using namespace Qt::StringLiterals;

ScriptDocument::ScriptDocument(QObject* parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
    , m_autosaveTimer(new QTimer(this)) {
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(2000);
}

ScriptDocument::~ScriptDocument() = default;

void ScriptDocument::setActiveElement(Element element) {
    if (element == m_activeElement)
        return;
    m_activeElement = element;
    emit activeElementChanged(element);
}

void ScriptDocument::setShowTitle(bool show) {
    if (show == m_showTitle)
        return;
    m_showTitle = show;
    emit showTitleChanged(show);
}

void ScriptDocument::setProblem(const std::optional<QString>& problem) {
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

ScriptTextView* ScriptDocument::editor() const {
    return m_editor.data();
}
DocumentWindow* ScriptDocument::window() const {
    return m_window.data();
}

void ScriptDocument::setEditor(ScriptTextView* editor) {
    m_editor = editor;
}

void ScriptDocument::updateLines(const QList<ScriptLine>& lines) {
    if (lines == m_script.lines)
        return;
    storeLines(lines);
}

void ScriptDocument::replaceLines(qsizetype first, qsizetype removed,
                                  const QList<ScriptLine>& added) {
    QList<ScriptLine> lines = m_script.lines;
    lines.remove(first, removed);
    for (qsizetype i = 0; i < added.size(); ++i)
        lines.insert(first + i, added[i]);
    updateLines(lines);
}

void ScriptDocument::registerFormatUndo(const QList<ScriptLine>&, TextSelection) {}

void ScriptDocument::setTitlePage(const TitlePage& page) {
    if (page == m_script.titlePage)
        return;
    m_script.titlePage = page;
    emit titlePageChanged();
    emit scriptChanged();
}

void ScriptDocument::exportPDF() {}

std::optional<FileError> ScriptDocument::read(const QByteArray& bytes) {
    auto decoded = Screenplay::decoded(bytes);
    if (!decoded)
        return decoded.error();
    m_script = std::move(decoded).value();
    emit scriptChanged();
    return std::nullopt;
}

QString ScriptDocument::displayName() const {
    return m_untitledName;
}
bool ScriptDocument::isEdited() const {
    return m_lastEdited;
}
std::optional<FileError> ScriptDocument::saveTo(const QString&) {
    return std::nullopt;
}
std::optional<FileError> ScriptDocument::readFrom(const QString&) {
    return std::nullopt;
}
std::optional<FileError> ScriptDocument::revertToSaved() {
    return std::nullopt;
}
void ScriptDocument::autosave() {}
void ScriptDocument::setAutosaveInterval(int milliseconds) {
    m_autosaveTimer->setInterval(milliseconds);
}
int ScriptDocument::autosaveInterval() const {
    return m_autosaveTimer->interval();
}
QString ScriptDocument::suggestedPDFName(const QString&) {
    return u"Screenplay.pdf"_s;
}
void ScriptDocument::setWindow(DocumentWindow* window) {
    m_window = window;
}
void ScriptDocument::setUntitledName(const QString& name) {
    m_untitledName = name;
}
void ScriptDocument::setFilePath(const QString& path) {
    m_filePath = path;
}
void ScriptDocument::changeDone() {}
void ScriptDocument::noteEditedState() {}
void ScriptDocument::storeLines(QList<ScriptLine> lines) {
    m_script.lines = std::move(lines);
    emit scriptChanged();
}
std::optional<FileError> ScriptDocument::writeFile(const QString&, const QByteArray&) {
    return std::nullopt;
}
void ScriptDocument::writeRecoveryCopy() {}
void ScriptDocument::discardRecoveryCopy() {}
void ScriptDocument::checkDisk() {}
