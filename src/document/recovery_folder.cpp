#include "recovery_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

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

} // namespace RecoveryFolder
