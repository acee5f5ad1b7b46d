#pragma once

#include "base/file_error.h"
#include "document/line_change.h"
#include "document/text_selection.h"
#include "model/outline.h"
#include "model/screenplay.h"
#include "model/script_step.h"
#include "model/text_search.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DocumentPrompter;
class FileSafety;
struct FileFormat;
class QUndoCommand;
class QUndoStack;

// One project: its screenplay, its file path, its undo history and the small window state the
// writing window draws from; its FileSafety keeps it safe on the disk. Every property signal
// fires only when the value really changes.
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
    // A failed export's message; `format` (an entry of Formats::exports(), the PDF when none)
    // says which export failed, for the alert's title.
    void setProblem(const std::optional<QString>& problem, const FileFormat* format = nullptr);
    const FileFormat* problemFormat() const { return m_problemFormat; }
    // The title of the alert that shows `problem`, e.g. "Couldn’t export PDF".
    QString problemTitle() const;

    // Whoever answers the document's questions (the window showing it); cleared when it goes.
    // Never owned.
    void setPrompter(DocumentPrompter* prompter) { m_prompter = prompter; }

    // One history per document: typing, element changes and title page edits, in order. Its
    // commands change the lines; a view follows them through linesChanged while
    // isReplayingHistory(). The text view keeps no history of its own.
    QUndoStack* undoStack() const { return m_undoStack; }
    bool isReplayingHistory() const { return m_replaying; }

    // Editing operations. The document is the lines' only writer and skips changes that change
    // nothing. These are no steps of the history: the document counts as edited until saved.
    // Lines without an id keep the id of the line they replace, or get a new one.
    void updateLines(const QList<ScriptLine>& lines);
    // Replaces `removed` lines from `first` on with `added`; the same outcome as updateLines
    // with the whole new list, without comparing the untouched lines.
    void replaceLines(qsizetype first, qsizetype removed, const QList<ScriptLine>& added);
    // Replaces each of `matches` (found in the current lines; sorted, none overlapping) with
    // `replacement`, as one entry of the history ("Replace") made of a deletion and an
    // insertion for each piece of text that changes, which the views follow. With
    // `keepCase` each replacement takes the case of what it replaces (TextSearch::inCaseOf), as
    // after a search that ignored case. Each changed paragraph keeps to its rules as typing
    // would: one that now opens like a scene heading becomes one, and the kinds written in
    // capitals stay in capitals. Undo restores `before`; afterwards the caret stands after the
    // replacement when there was one match, else where `before` was, moved with the text.
    // Returns how many matches were replaced.
    int replace(const QList<TextSearch::Match>& matches, const QString& replacement,
                TextSelection before, bool keepCase = false);
    // Applies the steps of one user action to the lines, all or none, as one entry of the
    // history named `name` ("Typing", "Bold", "Replace All"). A keystroke that goes on where the
    // open entry of the same name left off joins that entry, as typing does. Steps that change
    // nothing are left out, and no entry is made when none changes anything. The views follow
    // as they follow an undo: linesChanged for each step, between historyStepStarted and
    // historyStepFinished. Returns false, and changes nothing, when a step does not fit;
    // `failure` then says why (for logs and tests).
    bool apply(const ScriptTransaction& transaction, const QString& name,
               QString* failure = nullptr);
    // A writer's edit of the text (typing, Return, a paste, a cut, a drop): as apply(), and
    // then each paragraph whose text it changed keeps to its element's rules as typing does
    // (one that now opens like a scene heading becomes one), in the same entry.
    bool applyEdit(const ScriptTransaction& transaction, const QString& name,
                   QString* failure = nullptr);
    // The steps of the writer's keys, for applyEdit; `caret` gets where the caret then stands.
    // `text` in place of [from, to) (`from` first): a line feed in it starts a new paragraph of
    // the element of the one at `from`, any other newline character is a space; `runs` give its
    // emphasis, a line feed counting as one unit.
    ScriptTransaction textReplacement(ScriptPosition from, ScriptPosition to, const QString& text,
                                      const QList<StyleRun>& runs = {},
                                      ScriptPosition* caret = nullptr);
    // Return with [from, to) selected: the selection goes, and a new paragraph (with an id of its
    // own) starts at the caret. At the end of a paragraph the finished one takes its element's
    // form and the new one the element that follows it (action after an empty one); inside
    // one both halves keep the element. Return at the very start of a paragraph leaves its
    // marks (dual mark, scene number) with its text, not with the empty paragraph above.
    ScriptTransaction paragraphBreak(ScriptPosition from, ScriptPosition to,
                                     ScriptPosition* caret = nullptr);
    // What an entry of the history did, for revisions and co-writing to build on: its name,
    // the selection before and after it, and who made it. None for an index out of range.
    struct HistoryEntry {
        QString name;
        ScriptRange before;
        ScriptRange after;
        ChangeOrigin origin = ChangeOrigin::programmatic;
    };
    std::optional<HistoryEntry> historyEntry(int index) const;
    // An id no paragraph of this document has had yet, for the paragraph a split makes.
    ParagraphId newParagraphId() { return ParagraphId(m_nextId++); }
    // The position `offset` (in the units of TextSelection) stands for, and back.
    ScriptPosition positionAt(qsizetype offset) const;
    qsizetype offsetOf(ScriptPosition position) const;

    // The history starts afresh (the view loaded the lines anew).
    void historyReset();
    // Where the view's selection is now: an undone element change is redone with it.
    void setViewSelection(TextSelection selection) { m_viewSelection = selection; }
    void setTitlePage(const TitlePage& page);
    // Printed scene numbers on or off: one step of the history.
    void setShowSceneNumbers(bool show);
    // Asks where to write the screenplay as `format` (an entry of Formats::exports()) and
    // writes it there; a failure becomes the problem, and what the format could not hold is
    // said by `exported`.
    void exportAs(const FileFormat& format);
    // The same with the print options chosen (which notes, sections and synopses a PDF shows).
    void exportAs(const FileFormat& format, const PrintOptions& options);

    // Reading and writing the project file.
    QByteArray data() const { return m_script.encoded(); }
    std::optional<FileError> read(const QByteArray& bytes,
                                  Screenplay::Limits limits = Screenplay::Limits::savable);

    // File state.
    QString filePath() const { return m_filePath; }
    bool hasFile() const { return !m_filePath.isEmpty(); }
    QString displayName() const;
    // The name an untitled document goes by ("Untitled 2", an import's name); empty: none yet.
    QString untitledName() const { return m_untitledName; }
    void setUntitledName(const QString& name);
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
    // What `importedFrom` held when it was imported, to recognise the file when opened again.
    QByteArray importDigest() const { return m_importDigest; }
    // Takes an imported screenplay as unsaved content named `name`, made from the file at
    // `source` (canonical) that held content with `digest`.
    void setImported(Screenplay script, const QString& name, const QString& note,
                     const QString& source, const QByteArray& digest);
    // What the window says about how the document came to be until its first edit: what an
    // import left out, or what a crash left to recover. Empty for most documents.
    QString importNote() const { return m_importNote; }
    void setImportNote(const QString& note) { m_importNote = note; }
    // What a crash (or an end by signal) left and was recovered into this document, for the
    // window to say until the writer dismisses it. Empty for most documents.
    QString recoveryNote() const { return m_recoveryNote; }
    void setRecoveryNote(const QString& note) { m_recoveryNote = note; }
    void setImportSource(const QString& source, const QByteArray& digest);

    // After the file changed on disk: reload it, or keep this version (the next save then
    // replaces the other program's version, as the user chose).
    void resolveExternalChange(bool reload);
    bool hasExternalChange() const;
    // The file was changed into something this program cannot read as a project (only
    // meaningful while hasExternalChange()); `error` says why.
    bool externalChangeIsUnreadable(FileError* error = nullptr) const;
    // Looks at the file now: an unedited document takes another program's change, an edited
    // one (or an unreadable change) becomes an external change for the user to decide.
    void checkDisk();
    QString recoveryPath() const;
    // Whether the current content is safe from a crash: unedited, or in its recovery copy.
    bool isWorkKept() const;
    // Whether the last automatic write failed (and no write succeeded since).
    bool isAutosaveFailing() const;
    // Whether Revert would change anything: the content, or the file, differs from the
    // version it goes back to.
    bool revertChangesSomething() const;
    // The user chose not to save this content when closing; any edit takes it back.
    bool discardsOnClose() const { return m_discardOnClose; }
    void setDiscardOnClose(bool discard) { m_discardOnClose = discard; }
    // Closed on purpose: nothing more is written for it, and its recovery copy goes.
    void close();
    // Takes the recovery copy at `copyPath` (holding `bytes`) left by a crash, with the name
    // and the file its note beside it gives. Returns the note for the window, with %1 for the
    // document's name, %2 for when the copy was written and %3 for the imported file's name;
    // empty when the copy is no project.
    QString restoreRecovered(const QString& copyPath, const QByteArray& bytes);

    // For the file safety: the file the document is saved to; the version Revert goes back
    // to; the content is no longer the file's for a reason outside the history, or it is the
    // file's again (written by the file safety).
    FileSafety* fileSafety() const { return m_files; }
    void setFilePath(const QString& path);
    void setSavedVersion(const QByteArray& bytes, const QDateTime& time);
    QByteArray savedBytes() const { return m_savedBytes; }
    void markUnsaved();
    void markWritten();

signals:
    // Any change of `script`; linesChanged says which lines were replaced (the first, how many
    // went, how many came) for views that follow the lines one by one.
    void scriptChanged();
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    // The whole content was replaced (read from a file): a view loads it afresh.
    void contentReplaced();
    // An undo or redo begins; linesChanged then says what it changes, and historyStepFinished
    // where the selection goes. `elementsOnly`: no line's text changes, the view stays put.
    void historyStepStarted();
    void historyStepFinished(TextSelection selection, bool elementsOnly);
    void titlePageChanged();
    void showSceneNumbersChanged(bool show);
    void activeElementChanged(Element element);
    void showTitleChanged(bool show);
    void problemChanged();
    // An export was written; `note` says what the format could not hold (empty when it held
    // everything), the one sentence a window shows.
    void exported(const QString& path, const QString& note);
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
    class StepCommand;

    Screenplay m_script;
    Element m_activeElement = Element::scene;
    bool m_showTitle = false;
    std::optional<QString> m_problem;
    const FileFormat* m_problemFormat = nullptr; // the PDF's entry while none was set
    DocumentPrompter* m_prompter = nullptr;
    QUndoStack* m_undoStack = nullptr;

    FileSafety* m_files = nullptr;
    QString m_filePath;
    QString m_untitledName;
    QString m_importSource;    // canonical path of the imported file, until the first save
    QByteArray m_importDigest; // what that file held then, to recognise it when opened again
    QString m_importNote;
    QString m_recoveryNote;
    QByteArray m_savedBytes; // the content of the last explicit save or open
    QDateTime m_savedTime;   // when that content was written
    bool m_editedOutsideHistory = false;
    bool m_lastEdited = false;
    bool m_discardOnClose = false; // the user chose not to save this content when closing
    bool m_pushingTextStep = false;
    bool m_replaying = false;
    TextSelection m_viewSelection;
    StepCommand* m_openSteps = nullptr; // the typing entry later keystrokes extend
    quint32 m_nextId = 1;               // the next paragraph id to give
    qsizetype m_hint = 0;               // where the last step was: the next is likely near
    // A paragraph's index and where its text starts (TextSelection units), for offsetOf;
    // -1 when a change before it made that unknown.
    mutable qsizetype m_offsetIndex = -1;
    mutable qsizetype m_offsetStart = 0;

    void changeDone();
    void noteEditedState();
    // Replaces lines as `change` says and tells the views; false when nothing changed. Added
    // lines without an id take the id of the line they replace, or a new one.
    bool store(const LineChange& change);
    // Every line gets a new id: the content came from outside (a file, an import).
    void numberLines();
    bool applySteps(const ScriptTransaction& transaction, const QString& name, bool rules,
                    QString* failure);
    // Applies `steps` with the views following, as apply() and the history do; the selection
    // goes to `after`, or to `before` moved with the text when there is none. With `rules`
    // the steps of ruleSteps follow.
    AppliedSteps run(const QList<ScriptStep>& steps, ScriptRange before,
                     const std::optional<ScriptRange>& after, ScriptRange* afterOut = nullptr,
                     bool rules = false);
    // The element changes the rules make after `done` to the paragraphs whose text it changed.
    QList<ScriptStep> ruleSteps(const QList<ScriptStep>& done) const;
    TextSelection selectionOf(ScriptRange range) const;
    ScriptRange rangeOf(TextSelection selection) const;
    void sealHistory();
};
