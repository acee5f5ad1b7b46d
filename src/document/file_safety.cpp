#include "document/file_safety.h"

#include "base/safe_file.h"
#include "document/recovery_folder.h"
#include "document/script_document.h"
#include "model/screenplay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

// A reason from SafeFile ("it is not a regular file") as a sentence of its own.
QString sentence(const QString& reason) {
    if (reason.isEmpty())
        return reason;
    return reason.front().toUpper() + reason.mid(1) + u'.';
}

QDateTime modified(const QString& path) {
    return SafeFile::lastModified(path);
}

// Beside each recovery copy: what the copy was, so a relaunch can give it back its name and
// its file. The copy itself stays a plain project file.
QString sidecarPath(const QString& recoveryPath) {
    return recoveryPath.chopped(Screenplay::fileExtension.size()) + u"json"_s;
}

} // namespace

FileSafety::FileSafety(ScriptDocument* document)
    : QObject(document)
    , m_document(document)
    , m_autosaveTimer(new QTimer(this))
    , m_watcher(new QFileSystemWatcher(this)) {
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(2000);
    connect(m_autosaveTimer, &QTimer::timeout, this, &FileSafety::autosave);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileSafety::diskChanged);
}

FileSafety::~FileSafety() = default;

std::optional<FileError> FileSafety::writeFile(const QString& path, const QByteArray& bytes) {
    // Written beside the file and renamed over it only once every byte is on the disk: a crash
    // or a full disk leaves the previous file whole.
    const std::optional<QString> reason = SafeFile::write(path, bytes);
    if (!reason)
        return std::nullopt;
    return FileError{FileError::fileWriteUnknown,
                     tr("The document “%1” could not be saved. %2")
                         .arg(QFileInfo(path).fileName(), sentence(*reason))};
}

std::optional<FileError> FileSafety::tooLargeToSave(const QString& path, const Screenplay& script) {
    const std::optional<QString> problem = script.sizeProblem();
    if (!problem)
        return std::nullopt;
    return FileError{FileError::fileWriteUnknown,
                     tr("The document “%1” could not be saved. %2 Shorten it, or move part of it "
                        "into another project.")
                         .arg(QFileInfo(path).fileName(), *problem)};
}

// --- Autosave --------------------------------------------------------------------------------

void FileSafety::scheduleAutosave() {
    if (m_document->isEdited())
        m_autosaveTimer->start();
}

void FileSafety::stopAutosave() {
    m_autosaveTimer->stop();
}

void FileSafety::setAutosaveInterval(int milliseconds) {
    m_autosaveTimer->setInterval(milliseconds);
}

int FileSafety::autosaveInterval() const {
    return m_autosaveTimer->interval();
}

void FileSafety::autosave() {
    m_autosaveTimer->stop();
    if (m_closed || !m_document->isEdited())
        return;
    if (!m_document->hasFile()) {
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
    // A project that would not open again is never written over the last good one.
    std::optional<FileError> error = tooLargeToSave(m_document->filePath(), m_document->script());
    const QByteArray bytes = error ? QByteArray() : m_document->data();
    if (!error)
        error = writeFile(m_document->filePath(), bytes);
    if (error) {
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
    m_document->markWritten();
    discardRecoveryCopy();
}

// --- The file on the disk --------------------------------------------------------------------

void FileSafety::noteDiskBytes(const QByteArray& bytes) {
    m_diskBytes = bytes;
    m_diskConflict = false;
    m_unreadableChange.reset();
}

void FileSafety::fileMoved(const QString& previous) {
    if (!previous.isEmpty())
        m_watcher->removePath(previous);
    watch();
}

void FileSafety::watch() {
    const QString path = m_document->filePath();
    if (!path.isEmpty() && !m_watcher->files().contains(path) && QFileInfo::exists(path))
        m_watcher->addPath(path);
}

QByteArray FileSafety::diskState(std::optional<FileError>* error) const {
    if (error)
        error->reset();
    if (!m_document->hasFile())
        return {};
    const QString path = m_document->filePath();
    // A folder in the file's place can't be written over, so nothing of it is at stake: the
    // next write fails and says why.
    if (QFileInfo(path).isDir())
        return m_diskBytes;
    const SafeFile::ReadResult result = SafeFile::read(path);
    if (result) {
        if (error && !result.data.isEmpty()) {
            if (auto decoded = Screenplay::decoded(result.data); !decoded)
                *error = decoded.error();
        }
        return result.data;
    }
    const QFileInfo info(path);
    if (!SafeFile::exists(path))
        return {};
    if (error)
        *error = FileError{FileError::fileReadUnknown, sentence(result.failure->reason)};
    // No project starts with a zero byte; the size and time tell one unreadable state from
    // the next.
    return QByteArray(1, '\0') + result.failure->reason.toUtf8() + '\0' +
           QByteArray::number(info.size()) + '\0' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

bool FileSafety::mayOverwrite() {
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
        noteExternalChange(error);
    }
    // The change was put to the user, if anyone listens: writing goes on only when they chose
    // to keep this version.
    return !m_diskConflict && m_document->isEdited();
}

void FileSafety::noteExternalChange(const std::optional<FileError>& error) {
    if (m_diskConflict)
        return; // being decided already
    m_diskConflict = true;
    m_unreadableChange = error;
    // The window's content is no longer the file's: closing must not drop it unasked.
    m_document->markUnsaved();
    writeRecoveryCopy();
    if (error)
        emit externalChangeUnreadable(*error);
    else
        emit externalChangeConflict();
}

bool FileSafety::externalChangeIsUnreadable(FileError* error) const {
    if (!m_diskConflict || !m_unreadableChange)
        return false;
    if (error)
        *error = *m_unreadableChange;
    return true;
}

void FileSafety::diskChanged() {
    // Give the other program's write a moment to finish, then look once.
    QTimer::singleShot(100, this, &FileSafety::checkDisk);
}

void FileSafety::checkDisk() {
    if (!m_document->hasFile())
        return;
    const QString path = m_document->filePath();
    watch();
    if (!SafeFile::exists(path)) {
        // Deleted: the window keeps the content, edited, until the user saves it again.
        if (!m_diskConflict) {
            m_diskConflict = true;
            m_unreadableChange.reset();
            m_diskBytes.clear();
            m_document->markUnsaved();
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
    if (!m_document->isEdited() && !error && m_diskBytes == m_document->savedBytes() &&
        !m_document->read(state)) {
        m_diskBytes = state;
        m_document->setSavedVersion(state, modified(path));
        return;
    }
    // Edited, or not a project any more: this version stays, and nothing is written over the
    // other program's until the user says so.
    noteExternalChange(error);
}

void FileSafety::resolveExternalChange(bool reload) {
    if (!m_diskConflict)
        return;
    std::optional<FileError> error;
    const QByteArray bytes = diskState(&error);
    if (reload) {
        if (bytes.isEmpty() || error || m_document->read(bytes))
            return; // nothing to reload: the question stands
        noteDiskBytes(bytes);
        m_document->setSavedVersion(bytes, modified(m_document->filePath()));
        discardRecoveryCopy();
        return;
    }
    // Keeping this version: the other program's version is what the next write replaces.
    noteDiskBytes(bytes);
    m_document->markUnsaved();
    m_autosaveTimer->start();
}

// --- Recovery copies -------------------------------------------------------------------------

std::optional<FileError> FileSafety::writeRecoveryCopy() {
    const auto failed = [this](const QString& reason) {
        return FileError{FileError::fileWriteUnknown,
                         tr("The recovery copy of “%1” could not be written. %2")
                             .arg(m_document->displayName(), reason)};
    };
    const QString directory = RecoveryFolder::prepared();
    if (directory.isEmpty())
        return failed(tr("The folder for recovery copies cannot be made."));
    if (m_recoveryPath.isEmpty())
        m_recoveryPath = QDir(directory).filePath(
            QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + Screenplay::fileExtension);
    // Only the user may read them: a screenplay is private.
    if (auto reason =
            SafeFile::write(m_recoveryPath, m_document->data(), SafeFile::Access::ownerOnly))
        return failed(sentence(*reason));
    writeNote();
    m_recoveryCurrent = true;
    return std::nullopt;
}

void FileSafety::writeNote() {
    QJsonObject about;
    about[u"name"_s] = m_document->displayName();
    about[u"instance"_s] = RecoveryFolder::instance();
    if (m_endedOrderly)
        about[u"ending"_s] = u"signal"_s; // the copy outlives an end that was no crash
    if (m_document->hasFile()) {
        about[u"file"_s] = m_document->filePath();
        // To tell, after a crash, whether the file is still the one this copy was made from.
        about[u"fileDigest"_s] = QString::fromLatin1(
            QCryptographicHash::hash(m_diskBytes, QCryptographicHash::Sha256).toHex());
    } else if (!m_document->importedFrom().isEmpty()) {
        about[u"importedFrom"_s] = m_document->importedFrom();
        about[u"importDigest"_s] = QString::fromLatin1(m_document->importDigest().toHex());
    }
    SafeFile::write(sidecarPath(m_recoveryPath), QJsonDocument(about).toJson(),
                    SafeFile::Access::ownerOnly);
}

void FileSafety::noteOrderlyEnd() {
    m_endedOrderly = true;
    if (!m_recoveryPath.isEmpty() && QFileInfo::exists(m_recoveryPath))
        writeNote();
}

void FileSafety::discardRecoveryCopy() {
    if (m_recoveryPath.isEmpty())
        return;
    QFile::remove(m_recoveryPath);
    QFile::remove(sidecarPath(m_recoveryPath));
    m_recoveryPath.clear();
    m_recoveryCurrent = false;
}

bool FileSafety::isWorkKept() const {
    return !m_document->isEdited() || (m_recoveryCurrent && !m_recoveryPath.isEmpty());
}

void FileSafety::close() {
    m_closed = true;
    m_autosaveTimer->stop();
    discardRecoveryCopy();
}

QString FileSafety::restoreRecovered(const QString& path, const QByteArray& bytes) {
    // Typing and pasting may have taken it past what a project can hold: it comes back all the
    // same, and Save says what is too large.
    if (m_document->read(bytes, Screenplay::Limits::none))
        return {}; // not a project: the file stays for the user to look at
    const SafeFile::ReadResult aboutFile = SafeFile::read(sidecarPath(path), 64 * 1024);
    QFile::setPermissions(sidecarPath(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonObject about =
        aboutFile ? QJsonDocument::fromJson(aboutFile.data).object() : QJsonObject();
    const QString file = about.value(u"file"_s).toString();
    const QString importedFrom = about.value(u"importedFrom"_s).toString();
    // Ended by a signal (the session ending, `kill`): no crash, though the copy is all there is.
    const bool ended = about.value(u"ending"_s).toString() == u"signal"_s;
    QString note;
    if (!file.isEmpty() && QFileInfo(file).isAbsolute()) {
        // Save goes back to the file; if another program changed it since, Save asks.
        m_document->setFilePath(QDir::cleanPath(file));
        const QString filePath = m_document->filePath();
        const QByteArray expected =
            QByteArray::fromHex(about.value(u"fileDigest"_s).toString().toLatin1());
        std::optional<FileError> unreadable;
        const QByteArray state = diskState(&unreadable);
        const bool exists = SafeFile::exists(filePath);
        if (!unreadable && !state.isEmpty()) {
            // Revert goes back to the file as it is.
            m_document->setSavedVersion(state, modified(filePath));
        }
        if (exists && QCryptographicHash::hash(state, QCryptographicHash::Sha256) == expected) {
            m_diskBytes = state;
            note = ended ? tr("Recovered after the application was ended: “%1” as it was %2, "
                              "not yet saved to its file.")
                         : tr("Recovered after a crash: “%1” as it was %2, not yet saved to its "
                              "file.");
        } else {
            // Not what this document last wrote: a state no file can be in, so the next copy
            // made of it does not take the other program's file for its own.
            m_diskBytes = exists ? QByteArray(1, '\0') + "changed after a crash" : QByteArray();
            m_diskConflict = true;
            m_unreadableChange = exists ? unreadable : std::nullopt;
            note = ended ? tr("Recovered after the application was ended: “%1” as it was %2. "
                              "Its file changed since; Save asks before replacing it.")
                         : tr("Recovered after a crash: “%1” as it was %2. Its file changed "
                              "since; Save asks before replacing it.");
        }
    } else {
        const QString wanted = about.value(u"name"_s).toString();
        if (!wanted.isEmpty())
            m_document->setUntitledName(wanted);
        if (!importedFrom.isEmpty()) {
            m_document->setImportSource(
                importedFrom,
                QByteArray::fromHex(about.value(u"importDigest"_s).toString().toLatin1()));
        }
        if (importedFrom.isEmpty())
            note = ended ? tr("Recovered after the application was ended: “%1” as it was %2, "
                              "never saved.")
                         : tr("Recovered after a crash: “%1” as it was %2, never saved.");
        else
            note = ended ? tr("Recovered after the application was ended: “%1” as it was %2, "
                              "imported from “%3” and never saved as a project.")
                         : tr("Recovered after a crash: “%1” as it was %2, imported from “%3” "
                              "and never saved as a project.");
    }
    m_recoveryPath = path;
    m_recoveryCurrent = true;
    m_document->markUnsaved();
    // The copy is this instance's open work now: its note names it, and no longer the end of
    // the one before.
    writeNote();
    return note;
}
