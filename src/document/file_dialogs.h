#pragma once

#include <QFileIconProvider>
#include <QString>

class QFileDialog;

// What every open and save dialog of the application shares.
namespace FileDialogs {

// Names the kind of a file, and picks its icon, from the name alone. Qt's own provider reads
// the start of every listed file to tell its kind, on the main thread, and a file such as
// /proc/kmsg has nothing to read yet: the dialog would wait for it and the application freeze.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// Sets up a dialog the application shows: kinds from names only, and no folder's own icon
// (another file to read for every folder listed).
void prepare(QFileDialog* dialog);

// Where a dialog with no file to start from opens: the folder last chosen in one, remembered
// between runs, or else the home folder.
QString startFolder();
// Remembers the folder of `path`, a file just chosen in a dialog.
void rememberFolder(const QString& path);

// `path` with the extension `suffix` (no dot) added, unless it ends in it already, in any case.
QString withSuffix(const QString& path, const QString& suffix);

} // namespace FileDialogs
