#pragma once

#include <QString>

#include <memory>

// Which running instance of the application has a project file open. Each holds a lock per
// open project, so a second instance (one that could not hand its files over to the first)
// never edits a file the first has open. The lock is the kernel's: it goes with the process
// however the process ends, and a process number used again means nothing to it. Within one
// process a file is claimed once, however many times it is asked for.
class FileClaim {
public:
    // Claims the project at `canonicalPath` for this process, as long as the result lives;
    // null when another running instance holds it.
    static std::shared_ptr<FileClaim> take(const QString& canonicalPath);
    // Whether another running instance holds the project at `canonicalPath`.
    static bool heldElsewhere(const QString& canonicalPath);

    ~FileClaim();
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

private:
    FileClaim(QString key, QString lockPath, int fd);
    QString m_key;
    QString m_lockPath;
    int m_fd = -1;
};
