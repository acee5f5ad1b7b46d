#pragma once

#include "theme/brand.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

// One application object for the whole test program, styled as the real application is.
inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "orlith_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Settings, recent projects and word lists go to a folder of the test's own, never to
        // the user's.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
        auto* made = new QApplication(argc, argv);
        Brand::applyApplicationStyle();
        QApplication::setWindowIcon(Brand::appIcon());
        return made;
    }();
    return *app;
}

// Saves a picture of the widget under the build folder for a person to look at.
inline QString saveGrab(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(ORLITH_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}
