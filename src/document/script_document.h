#pragma once

#include "file_error.h"
#include "screenplay.h"
#include "text_selection.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentWindow;
class QFileSystemWatcher;
class QTimer;
class QUndoCommand;
class QUndoStack;
class ScriptTextView;

// One project: its screenplay, its file, its undo history and the small window state the
// writing window draws from. Every property signal fires only when the value really changes.
class ScriptDocument : public QObject {
    Q_OBJECT

public:
    explicit ScriptDocument(QObject* parent = nullptr);
    ~ScriptDocument() override;

    // Observable state.
    const Screenplay& script() const { return m_script; }
    Element activeElement() const { return m_activeElement; }
    void setActiveElement(Element element);
    bool showTitle() const { return m_showTitle; }
    void setShowTitle(bool show);
    const std::optional<QString>& problem() const { return m_problem; }
    // The files the document exports besides its project file.
    enum class ExportFormat { pdf, fountain, finalDraft };
    // A failed export's message; `format` says which export failed, for the alert's title.
    void setProblem(const std::optional<QString>& problem, ExportFormat format = ExportFormat::pdf);
    ExportFormat problemFormat() const { return m_problemFormat; }
    // The title of the alert that shows `problem`, e.g. "Couldn’t export PDF".
    QString problemTitle() const;

    // The text view that shows this document, if it still exists. Never owned.
    ScriptTextView* editor() const;
    void setEditor(ScriptTextView* editor);

    // One history per document: typing, element changes and title page edits, in order. Undo
    // and Redo go through this stack only, never through the text view's own undo.
    QUndoStack* undoStack() const { return m_undoStack; }

    // Editing operations. The lines are the editor's; the document is their only writer and
    // skips changes that change nothing.
    void updateLines(const QList<ScriptLine>& lines);
    // Replaces `removed` lines from `first` on with `added`; the same outcome as updateLines
    // with the whole new list, without comparing the untouched lines.
    void replaceLines(qsizetype first, qsizetype removed, const QList<ScriptLine>& added);
    // Called by the editor just before it re-tags paragraphs: the change becomes one "Change
    // Element" step whose undo restores the previous elements and `selection`.
    void registerFormatUndo(const QList<ScriptLine>& lines, TextSelection selection);
    void setTitlePage(const TitlePage& page);
    void exportPDF();
    void exportFountain();
    void exportFinalDraft();

    // Reading and writing the project file.
    QByteArray data() const { return m_script.encoded(); }
    std::optional<FileError> read(const QByteArray& bytes);

    // File state.
    QString filePath() const { return m_filePath; }
    bool hasFile() const { return !m_filePath.isEmpty(); }
    QString displayName() const;
    bool isEdited() const;

    // Writes the project to `path` atomically and makes it the document's file. Clears the
    // edited state and the crash-recovery copy. Never writes over a change another program
    // made to the document's own file since this document last read or wrote it: that is
    // refused with an error, and hasExternalChange() then holds until the user decides.
    std::optional<FileError> saveTo(const QString& path);
    // Reads `path` into the document and makes it the document's file (for opening).
    std::optional<FileError> readFrom(const QString& path);
    // Restores the content as of the last explicit save or open, and writes it back.
    std::optional<FileError> revertToSaved();
    // Whether there is a version to revert to: the document was opened from or saved to a file.
    bool canRevert() const { return hasFile() && !m_savedBytes.isEmpty(); }
    // When the version Revert goes back to was written.
    QDateTime savedTime() const { return m_savedTime; }
    // "at 10:42" today, else "on 29/12/2026 at 10:42": for messages about a version.
    static QString whenWritten(const QDateTime& time);
    // Writes an edited document with a file in place; writes the recovery copy of one without.
    void autosave();
    // Interval between the last edit and the automatic write; 2 s unless a test changes it.
    void setAutosaveInterval(int milliseconds);
    int autosaveInterval() const;

    // The suggested PDF name for a document file (empty: never saved).
    static QString suggestedPDFName(const QString& filePath);
    // The name an export proposes: after the file, else after the file an untitled document
    // was imported from (its display name), else "Screenplay"; with `extension` ("pdf", …).
    QString suggestedExportName(const QString& extension) const;

    // For a document made from a Fountain or Final Draft file and not saved since: the file's
    // absolute path (empty otherwise). The document never writes to it.
    QString importedFrom() const { return m_importSource; }
    // What the window says about how the document came to be until its first edit: what an
    // import left out, or what a crash left to recover. Empty for most documents.
    QString importNote() const { return m_importNote; }

    // After the file changed on disk: reload it, or keep this version (the next save then
    // replaces the other program's version, as the user chose).
    void resolveExternalChange(bool reload);
    bool hasExternalChange() const { return m_diskConflict; }
    // The file was changed into something this program cannot read as a project (only
    // meaningful while hasExternalChange()); `error` says why.
    bool externalChangeIsUnreadable(FileError* error = nullptr) const;
    // Looks at the file now: an unedited document takes another program's change, an edited
    // one (or an unreadable change) becomes an external change for the user to decide.
    void checkDisk();
    QString recoveryPath() const { return m_recoveryPath; }
    // Whether the current content is safe from a crash: unedited, or in its recovery copy.
    bool isWorkKept() const;

    // The window showing this document, if it was made.
    DocumentWindow* window() const;

signals:
    // Any change of `script`; linesChanged says which lines were replaced (the first, how many
    // went, how many came) for views that follow the lines one by one.
    void scriptChanged();
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    void titlePageChanged();
    void activeElementChanged(Element element);
    void showTitleChanged(bool show);
    void problemChanged();
    void editedChanged(bool edited);
    void displayNameChanged();
    void filePathChanged();
    // The file changed on disk while the document had edits: asks whether to reload.
    void externalChangeConflict();
    // Another program wrote something this program cannot read into the file; the document
    // keeps its version.
    void externalChangeUnreadable(const FileError& error);
    // The automatic write to the file failed; the content went to the recovery copy. Said once
    // until a write succeeds again.
    void autosaveFailed(const FileError& error);

private:
    friend class DocumentController;
    friend class DocumentWindow;
    friend class ScriptTextView;

    Screenplay m_script;
    Element m_activeElement = Element::scene;
    bool m_showTitle = false;
    std::optional<QString> m_problem;
    ExportFormat m_problemFormat = ExportFormat::pdf;
    QPointer<ScriptTextView> m_editor;
    QPointer<DocumentWindow> m_window;
    QUndoStack* m_undoStack = nullptr;

    QString m_filePath;
    QString m_untitledName;
    QString m_recoveryPath;
    QString m_importSource;    // canonical path of the imported file, until the first save
    QByteArray m_importDigest; // what that file held then, to recognise it when opened again
    QString m_importNote;
    // What the file held when this document last read or wrote it (see diskState); empty: no
    // file there.
    QByteArray m_diskBytes;
    QByteArray m_savedBytes;                     // the content of the last explicit save or open
    QDateTime m_savedTime;                       // when that content was written
    std::optional<FileError> m_unreadableChange; // why another program's version can't be read
    bool m_recoveryCurrent = false;              // the recovery copy holds the current content
    bool m_editedOutsideHistory = false;
    bool m_lastEdited = false;
    bool m_diskConflict = false;
    bool m_closed = false;          // closed on purpose: nothing more is written for it
    bool m_autosaveFailing = false; // the last automatic write failed
    bool m_discardOnClose = false;  // the user chose not to save this content when closing
    QTimer* m_autosaveTimer = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    std::optional<TextSelection> m_pendingFormatUndo; // the next text step is an element change
    bool m_changeFromLoad = false;
    bool m_pushingTextStep = false;
    QUndoCommand* m_openTyping = nullptr; // the typing step later keystrokes extend

    void setWindow(DocumentWindow* window);
    void setUntitledName(const QString& name);
    // Takes an imported screenplay as unsaved content named `name`.
    void setImported(Screenplay script, const QString& name, const QString& note);
    void exportAs(ExportFormat format);
    void setFilePath(const QString& path);
    void changeDone();
    void noteEditedState();
    void storeLines(QList<ScriptLine> lines);
    std::optional<FileError> writeFile(const QString& path, const QByteArray& bytes);
    // The state of the document's file now, comparable with m_diskBytes: its bytes, a marker
    // of why it can't be read, or empty when there is no file. `error` says why a present file
    // is no project this program can read.
    QByteArray diskState(std::optional<FileError>* error = nullptr) const;
    // Whether the document's file may be replaced now: there is none, or it is as this
    // document last saw it. Otherwise the change becomes an external change.
    bool mayOverwrite();
    void noteExternalChange(const QByteArray& state, const std::optional<FileError>& error);
    std::optional<FileError> writeRecoveryCopy();
    void discardRecoveryCopy();
    void textEdited(ScriptTextView* view, int depthBefore, int depthAfter, bool keystroke,
                    bool continuesRun);
    void sealHistory();
    void historyReset();
    void watch();
    void diskChanged();
};
