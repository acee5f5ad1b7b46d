#include "script_document.h"

#include "document_controller.h"
#include "document_window.h"
#include "safe_file.h"
#include "script_file.h"
#include "script_pdf.h"
#include "script_text_view.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUuid>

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
    TextStepCommand(ScriptTextView* view, int before, int after,
                    std::optional<TextSelection> formatSelection)
        : m_view(view)
        , m_before(before)
        , m_after(after)
        , m_undoSelection(formatSelection) {
        setText(formatSelection ? tr("Change Element") : tr("Typing"));
    }

    ScriptTextView* view() const { return m_view.data(); }
    void extend(int after) { m_after = after; }

    void undo() override {
        if (!m_view)
            return;
        if (m_undoSelection)
            m_redoSelection = m_view->selection();
        m_view->replayHistory(m_before, m_undoSelection.has_value());
        if (m_undoSelection)
            m_view->setSelection(*m_undoSelection);
    }

    void redo() override {
        if (m_first) {
            m_first = false; // the text has already done it
            return;
        }
        if (!m_view)
            return;
        m_view->replayHistory(m_after, m_undoSelection.has_value());
        if (m_undoSelection && m_redoSelection)
            m_view->setSelection(*m_redoSelection);
    }

private:
    QPointer<ScriptTextView> m_view;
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

// Beside each recovery copy: what the copy was, so a relaunch can give it back its name and
// its file. The copy itself stays a plain project file.
QString sidecarPath(const QString& recoveryPath) {
    return recoveryPath.chopped(Screenplay::fileExtension.size()) + u"json"_s;
}

} // namespace

ScriptDocument::ScriptDocument(QObject* parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
    , m_autosaveTimer(new QTimer(this))
    , m_watcher(new QFileSystemWatcher(this)) {
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(2000);
    connect(m_autosaveTimer, &QTimer::timeout, this, &ScriptDocument::autosave);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &ScriptDocument::noteEditedState);
    connect(m_undoStack, &QUndoStack::indexChanged, this, [this] {
        // Anything but a new text step (an undo, a redo, a title page edit) ends the text's
        // current step, so later typing is not merged into a step from before it.
        if (!m_pushingTextStep)
            sealHistory();
        noteEditedState();
        if (isEdited())
            m_autosaveTimer->start();
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ScriptDocument::diskChanged);
    // "Don't Save" holds for the content it was said about, not for later edits.
    connect(this, &ScriptDocument::scriptChanged, this, [this] {
        m_discardOnClose = false;
        m_recoveryCurrent = false;
    });
}

ScriptDocument::~ScriptDocument() = default;

ScriptTextView* ScriptDocument::editor() const {
    return m_editor.data();
}

DocumentWindow* ScriptDocument::window() const {
    return m_window.data();
}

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

void ScriptDocument::setEditor(ScriptTextView* editor) {
    m_editor = editor;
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
    if (!m_editor || m_changeFromLoad)
        m_editedOutsideHistory = true;
    emit scriptChanged();
    noteEditedState();
    if (isEdited())
        m_autosaveTimer->start();
}

void ScriptDocument::registerFormatUndo(const QList<ScriptLine>& lines, TextSelection selection) {
    Q_UNUSED(lines); // the text's own step restores them, formats and all
    if (m_editor) {
        m_pendingFormatUndo = selection;
        return;
    }
    m_undoStack->push(new EmptyFormatCommand);
}

void ScriptDocument::textEdited(ScriptTextView* view, int depthBefore, int depthAfter,
                                bool keystroke, bool continuesRun) {
    const std::optional<TextSelection> format = m_pendingFormatUndo;
    m_pendingFormatUndo.reset();
    auto* open = dynamic_cast<TextStepCommand*>(m_openTyping);
    if (!format && continuesRun && open && open->view() == view &&
        m_undoStack->index() == m_undoStack->count() &&
        m_undoStack->command(m_undoStack->index() - 1) == m_openTyping) {
        open->extend(depthAfter);
        return;
    }
    if (depthAfter == depthBefore && !format)
        return;
    auto* command = new TextStepCommand(view, depthBefore, depthAfter, format);
    m_pushingTextStep = true;
    m_undoStack->push(command);
    m_pushingTextStep = false;
    // Only a run of typing goes on in the same step.
    m_openTyping = !format && keystroke ? command : nullptr;
    if (!m_openTyping && view)
        view->breakTypingMerge();
}

void ScriptDocument::sealHistory() {
    m_openTyping = nullptr;
    if (m_editor)
        m_editor->breakTypingMerge();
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
    if (ScriptTextView* view = m_editor.data()) {
        const Element trailing =
            m_script.lines.isEmpty() ? Element(Element::action) : m_script.lines.last().element;
        view->load(m_script.lines, TextSelection{0, 0}, trailing);
    }
    // The content is the file's again.
    historyReset();
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    m_autosaveTimer->stop();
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

void ScriptDocument::setImported(Screenplay script, const QString& name, const QString& note) {
    m_script = std::move(script);
    m_untitledName = name;
    m_importNote = note;
    // Nothing of it is saved yet: it stays edited until saved as a project, and its copy for
    // crash recovery is written like any other untitled document's.
    m_editedOutsideHistory = true;
    noteEditedState();
    m_autosaveTimer->start();
}

void ScriptDocument::setFilePath(const QString& path) {
    if (path == m_filePath)
        return;
    // Saved as a project: from now on it is that file, no longer an import.
    m_importSource.clear();
    m_importDigest.clear();
    if (!m_filePath.isEmpty())
        m_watcher->removePath(m_filePath);
    m_filePath = path;
    watch();
    emit filePathChanged();
    emit displayNameChanged();
}

void ScriptDocument::watch() {
    if (!m_filePath.isEmpty() && !m_watcher->files().contains(m_filePath) &&
        QFileInfo::exists(m_filePath))
        m_watcher->addPath(m_filePath);
}

std::optional<FileError> ScriptDocument::writeFile(const QString& path, const QByteArray& bytes) {
    // Written beside the file and renamed over it only once every byte is on the disk: a crash
    // or a full disk leaves the previous file whole.
    const std::optional<QString> reason = SafeFile::write(path, bytes);
    if (!reason)
        return std::nullopt;
    return FileError{FileError::fileWriteUnknown,
                     tr("The document “%1” could not be saved. %2")
                         .arg(QFileInfo(path).fileName(), sentence(*reason))};
}

QByteArray ScriptDocument::diskState(std::optional<FileError>* error) const {
    if (error)
        error->reset();
    if (!hasFile())
        return {};
    // A folder in the file's place can't be written over, so nothing of it is at stake: the
    // next write fails and says why.
    if (QFileInfo(m_filePath).isDir())
        return m_diskBytes;
    const SafeFile::ReadResult result = SafeFile::read(m_filePath);
    if (result) {
        if (error && !result.data.isEmpty()) {
            if (auto decoded = Screenplay::decoded(result.data); !decoded)
                *error = decoded.error();
        }
        return result.data;
    }
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return {};
    if (error)
        *error = FileError{FileError::fileReadUnknown, sentence(result.failure->reason)};
    // No project starts with a zero byte; the size and time tell one unreadable state from
    // the next.
    return QByteArray(1, '\0') + result.failure->reason.toUtf8() + '\0' +
           QByteArray::number(info.size()) + '\0' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

bool ScriptDocument::mayOverwrite() {
    std::optional<FileError> error;
    const QByteArray now = diskState(&error);
    if (now.isEmpty())
        return true; // nothing there to lose
    if (!m_diskConflict && now == m_diskBytes)
        return true;
    if (m_diskConflict) {
        // Known already but not decided: it is put to the user again before this write.
        m_unreadableChange = error;
        if (error)
            emit externalChangeUnreadable(*error);
        else
            emit externalChangeConflict();
    } else {
        noteExternalChange(now, error);
    }
    // The change was put to the user, if anyone listens: writing goes on only when they chose
    // to keep this version.
    return !m_diskConflict && isEdited();
}

void ScriptDocument::noteExternalChange(const QByteArray& state,
                                        const std::optional<FileError>& error) {
    Q_UNUSED(state);
    if (m_diskConflict)
        return; // being decided already
    m_diskConflict = true;
    m_unreadableChange = error;
    // The window's content is no longer the file's: closing must not drop it unasked.
    m_editedOutsideHistory = true;
    noteEditedState();
    writeRecoveryCopy();
    if (error)
        emit externalChangeUnreadable(*error);
    else
        emit externalChangeConflict();
}

bool ScriptDocument::externalChangeIsUnreadable(FileError* error) const {
    if (!m_diskConflict || !m_unreadableChange)
        return false;
    if (error)
        *error = *m_unreadableChange;
    return true;
}

bool ScriptDocument::isWorkKept() const {
    return !isEdited() || (m_recoveryCurrent && !m_recoveryPath.isEmpty());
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
    if (hasFile() && absolute == QFileInfo(m_filePath).absoluteFilePath() && !mayOverwrite()) {
        if (!m_diskConflict)
            return std::nullopt; // the user reloaded the other version: nothing left to write
        return FileError{FileError::fileWriteUnknown,
                         tr("The document “%1” was not saved: another application changed its "
                            "file.")
                             .arg(QFileInfo(path).fileName())};
    }
    const QByteArray bytes = data();
    if (auto error = writeFile(path, bytes)) {
        // Kept beside the application's data too until a save succeeds.
        if (isEdited())
            writeRecoveryCopy();
        return error;
    }
    m_diskBytes = bytes;
    m_savedBytes = bytes;
    m_savedTime = QDateTime::currentDateTime();
    m_diskConflict = false;
    m_unreadableChange.reset();
    m_autosaveFailing = false;
    setFilePath(absolute);
    watch();
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    sealHistory();
    m_autosaveTimer->stop();
    noteEditedState();
    discardRecoveryCopy();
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
    m_diskBytes = bytes;
    m_savedBytes = bytes;
    m_savedTime = modified(path);
    setFilePath(info.absoluteFilePath());
    return std::nullopt;
}

std::optional<FileError> ScriptDocument::revertToSaved() {
    if (!canRevert())
        return std::nullopt;
    const QByteArray saved = m_savedBytes;
    if (auto error = read(saved))
        return error;
    if (saved != m_diskBytes) {
        if (!mayOverwrite()) {
            // Another program changed the file: this version stays in the window until the
            // user decides (or took theirs).
            return std::nullopt;
        }
        if (auto error = writeFile(m_filePath, saved)) {
            // The window shows the saved version; it still has to reach the file.
            m_editedOutsideHistory = true;
            noteEditedState();
            writeRecoveryCopy();
            return error;
        }
        m_diskBytes = saved;
        watch();
        m_editedOutsideHistory = false;
        noteEditedState();
    }
    m_diskConflict = false;
    m_unreadableChange.reset();
    discardRecoveryCopy();
    return std::nullopt;
}

void ScriptDocument::autosave() {
    m_autosaveTimer->stop();
    if (m_closed || !isEdited())
        return;
    if (!hasFile()) {
        // Its only copy: a failure is said once, until a copy is written again.
        if (auto error = writeRecoveryCopy()) {
            if (!m_autosaveFailing) {
                m_autosaveFailing = true;
                emit autosaveFailed(*error);
            }
        } else {
            m_autosaveFailing = false;
        }
        return;
    }
    if (m_diskConflict) {
        // Not written until the user decides; kept safe meanwhile.
        writeRecoveryCopy();
        return;
    }
    // Never write over a change another program made since our last read or write; it is
    // looked at from the event loop, and the text kept safe meanwhile.
    if (const QByteArray now = diskState(); !now.isEmpty() && now != m_diskBytes) {
        writeRecoveryCopy();
        diskChanged();
        return;
    }
    const QByteArray bytes = data();
    if (auto error = writeFile(m_filePath, bytes)) {
        // Kept safe beside the application's data until the file can be written.
        writeRecoveryCopy();
        if (!m_autosaveFailing) {
            m_autosaveFailing = true;
            emit autosaveFailed(*error);
        }
        return;
    }
    m_autosaveFailing = false;
    m_diskBytes = bytes;
    watch();
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    sealHistory();
    noteEditedState();
    discardRecoveryCopy();
}

void ScriptDocument::setAutosaveInterval(int milliseconds) {
    m_autosaveTimer->setInterval(milliseconds);
}

int ScriptDocument::autosaveInterval() const {
    return m_autosaveTimer->interval();
}

std::optional<FileError> ScriptDocument::writeRecoveryCopy() {
    const auto failed = [this](const QString& reason) {
        return FileError{
            FileError::fileWriteUnknown,
            tr("The recovery copy of “%1” could not be written. %2").arg(displayName(), reason)};
    };
    const QString directory = DocumentController::preparedRecoveryDirectory();
    if (directory.isEmpty())
        return failed(tr("The folder for recovery copies cannot be made."));
    if (m_recoveryPath.isEmpty())
        m_recoveryPath = QDir(directory).filePath(
            QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + Screenplay::fileExtension);
    // Only the user may read them: a screenplay is private.
    if (auto reason = SafeFile::write(m_recoveryPath, data(), SafeFile::Access::ownerOnly))
        return failed(sentence(*reason));
    QJsonObject about;
    about[u"name"_s] = displayName();
    about[u"instance"_s] = DocumentController::recoveryOwner();
    if (hasFile()) {
        about[u"file"_s] = m_filePath;
        // To tell, after a crash, whether the file is still the one this copy was made from.
        about[u"fileDigest"_s] = QString::fromLatin1(
            QCryptographicHash::hash(m_diskBytes, QCryptographicHash::Sha256).toHex());
    } else if (!m_importSource.isEmpty()) {
        about[u"importedFrom"_s] = m_importSource;
        about[u"importDigest"_s] = QString::fromLatin1(m_importDigest.toHex());
    }
    SafeFile::write(sidecarPath(m_recoveryPath), QJsonDocument(about).toJson(),
                    SafeFile::Access::ownerOnly);
    m_recoveryCurrent = true;
    return std::nullopt;
}

void ScriptDocument::discardRecoveryCopy() {
    if (m_recoveryPath.isEmpty())
        return;
    QFile::remove(m_recoveryPath);
    QFile::remove(sidecarPath(m_recoveryPath));
    m_recoveryPath.clear();
    m_recoveryCurrent = false;
}

void ScriptDocument::diskChanged() {
    // Give the other program's write a moment to finish, then look once.
    QTimer::singleShot(100, this, &ScriptDocument::checkDisk);
}

void ScriptDocument::checkDisk() {
    if (!hasFile())
        return;
    watch();
    if (!QFileInfo::exists(m_filePath)) {
        // Deleted: the window keeps the content, edited, until the user saves it again.
        if (!m_diskConflict) {
            m_diskConflict = true;
            m_unreadableChange.reset();
            m_diskBytes.clear();
            m_editedOutsideHistory = true;
            noteEditedState();
            writeRecoveryCopy();
        }
        return;
    }
    std::optional<FileError> error;
    const QByteArray state = diskState(&error);
    if (m_diskConflict || state == m_diskBytes)
        return; // being decided, our own write, or nothing new
    // Taken silently only while nothing typed in this session is at stake: what autosave
    // wrote since the last open or save is the user's work, even though it left the
    // document unedited.
    if (!isEdited() && !error && m_diskBytes == m_savedBytes && !read(state)) {
        m_diskBytes = state;
        m_savedBytes = state;
        m_savedTime = modified(m_filePath);
        return;
    }
    // Edited, or not a project any more: this version stays, and nothing is written over the
    // other program's until the user says so.
    noteExternalChange(state, error);
}

void ScriptDocument::resolveExternalChange(bool reload) {
    if (!m_diskConflict)
        return;
    std::optional<FileError> error;
    const QByteArray bytes = diskState(&error);
    if (reload) {
        if (bytes.isEmpty() || error || read(bytes))
            return; // nothing to reload: the question stands
        m_diskConflict = false;
        m_unreadableChange.reset();
        m_diskBytes = bytes;
        m_savedBytes = bytes;
        m_savedTime = modified(m_filePath);
        discardRecoveryCopy();
        return;
    }
    m_diskConflict = false;
    m_unreadableChange.reset();
    // Keeping this version: the other program's version is what the next write replaces.
    m_diskBytes = bytes;
    m_editedOutsideHistory = true;
    noteEditedState();
    m_autosaveTimer->start();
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
    DocumentWindow* window = m_window.data();
    if (!window)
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
    DocumentController::askSavePathAsync(
        window, caption, proposed, filter, extension, [self, format](const QString& path) {
            if (!self || path.isEmpty())
                return;
            // What an import left out (notes, boneyard) is only in the original.
            if (const QFileInfo target(path); target.exists()) {
                QList<ScriptDocument*> open{self.data()};
                if (DocumentController* controller = DocumentController::shared())
                    open = controller->documents();
                const QString canonical = target.canonicalFilePath();
                for (const ScriptDocument* document : std::as_const(open)) {
                    if (document->m_importSource.isEmpty() || document->m_importSource != canonical)
                        continue;
                    const QString name = target.fileName();
                    self->setProblem(
                        document == self
                            ? tr("The file “%1” was not written: this screenplay was imported "
                                 "from it, and it keeps what the import left out. Choose "
                                 "another name.")
                                  .arg(name)
                            : tr("The file “%1” was not written: the screenplay “%2” was "
                                 "imported from it, and it keeps what the import left out. "
                                 "Choose another name.")
                                  .arg(name, document->displayName()),
                        format);
                    return;
                }
            }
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

void ScriptDocument::setWindow(DocumentWindow* window) {
    m_window = window;
}
