/*
 * Supports the file dialogs with icons and type names, a remembered start folder and file name
 * suffixes.
 */
#include "ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

const QString folderKey = u"dialogs/lastFolder"_s;

// MatchExtension goes by the name alone, so listing a folder does not read its files' contents.
QMimeType typeByName(const QFileInfo& info) {
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}

} // namespace

namespace FileDialogs {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    if (info.isDir())
        return icon(info.isRoot() ? Drive : Folder);
    const QMimeType type = typeByName(info);
    // Falls back from the type's own icon to its generic one, then to the provider's plain file
    // icon.
    QIcon themed = QIcon::fromTheme(type.iconName());
    if (themed.isNull())
        themed = QIcon::fromTheme(type.genericIconName());
    return themed.isNull() ? icon(File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    if (!info.isFile() || info.isRoot())
        return QFileIconProvider::type(info); // "Folder", "Drive" and the like, from stat alone
    const QMimeType type = typeByName(info);
    return type.comment().isEmpty() ? type.name() : type.comment();
}

void prepare(QFileDialog* dialog) {
    // One for the whole run: a dialog's file system model may still ask it from its own thread
    // while the dialog goes away.
    static NameOnlyIconProvider provider;
    dialog->setIconProvider(&provider);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons);
}

QString startFolder() {
    const QString folder = QSettings().value(folderKey).toString();
    // The remembered folder may have been deleted or unmounted since.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void rememberFolder(const QString& path) {
    if (path.isEmpty())
        return;
    // Takes the folder that holds the path: /a/b.txt stores /a.
    QSettings().setValue(folderKey, QFileInfo(path).absolutePath());
}

QString withSuffix(const QString& path, const QString& suffix) {
    const QString ending = u'.' + suffix;
    // With the suffix pdf, "Draft" becomes "Draft.pdf" and "Draft.PDF" stays, but "Draft.txt"
    // becomes "Draft.txt.pdf".
    if (path.isEmpty() || suffix.isEmpty() || path.endsWith(ending, Qt::CaseInsensitive))
        return path;
    return path + ending;
}

} // namespace FileDialogs
