#include "base/safe_file.h"

#include "file_size_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class SafeFileTest : public testing::Test {
protected:
    QTemporaryDir dir;

    QString make(const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    }
};

TEST_F(SafeFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    using Kind = SafeFile::ReadFailure::Kind;
    const QString fifo = dir.filePath(u"pipe.fountain"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(u"zero.orlithscript"_s);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero));
    const QString linked = dir.filePath(u"linked.fountain"_s);
    ASSERT_TRUE(QFile::link(make(u"real.fountain"_s, "abc"), linked));

    const struct {
        QString path;
        qsizetype limit;
        std::optional<Kind> fault;
    } cases[] = {
        {make(u"a.fountain"_s, "abc"), 3, std::nullopt},
        {linked, 3, std::nullopt},
        {make(u"empty.fountain"_s, ""), 3, std::nullopt},
        {make(u"big.fountain"_s, "abcd"), 3, Kind::tooLarge},
        {fifo, 3, Kind::notRegular}, // would block forever if opened for reading as usual
        {zero, 3, Kind::notRegular}, // would read until memory runs out
        {dir.path(), 3, Kind::notRegular},
        {dir.filePath(u"missing.fountain"_s), 3, Kind::cannotOpen},
    };
    for (const auto& c : cases) {
        const SafeFile::ReadResult r = SafeFile::read(c.path, c.limit);
        if (!c.fault) {
            EXPECT_TRUE(r) << c.path.toStdString();
            continue;
        }
        ASSERT_FALSE(r) << c.path.toStdString();
        EXPECT_EQ(r.failure->kind, *c.fault) << c.path.toStdString();
        EXPECT_FALSE(r.failure->reason.isEmpty());
        EXPECT_TRUE(r.data.isEmpty());
    }
    EXPECT_EQ(SafeFile::read(linked).data, "abc");
    EXPECT_FALSE(SafeFile::isRegularFile(fifo));
    EXPECT_FALSE(SafeFile::isRegularFile(zero));
    EXPECT_TRUE(SafeFile::isRegularFile(linked));
}

TEST_F(SafeFileTest, AFailedWriteLeavesTheOldFileAndSaysWhy) {
    // Small outputs matter most: they fit in a write buffer, where a failure hides until close.
    for (const qsizetype size : {qsizetype(1), qsizetype(12 * 1024), qsizetype(16 * 1024),
                                 qsizetype(16 * 1024 + 1), qsizetype(200 * 1024)}) {
        const QString path = make(u"out.fountain"_s, "the old file");
        std::optional<QString> error;
        {
            FileSizeLimit limit(0);
            error = SafeFile::write(path, QByteArray(size, 'x'));
        }
        ASSERT_TRUE(error) << size;
        EXPECT_EQ(*error, u"File too large"_s) << size;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the old file") << size;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << "no temporary file is left behind";
    }
}

TEST_F(SafeFileTest, WritesAndKeepsOrNarrowsPermissions) {
    const QString path = dir.filePath(u"copy.orlithscript"_s);
    ASSERT_FALSE(SafeFile::write(path, "one", SafeFile::Access::ownerOnly));
    EXPECT_EQ(SafeFile::read(path).data, "one");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QString shared = make(u"shared.fountain"_s, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    ASSERT_FALSE(SafeFile::write(shared, "new"));
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(SafeFile::read(shared).data, "new");
}

// A file written over keeps its group (and, written by root, its owner) with its mode: a
// project shared with a group stays shared.
TEST_F(SafeFileTest, WritingOverAFileKeepsItsOwnerAndGroup) {
    // Root may give any group; anyone else one of their own other than their first.
    gid_t group = 1;
    if (::geteuid() != 0) {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        group = gid_t(-1);
        for (int i = 0; i < count; ++i)
            if (groups[i] != ::getegid())
                group = groups[i];
        if (group == gid_t(-1))
            GTEST_SKIP() << "belongs to no second group to give the file";
    }
    const uid_t owner = ::geteuid() == 0 ? 1 : ::geteuid();
    const QString shared = make(u"group.orlithscript"_s, "old");
    const QByteArray native = QFile::encodeName(shared);
    ASSERT_EQ(::chown(native.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    ASSERT_FALSE(SafeFile::write(shared, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(native.constData(), &info), 0);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(SafeFile::read(shared).data, "new");
}

} // namespace

namespace {

// Writing through a link to a project (one kept in a synced folder, say) changes the project it
// points to and leaves the link a link, whatever bytes the link's name holds.
TEST_F(SafeFileTest, WritingThroughALinkChangesTheFileItPointsTo) {
    for (const QByteArray& name : {QByteArray("link.orlithscript"), QByteArray("link\xff.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString target = make(u"target.orlithscript"_s, "old");
        const QByteArray link = QFile::encodeName(dir.path()) + '/' + name;
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
        ASSERT_FALSE(SafeFile::write(SafeFile::fromNativeName(link), "new"));
        struct stat info {};
        ASSERT_EQ(::lstat(link.constData(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(SafeFile::read(target).data, "new");
        ::unlink(link.constData());
    }
}

// A file its owner made read-only is not written over, whatever bytes its name holds (root may
// write anything, so this shows only for a user).
TEST_F(SafeFileTest, AReadOnlyFileIsNotWrittenOver) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write over any file";
    for (const QByteArray& name :
         {QByteArray("locked.orlithscript"), QByteArray("locked\xff.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray native = QFile::encodeName(dir.path()) + '/' + name;
        const QString path = SafeFile::fromNativeName(native);
        ASSERT_FALSE(SafeFile::write(path, "final draft"));
        ASSERT_EQ(::chmod(native.constData(), 0444), 0);
        EXPECT_TRUE(SafeFile::write(path, "new"));
        EXPECT_EQ(SafeFile::read(path).data, "final draft");
    }
}

} // namespace
