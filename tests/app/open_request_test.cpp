// The shell's side of open requests: one message per request, and a single-instance socket
// that no number of idle or foreign connections can take away.

#include "app/scripts_app_delegate.h"
#include "app/single_instance.h"
#include "document/script_document.h"
#include "shell_fixture.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui_test_support.h"
#include "wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class OpenRequest : public ShellFixture {
protected:
    void TearDown() override {
        ShellFixture::TearDown();
        settle();
    }
    QStringList missing(int count) const {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << dir.filePath(u"missing-%1.orlithscript"_s.arg(i));
        return paths;
    }
};

// A request of N paths that fail is one message, whichever way it came; a single failure is
// shown as it always was.
TEST_F(OpenRequest, FailuresOfOneRequestAreOneMessage) {
    const auto single = missing(1);
    delegate->handleRequest(single);
    settle();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].contains(u"files could not be opened"_s)) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(u"missing-0"_s)) << errors[0].toStdString();

    struct Case {
        int count;
        bool atLaunch;
    };
    for (const Case c : {Case{3, false}, Case{3, true}, Case{3300, false}}) {
        SCOPED_TRACE(c.count);
        errors.clear();
        const QStringList paths = missing(c.count);
        if (c.atLaunch)
            delegate->applicationDidFinishLaunching(paths);
        else
            delegate->handleRequest(paths);
        settle();
        ASSERT_EQ(errors.size(), 1);
        const QStringList lines = errors[0].split(u'\n');
        EXPECT_EQ(lines[0], u"%1 files could not be opened:"_s.arg(c.count));
        // The first few by name, then how many more.
        const int shown = std::min(c.count, 5);
        ASSERT_EQ(lines.size(), 1 + shown + (c.count > 5 ? 1 : 0)) << errors[0].toStdString();
        for (int i = 0; i < shown; ++i)
            EXPECT_TRUE(lines[1 + i].contains(u"missing-%1"_s.arg(i)))
                << lines[1 + i].toStdString();
        if (c.count > 5) {
            EXPECT_EQ(lines.last(), u"… and %1 more."_s.arg(c.count - 5));
        }
        EXPECT_EQ(delegate->opening(), 0);
    }
    // Two requests are two messages.
    errors.clear();
    delegate->handleRequest(missing(2));
    delegate->handleRequest(missing(2));
    settle();
    EXPECT_EQ(errors.size(), 2);
}

// Forwards `files` from a thread of its own, as a later launch would; the instance answers from
// this thread's event loop meanwhile.
bool forwardFromAnotherThread(const QString& name, const QStringList& files) {
    std::atomic<bool> ok = false;
    std::thread launch([&] {
        SingleInstance client(name);
        ok = client.forward(files, 5000);
    });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (ok)
            break;
    }
    launch.join();
    // The files are opened on the launch's "go", which it sent just before it ended.
    if (ok)
        QTest::qWait(100);
    return ok;
}

// A raw connection that sends nothing.
int idleConnection(const QString& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(name);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (errno != EAGAIN)
            break;
        QApplication::processEvents(); // the backlog is full until the server accepts
    }
    ::close(fd);
    return -1;
}

TEST(SingleInstanceTest, IdleAndOversizedConnectionsAreDropped) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);
    QLocalSocket quiet, slow, huge;
    for (QLocalSocket* s : {&quiet, &slow, &huge}) {
        s->connectToServer(instance.name());
        ASSERT_TRUE(s->waitForConnected(1000));
    }
    slow.write(R"({"files": [)");
    slow.flush();
    huge.write(QByteArray(4 * 1024 * 1024 + 2, 'a'));
    QElapsedTimer clock;
    clock.start();
    const auto closed = [](QLocalSocket& s) {
        return [&s] { return s.state() == QLocalSocket::UnconnectedState; };
    };
    EXPECT_TRUE(waitFor(closed(huge), 2000));
    EXPECT_TRUE(waitFor(closed(quiet), 4000));
    EXPECT_TRUE(waitFor(closed(slow), 1000));
    EXPECT_GE(clock.elapsed(), SingleInstance::idleTimeout - 500);
    EXPECT_EQ(requests.count(), 0);
    EXPECT_TRUE(instance.isListening());
}

// With this process short of descriptors, a flood of idle connections once made the server
// stop listening and its socket file vanish; extra connections are now closed as they come,
// and a later launch is still answered.
TEST(SingleInstanceTest, AFloodOfConnectionsLeavesTheSocketListening) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // New descriptors take the lowest free numbers: the limit leaves room for the flood's own
    // ends and a few of the server's, never for one server end per connection.
    const auto open = QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    constexpr int flood = 400;
    const rlimit tight{rlim_t(open.size() + flood + 100), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> clients;
    for (int i = 0; i < flood; ++i) {
        const int fd = idleConnection(instance.name());
        if (fd >= 0)
            clients.push_back(fd);
        if (i % 8 == 0)
            QApplication::processEvents();
    }
    settle();
    EXPECT_TRUE(instance.isListening());
    EXPECT_TRUE(QFileInfo::exists(instance.name()));
    for (const int fd : clients)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_GE(clients.size(), size_t(flood) - 5);

    EXPECT_TRUE(forwardFromAnotherThread(instance.name(), {u"/tmp/a.fountain"_s}));
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].toStringList(), QStringList{u"/tmp/a.fountain"_s});
}

// A launch that gave up on a busy instance leaves nothing behind: free again, the instance
// opens nothing of it, so the launch that went on alone is the only one with the file. A launch
// that waits long enough hands its files over, once.
TEST(SingleInstanceTest, ALaunchThatGaveUpLeavesNoRequestBehind) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);
    const struct {
        int patience;
        bool handedOver;
    } cases[] = {{200, false}, {5000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patience);
        requests.clear();
        std::atomic<int> result = -1;
        std::thread launch([&] {
            SingleInstance client(instance.name());
            result = client.forward({u"/tmp/a.orlithscript"_s}, c.patience) ? 1 : 0;
        });
        QThread::msleep(800); // busy opening a large project: nothing is answered meanwhile
        EXPECT_TRUE(waitFor([&] { return result >= 0; }, 6000));
        launch.join();
        QTest::qWait(300);
        EXPECT_EQ(result == 1, c.handedOver);
        ASSERT_EQ(requests.count(), c.handedOver ? 1 : 0);
        if (c.handedOver) {
            EXPECT_EQ(requests[0][0].toStringList(), QStringList{u"/tmp/a.orlithscript"_s});
        }
    }
}

// Another process holding more connections than the instance serves at once keeps no launch
// out: the one quiet the longest makes room.
TEST(SingleInstanceTest, IdleConnectionsAtTheLimitLetALaunchIn) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);
    std::vector<int> held;
    for (int i = 0; i < 60; ++i)
        if (const int fd = idleConnection(instance.name()); fd >= 0)
            held.push_back(fd);
    QApplication::processEvents();
    EXPECT_EQ(held.size(), 60u);
    EXPECT_TRUE(forwardFromAnotherThread(instance.name(), {u"/tmp/b.orlithscript"_s}));
    EXPECT_EQ(requests.count(), 1);
    for (const int fd : held)
        ::close(fd);
}

// A socket file deleted from under the running instance comes back, so a later launch finds it
// instead of starting a second writer.
TEST(SingleInstanceTest, AVanishedSocketFileIsMadeAgain) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);
    ASSERT_TRUE(QFile::remove(instance.name()));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(instance.name()); },
                        3 * SingleInstance::watchInterval));
    EXPECT_TRUE(forwardFromAnotherThread(instance.name(), {}));
    EXPECT_EQ(requests.count(), 1);
}

// Another user's process is not listened to, even where the socket file would let it in.
TEST(SingleInstanceTest, OnlyTheSameUserIsAnswered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    testApp();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    ASSERT_EQ(::chmod(QFile::encodeName(instance.name()).constData(), 0777), 0);
    QSignalSpy requests(&instance, &SingleInstance::requested);
    // Made before the fork: the child of a threaded process may not allocate.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(instance.name());
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As "nobody": connect, send a request and wait for an answer that must not come.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        const char request[] = "{\"files\":[\"/tmp/x.fountain\"]}\n";
        if (::write(fd, request, sizeof request - 1) < 0)
            ::_exit(5);
        char answer[8];
        ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);
    }
    int status = -1;
    QElapsedTimer clock;
    clock.start();
    while (::waitpid(child, &status, WNOHANG) == 0 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(requests.count(), 0);
}

} // namespace
