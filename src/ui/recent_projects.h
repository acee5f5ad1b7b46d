#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DocumentController;
class QMenu;
class QWidget;

// The projects opened or saved last (an import by the file it came from), newest first. Kept in
// the settings and offered to the desktop as recently used files.
class RecentProjects : public QObject {
    Q_OBJECT

public:
    static constexpr int capacity = 10;

    static RecentProjects* instance();

    QStringList paths() const;
    // Puts `path` first (once), keeping at most `capacity`.
    void add(const QString& path);
    void clear();

    // Notes every document of `documents` as it opens (or is imported) and when it is saved
    // under a new name.
    void follow(DocumentController* documents);

    // What opening a project that is gone says.
    static QString missingMessage(const QString& path);

    // The desktop's list of recently used files (recently-used.xbel in the user's data folder).
    static QString desktopListPath();
    // Adds `file` to the desktop's list at `listPath`, or updates its entry, keeping every other
    // entry as it was; the list is replaced whole or not at all. The reason when it was not
    // written (a list that does not parse is left alone).
    static std::optional<QString> noteRecentlyUsed(const QString& listPath, const QString& file,
                                                   const QDateTime& when);

signals:
    void changed();

private:
    RecentProjects() = default;
};

// What opens a recent project; the shell's, so failures are told as every open failure is.
using RecentOpener = std::function<void(const QString& path)>;

// File › Open Recent: the list, filled each time the menu opens, then Clear Menu.
QMenu* addOpenRecentMenu(QMenu* file, RecentOpener open);
// The welcome window's list of the last `count` projects: name and folder, a missing file
// dimmed. Hidden while the list is empty.
QWidget* makeRecentList(QWidget* parent, RecentOpener open, int count = 5);
// Opens the selected project of a list made by makeRecentList (the first when none is
// selected); false when the list is empty.
bool openFromRecentList(QWidget* list);
