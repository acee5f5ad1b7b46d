#include "document/file_claim.h"

#include "base/safe_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The claims this process holds, by file.
QHash<QString, std::weak_ptr<FileClaim>>& held() {
    static QHash<QString, std::weak_ptr<FileClaim>> claims;
    return claims;
}

// One lock file per project, named after its path, beside the application's data: the user's
// own, and shared by every instance that user runs.
QString lockPath(const QString& canonicalPath) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return {};
    const QByteArray name =
        QCryptographicHash::hash(SafeFile::nativeName(canonicalPath), QCryptographicHash::Sha256)
            .toHex()
            .left(40);
    return QDir(base).filePath(u"Open/"_s + QString::fromLatin1(name) + u".lock"_s);
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

FileClaim::FileClaim(QString key, QString lockPath, int fd)
    : m_key(std::move(key))
    , m_lockPath(std::move(lockPath))
    , m_fd(fd) {}

FileClaim::~FileClaim() {
    held().remove(m_key);
    if (m_fd >= 0) {
        // Removed while still locked: whoever opened it meanwhile sees it gone once they lock.
        ::unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_fd);
    }
}

std::shared_ptr<FileClaim> FileClaim::take(const QString& canonicalPath) {
    if (const std::shared_ptr<FileClaim> mine = held().value(canonicalPath).lock())
        return mine;
    const QString path = lockPath(canonicalPath);
    // Nowhere to keep the lock: the file is this instance's as far as anyone can tell.
    std::shared_ptr<FileClaim> claim(new FileClaim(canonicalPath, path, -1));
    if (!path.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath())) {
        const QByteArray native = QFile::encodeName(path);
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int fd =
                ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0)
                break;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error != EWOULDBLOCK)
                    break; // a file system without locks
                if (attempt >= 2)
                    return nullptr;  // another instance has it open
                QThread::msleep(10); // or one only looking, for a moment
                continue;
            }
            if (sameFile(fd, native)) {
                claim.reset(new FileClaim(canonicalPath, path, fd));
                break;
            }
            ::close(fd); // released and removed meanwhile: the next one is made anew
        }
    }
    held().insert(canonicalPath, claim);
    return claim;
}

bool FileClaim::heldElsewhere(const QString& canonicalPath) {
    if (held().value(canonicalPath).lock())
        return false;
    const QString path = lockPath(canonicalPath);
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}
