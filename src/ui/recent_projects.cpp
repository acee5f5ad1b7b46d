/*
 * Keeps the paths of recently used scripts in the settings and passes each one on to the desktop's
 * own XBEL list. A document that opens, or gets a new path, goes through add(), which stores the
 * shortened list, emits changed() and then calls noteRecentlyUsed(). No copy is held in memory:
 * paths() reads the settings at each call, so the store has to be written before changed() goes
 * out. The menu reads the list again just before it shows, and the list widget does so on
 * changed(). Both hand a chosen path to the opener they were given.
 */
#include "ui/recent_projects.h"

#include "base/safe_file.h"
#include "document/script_document.h"
#include "formats/file_formats.h"
#include "theme/brand.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeDatabase>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace {

const QString pathsKey = u"recentProjects/paths"_s;
// The row's text is a display name, so the real path travels in a role of its own and is what gets
// opened. The missing flag is read by the delegate when it paints.
constexpr int pathRole = Qt::UserRole + 1;
constexpr int missingRole = Qt::UserRole + 2;
// The desktop's list may be long, but a few megabytes is more than any holds.
constexpr qsizetype desktopListLimit = 16 * 1024 * 1024;

// Gives one spelling per path, so that add() can find duplicates by comparing strings:
// "/home/me/x/../a.txt" becomes "/home/me/a.txt". A relative path is taken from the current
// folder. Symbolic links are not resolved, so a link and its target count as two projects.
QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// "~/Scripts" for a folder in the home folder.
QString shownFolder(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QString home = QDir::homePath();
    if (folder == home)
        return u"~"_s;
    // The slash belongs to the test: with the home folder "/home/me", the folder "/home/me2/x"
    // must not match. "/home/me/Scripts" keeps its tail from the slash on and becomes "~/Scripts".
    if (folder.startsWith(home + u'/'))
        return u"~"_s + folder.sliced(home.size());
    return folder;
}

// Stores the list where only the user may read it: the paths say what they are writing. The
// settings are written anew on each change, and the new file keeps the old one's mode.
void storePaths(const QStringList& list) {
    QSettings settings;
    if (list.isEmpty())
        settings.remove(pathsKey);
    else
        settings.setValue(pathsKey, list);
    // Writes the file out now, so that the permissions below are set on the file that holds the
    // new list and not on an older one, or on none.
    settings.sync();
    QFile::setPermissions(settings.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

// Made at the first call and kept until the process ends, so connections to it need no care about
// its lifetime.
RecentProjects* RecentProjects::instance() {
    static RecentProjects* recent = new RecentProjects;
    return recent;
}

// Reads the settings afresh. Empty strings go before the cut, so they take no place among the ten.
// Files that no longer exist stay in the list; the menu and the list widget mark them.
QStringList RecentProjects::paths() const {
    QStringList list = QSettings().value(pathsKey).toStringList();
    list.removeAll(QString());
    if (list.size() > capacity)
        list.resize(capacity);
    return list;
}

// Moves a known path to the front rather than listing it twice: A, B, C with C added becomes C, A,
// B. An empty path is ignored, which lets follow() pass on whatever a document has.
void RecentProjects::add(const QString& path) {
    if (path.isEmpty())
        return;
    const QString file = absolute(path);
    QStringList list = paths();
    list.removeAll(file);
    list.prepend(file);
    // paths() gives at most ten, so a new path makes eleven at the most and the oldest falls off
    // the end.
    if (list.size() > capacity)
        list.resize(capacity);
    // Stored before the signal, because those who listen to changed() read the list back from the
    // settings.
    storePaths(list);
    emit changed();
    // The desktop's list is a courtesy: when it cannot be written, the menu still has it.
    noteRecentlyUsed(desktopListPath(), file, QDateTime::currentDateTimeUtc());
}

// Empties the program's own list only; entries already noted in the desktop's list stay there.
void RecentProjects::clear() {
    storePaths({});
    emit changed();
}

// Covers documents added from this call on. Call it once for a controller: a second call connects
// again, and each opening would then be counted twice in the desktop's list.
void RecentProjects::follow(DocumentController* documents) {
    if (!documents)
        return;
    connect(documents, &DocumentController::documentAdded, this, [this](ScriptDocument* document) {
        if (!document)
            return;
        // A document without a file of its own is listed by the file it was imported from. When
        // that is empty as well, add() does nothing.
        add(document->hasFile() ? document->filePath() : document->importedFrom());
        // The document is the sender, so this connection ends with it and the captured pointer is
        // valid whenever the lambda runs. An import saved later gets an entry for its new file,
        // and the entry for the imported file remains.
        connect(document, &ScriptDocument::filePathChanged, this, [this, document] {
            if (document->hasFile())
                add(document->filePath());
        });
    });
}

QString RecentProjects::missingMessage(const QString& path) {
    const QFileInfo info(path);
    // Both values go in with one arg() call, so a "%2" inside a file name is not taken for a place
    // to fill.
    return tr("“%1” is no longer in %2. It may have been moved, renamed or deleted.")
        .arg(info.fileName(), shownFolder(path));
}

QString RecentProjects::desktopListPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/recently-used.xbel"_L1;
}

// --- The desktop's list ---------------------------------------------------------------------

namespace {

// Also the key by which noteRecentlyUsed() finds this program's record within a bookmark. With
// another name, older records would no longer be matched and a second one would be added beside
// them.
const QString applicationName = u"OrlithScripts"_s;
const QString applicationExec = u"'orlithscripts %u'"_s;

// The "bookmark:" prefix is written as plain text in the name, so the list's root element has to
// declare it, as the root of a new list does below.
void writeApplication(QXmlStreamWriter& w, const QString& stamp, int count) {
    w.writeEmptyElement(u"bookmark:application"_s);
    w.writeAttribute(u"name"_s, applicationName);
    w.writeAttribute(u"exec"_s, applicationExec);
    w.writeAttribute(u"modified"_s, stamp);
    w.writeAttribute(u"count"_s, QString::number(count));
}

// Line breaks and indents are written by hand, since the writer's own formatting is off and copied
// lists bring their own white space. `last` adds a line break after the entry, so that the closing
// tag of a new list starts on its own line.
void writeBookmark(QXmlStreamWriter& w, const QString& href, const QString& mime,
                   const QString& stamp, bool last) {
    w.writeCharacters(u"\n  "_s);
    w.writeStartElement(u"bookmark"_s);
    w.writeAttribute(u"href"_s, href);
    w.writeAttribute(u"added"_s, stamp);
    w.writeAttribute(u"modified"_s, stamp);
    w.writeAttribute(u"visited"_s, stamp);
    w.writeCharacters(u"\n    "_s);
    w.writeStartElement(u"info"_s);
    w.writeCharacters(u"\n      "_s);
    w.writeStartElement(u"metadata"_s);
    w.writeAttribute(u"owner"_s, u"http://freedesktop.org"_s);
    w.writeCharacters(u"\n        "_s);
    w.writeEmptyElement(u"mime:mime-type"_s);
    w.writeAttribute(u"type"_s, mime);
    w.writeCharacters(u"\n        "_s);
    w.writeStartElement(u"bookmark:applications"_s);
    w.writeCharacters(u"\n          "_s);
    writeApplication(w, stamp, 1);
    w.writeCharacters(u"\n        "_s);
    // The empty elements above need no end. The four ends from here on close, in turn, the
    // applications, the metadata, the info and the bookmark.
    w.writeEndElement();
    w.writeCharacters(u"\n      "_s);
    w.writeEndElement();
    w.writeCharacters(u"\n    "_s);
    w.writeEndElement();
    w.writeCharacters(u"\n  "_s);
    w.writeEndElement();
    if (last)
        w.writeCharacters(u"\n"_s);
}

} // namespace

// Builds the whole new list in memory and writes it in the last step, so each earlier return
// leaves the file on disk untouched. An empty result means success.
std::optional<QString> RecentProjects::noteRecentlyUsed(const QString& listPath,
                                                        const QString& file,
                                                        const QDateTime& when) {
    const QString href = QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded());
    // The program's own types, which the desktop may not know yet.
    const FileFormat* format = Formats::forPath(file);
    const QString mime = format ? format->mimeType : QMimeDatabase().mimeTypeForFile(file).name();
    const QString stamp = when.toUTC().toString(Qt::ISODateWithMs);
    QByteArray existing;
    // A list that does not exist is no failure: `existing` stays empty and a new list is begun.
    // One that exists but cannot be read must end here, or it would pass for empty and be
    // replaced.
    if (QFileInfo::exists(listPath)) {
        const SafeFile::ReadResult read = SafeFile::read(listPath, desktopListLimit);
        if (!read)
            return read.failure->reason.isEmpty() ? tr("the list could not be read")
                                                  : read.failure->reason;
        existing = read.data;
    }

    QByteArray out;
    QXmlStreamWriter w(&out);
    // A file of nothing but white space counts as empty too; the reader would reject it as a
    // document without a root.
    if (existing.trimmed().isEmpty()) {
        w.writeStartDocument();
        w.writeCharacters(u"\n"_s);
        w.writeStartElement(u"xbel"_s);
        w.writeAttribute(u"version"_s, u"1.0"_s);
        w.writeAttribute(u"xmlns:bookmark"_s,
                         u"http://www.freedesktop.org/standards/desktop-bookmarks"_s);
        w.writeAttribute(u"xmlns:mime"_s,
                         u"http://www.freedesktop.org/standards/shared-mime-info"_s);
        writeBookmark(w, href, mime, stamp, true);
        w.writeEndElement();
        w.writeEndDocument();
    } else {
        // Every token is copied as it came; only this file's entry changes, or is added at the
        // end.
        QXmlStreamReader r(existing);
        // Counts the open elements. It rises before a start tag is looked at and falls after an
        // end tag has been, so both tags of an element see the same number: 1 for the root, 2 for
        // a bookmark directly inside it.
        int depth = 0;
        // True between the start and end tags of this file's bookmark. `found` stays true after
        // that, and `application` tells whether this program's record was met or written.
        bool inOurs = false;
        bool found = false;
        bool application = false;
        while (!r.atEnd()) {
            // What was copied so far is dropped: the error check after the loop returns before
            // anything is written.
            if (r.readNext() == QXmlStreamReader::Invalid)
                break;
            if (r.isStartElement()) {
                ++depth;
                const QStringView name = r.qualifiedName();
                if (depth == 2 && name == "bookmark"_L1 &&
                    r.attributes().value("href"_L1) == href) {
                    inOurs = found = true;
                    // The start tag is rewritten with its attributes in their old order and only
                    // the two stamps changed, so "added" keeps its first value. The `continue`
                    // skips the copy at the end of the loop, which would write the tag a second
                    // time.
                    w.writeStartElement(u"bookmark"_s);
                    for (const QXmlStreamAttribute& a : r.attributes()) {
                        const QString key = a.qualifiedName().toString();
                        const bool stamped = key == "modified"_L1 || key == "visited"_L1;
                        w.writeAttribute(key, stamped ? stamp : a.value().toString());
                    }
                    continue;
                }
                if (inOurs && name == "bookmark:application"_L1 &&
                    r.attributes().value("name"_L1) == applicationName) {
                    application = true;
                    const int count = r.attributes().value("count"_L1).toInt();
                    // A start element and not an empty one: the reader reports an end for this
                    // element too, and copying that end must close this element rather than its
                    // parent.
                    w.writeStartElement(u"bookmark:application"_s);
                    w.writeAttribute(u"name"_s, applicationName);
                    w.writeAttribute(u"exec"_s, applicationExec);
                    w.writeAttribute(u"modified"_s, stamp);
                    // A count that is missing or no number reads as 0, and a negative one is
                    // raised to 0: "4" becomes 5, "-3" becomes 1.
                    w.writeAttribute(u"count"_s, QString::number(std::max(0, count) + 1));
                    continue;
                }
            } else if (r.isEndElement()) {
                const QStringView name = r.qualifiedName();
                // The file is listed, but not yet by this program. Its record goes in before the
                // closing tag, which is copied below.
                if (inOurs && name == "bookmark:applications"_L1 && !application) {
                    writeApplication(w, stamp, 1);
                    application = true;
                } else if (inOurs && depth == 2 && name == "bookmark"_L1) {
                    inOurs = false;
                } else if (depth == 1 && name == "xbel"_L1 && !found) {
                    // The root is closing and no entry matched, so the new one goes in as its last
                    // child.
                    writeBookmark(w, href, mime, stamp, false);
                }
                --depth;
            }
            w.writeCurrentToken(r);
        }
        if (r.hasError())
            return tr("the list is not well-formed (line %1: %2)")
                .arg(r.lineNumber())
                .arg(r.errorString());
    }
    // Made only once the old list has been read and copied without error. A folder that is already
    // there counts as success.
    if (!QDir().mkpath(QFileInfo(listPath).absolutePath()))
        return tr("its folder could not be made");
    return SafeFile::write(listPath, out, SafeFile::Access::ownerOnly);
}

// --- Menu and list --------------------------------------------------------------------------

QMenu* addOpenRecentMenu(QMenu* file, RecentOpener open) {
    QMenu* menu = file->addMenu(RecentProjects::tr("Open Recent"));
    menu->setObjectName(u"openRecentMenu"_s);
    menu->menuAction()->setObjectName(u"openRecentMenu"_s);
    // Builds the menu anew from the stored list. The old actions are deleted later, so they are
    // removed first; otherwise they would still show beside the new ones.
    auto fill = [menu, open] {
        for (QAction* item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
        const QStringList paths = RecentProjects::instance()->paths();
        for (const QString& path : paths) {
            const QFileInfo info(path);
            QString title =
                DocumentWindow::shownName(info.fileName() + u"  —  "_s + shownFolder(path));
            if (!info.exists())
                title += RecentProjects::tr(" (not found)");
            // A file name's "&" is not a mnemonic.
            QAction* item = menu->addAction(title.replace(u'&', "&&"_L1));
            item->setObjectName(u"recentProject"_s);
            item->setData(path);
            item->setToolTip(path);
            // The path is captured by value, so the action does not depend on the list it came
            // from. A project marked as not found can still be chosen, and telling that it is gone
            // is left to the opener.
            QObject::connect(item, &QAction::triggered, menu, [open, path] {
                if (open)
                    open(path);
            });
        }
        if (!paths.isEmpty())
            menu->addSeparator();
        QAction* clear = menu->addAction(RecentProjects::tr("Clear Menu"));
        clear->setObjectName(u"clearRecent"_s);
        clear->setEnabled(!paths.isEmpty());
        QObject::connect(clear, &QAction::triggered, menu,
                         [] { RecentProjects::instance()->clear(); });
    };
    fill();
    // Filling at each showing, not on changed(), also catches files that were deleted or came back
    // without the list changing.
    QObject::connect(menu, &QMenu::aboutToShow, menu, fill);
    return menu;
}

namespace {

// One row: the file's name, then its folder in the muted colour; a missing file dimmed.
class RecentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the row entirely itself, without the base class. The painter is shared with the other
    // rows, so its opacity, font and pen are put back at the end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const bool missing = index.data(missingRole).toBool();
        const bool current = option.state & QStyle::State_HasFocus ||
                             option.state & QStyle::State_Selected ||
                             option.state & QStyle::State_MouseOver;
        if (current)
            painter->fillRect(option.rect, Brand::withOpacity(Brand::accent(), 0.14));
        // Set after the highlight is filled, so a missing file's text is dimmed but its highlight
        // is not.
        painter->setOpacity(missing ? 0.4 : 1.0);
        const QRect text = option.rect.adjusted(6, 0, -6, 0);
        const QFont nameFont = Brand::bodyFont();
        const QString name = index.data(Qt::DisplayRole).toString();
        const QFontMetrics nameMetrics(nameFont);
        // The name gets at most two thirds of the width, 200 of 300 pixels, so some room is left
        // for the folder. Cutting in the middle keeps the extension in sight.
        const QString shownName =
            nameMetrics.elidedText(name, Qt::ElideMiddle, text.width() * 2 / 3);
        painter->setFont(nameFont);
        painter->setPen(current ? Brand::accent() : QColor(Qt::white));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownName);
        // Measured on the shortened name: one 120 pixels wide puts the folder at 130.
        const int after = nameMetrics.horizontalAdvance(shownName) + 10;
        painter->setFont(Brand::captionFont());
        painter->setPen(Brand::muted());
        const QRect folderRect = text.adjusted(after, 0, 0, 0);
        QString folder = index.data(Qt::ToolTipRole).toString();
        if (missing)
            folder = RecentProjects::tr("%1 (not found)").arg(folder);
        painter->drawText(folderRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(Brand::captionFont())
                              .elidedText(folder, Qt::ElideMiddle, folderRect.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The same 22 pixels are used for the list's fixed height in makeRecentList(); change both
        // together.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 22};
    }
};

} // namespace

QWidget* makeRecentList(QWidget* parent, RecentOpener open, int count) {
    auto* list = new QListWidget(parent);
    list->setObjectName(u"recentProjects"_s);
    list->setAccessibleName(RecentProjects::tr("Recent projects"));
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view does not own its delegate, so the list is made its parent.
    list->setItemDelegate(new RecentDelegate(list));
    list->setMouseTracking(true);
    list->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    list->setStyleSheet(u"QListWidget { background: transparent; }"_s);
    // Room for `count` rows and 2 pixels over: 5 rows make 112. The height stays the same when
    // fewer projects are listed.
    list->setFixedHeight(count * 22 + 2);
    auto fill = [list, count] {
        list->clear();
        const QStringList paths = RecentProjects::instance()->paths();
        // first() must not be asked for more than there is, hence the smaller of the two numbers.
        for (const QString& path : paths.first(std::min<qsizetype>(count, paths.size()))) {
            const QFileInfo info(path);
            auto* item = new QListWidgetItem(DocumentWindow::shownName(info.fileName()), list);
            item->setData(pathRole, path);
            item->setData(missingRole, !info.exists());
            item->setToolTip(shownFolder(path));
            // The folder and the missing mark are painted by the delegate, so a screen reader gets
            // them from this text.
            item->setData(Qt::AccessibleTextRole,
                          info.exists() ? info.fileName() + u", "_s + shownFolder(path)
                                        : RecentProjects::tr("%1, not found").arg(info.fileName()));
        }
        list->setVisible(!paths.isEmpty());
    };
    fill();
    // With the list as context the connection ends when the list is destroyed, while the sender
    // lives on.
    QObject::connect(RecentProjects::instance(), &RecentProjects::changed, list, fill);
    // The path is copied out of the item before open() runs: opening may add the project, and the
    // refill would delete the item.
    QObject::connect(list, &QListWidget::itemActivated, list, [open](QListWidgetItem* item) {
        if (item && open)
            open(item->data(pathRole).toString());
    });
    return list;
}

// Goes through the list's own signal, so the project opens just as when its row is activated. True
// means that a row was activated, not that the project could be opened.
bool openFromRecentList(QWidget* widget) {
    auto* list = qobject_cast<QListWidget*>(widget);
    if (!list || list->count() == 0 || list->isHidden())
        return false;
    // The current row counts only while the list has the focus; otherwise the newest project is
    // taken.
    QListWidgetItem* item =
        list->hasFocus() && list->currentItem() ? list->currentItem() : list->item(0);
    emit list->itemActivated(item);
    return true;
}
