#include "base/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

// The context translators find this file's texts under.
class SafeFileText {
    Q_DECLARE_TR_FUNCTIONS(SafeFileText)
};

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

bool hasRawBytes(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

QByteArray nativeName(const QString& name) {
    if (!hasRawBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            bytes += QStringView(name).sliced(start, i - start).toUtf8();
            bytes += char(c.unicode() - 0xDC00);
            start = i + 1;
        }
    }
    bytes += QStringView(name).sliced(start).toUtf8();
    return bytes;
}

QString fromNativeName(const QByteArray& name) {
    // The length of the UTF-8 character at `i`, or 0 when the byte there starts none.
    const auto character = [&name](qsizetype i) -> int {
        const auto byte = [&](qsizetype k) { return k < name.size() ? uchar(name[k]) : 0; };
        const uchar lead = byte(i);
        if (lead < 0x80)
            return 1;
        const auto follows = [&](qsizetype k) { return (byte(k) & 0xC0) == 0x80; };
        if (lead >= 0xC2 && lead <= 0xDF)
            return follows(i + 1) ? 2 : 0;
        if (lead >= 0xE0 && lead <= 0xEF) {
            const uchar second = byte(i + 1);
            // No overlong forms, no surrogates.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
                return 0;
            return follows(i + 1) && follows(i + 2) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const uchar second = byte(i + 1);
            if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
                return 0;
            return follows(i + 1) && follows(i + 2) && follows(i + 3) ? 4 : 0;
        }
        return 0;
    };
    QString result;
    qsizetype start = 0;
    bool raw = false;
    for (qsizetype i = 0; i < name.size();) {
        if (const int length = character(i)) {
            i += length;
            continue;
        }
        raw = true;
        result += QString::fromUtf8(name.constData() + start, i - start);
        result += QChar(char16_t(0xDC00 + uchar(name[i])));
        start = ++i;
    }
    if (!raw)
        return QFile::decodeName(name);
    result += QString::fromUtf8(name.constData() + start, name.size() - start);
    return result;
}

bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(nativeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(nativeName(path).constData(), &info) == 0;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(nativeName(a).constData(), &first) == 0 &&
           ::stat(nativeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

QDateTime lastModified(const QString& path) {
    if (!hasRawBytes(path))
        return QFileInfo(path).lastModified();
    struct stat info {};
    if (::stat(nativeName(path).constData(), &info) != 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

ReadResult read(const QString& path, qsizetype limit) {
    ReadResult result;
    // Non-blocking, so opening a FIFO returns at once; the type is then checked on the
    // descriptor itself, so nothing can be swapped in between.
    Descriptor fd(
        ::open(nativeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.failure =
            failure(errno == EISDIR ? ReadFailure::Kind::notRegular : ReadFailure::Kind::cannotOpen,
                    errno == EISDIR ? SafeFileText::tr("it is a folder") : systemReason(errno));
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
                    S_ISDIR(info.st_mode) ? SafeFileText::tr("it is a folder")
                                          : SafeFileText::tr("it is not a regular file"));
        return result;
    }
    const auto tooLarge = [&] {
        result.data.clear();
        result.failure = failure(ReadFailure::Kind::tooLarge,
                                 SafeFileText::tr("it is larger than %1 MB, the most a "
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

namespace {

// The same as the write below for a name Qt's own file classes cannot reach: a new file
// beside the destination, renamed over it once every byte is on the disk.
std::optional<QString> writeRaw(const QByteArray& native, const QByteArray& bytes, Access access,
                                const struct stat* before) {
    // A file made read-only is kept from being written over, as QSaveFile keeps it; the
    // rename below would replace it all the same.
    if (before && ::access(native.constData(), W_OK) != 0)
        return systemReason(errno);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : native.left(std::max<qsizetype>(slash, 1));
    QByteArray temporary = folder + "/.orlith-XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return systemReason(errno);
    const auto failed = [&](int error) -> std::optional<QString> {
        ::unlink(temporary.constData());
        return systemReason(error);
    };
    mode_t mode = access == Access::ownerOnly ? S_IRUSR | S_IWUSR : 0666;
    if (access == Access::keep) {
        if (before) {
            const uid_t owner = ::geteuid() == 0 ? before->st_uid : uid_t(-1);
            if (::fchown(fd.get(), owner, before->st_gid) != 0 && owner != uid_t(-1))
                (void)!::fchown(fd.get(), uid_t(-1), before->st_gid);
            mode = before->st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
    }
    if (::fchmod(fd.get(), mode) != 0)
        return failed(errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        done += qsizetype(written);
    }
    if (::fsync(fd.get()) != 0)
        return failed(errno);
    if (::rename(temporary.constData(), native.constData()) != 0)
        return failed(errno);
    Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0)
        ::fsync(directory.get());
    return std::nullopt;
}

} // namespace

std::optional<QString> write(const QString& path, const QByteArray& bytes, Access access) {
    // Unbuffered, so each write reports its own failure instead of a buffered one surfacing
    // (or not) at commit; then synced, so the rename never puts a file with holes in place.
    const QByteArray native = nativeName(path);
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
    if (hasRawBytes(path)) {
        // As QSaveFile does: through a link, the file it points to is the one replaced, and
        // the link stays.
        struct stat link {};
        if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (char* target = ::realpath(native.constData(), nullptr)) {
                const QByteArray resolved(target);
                std::free(target);
                return writeRaw(resolved, bytes, access, existed ? &before : nullptr);
            }
        }
        return writeRaw(native, bytes, access, existed ? &before : nullptr);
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
