#pragma once

#include "environment_guard.h"
#include "test_app.h"
#include "theme/brand.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

// The application object, styled as the real application is.
inline QApplication& testApp() {
    return TestSupport::application("orlith_ui_tests", [] {
        // Settings (the zoom among them), recent projects and word lists go to a folder of the
        // test program's own, never to the user's.
        static QTemporaryDir home;
        const QString config = QDir(home.path()).filePath(QStringLiteral("config"));
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        Brand::applyApplicationStyle();
        QApplication::setWindowIcon(Brand::appIcon());
    });
}

// Saves a picture of the widget under the build folder for a person to look at.
inline QString saveGrab(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(ORLITH_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}
