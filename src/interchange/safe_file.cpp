#include "interchange/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("SafeFile", text);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

ReadFailure failure(ReadFailure::Kind kind, QString reason) {
    return ReadFailure{kind, std::move(reason)};
}

} // namespace

bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

ReadResult read(const QString& path, qsizetype limit) {
    ReadResult result;
    // Non-blocking, so opening a FIFO returns at once; the type is then checked on the
    // descriptor itself, so nothing can be swapped in between.
    Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.failure =
            failure(errno == EISDIR ? ReadFailure::Kind::notRegular : ReadFailure::Kind::cannotOpen,
                    errno == EISDIR ? tr("it is a folder") : systemReason(errno));
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.failure = failure(ReadFailure::Kind::readFailed, systemReason(errno));
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.failure =
            failure(ReadFailure::Kind::notRegular,
                    S_ISDIR(info.st_mode) ? tr("it is a folder") : tr("it is not a regular file"));
        return result;
    }
    const auto tooLarge = [&] {
        result.data.clear();
        result.failure = failure(ReadFailure::Kind::tooLarge,
                                 tr("it is larger than %1 MB, the most a "
                                    "screenplay file may hold")
                                     .arg(double(limit) / (1024 * 1024), 0, 'g', 3));
    };
    if (info.st_size > limit) {
        tooLarge();
        return result;
    }
    // The size may change while reading; read to the end, never past the limit.
    result.data.reserve(qsizetype(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.data.clear();
            result.failure = failure(ReadFailure::Kind::readFailed, systemReason(errno));
            return result;
        }
        if (got == 0)
            break;
        if (result.data.size() + got > limit) {
            tooLarge();
            return result;
        }
        result.data.append(buffer, qsizetype(got));
    }
    return result;
}

std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access) {
    // Unbuffered, so each write reports its own failure instead of a buffered one surfacing
    // (or not) at commit; then synced, so the rename never puts a file with holes in place.
    const QByteArray native = QFile::encodeName(path);
    struct stat before {};
    const bool existed = ::stat(native.constData(), &before) == 0 && S_ISREG(before.st_mode);
    if (access == Access::ownerOnly) {
        // A copy of the user's own: a link put in its place would have it written into
        // whatever file the link points to.
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QCoreApplication::translate("SafeFile",
                                               "it is a symbolic link, and writing to it would "
                                               "change the file it points to");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const int fd = file.handle();
    if (access == Access::ownerOnly && fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int error = errno;
        file.cancelWriting();
        return systemReason(error);
    }
    if (access == Access::keep && existed && fd >= 0) {
        // The new file takes the old one's place with its group (and, for root, its owner),
        // where the system allows it, and its mode.
        // Failing either leaves the file as any new one is: nothing is lost.
        const uid_t owner = ::geteuid() == 0 ? before.st_uid : uid_t(-1);
        if (::fchown(fd, owner, before.st_gid) != 0 && owner != uid_t(-1))
            (void)!::fchown(fd, uid_t(-1), before.st_gid);
        (void)!::fchmod(fd, before.st_mode & 07777);
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        done += qsizetype(written);
    }
    if (fd >= 0 && ::fsync(fd) != 0) {
        const int error = errno;
        file.cancelWriting();
        return systemReason(error);
    }
    if (!file.commit())
        return file.errorString();
    // The rename itself reaches the disk with the folder.
    Descriptor folder(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
    return std::nullopt;
}

} // namespace SafeFile
