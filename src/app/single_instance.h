#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// Keeps one running instance per user. A later launch hands its files (or none, which means
// "come to the front") to the running one and ends.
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

signals:
    // A later launch asked to open `files` (absolute paths), or just to be shown when empty.
    void requested(const QStringList& files);

private:
    QString m_name;
    QLocalServer* m_server = nullptr;

    void accept();
};
