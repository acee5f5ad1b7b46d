#pragma once

#include "theme/brand.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

// One application object for the whole test program, styled as the real application is.
inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "orlith_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        // The settings (the zoom among them) of this test program alone, never the user's.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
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
