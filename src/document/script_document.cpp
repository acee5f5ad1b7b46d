#include "script_document.h"

#include "document_prompter.h"
#include "file_safety.h"
#include "safe_file.h"
#include "script_file.h"
#include "script_pdf.h"
#include "text_history.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ScriptDocument", text);
}

// One step of the editor's text: a run of typing, Return, paste, cut, or an element change. The
// text keeps the changes in its own history; this command takes that history back to the depth
// it had before the step, or forward to the depth after it, in its place among the document's
// other changes.
class TextStepCommand : public QUndoCommand {
public:
    TextStepCommand(std::function<TextHistory*()> view, int before, int after,
                    std::optional<TextSelection> formatSelection)
        : m_view(std::move(view))
        , m_before(before)
        , m_after(after)
        , m_undoSelection(formatSelection) {
        setText(formatSelection ? tr("Change Element") : tr("Typing"));
    }

    void extend(int after) { m_after = after; }

    void undo() override {
        TextHistory* view = m_view();
        if (!view)
            return;
        if (m_undoSelection)
            m_redoSelection = view->selection();
        view->replayHistory(m_before);
        if (m_undoSelection)
            view->setSelection(*m_undoSelection);
    }

    void redo() override {
        if (m_first) {
            m_first = false; // the text has already done it
            return;
        }
        TextHistory* view = m_view();
        if (!view)
            return;
        view->replayHistory(m_after);
        if (m_undoSelection && m_redoSelection)
            view->setSelection(*m_redoSelection);
    }

private:
    std::function<TextHistory*()> m_view;
    int m_before;
    int m_after;
    std::optional<TextSelection> m_undoSelection;
    std::optional<TextSelection> m_redoSelection;
    bool m_first = true;
};

// An element change recorded while no editor shows the document: there is no text to restore,
// so undo and redo only keep the history's order.
class EmptyFormatCommand : public QUndoCommand {
public:
    EmptyFormatCommand() { setText(tr("Change Element")); }
    void undo() override {}
    void redo() override {}
};

class TitlePageCommand : public QUndoCommand {
public:
    TitlePageCommand(ScriptDocument* document, TitlePage before, TitlePage after,
                     std::function<void(const TitlePage&)> store)
        : m_document(document)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_store(std::move(store)) {
        setText(tr("Edit Title Page"));
    }
    void undo() override {
        if (m_document)
            m_store(m_before);
    }
    void redo() override {
        if (m_document)
            m_store(m_after);
    }

private:
    QPointer<ScriptDocument> m_document;
    TitlePage m_before;
    TitlePage m_after;
    std::function<void(const TitlePage&)> m_store;
};

// A reason from SafeFile ("it is not a regular file") as a sentence of its own.
QString sentence(const QString& reason) {
    if (reason.isEmpty())
        return reason;
    return reason.front().toUpper() + reason.mid(1) + u'.';
}

QDateTime modified(const QString& path) {
    return QFileInfo(path).lastModified();
}

} // namespace

ScriptDocument::ScriptDocument(QObject* parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
    , m_files(new FileSafety(this)) {
    connect(m_files, &FileSafety::externalChangeConflict, this,
            &ScriptDocument::externalChangeConflict);
    connect(m_files, &FileSafety::externalChangeUnreadable, this,
            &ScriptDocument::externalChangeUnreadable);
    connect(m_files, &FileSafety::autosaveFailed, this, &ScriptDocument::autosaveFailed);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &ScriptDocument::noteEditedState);
    connect(m_undoStack, &QUndoStack::indexChanged, this, [this] {
        // Anything but a new text step (an undo, a redo, a title page edit) ends the text's
        // current step, so later typing is not merged into a step from before it.
        if (!m_pushingTextStep)
            sealHistory();
        noteEditedState();
        m_files->scheduleAutosave();
    });
    // "Don't Save" holds for the content it was said about, not for later edits.
    connect(this, &ScriptDocument::scriptChanged, this, [this] {
        m_discardOnClose = false;
        m_files->contentChanged();
    });
}

ScriptDocument::~ScriptDocument() = default;

// --- Observable state ------------------------------------------------------------------------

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

void ScriptDocument::setProblem(const std::optional<QString>& problem, ExportFormat format) {
    if (problem == m_problem && (!problem || format == m_problemFormat))
        return;
    m_problem = problem;
    m_problemFormat = format;
    emit problemChanged();
}

QString ScriptDocument::problemTitle() const {
    switch (m_problemFormat) {
    case ExportFormat::pdf:
        break;
    case ExportFormat::fountain:
        return tr("Couldn’t export Fountain");
    case ExportFormat::finalDraft:
        return tr("Couldn’t export Final Draft");
    }
    return tr("Couldn’t export PDF");
}

void ScriptDocument::setTextHistory(TextHistory* history) {
    m_history = history;
    m_openTyping = nullptr;
}

// --- Editing ---------------------------------------------------------------------------------

void ScriptDocument::updateLines(const QList<ScriptLine>& lines) {
    if (lines == m_script.lines)
        return;
    const qsizetype removed = m_script.lines.size();
    m_script.lines = lines;
    emit linesChanged(0, removed, lines.size());
    changeDone();
}

void ScriptDocument::replaceLines(qsizetype first, qsizetype removed,
                                  const QList<ScriptLine>& added) {
    QList<ScriptLine>& lines = m_script.lines;
    first = std::clamp<qsizetype>(first, 0, lines.size());
    removed = std::clamp<qsizetype>(removed, 0, lines.size() - first);
    if (removed == added.size()) {
        bool equal = true;
        for (qsizetype i = 0; i < removed && equal; ++i)
            equal = lines[first + i] == added[i];
        if (equal)
            return;
        for (qsizetype i = 0; i < removed; ++i)
            lines[first + i] = added[i];
    } else {
        lines.remove(first, removed);
        lines.insert(first, added.size(), ScriptLine{});
        for (qsizetype i = 0; i < added.size(); ++i)
            lines[first + i] = added[i];
    }
    emit linesChanged(first, removed, added.size());
    changeDone();
}

void ScriptDocument::changeDone() {
    // Edits in the editor are steps of the history, which knows whether the document is back
    // at its saved state; anything else leaves it edited until the next save.
    if (!m_history || m_changeFromLoad)
        m_editedOutsideHistory = true;
    emit scriptChanged();
    noteEditedState();
    m_files->scheduleAutosave();
}

void ScriptDocument::registerFormatUndo(const QList<ScriptLine>& lines, TextSelection selection) {
    Q_UNUSED(lines); // the text's own step restores them, formats and all
    if (m_history) {
        m_pendingFormatUndo = selection;
        return;
    }
    m_undoStack->push(new EmptyFormatCommand);
}

void ScriptDocument::textEdited(int depthBefore, int depthAfter, bool keystroke,
                                bool continuesRun) {
    const std::optional<TextSelection> format = m_pendingFormatUndo;
    m_pendingFormatUndo.reset();
    auto* open = dynamic_cast<TextStepCommand*>(m_openTyping);
    if (!format && continuesRun && open && m_undoStack->index() == m_undoStack->count() &&
        m_undoStack->command(m_undoStack->index() - 1) == m_openTyping) {
        open->extend(depthAfter);
        return;
    }
    if (depthAfter == depthBefore && !format)
        return;
    QPointer<ScriptDocument> self(this);
    auto* command =
        new TextStepCommand([self]() -> TextHistory* { return self ? self->m_history : nullptr; },
                            depthBefore, depthAfter, format);
    m_pushingTextStep = true;
    m_undoStack->push(command);
    m_pushingTextStep = false;
    // Only a run of typing goes on in the same step.
    m_openTyping = !format && keystroke ? command : nullptr;
    if (!m_openTyping && m_history)
        m_history->breakTypingMerge();
}

void ScriptDocument::sealHistory() {
    m_openTyping = nullptr;
    if (m_history)
        m_history->breakTypingMerge();
}

void ScriptDocument::historyReset() {
    m_pendingFormatUndo.reset();
    m_openTyping = nullptr;
    m_pushingTextStep = true;
    m_undoStack->clear();
    m_pushingTextStep = false;
}

void ScriptDocument::setTitlePage(const TitlePage& page) {
    if (page == m_script.titlePage)
        return;
    auto store = [this](const TitlePage& value) {
        if (value == m_script.titlePage)
            return;
        m_script.titlePage = value;
        emit titlePageChanged();
        emit scriptChanged();
    };
    m_undoStack->push(new TitlePageCommand(this, m_script.titlePage, page, store));
}

void ScriptDocument::noteEditedState() {
    const bool edited = isEdited();
    if (edited == m_lastEdited)
        return;
    m_lastEdited = edited;
    emit editedChanged(edited);
}

bool ScriptDocument::isEdited() const {
    return m_editedOutsideHistory || !m_undoStack->isClean();
}

// --- Reading and writing ---------------------------------------------------------------------

std::optional<FileError> ScriptDocument::read(const QByteArray& bytes) {
    auto decoded = Screenplay::decoded(bytes);
    if (!decoded)
        return decoded.error();
    const bool titleChanged = decoded.value().titlePage != m_script.titlePage;
    const qsizetype removed = m_script.lines.size();
    m_script = std::move(decoded).value();
    emit linesChanged(0, removed, m_script.lines.size());
    if (titleChanged)
        emit titlePageChanged();
    emit scriptChanged();
    emit contentReplaced();
    // The content is the file's again.
    historyReset();
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    m_files->stopAutosave();
    noteEditedState();
    return std::nullopt;
}

QString ScriptDocument::displayName() const {
    if (hasFile())
        return QFileInfo(m_filePath).completeBaseName();
    return m_untitledName.isEmpty() ? tr("Untitled") : m_untitledName;
}

void ScriptDocument::setUntitledName(const QString& name) {
    if (name == m_untitledName)
        return;
    m_untitledName = name;
    if (!hasFile())
        emit displayNameChanged();
}

void ScriptDocument::setImported(Screenplay script, const QString& name, const QString& note,
                                 const QString& source, const QByteArray& digest) {
    m_script = std::move(script);
    m_untitledName = name;
    m_importNote = note;
    m_importSource = source;
    m_importDigest = digest;
    // Nothing of it is saved yet: it stays edited until saved as a project, and its copy for
    // crash recovery is written like any other untitled document's.
    m_editedOutsideHistory = true;
    noteEditedState();
    m_files->scheduleAutosave();
}

void ScriptDocument::setImportSource(const QString& source, const QByteArray& digest) {
    m_importSource = source;
    m_importDigest = digest;
}

void ScriptDocument::setSavedVersion(const QByteArray& bytes, const QDateTime& time) {
    m_savedBytes = bytes;
    m_savedTime = time;
}

void ScriptDocument::markUnsaved() {
    m_editedOutsideHistory = true;
    noteEditedState();
}

void ScriptDocument::markWritten() {
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    sealHistory();
    noteEditedState();
}

void ScriptDocument::setFilePath(const QString& path) {
    if (path == m_filePath)
        return;
    // Saved as a project: from now on it is that file, no longer an import.
    m_importSource.clear();
    m_importDigest.clear();
    const QString previous = m_filePath;
    m_filePath = path;
    m_files->fileMoved(previous);
    emit filePathChanged();
    emit displayNameChanged();
}

// --- The file safety's work, as the document's ---------------------------------------------

bool ScriptDocument::isWorkKept() const {
    return m_files->isWorkKept();
}

QString ScriptDocument::recoveryPath() const {
    return m_files->recoveryPath();
}

bool ScriptDocument::isAutosaveFailing() const {
    return m_files->isAutosaveFailing();
}

bool ScriptDocument::hasExternalChange() const {
    return m_files->hasExternalChange();
}

bool ScriptDocument::externalChangeIsUnreadable(FileError* error) const {
    return m_files->externalChangeIsUnreadable(error);
}

void ScriptDocument::resolveExternalChange(bool reload) {
    m_files->resolveExternalChange(reload);
}

void ScriptDocument::checkDisk() {
    m_files->checkDisk();
}

void ScriptDocument::autosave() {
    m_files->autosave();
}

void ScriptDocument::setAutosaveInterval(int milliseconds) {
    m_files->setAutosaveInterval(milliseconds);
}

int ScriptDocument::autosaveInterval() const {
    return m_files->autosaveInterval();
}

void ScriptDocument::close() {
    m_files->close();
}

QString ScriptDocument::restoreRecovered(const QString& copyPath, const QByteArray& bytes) {
    return m_files->restoreRecovered(copyPath, bytes);
}

QString ScriptDocument::whenWritten(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    const QString clock = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == QDate::currentDate())
        return tr("at %1").arg(clock);
    return tr("on %1 at %2").arg(locale.toString(local.date(), QLocale::ShortFormat), clock);
}

std::optional<FileError> ScriptDocument::saveTo(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (hasFile() && absolute == QFileInfo(m_filePath).absoluteFilePath() &&
        !m_files->mayOverwrite()) {
        if (!m_files->hasExternalChange())
            return std::nullopt; // the user reloaded the other version: nothing left to write
        return FileError{FileError::fileWriteUnknown,
                         tr("The document “%1” was not saved: another application changed its "
                            "file.")
                             .arg(QFileInfo(path).fileName())};
    }
    const QByteArray bytes = data();
    if (auto error = FileSafety::writeFile(path, bytes)) {
        // Kept beside the application's data too until a save succeeds.
        if (isEdited())
            m_files->writeRecoveryCopy();
        return error;
    }
    m_files->noteSaved(bytes);
    setSavedVersion(bytes, QDateTime::currentDateTime());
    setFilePath(absolute);
    m_files->watch();
    m_files->stopAutosave();
    markWritten();
    m_files->discardRecoveryCopy();
    return std::nullopt;
}

std::optional<FileError> ScriptDocument::readFrom(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return FileError{FileError::fileReadUnknown, tr("There is no such file.")};
    // Only a regular file of bounded size: a FIFO or a device named like a project would
    // block or fill the memory.
    const SafeFile::ReadResult result = SafeFile::read(path);
    if (!result)
        return FileError{FileError::fileReadUnknown, sentence(result.failure->reason)};
    const QByteArray& bytes = result.data;
    if (auto error = read(bytes))
        return error;
    m_files->noteDiskBytes(bytes);
    setSavedVersion(bytes, modified(path));
    setFilePath(info.absoluteFilePath());
    return std::nullopt;
}

std::optional<FileError> ScriptDocument::revertToSaved() {
    if (!canRevert())
        return std::nullopt;
    const QByteArray saved = m_savedBytes;
    if (auto error = read(saved))
        return error;
    if (saved != m_files->diskBytes()) {
        if (!m_files->mayOverwrite()) {
            // Another program changed the file: this version stays in the window until the
            // user decides (or took theirs).
            return std::nullopt;
        }
        if (auto error = FileSafety::writeFile(m_filePath, saved)) {
            // The window shows the saved version; it still has to reach the file.
            markUnsaved();
            m_files->writeRecoveryCopy();
            return error;
        }
        m_files->noteDiskBytes(saved);
        m_files->watch();
        m_editedOutsideHistory = false;
        noteEditedState();
    }
    m_files->noteDiskBytes(m_files->diskBytes());
    m_files->discardRecoveryCopy();
    return std::nullopt;
}

// --- Export ----------------------------------------------------------------------------------

QString ScriptDocument::suggestedPDFName(const QString& filePath) {
    const QString base =
        filePath.isEmpty() ? u"Screenplay"_s : QFileInfo(filePath).completeBaseName();
    return base + u".pdf"_s;
}

QString ScriptDocument::suggestedExportName(const QString& extension) const {
    QString base = u"Screenplay"_s;
    if (hasFile())
        base = QFileInfo(m_filePath).completeBaseName();
    else if (!m_importSource.isEmpty())
        base = displayName();
    return base + u'.' + extension;
}

void ScriptDocument::exportPDF() {
    exportAs(ExportFormat::pdf);
}

void ScriptDocument::exportFountain() {
    exportAs(ExportFormat::fountain);
}

void ScriptDocument::exportFinalDraft() {
    exportAs(ExportFormat::finalDraft);
}

void ScriptDocument::exportAs(ExportFormat format) {
    if (!m_prompter)
        return;
    QString caption, filter, extension;
    switch (format) {
    case ExportFormat::pdf:
        caption = tr("Export PDF");
        filter = tr("PDF Document (*.pdf)");
        extension = u"pdf"_s;
        break;
    case ExportFormat::fountain:
        caption = tr("Export Fountain");
        filter = tr("Fountain Screenplay (*.fountain)");
        extension = u"fountain"_s;
        break;
    case ExportFormat::finalDraft:
        caption = tr("Export Final Draft");
        filter = tr("Final Draft Document (*.fdx)");
        extension = u"fdx"_s;
        break;
    }
    const QString suggested = suggestedExportName(extension);
    const QString proposed =
        hasFile() ? QFileInfo(m_filePath).absoluteDir().filePath(suggested) : suggested;
    QPointer<ScriptDocument> self(this);
    m_prompter->askExportPath(
        caption, proposed, filter, extension, [self, format](const QString& path) {
            if (!self || path.isEmpty())
                return;
            // The content as it is when the dialog closes.
            QByteArray bytes;
            switch (format) {
            case ExportFormat::pdf: {
                auto pdf = ScriptPDF::render(self->m_script);
                if (!pdf) {
                    self->setProblem(pdf.error().message, format);
                    return;
                }
                bytes = std::move(pdf).value();
                break;
            }
            case ExportFormat::fountain:
                bytes = ScriptFile::encode(self->m_script, ScriptFile::Format::fountain);
                break;
            case ExportFormat::finalDraft:
                bytes = ScriptFile::encode(self->m_script, ScriptFile::Format::finalDraft);
                break;
            }
            const std::optional<QString> reason = SafeFile::write(path, bytes);
            if (!reason)
                return;
            self->setProblem(tr("The file “%1” couldn’t be saved. %2")
                                 .arg(QFileInfo(path).fileName(), sentence(*reason)),
                             format);
        });
}

// --- Closing and recovery --------------------------------------------------------------------

bool ScriptDocument::revertChangesSomething() const {
    return isEdited() || m_savedBytes != m_files->diskBytes() || data() != m_savedBytes;
}
