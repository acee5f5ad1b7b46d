#include "document_controller.h"

#include "document_window.h"
#include "file_dialogs.h"
#include "fountain.h"
#include "safe_file.h"
#include "script_document.h"
#include "script_file.h"
#include "script_text_view.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

DocumentController* sharedController = nullptr;
DocumentController::SavePathPrompt savePrompt;
DocumentController::Question questionHandler;

QString tr(const char* text) {
    return QCoreApplication::translate("DocumentController", text);
}

QString projectFilter() {
    return tr("OrlithScripts Project (*.%1)").arg(Screenplay::fileExtension);
}

QFileDialog* makeSaveDialog(QWidget* parent, const QString& caption, const QString& proposed,
                            const QString& filter, const QString& suffix) {
    auto* dialog = new QFileDialog(parent, caption);
    FileDialogs::prepare(dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    // A name typed without the extension gets it in the dialog already, so the dialog's own
    // question about replacing a file asks about the file that is written.
    dialog->setDefaultSuffix(suffix);
    dialog->setWindowModality(Qt::WindowModal);
    const QFileInfo info(proposed);
    dialog->setDirectory(info.isAbsolute() ? info.absolutePath() : FileDialogs::startFolder());
    dialog->selectFile(info.fileName());
    return dialog;
}

// The file a save dialog's answer stands for: the answer with the format's extension. The
// dialog asked before replacing the file it answered, but when the extension makes another
// name of it ("My.Script" becomes "My.Script.pdf") and that file exists, nobody agreed to
// replace it yet: ask. Empty when the answer is no.
QString agreedDestination(QWidget* parent, const QString& chosen, const QString& suffix) {
    const QString path = FileDialogs::withSuffix(chosen, suffix);
    if (path == chosen || !QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const int answer = DocumentController::ask(
        parent, tr("“%1” already exists. Do you want to replace it?").arg(info.fileName()),
        tr("A file with the same name already exists in “%1”. Replacing it will overwrite its "
           "current contents.")
            .arg(info.absoluteDir().dirName()),
        {tr("Replace"), tr("Cancel")}, 1);
    return answer == 0 ? path : QString();
}

// The path a file is known by, however it was named.
QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
}

// A digest of what a file holds now, or empty when it is no regular file, cannot be read or is
// too large to open.
QByteArray contentDigest(const QString& path) {
    const SafeFile::ReadResult file = SafeFile::read(path);
    if (!file)
        return {};
    return QCryptographicHash::hash(file.data, QCryptographicHash::Sha256);
}

constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString instanceLockPath(const QString& recoveryDirectory, const QString& instance) {
    return recoveryDirectory + u".instance-"_s + instance + u".lock"_s;
}

// Whether the instance that wrote a copy still runs. A note without one (an earlier version)
// or with a name that is no instance's belongs to nobody.
bool ownerRunning(const QString& recoveryDirectory, const QString& instance) {
    if (instance.isEmpty() || instance == DocumentController::recoveryOwner() ||
        QUuid::fromString(instance).isNull())
        return false;
    QLockFile probe(instanceLockPath(recoveryDirectory, instance));
    probe.setStaleLockTime(0); // stale only once its process is gone
    if (probe.tryLock(0)) {
        probe.unlock(); // and the ended instance's lock file goes with it
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

// Written to from the signal handler, read from the event loop.
int terminationPipe[2] = {-1, -1};

void noteTermination(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

} // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent) {
    sharedController = this;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Leaving the application or ending it writes every edited document at once.
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive) {
                        for (ScriptDocument* document : m_documents)
                            document->autosave();
                    }
                });
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            for (ScriptDocument* document : m_documents)
                document->autosave();
        });
    }
}

DocumentController::~DocumentController() {
    if (sharedController == this)
        sharedController = nullptr;
    const QList<ScriptDocument*> documents = m_documents;
    m_documents.clear();
    for (ScriptDocument* document : documents) {
        if (DocumentWindow* window = document->window()) {
            window->m_closingFromController = true;
            delete window;
        }
        delete document;
    }
}

DocumentController* DocumentController::shared() {
    return sharedController;
}

// --- Dialogs ---------------------------------------------------------------------------------

void DocumentController::setSavePathPrompt(SavePathPrompt prompt) {
    savePrompt = std::move(prompt);
}

QString DocumentController::askSavePath(QWidget* parent, const QString& caption,
                                        const QString& proposed, const QString& filter,
                                        const QString& suffix) {
    if (savePrompt)
        return agreedDestination(parent, savePrompt(parent, caption, proposed, filter), suffix);
    QFileDialog* dialog = makeSaveDialog(parent, caption, proposed, filter, suffix);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog;
    if (chosen.isEmpty())
        return {};
    FileDialogs::rememberFolder(chosen);
    return agreedDestination(parent, chosen, suffix);
}

void DocumentController::askSavePathAsync(QWidget* parent, const QString& caption,
                                          const QString& proposed, const QString& filter,
                                          const QString& suffix,
                                          std::function<void(QString)> done) {
    if (savePrompt) {
        done(agreedDestination(parent, savePrompt(parent, caption, proposed, filter), suffix));
        return;
    }
    QFileDialog* dialog = makeSaveDialog(parent, caption, proposed, filter, suffix);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> window(parent);
    connect(dialog, &QDialog::finished, dialog, [dialog, window, suffix, done](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty() || files.constFirst().isEmpty()) {
            done(QString());
            return;
        }
        FileDialogs::rememberFolder(files.constFirst());
        done(agreedDestination(window, files.constFirst(), suffix));
    });
    dialog->open();
}

void DocumentController::setQuestion(Question question) {
    questionHandler = std::move(question);
}

int DocumentController::ask(QWidget* window, const QString& text, const QString& informative,
                            const QStringList& buttons, int defaultButton, int escapeButton) {
    if (questionHandler)
        return questionHandler(window, text, informative, buttons);
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(informative);
    box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton*> made;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (buttons.size() > 1 && i == buttons.size() - 1)
            role = QMessageBox::RejectRole;
        else if (i > 0)
            role = QMessageBox::DestructiveRole;
        made.append(box.addButton(buttons[i], role));
    }
    if (defaultButton >= 0 && defaultButton < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[defaultButton]));
    if (escapeButton < 0 || escapeButton >= made.size())
        escapeButton = int(made.size()) - 1;
    if (made.size() > 1)
        box.setEscapeButton(made[escapeButton]);
    box.exec();
    // No button when the box was ended from outside (the application ending): nothing chosen.
    return int(made.indexOf(box.clickedButton()));
}

void DocumentController::presentError(const FileError& error, QWidget* window) {
    if (!window) {
        if (ScriptDocument* current = currentDocument())
            window = current->window();
    }
    ask(window, error.message, QString(), {tr("OK")});
}

// --- Documents -------------------------------------------------------------------------------

QString DocumentController::nextUntitledName() const {
    QStringList used;
    for (ScriptDocument* document : m_documents) {
        if (!document->hasFile())
            used.append(document->m_untitledName);
    }
    const QString first = tr("Untitled");
    if (!used.contains(first))
        return first;
    for (int n = 2;; ++n) {
        const QString name = tr("Untitled %1").arg(n);
        if (!used.contains(name))
            return name;
    }
}

QString DocumentController::uniqueUntitledName(const QString& wanted) const {
    QStringList used;
    for (ScriptDocument* document : m_documents) {
        if (!document->hasFile())
            used.append(document->m_untitledName);
    }
    if (!used.contains(wanted))
        return wanted;
    for (int n = 2;; ++n) {
        const QString name = u"%1 %2"_s.arg(wanted).arg(n);
        if (!used.contains(name))
            return name;
    }
}

void DocumentController::addDocument(ScriptDocument* document) {
    document->setParent(this);
    if (!document->hasFile()) {
        document->setUntitledName(document->m_untitledName.isEmpty()
                                      ? nextUntitledName()
                                      : uniqueUntitledName(document->m_untitledName));
    }
    m_documents.append(document);
    connect(document, &ScriptDocument::externalChangeConflict, this,
            [this, document] { askAboutExternalChange(document); });
    connect(document, &ScriptDocument::externalChangeUnreadable, this,
            [this, document](const FileError&) { askAboutExternalChange(document); });
    connect(document, &ScriptDocument::autosaveFailed, this,
            [this, document](const FileError& error) {
                // Shown from the event loop: the write may run while a window deactivates.
                QTimer::singleShot(0, document, [this, document, error] {
                    if (!m_documents.contains(document) || !document->m_autosaveFailing)
                        return;
                    presentError(
                        FileError{error.code, error.message + u' ' +
                                                  tr("Your changes are kept; choose Save As… to "
                                                     "save them in another place.")},
                        document->window());
                });
            });
    emit documentAdded(document);
}

void DocumentController::showWindow(ScriptDocument* document) {
    if (DocumentWindow* window = document->window()) {
        window->show();
        window->raise();
        window->activateWindow();
        emit documentShown(document);
        return;
    }
    QWidget* content = m_contentFactory ? m_contentFactory(document) : nullptr;
    auto* window = new DocumentWindow(document, content);
    document->setWindow(window);
    emit windowCreated(window);
    window->fitToContent();
    // Each new window steps on from the newest one still on the screen.
    for (qsizetype i = m_documents.size() - 1; i >= 0; --i) {
        DocumentWindow* other = m_documents[i]->window();
        if (other && other != window && other->isVisible() && !other->isMinimized()) {
            window->cascadeFrom(other);
            break;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    windowActivated(document);
    // Typing goes straight into the screenplay.
    if (ScriptTextView* editor = document->editor()) {
        if (editor->window() == window)
            editor->setFocus(Qt::OtherFocusReason);
    }
    emit documentShown(document);
}

ScriptDocument* DocumentController::newDocument() {
    auto* document = new ScriptDocument(this);
    addDocument(document);
    showWindow(document);
    return document;
}

void DocumentController::openDocument() {
    QWidget* parent = nullptr;
    if (ScriptDocument* current = currentDocument())
        parent = current->window();
    QFileDialog dialog(parent, tr("Open Project"), FileDialogs::startFolder(),
                       ScriptFile::openFilter());
    FileDialogs::prepare(&dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList paths = dialog.selectedFiles();
    if (!paths.isEmpty())
        FileDialogs::rememberFolder(paths.constFirst());
    for (const QString& path : paths) {
        auto opened = openDocument(path);
        if (!opened)
            presentError(opened.error());
    }
}

Result<ScriptDocument*> DocumentController::openDocument(const QString& path, bool display) {
    if (const std::optional<ScriptFile::Format> format = ScriptFile::formatFor(path);
        format && *format != ScriptFile::Format::project)
        return importDocument(path, display);
    if (ScriptDocument* open = document(path)) {
        if (display)
            showWindow(open);
        return open;
    }
    auto* document = new ScriptDocument;
    if (auto error = document->readFrom(path)) {
        delete document;
        FileError presented = *error;
        presented.message = tr("The document “%1” could not be opened. %2")
                                .arg(QFileInfo(path).fileName(), error->message);
        return presented;
    }
    addDocument(document);
    if (display)
        showWindow(document);
    return document;
}

Result<ScriptDocument*> DocumentController::importDocument(const QString& path, bool display) {
    const QString source = canonicalPath(path);
    const QByteArray digest = contentDigest(path);
    if (!digest.isEmpty()) {
        // The same file opened twice is the same import, as long as neither changed.
        for (ScriptDocument* open : m_documents) {
            if (!open->hasFile() && open->m_importSource == source &&
                open->m_importDigest == digest) {
                if (display)
                    showWindow(open);
                return open;
            }
        }
    }
    QStringList dropped;
    Result<Screenplay> imported = ScriptFile::read(path, &dropped);
    if (!imported) {
        FileError presented = imported.error();
        const QString name = QFileInfo(path).fileName();
        // The readers' own messages mostly name the file already.
        if (!presented.message.contains(u'“' + name + u'”'))
            presented.message =
                tr("The document “%1” could not be opened. %2").arg(name, presented.message);
        return presented;
    }
    auto* document = new ScriptDocument;
    document->setImported(std::move(imported).value(), QFileInfo(path).completeBaseName(),
                          Fountain::droppedSummary(dropped));
    document->m_importSource = source;
    document->m_importDigest = digest;
    addDocument(document);
    if (display)
        showWindow(document);
    return document;
}

ScriptDocument* DocumentController::document(const QString& path) const {
    const QFileInfo info(path);
    const QString wanted =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    for (ScriptDocument* document : m_documents) {
        if (!document->hasFile())
            continue;
        const QFileInfo other(document->filePath());
        const QString have =
            other.exists() ? other.canonicalFilePath() : QDir::cleanPath(other.absoluteFilePath());
        if (have == wanted)
            return document;
    }
    return nullptr;
}

ScriptDocument* DocumentController::currentDocument() const {
    if (QWidget* active = QApplication::activeWindow()) {
        for (ScriptDocument* document : m_documents) {
            if (document->window() == active)
                return document;
        }
    }
    return m_documents.contains(m_current) ? m_current : nullptr;
}

void DocumentController::windowActivated(ScriptDocument* document) {
    if (m_current == document)
        return;
    m_current = document;
    emit currentDocumentChanged(document);
}

// --- Saving and closing ----------------------------------------------------------------------

bool DocumentController::saveDocument(ScriptDocument* document) {
    if (!document)
        return false;
    if (!document->hasFile())
        return saveDocumentAs(document);
    if (auto error = document->saveTo(document->filePath())) {
        // Refused for another program's change: the user has just been asked about it.
        if (!document->hasExternalChange())
            presentError(*error, document->window());
        return false;
    }
    return true;
}

bool DocumentController::saveDocumentAs(ScriptDocument* document) {
    if (!document)
        return false;
    const QString name = document->displayName() + u'.' + Screenplay::fileExtension;
    const QString proposed =
        document->hasFile() ? QFileInfo(document->filePath()).absoluteDir().filePath(name) : name;
    const QString path = askSavePath(document->window(), tr("Save As"), proposed, projectFilter(),
                                     Screenplay::fileExtension);
    if (path.isEmpty())
        return false;
    if (ScriptDocument* other = this->document(path); other && other != document) {
        presentError(FileError{FileError::fileWriteUnknown,
                               tr("The document “%1” is open in another window; close it "
                                  "before saving over it.")
                                   .arg(QFileInfo(path).fileName())},
                     document->window());
        return false;
    }
    if (auto error = document->saveTo(path)) {
        presentError(*error, document->window());
        return false;
    }
    return true;
}

bool DocumentController::revertDocument(ScriptDocument* document) {
    if (!document || !document->canRevert())
        return false;
    // Autosave moves the file on, never the version Revert goes back to; what would be lost is
    // said first, and which version comes back.
    if (document->isEdited() || document->m_savedBytes != document->m_diskBytes ||
        document->data() != document->m_savedBytes) {
        const int answer = ask(
            document->window(),
            tr("Do you want to revert “%1” to the version saved %2?")
                .arg(document->displayName(), ScriptDocument::whenWritten(document->savedTime())),
            tr("Your current changes will be lost."), {tr("Revert"), tr("Cancel")});
        if (answer != 0)
            return false;
    }
    if (auto error = document->revertToSaved()) {
        presentError(*error, document->window());
        return false;
    }
    return true;
}

bool DocumentController::prepareClose(ScriptDocument* document) {
    if (document->m_discardOnClose)
        return true; // answered already, while quitting
    if (document->hasFile()) {
        if (!document->isEdited())
            return true;
        if (document->hasExternalChange() && !QFileInfo::exists(document->filePath())) {
            // Deleted by another program: writing it back is the user's choice.
            const int answer =
                ask(document->window(),
                    tr("The file for “%1” was deleted. Do you want to save the document again?")
                        .arg(document->displayName()),
                    tr("Your changes will be lost if you don’t save them."),
                    {tr("Save"), tr("Don’t Save"), tr("Cancel")});
            if (answer == 1) {
                document->m_discardOnClose = true;
                return true;
            }
            if (answer != 0)
                return false;
            if (auto error = document->saveTo(document->filePath())) {
                presentError(*error, document->window());
                return false;
            }
            return true;
        }
        if (document->hasExternalChange()) {
            askAboutExternalChange(document, true);
            if (document->m_discardOnClose)
                return true;
            if (document->hasExternalChange())
                return false;
        }
        // Saved in place, as autosave would have done a moment later.
        const bool wasFailing = document->m_autosaveFailing;
        document->autosave();
        if (!document->isEdited())
            return true;
        if (document->m_autosaveFailing && !wasFailing)
            return false; // the failure is being shown; the window stays with the text
        if (auto error = document->saveTo(document->filePath())) {
            if (!document->hasExternalChange()) // else the user was just asked about it
                presentError(*error, document->window());
            return false;
        }
        return true;
    }
    if (!document->isEdited())
        return true;
    const int answer =
        ask(document->window(),
            tr("Do you want to save the changes you made to “%1”?").arg(document->displayName()),
            tr("Your changes will be lost if you don’t save them."),
            {tr("Save…"), tr("Don’t Save"), tr("Cancel")});
    if (answer == 0)
        return saveDocumentAs(document);
    if (answer != 1)
        return false;
    document->m_discardOnClose = true;
    return true;
}

bool DocumentController::closeDocument(ScriptDocument* document) {
    if (!document || !m_documents.contains(document))
        return true;
    if (DocumentWindow* window = document->window()) {
        // The window's close asks, and removes the document when it closes.
        return window->close();
    }
    if (!prepareClose(document))
        return false;
    removeDocument(document);
    return true;
}

bool DocumentController::closeAll() {
    const QList<ScriptDocument*> documents = m_documents;
    // Every document is asked about before any closes, so cancelling at one keeps them all
    // open; the answers hold only for this quit.
    bool cancelled = false;
    for (ScriptDocument* document : documents) {
        if (m_documents.contains(document) && !prepareClose(document)) {
            cancelled = true;
            break;
        }
    }
    if (!cancelled) {
        for (ScriptDocument* document : documents) {
            if (!closeDocument(document)) {
                cancelled = true;
                break;
            }
        }
    }
    if (cancelled) {
        for (ScriptDocument* document : m_documents)
            document->m_discardOnClose = false;
    }
    return !cancelled;
}

void DocumentController::saveAndQuitOnTermination() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || terminationPipe[0] >= 0 || ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, app);
    connect(notifier, &QSocketNotifier::activated, app, [] {
        char byte;
        while (::read(terminationPipe[0], &byte, 1) > 0) {
        }
        if (DocumentController* controller = shared()) {
            bool kept = true;
            for (ScriptDocument* document : controller->m_documents) {
                document->autosave();
                kept = kept && document->isWorkKept();
            }
            // Nowhere to put some of the work (its file and the recovery folder both failed):
            // staying open with it, and the failure shown, loses nothing.
            if (!kept)
                return;
        }
        // Not quit(): that closes the windows first, and an edited untitled one would ask a
        // question nobody is there to answer.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = noteTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void DocumentController::removeDocument(ScriptDocument* document) {
    if (!m_documents.removeOne(document))
        return;
    // Closed on purpose: nothing of it is left to recover.
    document->m_closed = true;
    document->m_autosaveTimer->stop();
    document->discardRecoveryCopy();
    if (m_current == document) {
        m_current = nullptr;
        emit currentDocumentChanged(nullptr);
    }
    emit documentRemoved(document);
    if (DocumentWindow* window = document->window())
        window->deleteLater();
    document->deleteLater();
}

void DocumentController::askAboutExternalChange(ScriptDocument* document, bool closing) {
    if (!m_documents.contains(document) || !document->hasExternalChange())
        return;
    if (!QFileInfo::exists(document->filePath()))
        return; // deleted: kept edited until saved again
    FileError unreadable;
    if (document->externalChangeIsUnreadable(&unreadable)) {
        // Nothing to reload: the choice is between this version and leaving the file alone.
        QStringList buttons{tr("Save My Version")};
        if (closing)
            buttons << tr("Don’t Save") << tr("Cancel");
        else
            buttons << tr("Leave the File");
        const int answer =
            ask(document->window(),
                tr("The file for “%1” was changed by another application and can’t be read: %2")
                    .arg(document->displayName(), unreadable.message),
                closing ? tr("Do you want to save your version in its place? If you don’t, the "
                             "file stays as the other application left it.")
                        : tr("Do you want to save your version in its place? If you leave the "
                             "file, your version stays open and nothing is written over it."),
                buttons);
        if (answer == 0)
            document->resolveExternalChange(false);
        else if (closing && answer == 1)
            document->m_discardOnClose = true;
        return;
    }
    const int answer = ask(
        document->window(),
        tr("The file for “%1” was changed by another application.").arg(document->displayName()),
        tr("Do you want to keep your version, or reload the version on disk and lose your "
           "changes?"),
        {tr("Keep My Version"), tr("Reload")}, 0, 0); // dismissing it keeps this version
    if (answer < 0)
        return; // undecided: nothing is written over either version
    document->resolveExternalChange(answer == 1);
}

// --- Crash recovery --------------------------------------------------------------------------

QString DocumentController::recoveryDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(u"Recovery"_s);
}

QString DocumentController::preparedRecoveryDirectory() {
    const QString path = recoveryDirectory();
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    // Also narrows a folder an earlier version made readable by everyone.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    if ((info.st_mode & 0777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
        return {};
    return path;
}

QString DocumentController::recoveryOwner() {
    static const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
    DocumentController* controller = shared();
    if (controller && !controller->m_instanceLock) {
        const QString directory = recoveryDirectory();
        if (!directory.isEmpty()) {
            auto lock = std::make_unique<QLockFile>(instanceLockPath(directory, instance));
            lock->setStaleLockTime(0);
            if (lock->tryLock(0)) {
                QFile::setPermissions(lock->fileName(), ownerReadWrite);
                controller->m_instanceLock = std::move(lock);
            }
        }
    }
    return instance;
}

QList<ScriptDocument*> DocumentController::reopenRecovered() {
    QList<ScriptDocument*> result;
    const QString directoryPath = preparedRecoveryDirectory();
    if (directoryPath.isEmpty())
        return result;
    const QDir directory(directoryPath);
    if (!m_recoveryLock) {
        const QString lockPath = directory.path() + u".lock"_s;
        auto lock = std::make_unique<QLockFile>(lockPath);
        // Held as long as the instance runs, however long that is; a crashed holder's lock
        // is recognised by its process being gone.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return result;
        QFile::setPermissions(lockPath, ownerReadWrite);
        m_recoveryLock = std::move(lock);
    }
    const QString suffix = u'.' + Screenplay::fileExtension;
    const QStringList names =
        directory.entryList({u'*' + suffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString& name : names) {
        const QString path = directory.filePath(name);
        // Copies of an earlier version may still be readable by others.
        QFile::setPermissions(path, ownerReadWrite);
        const QString sidecar = path.chopped(Screenplay::fileExtension.size()) + u"json"_s;
        const SafeFile::ReadResult aboutFile = SafeFile::read(sidecar, 64 * 1024);
        QFile::setPermissions(sidecar, ownerReadWrite);
        const QJsonObject about =
            aboutFile ? QJsonDocument::fromJson(aboutFile.data).object() : QJsonObject();
        if (ownerRunning(directoryPath, about.value(u"instance"_s).toString()))
            continue; // open work of an instance that started beside the one before
        const SafeFile::ReadResult copy = SafeFile::read(path);
        if (!copy)
            continue;
        auto* document = new ScriptDocument;
        if (document->read(copy.data)) {
            delete document; // not a project: leave the file for the user to look at
            continue;
        }
        const QString file = about.value(u"file"_s).toString();
        const QString importedFrom = about.value(u"importedFrom"_s).toString();
        const QString written = ScriptDocument::whenWritten(QFileInfo(path).lastModified());
        QString note;             // filled in once the document has its name
        bool namesImport = false; // the note names the imported file too
        if (!file.isEmpty() && QFileInfo(file).isAbsolute()) {
            // Save goes back to the file; if another program changed it since, Save asks.
            document->setFilePath(QDir::cleanPath(file));
            const QByteArray expected =
                QByteArray::fromHex(about.value(u"fileDigest"_s).toString().toLatin1());
            std::optional<FileError> unreadable;
            const QByteArray state = document->diskState(&unreadable);
            const bool exists = QFileInfo::exists(document->m_filePath);
            if (!unreadable && !state.isEmpty()) {
                // Revert goes back to the file as it is.
                document->m_savedBytes = state;
                document->m_savedTime = QFileInfo(document->m_filePath).lastModified();
            }
            if (exists && QCryptographicHash::hash(state, QCryptographicHash::Sha256) == expected) {
                document->m_diskBytes = state;
                note = tr("Recovered after a crash: “%1” as it was %2, not yet saved to its "
                          "file.");
            } else {
                // Not what this document last wrote: a state no file can be in, so the
                // next copy made of it does not take the other program's file for its own.
                document->m_diskBytes =
                    exists ? QByteArray(1, '\0') + "changed after a crash" : QByteArray();
                document->m_diskConflict = true;
                document->m_unreadableChange = exists ? unreadable : std::nullopt;
                note = tr("Recovered after a crash: “%1” as it was %2. Its file changed since; "
                          "Save asks before replacing it.");
            }
        } else {
            const QString wanted = about.value(u"name"_s).toString();
            if (!wanted.isEmpty())
                document->m_untitledName = wanted;
            if (!importedFrom.isEmpty()) {
                document->m_importSource = importedFrom;
                document->m_importDigest =
                    QByteArray::fromHex(about.value(u"importDigest"_s).toString().toLatin1());
            }
            namesImport = !importedFrom.isEmpty();
            note = importedFrom.isEmpty()
                       ? tr("Recovered after a crash: “%1” as it was %2, never saved.")
                       : tr("Recovered after a crash: “%1” as it was %2, imported from “%3” "
                            "and never saved as a project.");
        }
        document->m_recoveryPath = path;
        document->m_recoveryCurrent = true;
        document->m_editedOutsideHistory = true;
        document->noteEditedState();
        addDocument(document);
        // Said once, in its window, until the first edit.
        document->m_importNote = namesImport ? note.arg(document->displayName(), written,
                                                        QFileInfo(importedFrom).fileName())
                                             : note.arg(document->displayName(), written);
        showWindow(document);
        result.append(document);
    }
    // Notes whose copy is gone (saved or closed while the note could not be removed).
    for (const QString& name : directory.entryList({u"*.json"_s}, QDir::Files)) {
        const QString copy = directory.filePath(name.chopped(4) + suffix);
        if (!QFileInfo::exists(copy))
            QFile::remove(directory.filePath(name));
    }
    return result;
}
