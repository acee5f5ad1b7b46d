// The open and save dialogs as a person meets them, typed into, and where new windows appear.
#include "document_fixture.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The offscreen screen is 800 pixels wide, too narrow for one project window; these tests run
// on one a desktop might have.
const bool desktopSizedScreen = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return false;
    // Each test runs in a process of its own, many at once: written whole and renamed into
    // place, so no process reads a file another one is still writing.
    const std::string config = ORLITH_BINARY_DIR "/dialogs_test_screen.json";
    const std::string part = config + '.' + std::to_string(::getpid());
    std::ofstream(part) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, )"
                           R"("width": 1600, "height": 1000, "logicalDpi": 96}]})";
    std::rename(part.c_str(), config.c_str());
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    return true;
}();

QFileDialog* visibleFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Answers the file dialogs that come up as a person would: types `name` into the dialog's name
// field, in `folder`, and answers the dialog's own question about replacing a file with
// `replace`. With no name, or once that question was answered no, it cancels the dialog.
class DialogAnswerer {
public:
    DialogAnswerer(QString folder, QString name, bool replace = false)
        : m_folder(std::move(folder))
        , m_name(std::move(name))
        , m_replace(replace) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
        m_poll.start(20);
    }

    QStringList asked;     // the dialogs' own questions
    QStringList startedIn; // the folder each dialog opened in
    // Called with each dialog as it shows, before it is answered.
    std::function<bool(QFileDialog*)> look;

    bool done() const { return !startedIn.isEmpty() && !visibleFileDialog(); }
    void stop() { m_poll.stop(); }

private:
    void step() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked << box->text();
            m_declined = !m_replace;
            if (QAbstractButton* button =
                    box->button(m_replace ? QMessageBox::Yes : QMessageBox::No))
                button->click();
            else
                box->reject();
            return;
        }
        QFileDialog* dialog = visibleFileDialog();
        if (!dialog)
            return;
        if (dialog != m_seen) {
            m_seen = dialog;
            startedIn << dialog->directory().absolutePath();
        }
        if (look && !look(dialog) && ++m_tries < 150)
            return;
        if (m_name.isEmpty() || m_declined || ++m_tries > 150) {
            dialog->reject();
            return;
        }
        // Typed into the focused name field, which puts the file of that name in place of the
        // one the dialog proposed; accepted once the field still holds it a moment later, as a
        // dialog setting itself up may replace it.
        auto* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        if (field && field->text() != m_name) {
            dialog->setDirectory(m_folder);
            QApplication::setActiveWindow(dialog);
            field->setFocus();
            field->clear();
            QTest::keyClicks(field, m_name);
            return;
        }
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    }

    QString m_folder;
    QString m_name;
    bool m_replace;
    bool m_declined = false;
    int m_tries = 0;
    QPointer<QFileDialog> m_seen;
    QTimer m_poll;
};

class DialogTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        // The real dialogs, with what they remember kept in the test's folder.
        DocumentController::setSavePathPrompt({});
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path(u"config"_s));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path(u"config"_s));
        home = qgetenv("HOME");
        qputenv("HOME", path(u"home"_s).toUtf8());
        QDir().mkpath(path(u"home"_s));
    }

    void TearDown() override {
        qputenv("HOME", home);
        DocumentTest::TearDown();
    }

    // Runs `action` while `answerer` answers its dialogs, until the last one is gone.
    static void answered(DialogAnswerer& answerer, const std::function<void()>& action) {
        action();
        EXPECT_TRUE(waitFor([&] { return answerer.done(); }, 5000));
        answerer.stop();
    }

    QByteArray home;
};

const QList<ScriptLine> pilot = {line(Element::scene, u"INT. HOUSE - NIGHT"_s),
                                 line(Element::action, u"A door opens."_s)};

struct Destination {
    const char* label;
    QString extension;
    bool untitled; // the first Save of a new document
    std::function<void(DocumentController*, ScriptDocument*)> run;
};

// However the name is typed, an existing file is replaced only after the writer agreed: the
// dialog asks about a name that gets its extension there ("Out"), and the application about a
// name that gets it only afterwards ("My.Script").
TEST_F(DialogTest, ReplacingAnExistingFileIsAlwaysAsked) {
    const QList<Destination> destinations = {
        {"Save", u"orlithscript"_s, true,
         [](DocumentController* c, ScriptDocument* d) { c->saveDocument(d); }},
        {"Save As", u"orlithscript"_s, false,
         [](DocumentController* c, ScriptDocument* d) { c->saveDocumentAs(d); }},
        {"Export PDF", u"pdf"_s, false,
         [](DocumentController*, ScriptDocument* d) { d->exportAs(exportFormat(u"pdf")); }},
        {"Export Fountain", u"fountain"_s, false,
         [](DocumentController*, ScriptDocument* d) { d->exportAs(exportFormat(u"fountain")); }},
        {"Export Final Draft", u"fdx"_s, false,
         [](DocumentController*, ScriptDocument* d) { d->exportAs(exportFormat(u"fdx")); }},
    };
    for (const Destination& destination : destinations) {
        for (const QString& typed : {u"Out"_s, u"My.Script"_s}) {
            for (const bool replace : {false, true}) {
                SCOPED_TRACE(std::string(destination.label) + ", typed " + typed.toStdString() +
                             (replace ? ", replaced" : ", kept"));
                const QString target = path(typed + u'.' + destination.extension);
                writeBytes(target, "old");
                ScriptDocument* document = destination.untitled
                                               ? controller->newDocument()
                                               : openFile(u"Pilot.orlithscript"_s, pilot);
                ASSERT_TRUE(document);
                questions.clear();
                answers = {replace ? 0 : 1};
                DialogAnswerer answerer(directory.path(), typed, replace);
                answered(answerer, [&] { destination.run(controller.get(), document); });

                const QStringList asked = answerer.asked + questions;
                ASSERT_EQ(asked.size(), 1) << asked.join(u" | "_s).toStdString();
                EXPECT_TRUE(asked[0].contains(QFileInfo(target).fileName()))
                    << asked[0].toStdString();
                if (replace) {
                    EXPECT_NE(fileBytes(target), "old");
                    EXPECT_FALSE(fileBytes(target).isEmpty());
                } else {
                    EXPECT_EQ(fileBytes(target), "old");
                }
                EXPECT_FALSE(QFileInfo::exists(path(typed))) << "only the name with extension";
                EXPECT_FALSE(document->problem());
                EXPECT_TRUE(controller->closeDocument(document));
            }
        }
    }
}

// The first dialog opens in the home folder, not wherever the program was started; later ones
// where the last one ended, also after a restart, unless that folder is gone.
TEST_F(DialogTest, DialogsStartAtHomeThenWhereTheLastOneEnded) {
    const QString scripts = path(u"scripts"_s);
    QDir().mkpath(scripts);
    {
        DialogAnswerer cancel{QString(), QString()};
        answered(cancel, [&] { controller->openDocument(); });
        DialogAnswerer save(scripts, u"First"_s);
        answered(save, [&] { controller->saveDocument(controller->newDocument()); });
        ASSERT_EQ(cancel.startedIn.size(), 1);
        ASSERT_EQ(save.startedIn.size(), 1);
        EXPECT_EQ(cancel.startedIn[0], path(u"home"_s));
        EXPECT_EQ(save.startedIn[0], path(u"home"_s));
        EXPECT_TRUE(QFileInfo::exists(scripts + u"/First.orlithscript"_s));
    }
    // A new run: a new controller with the settings file as the last one left it.
    EXPECT_TRUE(fileBytes(path(u"config/OrlithTools/OrlithScripts.conf"_s)).contains("scripts"));
    controller = std::make_unique<DocumentController>();
    {
        DialogAnswerer open{QString(), QString()};
        answered(open, [&] { controller->openDocument(); });
        DialogAnswerer exportPdf{QString(), QString()};
        answered(exportPdf, [&] { controller->newDocument()->exportAs(exportFormat(u"pdf")); });
        ASSERT_EQ(open.startedIn.size(), 1);
        ASSERT_EQ(exportPdf.startedIn.size(), 1);
        EXPECT_EQ(open.startedIn[0], scripts);
        EXPECT_EQ(exportPdf.startedIn[0], scripts);
    }
    ASSERT_TRUE(QDir(scripts).removeRecursively());
    {
        DialogAnswerer open{QString(), QString()};
        answered(open, [&] { controller->openDocument(); });
        ASSERT_EQ(open.startedIn.size(), 1);
        EXPECT_EQ(open.startedIn[0], path(u"home"_s));
    }
}

// Listing a folder reads none of its files: telling a file's kind from its content means
// reading it, and a file such as /proc/kmsg has nothing to read until the kernel writes, so the
// dialog, and the whole application, waited for it.
TEST_F(DialogTest, DialogsListFilesWithoutReadingThem) {
    const QString folder = path(u"listed"_s);
    QDir().mkpath(folder);
    // Named so that only its content could tell what it is.
    writeBytes(folder + u"/notes"_s, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN), 0);

    const std::function<void()> dialogs[] = {
        [&] { controller->openDocument(); },
        [&] { controller->saveDocumentAs(controller->newDocument()); },
        [&] { controller->newDocument()->exportAs(exportFormat(u"fountain")); },
    };
    for (const auto& show : dialogs) {
        // Types the file's path into the name field, and waits a little once the folder is
        // listed.
        bool listed = false;
        int waited = 0;
        DialogAnswerer answerer(folder, QString());
        answerer.look = [&](QFileDialog* dialog) {
            auto* model = dialog->findChild<QFileSystemModel*>();
            auto* field = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
            if (!model || !field)
                return true;
            if (field->text().isEmpty() || !field->text().startsWith(folder)) {
                QObject::connect(model, &QFileSystemModel::directoryLoaded, dialog,
                                 [&](const QString& loaded) { listed |= loaded == folder; });
                QApplication::setActiveWindow(dialog);
                field->setFocus();
                field->clear();
                QTest::keyClicks(field, folder + u"/notes"_s);
                return false;
            }
            return listed && ++waited > 10;
        };
        answered(answerer, show);
        EXPECT_TRUE(listed);
    }
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                opened << QString::fromUtf8(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    EXPECT_FALSE(opened.contains(u"notes"_s)) << opened.join(u", "_s).toStdString();
}

// New windows step down and right from the newest one, so each title stays in sight, and start
// again at the top left before they would leave the screen.
TEST_F(DialogTest, NewWindowsCascade) {
    ASSERT_TRUE(desktopSizedScreen);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint step(DocumentWindow::cascadeStep, DocumentWindow::cascadeStep);
    QList<QRect> frames;
    int wraps = 0;
    for (int i = 0; i < 12; ++i) {
        frames << DocumentWindow::of(controller->newDocument())->frameGeometry();
        EXPECT_TRUE(area.contains(frames.last())) << i;
        if (i > 0 && frames.last().topLeft() != frames[i - 1].topLeft() + step) {
            EXPECT_EQ(frames.last().topLeft(), area.topLeft()) << i;
            ++wraps;
        }
    }
    EXPECT_LE((frames[0].center() - area.center()).manhattanLength(), 10);
    EXPECT_GE(wraps, 1);
    // From where the writer moved the newest one.
    DocumentWindow* newest = DocumentWindow::of(controller->documents().last());
    newest->move(area.topLeft() + QPoint(100, 50));
    EXPECT_EQ(DocumentWindow::of(controller->newDocument())->pos(),
              area.topLeft() + QPoint(100, 50) + step);
}

} // namespace
