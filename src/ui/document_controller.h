#pragma once

#include "base/file_error.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class DocumentSet;
class DocumentWindow;
class QWidget;
class ScriptDocument;

// Shows the open documents (a DocumentSet) in their windows and knows the current one; asks
// the user what the documents cannot decide alone: where to save, whether to close, what to
// do about another program's change. The application registers the factory
// for the windows' content; without one a window is empty.
class DocumentController : public QObject {
    Q_OBJECT

public:
    using ContentFactory = std::function<QWidget*(ScriptDocument*)>;
    // Asks for a path to save to: parent window, caption, proposed path, name filter. An empty
    // result means cancelled. Replaceable so tests need no dialog.
    using SavePathPrompt =
        std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

    explicit DocumentController(QObject* parent = nullptr);
    ~DocumentController() override;

    // The controller of the running application (the last one made).
    static DocumentController* shared();

    void setContentFactory(ContentFactory factory) { m_contentFactory = std::move(factory); }
    static void setSavePathPrompt(SavePathPrompt prompt);
    // The path to save to, with the extension `suffix` (no dot) however the name was typed; a
    // file there is replaced only when the user agreed. Empty: cancelled.
    static QString askSavePath(QWidget* parent, const QString& caption, const QString& proposed,
                               const QString& filter, const QString& suffix);
    // The same as a window-modal dialog that calls `done` when it closes (empty: cancelled).
    static void askSavePathAsync(QWidget* parent, const QString& caption, const QString& proposed,
                                 const QString& filter, const QString& suffix,
                                 std::function<void(QString)> done);

    // Asks a question in a window-modal message box; returns the index of the chosen button
    // (`escapeButton`, by default the last, the cancelling one, when dismissed; -1 when the
    // box was ended without an answer). Return chooses `defaultButton`.
    // Replaceable for tests.
    using Question = std::function<int(QWidget*, const QString& text, const QString& informative,
                                       const QStringList& buttons)>;
    static void setQuestion(Question question);
    static int ask(QWidget* window, const QString& text, const QString& informative,
                   const QStringList& buttons, int defaultButton = 0,
                   int escapeButton = -1); // -1: the last button

    // A new untitled document with its window shown.
    ScriptDocument* newDocument();
    // Runs the open dialog and opens every chosen screenplay; failures are presented.
    void openDocument();
    // Opens the project at `path`, or brings its window forward when it is already open. No
    // window is made for a file that fails; the caller presents the error.
    //
    // A Fountain or Final Draft file is imported instead: the result is an untitled, edited
    // document named after the file, so saving asks where to and the file itself is never
    // written. Opening it again while its import is open and unsaved, and the file unchanged,
    // brings that import forward.
    Result<ScriptDocument*> openDocument(const QString& path, bool display = true);
    ScriptDocument* document(const QString& path) const;
    ScriptDocument* currentDocument() const;
    QList<ScriptDocument*> documents() const;

    // Shows a file error as a window-modal message (application-modal without a window).
    void presentError(const FileError& error, QWidget* window = nullptr);

    bool saveDocument(ScriptDocument* document);
    bool saveDocumentAs(ScriptDocument* document);
    bool revertDocument(ScriptDocument* document);
    // Closes on purpose: writes an edited document with a file, asks about an edited untitled
    // one. False when the user cancelled.
    bool closeDocument(ScriptDocument* document);
    // For quitting: closes every document, false when one was kept.
    bool closeAll();

    // Reopens documents left behind by a crash, edited, with the name and file they had (an
    // untitled one stays untitled); the window says what was recovered and from when. Only one
    // running instance does: the copies of another one still running are its open work. The
    // projects that were open at the crash open again too; only the recovered are returned.
    QList<ScriptDocument*> reopenRecovered();
    static QString recoveryDirectory();

signals:
    void documentAdded(ScriptDocument* document);
    void documentRemoved(ScriptDocument* document);
    void currentDocumentChanged(ScriptDocument* document);
    // A document window was made; the application adds its menu bar here.
    void windowCreated(DocumentWindow* window);
    // A document's window was shown or brought forward (the welcome window hides then).
    void documentShown(ScriptDocument* document);

private:
    DocumentSet* m_set;
    ScriptDocument* m_current = nullptr;
    ContentFactory m_contentFactory;
    // Documents whose failed autosave was just put to the user while closing: its own message
    // is not shown again.
    QSet<const ScriptDocument*> m_failureAsked;

    // Connects a document just added to the questions it may ask.
    void documentJoined(ScriptDocument* document);
    void showWindow(ScriptDocument* document);
    void removeDocument(ScriptDocument* document);
    void windowActivated(ScriptDocument* document);
    bool prepareClose(ScriptDocument* document);
    // After a failed save on closing: asks whether to close without saving; true to close.
    bool closeWithoutSaving(ScriptDocument* document, const FileError& error);
    // Puts another program's change of the document's file to the user. While closing, an
    // unreadable change may also be left alone with the document closed ("Don't Save").
    void askAboutExternalChange(ScriptDocument* document, bool closing = false);
};
