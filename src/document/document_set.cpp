#include "document/document_set.h"

#include "base/safe_file.h"
#include "document/file_claim.h"
#include "document/recovery_folder.h"
#include "document/script_document.h"
#include "formats/file_formats.h"
#include "interchange/fountain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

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

DocumentSet::DocumentSet(QObject* parent)
    : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Leaving the application or ending it writes every edited document at once.
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive)
                        autosaveAll();
                });
        connect(app, &QCoreApplication::aboutToQuit, this, &DocumentSet::autosaveAll);
    }
}

DocumentSet::~DocumentSet() {
    qDeleteAll(takeAll());
}

bool DocumentSet::contains(const ScriptDocument* document) const {
    return std::find(m_documents.cbegin(), m_documents.cend(), document) != m_documents.cend();
}

void DocumentSet::autosaveAll() {
    for (ScriptDocument* document : std::as_const(m_documents))
        document->autosave();
}

QList<ScriptDocument*> DocumentSet::takeAll() {
    QList<ScriptDocument*> all;
    all.swap(m_documents);
    m_claims.clear();
    return all;
}

QString DocumentSet::nextUntitledName() const {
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

QString DocumentSet::uniqueUntitledName(const QString& wanted) const {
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

void DocumentSet::add(ScriptDocument* document) {
    document->setParent(this);
    if (!document->hasFile()) {
        document->setUntitledName(document->untitledName().isEmpty()
                                      ? nextUntitledName()
                                      : uniqueUntitledName(document->untitledName()));
    }
    m_documents.append(document);
    connect(document, &ScriptDocument::filePathChanged, this, &DocumentSet::noteOpenProjects);
    connect(document, &ScriptDocument::filePathChanged, this,
            [this, document] { claimFile(document); });
    claimFile(document);
    noteOpenProjects();
    emit documentAdded(document);
}

void DocumentSet::claimFile(ScriptDocument* document) {
    m_claims.erase(document);
    if (!document->hasFile())
        return;
    // Not had: another instance has the file open too, which only a race of two launches
    // allows. This one goes on; the other says the file is open here when asked for it.
    if (std::shared_ptr<FileClaim> claim = FileClaim::take(canonicalPath(document->filePath())))
        m_claims[document] = std::move(claim);
}

bool DocumentSet::isOpenElsewhere(const QString& path) const {
    return FileClaim::heldElsewhere(canonicalPath(path));
}

void DocumentSet::noteOpenProjects() {
    QStringList files;
    for (ScriptDocument* document : std::as_const(m_documents)) {
        if (document->hasFile())
            files.append(document->filePath());
    }
    if (files == m_notedProjects)
        return;
    m_notedProjects = files;
    RecoveryFolder::writeOpenProjects(files);
}

bool DocumentSet::remove(ScriptDocument* document) {
    if (!m_documents.removeOne(document))
        return false;
    disconnect(document, &ScriptDocument::filePathChanged, this, nullptr);
    m_claims.erase(document);
    noteOpenProjects();
    document->close();
    document->deleteLater();
    return true;
}

ScriptDocument* DocumentSet::document(const QString& path) const {
    const QString wanted = canonicalPath(path);
    for (ScriptDocument* document : m_documents) {
        if (document->hasFile() && canonicalPath(document->filePath()) == wanted)
            return document;
    }
    return nullptr;
}

Result<ScriptDocument*> DocumentSet::open(const QString& path, bool* added) {
    if (added)
        *added = false;
    if (const FileFormat* format = Formats::forPath(path);
        format && format->reader && format != &Formats::project())
        return import(path, added);
    if (ScriptDocument* open = document(path))
        return open;
    if (isOpenElsewhere(path)) {
        // Two windows never edit one file: each would write over the other's work.
        return FileError{FileError::fileReadUnknown,
                         tr("The document “%1” is open in another window of the application. "
                            "Work on it there, or close it there to open it here.")
                             .arg(QFileInfo(path).fileName())};
    }
    auto* document = new ScriptDocument;
    if (auto error = document->readFrom(path)) {
        delete document;
        FileError presented = *error;
        presented.message = tr("The document “%1” could not be opened. %2")
                                .arg(QFileInfo(path).fileName(), error->message);
        return presented;
    }
    add(document);
    if (added)
        *added = true;
    return document;
}

Result<ScriptDocument*> DocumentSet::import(const QString& path, bool* added) {
    const QString source = canonicalPath(path);
    const QByteArray digest = contentDigest(path);
    if (!digest.isEmpty()) {
        // The same file opened twice is the same import, as long as neither changed.
        for (ScriptDocument* open : m_documents) {
            if (!open->hasFile() && open->importedFrom() == source &&
                open->importDigest() == digest)
                return open;
        }
    }
    QStringList dropped;
    Result<Screenplay> imported = Formats::read(path, &dropped);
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
    add(document);
    if (added)
        *added = true;
    return document;
}

namespace {

// The largest recovery copy read back: far past what a project can hold, since the editor
// takes whatever is typed or pasted and the copy is then the only place the work is.
constexpr qsizetype recoveryCopyLimit = 8 * Screenplay::maxFileSize;

} // namespace

QList<ScriptDocument*> DocumentSet::recover(QList<ScriptDocument*>* reopened) {
    QList<ScriptDocument*> result;
    if (reopened)
        reopened->clear();
    if (!m_recoveryLock) {
        m_recoveryLock = RecoveryFolder::claim();
        if (!m_recoveryLock)
            return result;
    }
    for (const QString& path : RecoveryFolder::copies()) {
        if (QFileInfo(path).isSymLink()) {
            // Autosave would write through it into whatever file it points to.
            m_recoveryProblems.append(
                tr("The recovery copy “%1” was left alone: it is a link to another file, and "
                   "writing to it would change that file.")
                    .arg(QFileInfo(path).fileName()));
            continue;
        }
        // Work typed or pasted past what a project can hold is kept in its copy all the same.
        const SafeFile::ReadResult copy = SafeFile::read(path, recoveryCopyLimit);
        if (!copy) {
            m_recoveryProblems.append(
                tr("The recovery copy “%1” could not be read (%2); it was left in %3.")
                    .arg(QFileInfo(path).fileName(), copy.failure->reason,
                         QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
            continue;
        }
        auto* document = new ScriptDocument;
        const QString note = document->restoreRecovered(path, copy.data);
        if (note.isEmpty()) {
            delete document; // not a project: leave the file for the user to look at
            m_recoveryProblems.append(
                tr("The recovery copy “%1” is not a project this version can open; it was left "
                   "in %2.")
                    .arg(QFileInfo(path).fileName(),
                         QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
            continue;
        }
        const QString written = ScriptDocument::whenWritten(QFileInfo(path).lastModified());
        add(document);
        // Said in its window until the writer dismisses it; only the note about an import
        // names a third thing.
        const QString imported = document->importedFrom();
        document->setRecoveryNote(imported.isEmpty() ? note.arg(document->displayName(), written)
                                                     : note.arg(document->displayName(), written,
                                                                QFileInfo(imported).fileName()));
        result.append(document);
    }
    RecoveryFolder::removeOrphanNotes();
    // The projects open at the crash come back beside the copies; one that is gone or no
    // longer opens was closed for good.
    for (const QString& file : RecoveryFolder::takeOpenProjectsOfEnded()) {
        if (Formats::forPath(file) != &Formats::project() || document(file))
            continue;
        bool added = false;
        Result<ScriptDocument*> opened = open(file, &added);
        if (opened && added && reopened)
            reopened->append(opened.value());
    }
    return result;
}

QStringList DocumentSet::takeRecoveryProblems() {
    return std::exchange(m_recoveryProblems, {});
}
