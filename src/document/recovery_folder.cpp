#include "document/recovery_folder.h"

#include "interchange/safe_file.h"
#include "model/screenplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString instanceLockPath(const QString& folder, const QString& instance) {
    return folder + u".instance-"_s + instance + u".lock"_s;
}

// Whether the instance that wrote a copy still runs. A note without one (an earlier version)
// or with a name that is no instance's belongs to nobody.
bool ownerRunning(const QString& folder, const QString& instance) {
    if (instance.isEmpty() || instance == RecoveryFolder::instance() ||
        QUuid::fromString(instance).isNull())
        return false;
    QLockFile probe(instanceLockPath(folder, instance));
    probe.setStaleLockTime(0); // stale only once its process is gone
    if (probe.tryLock(0)) {
        probe.unlock(); // and the ended instance's lock file goes with it
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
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
        if (const SafeFile::ReadResult about = SafeFile::read(note, 64 * 1024); about) {
            const QString owner =
                QJsonDocument::fromJson(about.data).object().value(u"instance"_s).toString();
            if (ownerRunning(folder, owner))
                continue; // open work of an instance that started beside the one before
        }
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
        const QString copy = directory.filePath(name.chopped(4) + u'.' + Screenplay::fileExtension);
        if (!QFileInfo::exists(copy))
            QFile::remove(directory.filePath(name));
    }
}

} // namespace RecoveryFolder
