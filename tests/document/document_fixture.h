#pragma once

#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"

#include "environment_guard.h"
#include "file_size_limit.h"
#include "test_app.h"
#include "wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

// Two renderings of one screenplay differ only in their creation date, which moves with the
// clock (and so across a second between two calls).
inline QByteArray withoutCreationDate(const QByteArray& pdf) {
    static const QRegularExpression date(QStringLiteral("/CreationDate \\([^)]*\\)"));
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

using namespace Qt::StringLiterals;

// The table's entry for the export written with `extension`: "pdf", "fountain" or "fdx".
inline const FileFormat& exportFormat(QStringView extension) {
    return *Formats::forExtension(extension);
}

// The application object, with the real application's names.
inline QApplication& testApplication() {
    return TestSupport::application("document_tests", [] {
        QApplication::setApplicationName(u"OrlithScripts"_s);
        QApplication::setOrganizationName(u"OrlithTools"_s);
    });
}

inline ScriptLine line(Element element, const QString& text) {
    return ScriptLine{element, text};
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QByteArray projectWith(const QList<ScriptLine>& lines, const QString& title = QString()) {
    Screenplay screenplay;
    screenplay.lines = lines;
    screenplay.titlePage.title = title;
    return screenplay.encoded();
}

// A controller whose windows host the editor, with the dialogs answered by the test and the
// data folder in a temporary directory.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(directory.isValid());
        qputenv("XDG_DATA_HOME", directory.filePath(u"data"_s).toUtf8());
        controller = std::make_unique<DocumentController>();
        controller->setContentFactory(
            [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });
        DocumentController::setQuestion([this](QWidget*, const QString& text, const QString&,
                                               const QStringList& buttons) {
            questions.append(text);
            const int answer = answers.isEmpty() ? int(buttons.size()) - 1 : answers.takeFirst();
            return answer;
        });
        DocumentController::setSavePathPrompt(
            [this](QWidget*, const QString&, const QString& proposed, const QString&) {
                proposals.append(proposed);
                return savePath;
            });
    }

    void TearDown() override {
        controller.reset();
        DocumentController::setQuestion({});
        DocumentController::setSavePathPrompt({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString path(const QString& name) const { return directory.filePath(name); }

    ScriptDocument* openFile(const QString& name, const QList<ScriptLine>& lines) {
        writeBytes(path(name), projectWith(lines));
        auto opened = controller->openDocument(path(name));
        EXPECT_TRUE(opened.ok());
        return opened.ok() ? opened.value() : nullptr;
    }

    // The editor of the window showing `document`.
    static ScriptTextView* viewOf(ScriptDocument* document) {
        DocumentWindow* window = DocumentWindow::of(document);
        return window ? window->findChild<ScriptTextView*>() : nullptr;
    }

    static void type(ScriptDocument* document, const QString& text) {
        QTest::keyClicks(viewOf(document), text);
    }

    // The recovery copies (each has a note about it beside it).
    QStringList recoveryFiles() const {
        return QDir(DocumentController::recoveryDirectory())
            .entryList({u"*.orlithscript"_s}, QDir::Files);
    }

    QTemporaryDir directory;
    std::unique_ptr<DocumentController> controller;
    QStringList questions;
    QList<int> answers;
    QStringList proposals;
    QString savePath;
};
