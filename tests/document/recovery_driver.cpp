// A stand-in for the application in the crash recovery test. "type TEXT" opens a new document,
// types TEXT, says "ready" once the recovery copy is written and waits to be killed ("type TEXT
// term": ending on SIGTERM as the application does). "recover" reopens what the crash left and
// prints each document's lines, edited state, name and file, then "open:FILE" for each project
// opened again beside them; "notes" prints what each recovered window says.
// "edit FILE TEXT" does the same as "type" with a saved project; "edit FILE TEXT close" closes
// its window right after typing and "edit FILE TEXT term-now" ends itself with SIGTERM, each
// printing what it was asked and how it ended.
#include "app/termination.h"
#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The editor of the window showing `document`.
ScriptTextView* editorOf(const ScriptDocument* document) {
    DocumentWindow* window = DocumentWindow::of(document);
    return window ? window->findChild<ScriptTextView*>() : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"OrlithScripts"_s);
    QApplication::setOrganizationName(u"OrlithTools"_s);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2)
        return 2;

    DocumentController controller;
    controller.setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });

    if (arguments[1] == "type"_L1 && arguments.size() > 2) {
        // As the application does at launch: this instance now owns the recovery copies.
        controller.reopenRecovered();
        if (arguments.size() > 3 && arguments[3] == "term"_L1)
            saveAndQuitOnTermination();
        ScriptDocument* document = controller.newDocument();
        document->setAutosaveInterval(100);
        QTest::keyClicks(editorOf(document), arguments[2]);
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [poll] {
            if (QDir(DocumentController::recoveryDirectory()).isEmpty(QDir::Files))
                return;
            std::puts("ready");
            std::fflush(stdout);
            poll->stop();
        });
        poll->start(20);
        return QApplication::exec();
    }
    if (arguments[1] == "edit"_L1 && arguments.size() > 3) {
        // "edit FILE TEXT": opens the project FILE, types TEXT at its start and says "ready"
        // once the file holds it.
        auto opened = controller.openDocument(arguments[2]);
        if (!opened)
            return 3;
        ScriptDocument* document = opened.value();
        // With "term" after TEXT: no autosave comes, and "ready" is said once typed; only the
        // orderly end on SIGTERM writes the file.
        const QString mode = arguments.size() > 4 ? arguments[4] : QString();
        const bool term = mode == "term"_L1;
        if (mode == "close"_L1 || mode == "term-now"_L1) {
            document->setAutosaveInterval(600000);
            DocumentController::setQuestion(
                [](QWidget*, const QString& text, const QString&, const QStringList& buttons) {
                    std::printf("asked: %s\n", qPrintable(text));
                    std::fflush(stdout);
                    return int(buttons.size()) - 1;
                });
            QTest::keyClicks(editorOf(document), arguments[3]);
            if (mode == "close"_L1) {
                const bool closed = DocumentWindow::of(document)->close();
                QTest::qWait(200); // a failure is shown from the event loop
                std::puts(closed ? "closed" : "refused");
                std::fflush(stdout);
                return 0; // as a crash would: the recovery copy stays
            }
            saveAndQuitOnTermination();
            QTimer::singleShot(0, &app, [] { ::raise(SIGTERM); });
            QTimer::singleShot(3000, &app, [] {
                std::puts("stayed");
                std::fflush(stdout);
                ::_exit(0);
            });
            const int code = QApplication::exec();
            std::puts("ended");
            std::fflush(stdout);
            return code;
        }
        document->setAutosaveInterval(term ? 600000 : 100);
        if (term) {
            saveAndQuitOnTermination();
            QTest::keyClicks(editorOf(document), arguments[3]);
            std::puts("ready");
            std::fflush(stdout);
            return QApplication::exec();
        }
        QTest::keyClicks(editorOf(document), arguments[3]);
        const QByteArray typed = arguments[3].toUtf8();
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [poll, path = arguments[2], typed] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(typed))
                return;
            std::puts("ready");
            std::fflush(stdout);
            poll->stop();
        });
        poll->start(20);
        return QApplication::exec();
    }
    if (arguments[1] == "notes"_L1) {
        for (ScriptDocument* document : controller.reopenRecovered())
            std::printf("%s\n", qPrintable(document->recoveryNote()));
        return 0;
    }
    if (arguments[1] == "recover"_L1) {
        const QList<ScriptDocument*> recovered = controller.reopenRecovered();
        for (ScriptDocument* document : recovered) {
            QStringList texts;
            for (const ScriptLine& line : document->script().lines)
                texts.append(line.element.rawValue() + u':' + line.text);
            QString line = texts.join(u'/') + u'|' +
                           (document->isEdited() ? "edited"_L1 : "clean"_L1) + u'|' +
                           document->displayName();
            if (document->hasFile())
                line += u'|' + document->filePath();
            std::printf("%s\n", qPrintable(line));
        }
        for (ScriptDocument* document : controller.documents()) {
            if (!recovered.contains(document))
                std::printf("open:%s\n", qPrintable(document->filePath()));
        }
        return 0;
    }
    return 2;
}
