#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

// Loads the first of `folders` that has `name` for the user's language and installs it.
void install(const QString& name, const QStringList& folders) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(QLocale(), name, u"_"_s, folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

} // namespace

void installTranslations() {
    if (!QCoreApplication::instance())
        return;
    // Found from the executable, as the windows' module is, so the install can move.
    const QString here = QCoreApplication::applicationDirPath();
    install(u"orlithscripts"_s,
            {QDir(here).filePath(u"translations"_s),
             QDir::cleanPath(QDir(here).filePath(QStringLiteral(ORLITH_TRANSLATIONS_FROM_BIN)))});
    install(u"qtbase"_s, {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
}
