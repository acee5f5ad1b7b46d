#pragma once

#include <QObject>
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

    // Hands `files` to a running instance; true when one took them.
    bool forward(const QStringList& files, int timeoutMilliseconds = 3000) const;
    // Starts answering later launches; false when the socket cannot be made.
    bool listen();
    bool isListening() const;
    QString name() const { return m_name; }

    // How long a connection may stay quiet before its request is complete, and how long the
    // whole request may take.
    static constexpr int idleTimeout = 2000;
    static constexpr int requestTimeout = 10000;
    // Connections served at once; more are closed as they come.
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

    void accept();
    bool startListening();
    void keepListening();
};
