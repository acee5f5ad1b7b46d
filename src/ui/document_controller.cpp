/*
 * Keeps a set of open documents, gives them windows, and carries the user through opening, saving,
 * reverting, closing and recovery. Documents enter through the set, are wired up once in
 * documentJoined, and get a window in showWindow; that window's close request leads back to
 * prepareClose and then removeDocument. Questions and error messages go through ask, which runs a
 * nested event loop, so documents and their state can change while one is on the screen, and code
 * that iterates or was queued checks the set again. A "Don't Save" answer is stored on the
 * document as its discard flag, which lets closeAll ask about everything first and close
 * afterwards.
 */
#include "ui/document_controller.h"

#include "document/document_set.h"
#include "document/recovery_folder.h"
#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "theme/brand.h"
#include "ui/document_window.h"
#include "ui/file_dialogs.h"
#include "ui/preferences.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The controller constructed last; its own destructor clears it, so shared() can return null.
DocumentController* sharedController = nullptr;
// When set, this replaces the file dialog in both askSavePath and askSavePathAsync. Its answer
// still goes through agreedDestination, so the extension and the question about replacing a file
// apply to it too.
DocumentController::SavePathPrompt savePrompt;
DocumentController::Question questionHandler;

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
    // An absolute proposal opens the dialog in its own folder; a bare name such as "Draft.pdf"
    // opens it in the start folder. In both cases just the file name is preselected.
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
    // An unchanged name was already agreed to in the dialog, and a name that does not exist
    // replaces nothing, so neither needs a question.
    if (path == chosen || !QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const int answer = DocumentController::ask(
        parent,
        DocumentController::tr("“%1” already exists. Do you want to replace it?")
            .arg(info.fileName()),
        DocumentController::tr(
            "A file with the same name already exists in “%1”. Replacing it will overwrite its "
            "current contents.")
            .arg(info.absoluteDir().dirName()),
        {DocumentController::tr("Replace"), DocumentController::tr("Cancel")}, 1);
    // Cancel gives 1 and a box ended from outside gives -1; both count as a refusal.
    return answer == 0 ? path : QString();
}

} // namespace

DocumentController::DocumentController(QObject* parent)
    : QObject(parent)
    , m_set(new DocumentSet(this)) {
    sharedController = this;
    connect(m_set, &DocumentSet::documentAdded, this, &DocumentController::documentJoined);
}

DocumentController::~DocumentController() {
    // A controller created later may have taken the shared place, and destroying this one must not
    // clear that.
    if (sharedController == this)
        sharedController = nullptr;
    // The window goes before the document it shows. Its close request is cleared first because the
    // QPointer inside it is still set at this point (QObject's destructor resets it), so a close
    // during teardown would otherwise run prepareClose on a half-destroyed controller.
    for (ScriptDocument* document : m_set->takeAll()) {
        if (DocumentWindow* window = DocumentWindow::of(document)) {
            window->setCloseRequest(nullptr);
            delete window;
        }
        delete document;
    }
}

QList<ScriptDocument*> DocumentController::documents() const {
    return m_set->documents();
}

DocumentController* DocumentController::shared() {
    return sharedController;
}

// --- Dialogs ---------------------------------------------------------------------------------

void DocumentController::setSavePathPrompt(SavePathPrompt prompt) {
    savePrompt = std::move(prompt);
}

// Blocks until the user has answered. An empty result means the dialog was cancelled or replacing
// an existing file was refused.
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
    if (parent)
        parent->activateWindow(); // as in askSavePathAsync
    if (chosen.isEmpty())
        return {};
    // The folder is remembered before the question about replacing, so the next dialog starts
    // there even if the user then refuses.
    FileDialogs::rememberFolder(chosen);
    return agreedDestination(parent, chosen, suffix);
}

// Hands the path to `done`, or an empty string for a cancelled dialog or a refused replacement.
// With a save prompt set, `done` runs before this returns; otherwise it runs later, from the
// dialog's finished signal, so callers must work with either order.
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
    // The dialog stays open after this function has returned, so the parent is held by a QPointer
    // and tested before use.
    QPointer<QWidget> window(parent);
    connect(dialog, &QDialog::finished, dialog, [dialog, window, suffix, done](int result) {
        // The keys go back to the window the dialog was asked for. After the dialog's own
        // question about replacing a file, a window manager may give them to another one.
        if (window)
            window->activateWindow();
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

// Returns the index in `buttons` of the button clicked, or -1 when there was none. Callers
// therefore compare with the index they want and treat the rest as a refusal. A question handler
// answers with the same index but is not told the default or escape button.
int DocumentController::ask(QWidget* window, const QString& text, const QString& informative,
                            const QStringList& buttons, int defaultButton, int escapeButton) {
    if (questionHandler)
        return questionHandler(window, text, informative, buttons);
    QMessageBox box(window);
    // In the application's own dark look and mark, as its other alerts.
    box.setPalette(Brand::darkPalette());
    box.setIconPixmap(Brand::logoPixmap(64, box.devicePixelRatioF()));
    box.setText(text);
    box.setInformativeText(informative);
    box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton*> made;
    // The role follows from the position: {"Save", "Don't Save", "Cancel"} become accept,
    // destructive and reject, while a single "OK" stays accept. The message box arranges buttons
    // by role, so `made` keeps the caller's order for turning the click back into an index.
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
    // An escape index out of range means the last button: with three buttons, -1 becomes 2,
    // usually Cancel.
    if (escapeButton < 0 || escapeButton >= made.size())
        escapeButton = int(made.size()) - 1;
    // A lone button needs no setting, since QMessageBox lets Escape press it by itself.
    if (made.size() > 1)
        box.setEscapeButton(made[escapeButton]);
    box.exec();
    // No button when the box was ended from outside (the application ending): nothing chosen.
    return int(made.indexOf(box.clickedButton()));
}

// Without a window the error is attached to the current document's window; if there is none
// either, ask makes the box modal to the whole application.
void DocumentController::presentError(const FileError& error, QWidget* window) {
    if (!window) {
        if (ScriptDocument* current = currentDocument())
            window = DocumentWindow::of(current);
    }
    ask(window, error.message, QString(), {tr("OK")});
}

// --- Documents -------------------------------------------------------------------------------

void DocumentController::documentJoined(ScriptDocument* document) {
    // How soon an edit is saved by itself is the writer's preference.
    document->setAutosaveInterval(Preferences::instance().autosaveSeconds() * 1000);
    // The document is the context object, so the connection ends with it. The preference is in
    // seconds and the interval in milliseconds: 30 becomes 30000.
    connect(&Preferences::instance(), &Preferences::autosaveChanged, document,
            [document](int seconds) { document->setAutosaveInterval(seconds * 1000); });
    connect(document, &ScriptDocument::externalChangeConflict, this,
            [this, document] { askAboutExternalChange(document); });
    // The error passed along is not needed here, because askAboutExternalChange asks the document
    // itself whether the changed file can be read.
    connect(document, &ScriptDocument::externalChangeUnreadable, this,
            [this, document](const FileError&) { askAboutExternalChange(document); });
    connect(document, &ScriptDocument::autosaveFailed, this,
            [this, document](const FileError& error) {
                // Shown from the event loop: the write may run while a window deactivates.
                QTimer::singleShot(0, document, [this, document, error] {
                    // prepareClose has already put this failure to the user and left a mark.
                    // Removing the mark here uses it up, so it silences one message and a later
                    // failure is reported again.
                    if (m_failureAsked.remove(document))
                        return;
                    // Between the failure and this call the document may have left the set or been
                    // saved successfully, and then the message would no longer be true.
                    if (!m_set->contains(document) || !document->isAutosaveFailing())
                        return;
                    // Another place helps a full disk, not a script too large for any file.
                    const QString kept =
                        document->script().sizeProblem()
                            ? tr("Your changes are kept.")
                            : tr("Your changes are kept; choose Save As… to save them in another "
                                 "place.");
                    presentError(FileError{error.code, error.message + u' ' + kept},
                                 DocumentWindow::of(document));
                });
            });
    emit documentAdded(document);
}

// A document has one window at most: if it has one, that window is brought forward. Otherwise one
// is built, connected, announced, sized, placed and then shown, in that order.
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
    // Returning true lets the window close. The document is removed from the set before that, once
    // prepareClose has agreed; if the controller is already gone, there is nobody to ask and the
    // window may close.
    window->setCloseRequest([controller = QPointer(this), document] {
        if (!controller)
            return true;
        if (!controller->prepareClose(document))
            return false;
        controller->removeDocument(document);
        return true;
    });
    connect(window, &DocumentWindow::activated, this,
            [this, document] { windowActivated(document); });
    // Sent before the window is fitted, placed and shown here, so listeners can still set it up.
    emit windowCreated(window);
    window->fitToContent();
    // Each new window steps on from the newest one still on the screen.
    const QList<ScriptDocument*> documents = m_set->documents();
    // Searches from the end of the list, passing over the new window itself and hidden or
    // minimized ones. With A, B and the new C, where B is minimized, C is placed from A.
    for (qsizetype i = documents.size() - 1; i >= 0; --i) {
        DocumentWindow* other = DocumentWindow::of(documents[i]);
        if (other && other != window && other->isVisible() && !other->isMinimized()) {
            window->cascadeFrom(other);
            break;
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    // Makes the document current without waiting for the window system to report the activation.
    // When that report does come, windowActivated sees the same document and does nothing.
    windowActivated(document);
    // Typing goes straight into the screenplay.
    if (auto* editor = window->findChild<ScriptTextView*>())
        editor->setFocus(Qt::OtherFocusReason);
    emit documentShown(document);
}

ScriptDocument* DocumentController::newDocument() {
    auto* document = new ScriptDocument;
    // The document joins the set before it gets a window, because currentDocument and
    // closeDocument recognize documents by the set.
    m_set->add(document);
    showWindow(document);
    return document;
}

void DocumentController::openDocument() {
    QWidget* parent = nullptr;
    if (ScriptDocument* current = currentDocument())
        parent = DocumentWindow::of(current);
    QFileDialog dialog(parent, tr("Open Project"), FileDialogs::startFolder(),
                       Formats::openFilter());
    FileDialogs::prepare(&dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files can be chosen at once. They are opened in turn, and one that fails shows its
    // error without stopping the rest.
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

// With `display` false the document is opened without a window. A failure is returned and not
// shown, so telling the user is up to the caller.
Result<ScriptDocument*> DocumentController::openDocument(const QString& path, bool display) {
    Result<ScriptDocument*> opened = m_set->open(path);
    if (opened && display)
        showWindow(opened.value());
    return opened;
}

ScriptDocument* DocumentController::document(const QString& path) const {
    return m_set->document(path);
}

ScriptDocument* DocumentController::currentDocument() const {
    if (QWidget* active = QApplication::activeWindow()) {
        for (ScriptDocument* document : m_set->documents()) {
            if (DocumentWindow::of(document) == active)
                return document;
        }
    }
    // No document window is active, for example while a dialog or another application has the
    // focus, so the last current document is used. The set is checked because the pointer alone
    // does not tell whether the document is still open.
    return m_set->contains(m_current) ? m_current : nullptr;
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
    // saveTo gives back an error when it fails and nothing when it succeeds, so entering this
    // branch means the save did not happen.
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
    // A document with a file is proposed in that file's folder. One without is proposed by bare
    // name, which makes the dialog begin in the start folder.
    const QString proposed =
        document->hasFile() ? QFileInfo(document->filePath()).absoluteDir().filePath(name) : name;
    const QString path = askSavePath(DocumentWindow::of(document), tr("Save As"), proposed,
                                     Formats::project().dialogFilter, Screenplay::fileExtension);
    if (path.isEmpty())
        return false;
    // This check and the next come before anything is written, so that no file is replaced
    // underneath another window that has it open.
    if (m_set->isOpenElsewhere(path)) {
        presentError(FileError{FileError::fileWriteUnknown,
                               tr("The document “%1” is open in another window of the "
                                  "application; close it there before saving over it.")
                                   .arg(QFileInfo(path).fileName())},
                     DocumentWindow::of(document));
        return false;
    }
    // `this->` is needed because the parameter hides the method of the same name. Finding this
    // same document is fine: it is being saved over its own file.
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

// Decides whether the document may close, saving it or asking as needed, but does not close it.
// True means that it is saved, had no changes, or carries the discard flag; false means that it
// must stay open.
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
            // Cancel is 2 and a box ended from outside gives -1; neither may lose the changes, so
            // the document stays open.
            if (answer != 0)
                return false;
            if (auto error = document->saveTo(document->filePath()))
                return closeWithoutSaving(document, *error);
            return true;
        }
        if (document->hasExternalChange()) {
            // Three outcomes follow: the discard flag is set and the document may close, the
            // change is still unresolved and it stays open, or the change was resolved and the
            // code below saves whatever is still edited.
            askAboutExternalChange(document, true);
            if (document->discardsOnClose())
                return true;
            if (document->hasExternalChange())
                return false;
        }
        // Saved in place, as autosave would have done a moment later.
        const bool wasFailing = document->isAutosaveFailing();
        // The failing state is read before this call, since afterwards an old failure could not be
        // told from one that has just begun.
        document->autosave();
        if (!document->isEdited())
            return true;
        // autosaveFailed queues its message on the event loop, and the question in
        // closeWithoutSaving runs that loop. The mark must be set before the question, or both
        // would appear together. The write is tried again through saveTo because it returns the
        // error to show.
        if (document->isAutosaveFailing() && !wasFailing) {
            // Asked here with the choice to close, in place of the failure's own message.
            m_failureAsked.insert(document);
            if (auto error = document->saveTo(document->filePath()))
                return closeWithoutSaving(document, *error);
            return true;
        }
        if (auto error = document->saveTo(document->filePath())) {
            if (document->hasExternalChange()) // the user was just asked about it
                return false;
            return closeWithoutSaving(document, *error);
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
    // A document that never had a file needs a place first. Cancelling the Save As dialog returns
    // false and so cancels the close as well.
    if (answer == 0)
        return saveDocumentAs(document);
    if (answer != 1)
        return false;
    document->setDiscardOnClose(true);
    return true;
}

bool DocumentController::closeWithoutSaving(ScriptDocument* document, const FileError& error) {
    // A file that cannot be written (a full disk, a script past what a project holds) must not
    // keep the window from ever closing; losing the changes is the writer's choice, and said.
    const int answer =
        ask(DocumentWindow::of(document), error.message,
            tr("If you close it without saving, the changes made since it was last saved are "
               "lost."),
            {tr("Close Without Saving"), tr("Cancel")}, 1);
    // Cancel is the default button, and a box ended from outside counts as Cancel too, so changes
    // are dropped on an explicit click alone.
    if (answer != 0)
        return false;
    document->setDiscardOnClose(true);
    return true;
}

bool DocumentController::closeDocument(ScriptDocument* document) {
    // A missing document or one no longer in the set counts as closed. closeAll relies on this, as
    // it walks a list copied earlier.
    if (!document || !m_set->contains(document))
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
    const QList<ScriptDocument*> documents = m_set->documents();
    // Every document is asked about before any closes, so cancelling at one keeps them all
    // open; the answers hold only for this quit.
    bool cancelled = false;
    // A question can let other documents close meanwhile, hence the test against the set before a
    // pointer from the copied list is used. After this pass the documents are saved, unchanged or
    // flagged to discard, so the second pass normally has nothing left to ask.
    for (ScriptDocument* document : documents) {
        if (m_set->contains(document) && !prepareClose(document)) {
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
    // A discard flag left behind would make prepareClose agree at once next time and drop the
    // changes without asking. The list is fetched anew because some documents may have closed
    // already.
    if (cancelled) {
        for (ScriptDocument* document : m_set->documents())
            document->setDiscardOnClose(false);
    }
    return !cancelled;
}

void DocumentController::removeDocument(ScriptDocument* document) {
    // Closed on purpose: nothing of it is left to recover.
    m_failureAsked.remove(document);
    // Leaving here when the document was not in the set keeps the signals below from being sent
    // twice for it.
    if (!m_set->remove(document))
        return;
    // The current document is cleared before documentRemoved goes out, so listeners do not find
    // the removed one through m_current.
    if (m_current == document) {
        m_current = nullptr;
        emit currentDocumentChanged(nullptr);
    }
    emit documentRemoved(document);
    // This can run from inside the window's own close request, so the window must not be deleted
    // until control is back in the event loop.
    if (DocumentWindow* window = DocumentWindow::of(document))
        window->deleteLater();
}

// `closing` matters just for an unreadable file, where it adds a way to close without saving.
// Leaving the question undecided keeps hasExternalChange set, which prepareClose reads as a reason
// to stay open.
void DocumentController::askAboutExternalChange(ScriptDocument* document, bool closing) {
    if (!m_set->contains(document) || !document->hasExternalChange())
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
        // Index 1 has two meanings: "Don't Save" while closing, which sets the discard flag, and
        // "Leave the File" otherwise, which changes nothing.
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
        {tr("Keep My Version"), tr("Reload")}, 0, 0); // dismissing it keeps this version
    // Escape gives 0 here, keeping the user's version, so a negative answer means that the box was
    // ended from outside.
    if (answer < 0)
        return; // undecided: nothing is written over either version
    document->resolveExternalChange(answer == 1);
}

// --- Crash recovery --------------------------------------------------------------------------

QString DocumentController::recoveryDirectory() {
    return RecoveryFolder::path();
}

// Shows windows for both lists but returns just the recovered documents. Those are shown last, so
// they end up in front of the reopened ones.
QList<ScriptDocument*> DocumentController::reopenRecovered() {
    QList<ScriptDocument*> reopened;
    const QList<ScriptDocument*> recovered = m_set->recover(&reopened);
    for (ScriptDocument* document : reopened + recovered)
        showWindow(document);
    // The problems are joined with line breaks into one message, so several unreadable files do
    // not bring up a box apiece.
    if (const QStringList problems = m_set->takeRecoveryProblems(); !problems.isEmpty()) {
        // From the event loop: the launch goes on meanwhile.
        QTimer::singleShot(0, this, [this, problems] {
            presentError(FileError{FileError::fileReadUnknown, problems.join(u'\n')});
        });
    }
    return recovered;
}
