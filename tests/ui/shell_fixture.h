#pragma once

#include "app/scripts_app_delegate.h"
#include "base/file_error.h"
#include "model/screenplay.h"
#include "ui/brand/brand_window.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The application shell as the running program has it: a document controller and the delegate
// that gives its windows their menus. The messages of failed opens are kept in `errors`; after
// each test every window is hidden and both are gone.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        ASSERT_TRUE(dir.isValid());
        controller = std::make_unique<DocumentController>();
        delegate = std::make_unique<ScriptsAppDelegate>(controller.get());
        delegate->setErrorPresenter([this](const FileError& e) { errors << e.message; });
    }

    void TearDown() override {
        for (ScriptDocument* d : controller->documents())
            if (DocumentWindow::of(d))
                DocumentWindow::of(d)->hide();
        if (delegate->welcomeWindow())
            delegate->welcomeWindow()->hide();
        delegate.reset();
        controller.reset();
        QApplication::processEvents();
    }

    // A project file in `dir`; `valid` false writes one that cannot be read.
    QString project(const QString& name, bool valid = true) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        Screenplay script;
        script.lines = {{Element::scene, QStringLiteral("INT. ROOM - DAY")},
                        {Element::action, QStringLiteral("Rain.")}};
        file.write(valid ? script.encoded() : QByteArray("{ not json"));
        return path;
    }

    QTemporaryDir dir;
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<ScriptsAppDelegate> delegate;
    QStringList errors;
};
