#include "app/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A request is one line of JSON: {"files": ["/abs/path", …], "confirm": true}. The answer is
// "confirm\n", and the files are opened once the launch sends "go\n" back; without "confirm"
// (an earlier version's launch) the answer is "ok\n" and the files are opened at once.
constexpr qint64 requestLimit = 4 * 1024 * 1024;

// Whether the process at the other end of `socket` runs as this user. The socket file is the
// user's own already; this also holds where its folder is shared (the temporary folder), and
// keeps file names from going to, or coming from, anyone else.
bool sameUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::getuid();
}

// The socket file's identity, to tell our own from one made after it vanished.
std::optional<std::pair<dev_t, ino_t>> socketFile(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    if (const QString forced = qEnvironmentVariable("ORLITH_INSTANCE_SOCKET"); !forced.isEmpty())
        return forced;
    // The runtime folder is the user's alone (0700); Qt makes one in the temporary folder when
    // the session names none.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + u"/orlithscripts-%1.socket"_s.arg(getuid());
}

bool SingleInstance::forward(const QStringList& files, int timeoutMilliseconds) const {
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] {
        return int(std::max<qint64>(0, timeoutMilliseconds - clock.elapsed()));
    };
    QJsonArray paths;
    for (const QString& file : files)
        paths.append(QFileInfo(file).absoluteFilePath());
    // "confirm": the running instance answers so and acts only on the "go" that follows, so
    // a request this launch gave up on is never served after it started on its own.
    QByteArray request = QJsonDocument(QJsonObject{{u"files"_s, paths}, {u"confirm"_s, true}})
                             .toJson(QJsonDocument::Compact);
    request.append('\n');
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        // Refused at once when nobody listens.
        if (!socket.waitForConnected(left()))
            return false;
        // Another user's program under our name gets no file names.
        if (!sameUser(socket))
            return false;
        socket.write(request);
        // Waits while the instance lives and the time lasts: a busy one answers late.
        while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
               left() > 0)
            socket.waitForReadyRead(std::min(left(), 100));
        if (socket.canReadLine()) {
            const QByteArray answer = socket.readLine().trimmed();
            if (answer == "ok")
                return true; // an earlier version, which took the files as it answered
            if (answer != "confirm")
                return false;
            socket.write("go\n");
            if (!socket.waitForBytesWritten(std::max(left(), 1000)))
                return false;
            socket.disconnectFromServer();
            return true;
        }
        if (socket.state() == QLocalSocket::ConnectedState || left() == 0) {
            // Given up: closed without "go", the request is dropped wherever it waits.
            socket.abort();
            return false;
        }
        // Closed unanswered: an instance at its limit of connections makes room by closing
        // its oldest quiet one. Asked again in a moment.
        QThread::msleep(50);
    }
}

bool SingleInstance::listen() {
    if (m_server)
        return m_server->isListening();
    // Listening replaces whatever socket file has the name, so ask first: a live instance
    // (merely slow to answer a forward) keeps its name and this one runs on its own. A file
    // nobody answers on was left by a crashed instance.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500))
            return false;
        if (probe.error() != QLocalSocket::ConnectionRefusedError &&
            probe.error() != QLocalSocket::ServerNotFoundError)
            return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    if (!startListening())
        return false;
    // Qt closes a server whose accept fails (out of descriptors, say) and removes its socket
    // file, and anyone may delete the file: either would leave the next launch to run as a
    // second writer of the same files. Checked now and then, and mended.
    m_watch = new QTimer(this);
    m_watch->setInterval(watchInterval);
    connect(m_watch, &QTimer::timeout, this, &SingleInstance::keepListening);
    m_watch->start();
    return true;
}

bool SingleInstance::startListening() {
    m_server->close();
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name))
        return false;
    m_path = m_server->fullServerName();
    m_file = socketFile(m_path);
    return true;
}

void SingleInstance::keepListening() {
    if (!m_server)
        return;
    const auto current = socketFile(m_path);
    if (current && current == m_file && m_server->isListening())
        return;
    // Another instance that took the vacant name keeps it; this one then goes on alone.
    if (current && current != m_file)
        return;
    startListening();
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::makeRoom() {
    m_unserved.removeAll(nullptr);
    for (const QPointer<QLocalSocket>& socket : std::as_const(m_unserved)) {
        if (!socket->canReadLine()) {
            // Quiet the longest: a launch sends its request as it connects.
            disconnect(socket, &QObject::destroyed, this, nullptr);
            --m_connections;
            socket->abort();
            socket->deleteLater();
            m_unserved.removeAll(socket);
            return true;
        }
    }
    return false;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // From anyone but this user a connection is closed at once; beyond the limit the one
        // quiet the longest makes room, so no number of idle ones keeps a launch out, nor uses
        // up this process's descriptors.
        if (!sameUser(*socket) || (m_connections >= connectionLimit && !makeRoom())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        QPointer<QLocalSocket> guard(socket);
        m_unserved.append(guard);
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

        // A launch sends its request at once: a connection quiet for a while, or one that
        // takes too long in all, is dropped.
        auto* quiet = new QTimer(socket);
        quiet->setSingleShot(true);
        quiet->start(idleTimeout);
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        deadline->start(requestTimeout);

        struct Exchange {
            bool done = false;
            bool confirming = false; // answered "confirm", waiting for "go"
            QStringList files;
        };
        auto exchange = std::make_shared<Exchange>();
        const auto serve = [this, guard, quiet, deadline, exchange] {
            if (!guard || exchange->done)
                return;
            const auto finish = [&](bool open) {
                exchange->done = true;
                quiet->stop();
                deadline->stop();
                m_unserved.removeAll(guard);
                if (!open) {
                    // Not one of ours, or a launch that gave up: nothing is done.
                    guard->abort();
                    return;
                }
                guard->disconnectFromServer();
                emit requested(exchange->files);
            };
            while (guard && !exchange->done && guard->canReadLine()) {
                if (exchange->confirming) {
                    finish(guard->readLine(64).trimmed() == "go");
                    return;
                }
                const QByteArray line = guard->readLine(requestLimit + 1);
                const QJsonDocument request = QJsonDocument::fromJson(line);
                if (!line.endsWith('\n') || !request.isObject()) {
                    finish(false);
                    return;
                }
                for (const QJsonValue& v : request.object().value(u"files"_s).toArray())
                    if (v.isString() && !v.toString().isEmpty())
                        exchange->files << v.toString();
                m_unserved.removeAll(guard);
                if (!request.object().value(u"confirm"_s).toBool()) {
                    // An earlier version's launch: the answer is the hand-over.
                    guard->write("ok\n");
                    guard->flush();
                    finish(true);
                    return;
                }
                guard->write("confirm\n");
                guard->flush();
                exchange->confirming = true;
            }
            if (guard && !exchange->done) {
                if (guard->bytesAvailable() > requestLimit)
                    guard->abort();
                else
                    quiet->start(idleTimeout);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        const auto drop = [guard, serve, exchange] {
            // The event loop may have been busy for longer than the timeout: what has arrived
            // by now is served first.
            if (guard && !exchange->done && guard->state() == QLocalSocket::ConnectedState)
                guard->waitForReadyRead(0);
            if (guard && !exchange->done && guard->canReadLine())
                serve();
            if (guard && !exchange->done) {
                guard->abort();
                guard->deleteLater();
            }
        };
        connect(quiet, &QTimer::timeout, socket, drop);
        connect(deadline, &QTimer::timeout, socket, drop);
        if (socket->bytesAvailable() > 0)
            serve();
    }
}
