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
        // The settings (the zoom among them) of this test program alone, never the user's.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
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
