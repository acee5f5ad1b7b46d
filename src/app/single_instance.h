#pragma once

#include <QList>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <utility>

class QLocalServer;
class QTimer;

// Keeps one running instance per user. A later launch hands its files (or none, which means
// "come to the front") to the running one and ends. Only the same user's processes are
// answered; idle connections are dropped and their number is capped.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the socket: a path, so it lives in the user's own runtime folder.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket the application uses: ORLITH_INSTANCE_SOCKET when set, else a file in the
    // user's runtime folder.
    static QString defaultName();

    // Hands `files` to a running instance, waiting up to `timeoutMilliseconds` for a busy one;
    // true when one took them. On false nothing of the request is served later.
    bool forward(const QStringList& files, int timeoutMilliseconds = handOverTimeout) const;
    // Starts answering later launches; false when the socket cannot be made.
    bool listen();
    bool isListening() const;
    QString name() const { return m_name; }

    // How long a launch waits for a running instance to take its files: one busy opening a
    // very large project answers late.
    static constexpr int handOverTimeout = 30000;
    // How long a connection may stay quiet before its request is complete, and how long the
    // whole request may take.
    static constexpr int idleTimeout = 2000;
    static constexpr int requestTimeout = 10000;
    // Connections served at once; beyond that the one quiet the longest is closed.
    static constexpr int connectionLimit = 32;
    // How often the socket is checked to be still listening and still in place.
    static constexpr int watchInterval = 1000;

signals:
    // A later launch asked to open `files` (absolute paths), or just to be shown when empty.
    void requested(const QStringList& files);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
    QTimer* m_watch = nullptr;
    QString m_path;                                // the socket file
    std::optional<std::pair<dev_t, ino_t>> m_file; // and which one is ours
    int m_connections = 0;
    QList<QPointer<QLocalSocket>> m_unserved; // connected, no request read yet; oldest first

    void accept();
    bool makeRoom();
    bool startListening();
    void keepListening();
};
