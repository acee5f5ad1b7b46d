#pragma once

#include "base/file_error.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class FileClaim;
class QLockFile;
class ScriptDocument;

// The open documents of the running application: it names the untitled ones, finds a document
// by its file, opens and imports files, takes back what a crash left, and writes every edited
// document when the application is left or ends. No window: the document controller shows
// them and asks the user.
class DocumentSet : public QObject {
    Q_OBJECT

public:
    explicit DocumentSet(QObject* parent = nullptr);
    ~DocumentSet() override;

    QList<ScriptDocument*> documents() const { return m_documents; }
    bool contains(const ScriptDocument* document) const;

    // Takes `document` in, owned, with an untitled name no other open document has.
    void add(ScriptDocument* document);
    // Closes `document` on purpose (nothing of it is left to recover) and lets it go; it is
    // deleted from the event loop. False when it is not in the set.
    bool remove(ScriptDocument* document);
    // Every document, handed over to the caller; the set is empty after.
    QList<ScriptDocument*> takeAll();

    // The open document of the project at `path`, however the path names it.
    ScriptDocument* document(const QString& path) const;
    // The document of the file at `path`: the open one, else a new one read from it (a
    // project) or imported from it (Fountain, Final Draft) and added. `added` says which.
    //
    // An import is an untitled, edited document named after the file, so saving asks where to
    // and the file itself is never written. Opening the file again while its import is open
    // and unsaved, and the file unchanged, gives that import.
    Result<ScriptDocument*> open(const QString& path, bool* added = nullptr);

    // Takes back, edited, the documents a crash left in the recovery folder, with the name and
    // file they had and a note of what was recovered and from when; each is added. Only one
    // running instance does: the copies of another one still running are its open work. The
    // projects that were open then are opened again too, and listed in `reopened`.
    QList<ScriptDocument*> recover(QList<ScriptDocument*>* reopened = nullptr);
    // What recover() left alone and why, each once.
    QStringList takeRecoveryProblems();

    // Whether another running instance of the application has the project at `path` open.
    bool isOpenElsewhere(const QString& path) const;

    // Writes every edited document now.
    void autosaveAll();

    // The untitled name a new document gets: "Untitled", else "Untitled 2" and on.
    QString nextUntitledName() const;

signals:
    void documentAdded(ScriptDocument* document);

private:
    QList<ScriptDocument*> m_documents;
    std::unique_ptr<QLockFile> m_recoveryLock; // held while this instance owns the copies

    std::map<const ScriptDocument*, std::shared_ptr<FileClaim>> m_claims; // their files, held
    QStringList m_recoveryProblems;
    QStringList m_notedProjects; // as last written beside the recovery copies

    QString uniqueUntitledName(const QString& wanted) const;
    void noteOpenProjects();
    void claimFile(ScriptDocument* document);
    Result<ScriptDocument*> import(const QString& path, bool* added);
};
