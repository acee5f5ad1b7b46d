#include "document_controller.h"

#include "document_window.h"
#include "file_dialogs.h"
#include "fountain.h"
#include "recovery_folder.h"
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
#include <QTimer>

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
        if (DocumentWindow* window = DocumentWindow::of(document)) {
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
                            const QStringList& buttons, int defaultButton) {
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
    if (made.size() > 1)
        box.setEscapeButton(made.constLast());
    box.exec();
    const qsizetype index = made.indexOf(box.clickedButton());
    return index < 0 ? int(buttons.size()) - 1 : int(index);
}

void DocumentController::presentError(const FileError& error, QWidget* window) {
    if (!window) {
        if (ScriptDocument* current = currentDocument())
            window = DocumentWindow::of(current);
    }
    ask(window, error.message, QString(), {tr("OK")});
}

// --- Documents -------------------------------------------------------------------------------

QString DocumentController::nextUntitledName() const {
    QStringList used;
    for (ScriptDocument* document : m_documents) {
        if (!document->hasFile())
            used.append(document->untitledName());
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
            used.append(document->untitledName());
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
        document->setUntitledName(document->untitledName().isEmpty()
                                      ? nextUntitledName()
                                      : uniqueUntitledName(document->untitledName()));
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
                    if (!m_documents.contains(document) || !document->isAutosaveFailing())
                        return;
                    presentError(
                        FileError{error.code, error.message + u' ' +
                                                  tr("Your changes are kept; choose Save As… to "
                                                     "save them in another place.")},
                        DocumentWindow::of(document));
                });
            });
    emit documentAdded(document);
}

void DocumentController::showWindow(ScriptDocument* document) {
    if (DocumentWindow* window = DocumentWindow::of(document)) {
        window->show();
        window->raise();
        window->activateWindow();
        emit documentShown(document);
        return;
    }
    QWidget* content = m_contentFactory ? m_contentFactory(document) : nullptr;
    auto* window = new DocumentWindow(document, content);
    emit windowCreated(window);
    window->fitToContent();
    // Each new window steps on from the newest one still on the screen.
    for (qsizetype i = m_documents.size() - 1; i >= 0; --i) {
        DocumentWindow* other = DocumentWindow::of(m_documents[i]);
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
    if (ScriptTextView* editor = ScriptTextView::of(document)) {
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
        parent = DocumentWindow::of(current);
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
            if (!open->hasFile() && open->importedFrom() == source &&
                open->importDigest() == digest) {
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
                          Fountain::droppedSummary(dropped), source, digest);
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
            if (DocumentWindow::of(document) == active)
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
            presentError(*error, DocumentWindow::of(document));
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
    const QString path = askSavePath(DocumentWindow::of(document), tr("Save As"), proposed,
                                     projectFilter(), Screenplay::fileExtension);
    if (path.isEmpty())
        return false;
    if (ScriptDocument* other = this->document(path); other && other != document) {
        presentError(FileError{FileError::fileWriteUnknown,
                               tr("The document “%1” is open in another window; close it "
                                  "before saving over it.")
                                   .arg(QFileInfo(path).fileName())},
                     DocumentWindow::of(document));
        return false;
    }
    if (auto error = document->saveTo(path)) {
        presentError(*error, DocumentWindow::of(document));
        return false;
    }
    return true;
}

bool DocumentController::revertDocument(ScriptDocument* document) {
    if (!document || !document->canRevert())
        return false;
    // Autosave moves the file on, never the version Revert goes back to; what would be lost is
    // said first, and which version comes back.
    if (document->revertChangesSomething()) {
        const int answer = ask(
            DocumentWindow::of(document),
            tr("Do you want to revert “%1” to the version saved %2?")
                .arg(document->displayName(), ScriptDocument::whenWritten(document->savedTime())),
            tr("Your current changes will be lost."), {tr("Revert"), tr("Cancel")});
        if (answer != 0)
            return false;
    }
    if (auto error = document->revertToSaved()) {
        presentError(*error, DocumentWindow::of(document));
        return false;
    }
    return true;
}

bool DocumentController::prepareClose(ScriptDocument* document) {
    if (document->discardsOnClose())
        return true; // answered already, while quitting
    if (document->hasFile()) {
        if (!document->isEdited())
            return true;
        if (document->hasExternalChange() && !QFileInfo::exists(document->filePath())) {
            // Deleted by another program: writing it back is the user's choice.
            const int answer =
                ask(DocumentWindow::of(document),
                    tr("The file for “%1” was deleted. Do you want to save the document again?")
                        .arg(document->displayName()),
                    tr("Your changes will be lost if you don’t save them."),
                    {tr("Save"), tr("Don’t Save"), tr("Cancel")});
            if (answer == 1) {
                document->setDiscardOnClose(true);
                return true;
            }
            if (answer != 0)
                return false;
            if (auto error = document->saveTo(document->filePath())) {
                presentError(*error, DocumentWindow::of(document));
                return false;
            }
            return true;
        }
        if (document->hasExternalChange()) {
            askAboutExternalChange(document, true);
            if (document->discardsOnClose())
                return true;
            if (document->hasExternalChange())
                return false;
        }
        // Saved in place, as autosave would have done a moment later.
        const bool wasFailing = document->isAutosaveFailing();
        document->autosave();
        if (!document->isEdited())
            return true;
        if (document->isAutosaveFailing() && !wasFailing)
            return false; // the failure is being shown; the window stays with the text
        if (auto error = document->saveTo(document->filePath())) {
            if (!document->hasExternalChange()) // else the user was just asked about it
                presentError(*error, DocumentWindow::of(document));
            return false;
        }
        return true;
    }
    if (!document->isEdited())
        return true;
    const int answer =
        ask(DocumentWindow::of(document),
            tr("Do you want to save the changes you made to “%1”?").arg(document->displayName()),
            tr("Your changes will be lost if you don’t save them."),
            {tr("Save…"), tr("Don’t Save"), tr("Cancel")});
    if (answer == 0)
        return saveDocumentAs(document);
    if (answer != 1)
        return false;
    document->setDiscardOnClose(true);
    return true;
}

bool DocumentController::closeDocument(ScriptDocument* document) {
    if (!document || !m_documents.contains(document))
        return true;
    if (DocumentWindow* window = DocumentWindow::of(document)) {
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
            document->setDiscardOnClose(false);
    }
    return !cancelled;
}

void DocumentController::removeDocument(ScriptDocument* document) {
    if (!m_documents.removeOne(document))
        return;
    // Closed on purpose: nothing of it is left to recover.
    document->close();
    if (m_current == document) {
        m_current = nullptr;
        emit currentDocumentChanged(nullptr);
    }
    emit documentRemoved(document);
    if (DocumentWindow* window = DocumentWindow::of(document))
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
            ask(DocumentWindow::of(document),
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
            document->setDiscardOnClose(true);
        return;
    }
    const int answer = ask(
        DocumentWindow::of(document),
        tr("The file for “%1” was changed by another application.").arg(document->displayName()),
        tr("Do you want to keep your version, or reload the version on disk and lose your "
           "changes?"),
        {tr("Keep My Version"), tr("Reload")});
    document->resolveExternalChange(answer == 1);
}

// --- Crash recovery --------------------------------------------------------------------------

QString DocumentController::recoveryDirectory() {
    return RecoveryFolder::path();
}

QList<ScriptDocument*> DocumentController::reopenRecovered() {
    QList<ScriptDocument*> result;
    if (!m_recoveryLock) {
        m_recoveryLock = RecoveryFolder::claim();
        if (!m_recoveryLock)
            return result;
    }
    for (const QString& path : RecoveryFolder::copies()) {
        const SafeFile::ReadResult copy = SafeFile::read(path);
        if (!copy)
            continue;
        auto* document = new ScriptDocument;
        const QString note = document->restoreRecovered(path, copy.data);
        if (note.isEmpty()) {
            delete document; // not a project: leave the file for the user to look at
            continue;
        }
        const QString written = ScriptDocument::whenWritten(QFileInfo(path).lastModified());
        addDocument(document);
        // Said once, in its window, until the first edit.
        document->setImportNote(note.arg(document->displayName(), written,
                                         QFileInfo(document->importedFrom()).fileName()));
        showWindow(document);
        result.append(document);
    }
    RecoveryFolder::removeOrphanNotes();
    return result;
}
