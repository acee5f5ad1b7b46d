#pragma once

#include "base/file_error.h"
#include "model/screenplay.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;
class ScriptDocument;

// Keeps one document's words safe on the disk: the automatic write a moment after each edit,
// the recovery copy (with the note beside it that says what the copy was), and the watch on
// the document's file that notices another program's change. Never writes over such a change
// unasked. Made and owned by its document.
class FileSafety : public QObject {
    Q_OBJECT

public:
    explicit FileSafety(ScriptDocument* document);
    ~FileSafety() override;

    // Writes `bytes` to `path` atomically; the error names the file and the system's reason.
    static std::optional<FileError> writeFile(const QString& path, const QByteArray& bytes);
    // Why `script` is not written to `path`: saved, it would be too large to open again. As a
    // failed save's message; nothing when it can be written.
    static std::optional<FileError> tooLargeToSave(const QString& path, const Screenplay& script);

    // Autosave: a write of an edited document `interval` after its last edit; to the file
    // when it has one, else to the recovery copy.
    void scheduleAutosave();
    void stopAutosave();
    void autosave();
    void setAutosaveInterval(int milliseconds);
    int autosaveInterval() const;
    // Whether the last automatic write failed (and no write succeeded since).
    bool isAutosaveFailing() const { return m_autosaveFailing; }

    // The file as this document last read or wrote it; empty: no file there.
    QByteArray diskBytes() const { return m_diskBytes; }
    // The document read or wrote its file, which holds `bytes` now: any open question about
    // another program's change is settled.
    void noteDiskBytes(const QByteArray& bytes);
    // The same after an explicit save, which also ends a run of failed automatic writes.
    void noteSaved(const QByteArray& bytes) {
        noteDiskBytes(bytes);
        m_autosaveFailing = false;
    }
    // Follows the document's file, from `previous` to the document's file path now.
    void fileMoved(const QString& previous);
    void watch();
    // Whether the document's file may be replaced now: there is none, or it is as this
    // document last saw it. Otherwise the change becomes an external change.
    bool mayOverwrite();
    // The state of the document's file now, comparable with diskBytes(): its bytes, a marker
    // of why it can't be read, or empty when there is no file. `error` says why a present file
    // is no project this program can read.
    QByteArray diskState(std::optional<FileError>* error = nullptr) const;

    // Another program's change of the file, for the user to decide.
    bool hasExternalChange() const { return m_diskConflict; }
    bool externalChangeIsUnreadable(FileError* error = nullptr) const;
    void resolveExternalChange(bool reload);
    void checkDisk();

    // The recovery copy: written beside the application's data, readable by the user alone,
    // with a note of the document's name and file.
    std::optional<FileError> writeRecoveryCopy();
    void discardRecoveryCopy();
    QString recoveryPath() const { return m_recoveryPath; }
    // The content changed: the recovery copy no longer holds it.
    void contentChanged() { m_recoveryCurrent = false; }
    // Whether the current content is safe from a crash: unedited, or in its recovery copy.
    bool isWorkKept() const;
    // Takes the recovery copy at `copyPath` (holding `bytes`) left by a crash into the
    // document, with the name and the file its note gives. Returns the note for the window,
    // with %1 for the document's name, %2 for when the copy was written and %3 for the imported
    // file's name; empty when the copy is no project.
    QString restoreRecovered(const QString& copyPath, const QByteArray& bytes);

    // The application is being ended by a signal, not by a crash: the note of the recovery
    // copy, now and from now on, says so.
    void noteOrderlyEnd();

    // The document was closed on purpose: nothing more is written, and its copy goes.
    void close();

signals:
    void externalChangeConflict();
    void externalChangeUnreadable(const FileError& error);
    void autosaveFailed(const FileError& error);

private:
    ScriptDocument* m_document;
    QTimer* m_autosaveTimer = nullptr;
    QFileSystemWatcher* m_watcher = nullptr;
    QString m_recoveryPath;
    // What the file held when this document last read or wrote it (see diskState); empty: no
    // file there.
    QByteArray m_diskBytes;
    std::optional<FileError> m_unreadableChange; // why another program's version can't be read
    bool m_recoveryCurrent = false;              // the recovery copy holds the current content
    bool m_diskConflict = false;
    bool m_closed = false;          // closed on purpose: nothing more is written for it
    bool m_autosaveFailing = false; // the last automatic write failed
    bool m_endedOrderly = false;    // the application is being ended by a signal

    void writeNote();

    void noteExternalChange(const std::optional<FileError>& error);
    void diskChanged();
};
