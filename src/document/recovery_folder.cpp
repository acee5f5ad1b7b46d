#include "recovery_folder.h"

#include "screenplay.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions ownerReadWrite =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
