#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The two ways this program touches a screenplay on disk. Reading takes regular files only, so
// a FIFO or a device named like a screenplay can neither hang the caller nor fill its memory;
// writing goes beside the destination and is renamed over it only once every byte is known to
// be on the disk, so a full disk or a crash leaves the previous file whole.
namespace SafeFile {

// The most any screenplay file of any format may hold.
inline constexpr qsizetype maxInputSize = 32 * 1024 * 1024;

struct ReadFailure {
    enum class Kind {
        cannotOpen, // missing, no permission, …: `reason` is the system's text
        notRegular, // a folder, FIFO, socket or device
        tooLarge,   // over the limit asked for
        readFailed, // an I/O error while reading: `reason` is the system's text
    };
    Kind kind = Kind::cannotOpen;
    QString reason; // a lower-case phrase to follow "Couldn’t read “x”: "
};

struct ReadResult {
    QByteArray data;
    std::optional<ReadFailure> failure;
    explicit operator bool() const { return !failure; }
};

// The whole file at `path`, which must be a regular file (a symbolic link to one is fine) of
// at most `limit` bytes. Never blocks on a FIFO or a device.
ReadResult read(const QString& path, qsizetype limit = maxInputSize);

// Whether `path` names a regular file (after following links); false when it does not exist.
bool isRegularFile(const QString& path);
// Whether anything is at `path` (a link counts, whatever it points to).
bool exists(const QString& path);
// Whether `a` and `b` name the same file (after following links); false when either is missing.
bool sameFile(const QString& a, const QString& b);
// When the file at `path` was last changed; invalid when there is none.
QDateTime lastModified(const QString& path);

// File names are bytes: one that is not UTF-8 keeps each byte that is not part of a UTF-8
// character as a lone surrogate U+DC80–U+DCFF, so the name comes back byte for byte. Every
// other name is the same as QFile::decodeName and QFile::encodeName give.
QString fromNativeName(const QByteArray& name);
QByteArray nativeName(const QString& name);
// Whether `name` holds such bytes, which Qt's own file classes cannot reach.
bool hasRawBytes(const QString& name);

enum class Access {
    keep,      // an existing file keeps its permissions; a new one gets the usual 0666 & ~umask
    ownerOnly, // 0600 from the moment the bytes are written (recovery copies)
};

// Writes `bytes` to `path` atomically. Returns the system's reason ("No space left on device")
// when any byte did not reach the disk; the file at `path` is then exactly as it was.
std::optional<QString> write(const QString& path, const QByteArray& bytes,
                             Access access = Access::keep);

} // namespace SafeFile
