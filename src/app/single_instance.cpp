#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A request is one line of JSON: {"files": ["/abs/path", …]}; the answer is "ok\n".
constexpr qint64 requestLimit = 4 * 1024 * 1024;
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName() {
    if (const QString forced = qEnvironmentVariable("ORLITH_INSTANCE_SOCKET"); !forced.isEmpty())
        return forced;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + u"/orlithscripts-%1.socket"_s.arg(getuid());
}

bool SingleInstance::forward(const QStringList& files, int timeoutMilliseconds) const {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    QJsonArray paths;
    for (const QString& file : files)
        paths.append(QFileInfo(file).absoluteFilePath());
    QByteArray request =
        QJsonDocument(QJsonObject{{u"files"_s, paths}}).toJson(QJsonDocument::Compact);
    request.append('\n');
    socket.write(request);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    // Wait for the answer, so the files are known to have arrived before this launch ends.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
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
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > requestLimit)
                    guard->abort();
                return;
            }
            const QByteArray line = guard->readLine();
            const QJsonDocument request = QJsonDocument::fromJson(line);
            if (!request.isObject()) {
                // Not one of ours: answer nothing and do nothing.
                guard->abort();
                return;
            }
            QStringList files;
            for (const QJsonValue& v : request.object().value(u"files"_s).toArray())
                if (v.isString() && !v.toString().isEmpty())
                    files << v.toString();
            guard->write("ok\n");
            guard->flush();
            guard->disconnectFromServer();
            emit requested(files);
        });
    }
}
