#include "document/recovery_folder.h"

#include "base/safe_file.h"
#include "model/screenplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString instanceLockPath(const QString& folder, const QString& instance) {
    return folder + u".instance-"_s + instance + u".lock"_s;
}

// Whether the instance that wrote a copy still runs. A note without one (an earlier version)
// or with a name that is no instance's belongs to nobody.
//
// A running instance holds a lock on its lock file's descriptor for as long as it lives, and
// the kernel lets go of it when the process ends however it ends: asking for that lock tells a
// live owner from a dead one even when the dead one's process number went to another program.
bool ownerRunning(const QString& folder, const QString& instance) {
    if (instance.isEmpty() || instance == RecoveryFolder::instance() ||
        QUuid::fromString(instance).isNull())
        return false;
    const QString lockPath = instanceLockPath(folder, instance);
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT && errno != ELOOP;
    const int locked = ::flock(fd, LOCK_SH | LOCK_NB);
    const int error = errno;
    ::close(fd);
    if (locked == 0) {
        QFile::remove(lockPath); // its instance has gone, and it with it
        return false;
    }
    if (error == EWOULDBLOCK)
        return true;
    // A file system without such locks: the lock file's own account of its process.
    QLockFile probe(lockPath);
    probe.setStaleLockTime(0); // stale only once its process is gone
    if (probe.tryLock(0)) {
        probe.unlock(); // and the ended instance's lock file goes with it
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

// The instance a recovery copy's note names.
QString noteOwner(const QString& notePath) {
    const SafeFile::ReadResult about = SafeFile::read(notePath, 64 * 1024);
    if (!about)
        return {};
    return QJsonDocument::fromJson(about.data).object().value(u"instance"_s).toString();
}

} // namespace

namespace RecoveryFolder {

QString path() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(u"Recovery"_s);
}

QString prepared() {
    const QString folder = path();
    if (folder.isEmpty() || !QDir().mkpath(QFileInfo(folder).absolutePath()))
        return {};
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    // Also narrows a folder an earlier version made readable by everyone.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {};
    if ((info.st_mode & 0777) != S_IRWXU && ::chmod(native.constData(), S_IRWXU) != 0)
        return {};
    return folder;
}

std::unique_ptr<QLockFile> claim() {
    const QString folder = prepared();
    if (folder.isEmpty())
        return nullptr;
    const QString lockPath = folder + u".lock"_s;
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Held as long as the instance runs, however long that is; a crashed holder's lock is
    // recognised by its process being gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    QFile::setPermissions(lockPath, ownerReadWrite);
    return lock;
}

QString instance() {
    static const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Held for the rest of the run, beside whichever folder the copies go to.
    static std::unique_ptr<QLockFile> lock;
    const QString folder = path();
    if (!folder.isEmpty() && (!lock || lock->fileName() != instanceLockPath(folder, name))) {
        auto next = std::make_unique<QLockFile>(instanceLockPath(folder, name));
        next->setStaleLockTime(0);
        if (QDir().mkpath(QFileInfo(folder).absolutePath()) && next->tryLock(0)) {
            QFile::setPermissions(next->fileName(), ownerReadWrite);
            lock = std::move(next);
        }
    }
    return name;
}

QStringList copies() {
    const QString folder = prepared();
    if (folder.isEmpty())
        return {};
    const QDir directory(folder);
    QStringList result;
    const QStringList names = directory.entryList({u"*."_s + Screenplay::fileExtension},
                                                  QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString& name : names) {
        const QString copy = directory.filePath(name);
        // Copies of an earlier version may still be readable by others.
        QFile::setPermissions(copy, ownerReadWrite);
        const QString note = copy.chopped(Screenplay::fileExtension.size()) + u"json"_s;
        QFile::setPermissions(note, ownerReadWrite);
        if (ownerRunning(folder, noteOwner(note)))
            continue; // open work of an instance that started beside the one before
        result.append(copy);
    }
    return result;
}

void removeOrphanNotes() {
    const QString folder = prepared();
    if (folder.isEmpty())
        return;
    const QDir directory(folder);
    for (const QString& name : directory.entryList({u"*.json"_s}, QDir::Files)) {
        // "<id>.json" beside "<id>.<extension>"
        const QString copy = directory.filePath(name.chopped(4) + Screenplay::fileExtension);
        const QString note = directory.filePath(name);
        if (QFileInfo::exists(copy) || ownerRunning(folder, noteOwner(note)))
            continue; // a copy's, or that of a running instance, which may be writing it now
        QFile::remove(note);
    }
}

namespace {

const QString openListPrefix = u".open-"_s;
const QString openListSuffix = u".list"_s;

} // namespace

void writeOpenProjects(const QStringList& files) {
    const QString folder = files.isEmpty() ? path() : prepared();
    if (folder.isEmpty())
        return;
    const QString list = QDir(folder).filePath(openListPrefix + instance() + openListSuffix);
    if (files.isEmpty()) {
        QFile::remove(list);
        return;
    }
    QJsonArray paths;
    for (const QString& file : files)
        paths.append(file);
    SafeFile::write(list, QJsonDocument(paths).toJson(QJsonDocument::Compact),
                    SafeFile::Access::ownerOnly);
}

QStringList takeOpenProjectsOfEnded() {
    const QString folder = prepared();
    if (folder.isEmpty())
        return {};
    const QDir directory(folder);
    QStringList result;
    const QStringList lists =
        directory.entryList({openListPrefix + u'*' + openListSuffix}, QDir::Files | QDir::Hidden,
                            QDir::Time | QDir::Reversed);
    for (const QString& name : lists) {
        const QString owner = name.mid(openListPrefix.size()).chopped(openListSuffix.size());
        if (QUuid::fromString(owner).isNull() || owner == instance() || ownerRunning(folder, owner))
            continue;
        const QString list = directory.filePath(name);
        if (const SafeFile::ReadResult read = SafeFile::read(list, 4 * 1024 * 1024)) {
            for (const QJsonValue& file : QJsonDocument::fromJson(read.data).array()) {
                if (file.isString() && QFileInfo(file.toString()).isAbsolute() &&
                    !result.contains(file.toString()))
                    result.append(file.toString());
            }
        }
        QFile::remove(list);
    }
    return result;
}

} // namespace RecoveryFolder
