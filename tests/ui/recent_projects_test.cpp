/*
 * Tests of the recent projects list inside the running shell: its order and size, the mode of its
 * settings file, what puts an entry on it, and the places that show it. RecentProjects::instance()
 * is one object for the whole process, so the fixture empties it around every test and removes the
 * desktop's list beforehand. A test either adds paths straight to the list or opens and saves
 * through the delegate and the controller, lets queued events run with settle(), and then reads
 * recent(), a menu, the welcome window or the file on disk. The last test is about the spelling
 * menu and uses the fixture only for its windows.
 */
#include "app/scripts_app_delegate.h"
#include "document/script_document.h"
#include "editor/spell_checker.h"
#include "formats/file_formats.h"
#include "shell_fixture.h"
#include "ui/brand/brand_window.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/recent_projects.h"
#include "ui_test_support.h"

#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class RecentProjectsTest : public ShellFixture {
protected:
    // The folders are checked before clear() and remove() here touch anything. A failed
    // ASSERT_TRUE returns from SetUp at once, and gtest then does not run the test's body.
    void SetUp() override {
        ShellFixture::SetUp();
        // The fixture's folders, never the user's.
        ASSERT_TRUE(
            RecentProjects::desktopListPath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
        ASSERT_TRUE(QSettings().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        RecentProjects::instance()->clear();
        QFile::remove(RecentProjects::desktopListPath());
    }

    // Windows, delegate and controller go first; the list belongs to the process and outlives
    // them, so it is emptied last and nothing is carried into the next test.
    void TearDown() override {
        ShellFixture::TearDown();
        RecentProjects::instance()->clear();
    }

    // An event handled in one round may queue another, which the later rounds pick up. This waits
    // for no time to pass, so a timer that is not due yet does not fire here.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static QStringList recent() { return RecentProjects::instance()->paths(); }
};

} // namespace

// p0 to p11 go in, so with room for ten, p0 and p1 drop off the end and p11 to p2 remain. None of
// these files is ever written: a path needs no file behind it to be listed.
TEST_F(RecentProjectsTest, NewestFirstTenAtMostEachOnce) {
    RecentProjects* list = RecentProjects::instance();
    for (int i = 0; i < 12; ++i)
        list->add(dir.filePath(u"p%1.orlithscript"_s.arg(i)));
    ASSERT_EQ(recent().size(), RecentProjects::capacity);
    EXPECT_EQ(recent().first(), dir.filePath(u"p11.orlithscript"_s));
    EXPECT_EQ(recent().last(), dir.filePath(u"p2.orlithscript"_s));
    // Again: moved to the front, not listed twice; the same file by another spelling too.
    list->add(dir.filePath(u"sub/../p5.orlithscript"_s));
    EXPECT_EQ(recent().first(), dir.filePath(u"p5.orlithscript"_s));
    EXPECT_EQ(recent().count(dir.filePath(u"p5.orlithscript"_s)), 1);
    // p5 moved up from seventh place, so the full list neither grew nor lost an entry.
    EXPECT_EQ(recent().size(), RecentProjects::capacity);
    list->clear();
    EXPECT_TRUE(recent().isEmpty());
}

// The settings that list what the writer works on are theirs alone, as the recovery copies
// are, also when an earlier version or another setting made them readable by everyone.
TEST_F(RecentProjectsTest, TheListIsReadableByTheUserAlone) {
    const QString settings = QSettings().fileName();
    {
        // The block ends the life of this QSettings, whose destructor writes the file;
        // setPermissions() below needs the file to be there.
        QSettings other;
        other.setValue(u"view/pageBreaks"_s, true);
    }
    ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
    // The mask drops the file type that stat puts in the same field: a regular file's 0100600
    // becomes 0600.
    const auto mode = [&settings] {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(settings).constData(), &info), 0);
        return info.st_mode & 0777;
    };
    // The file already exists with mode 0644, so adding an entry has to narrow an existing file
    // and not just create a new one well.
    RecentProjects::instance()->add(dir.filePath(u"Private.orlithscript"_s));
    EXPECT_EQ(mode(), 0600u);
    // The temporary is destroyed at the end of the statement and writes the file then, so the mode
    // read next is that after the new write.
    QSettings().setValue(u"view/pageBreaks"_s, false); // written anew, keeping the mode
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(RecentProjectsTest, OpensImportsAndSavesAreNoted) {
    const QString a = project(u"Alpha.orlithscript"_s);
    const QString fountain = dir.filePath(u"Salt Road.fountain"_s);
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/feature.fountain"), fountain));
    // Each open is settled before the next one starts, which fixes the order of the two entries.
    delegate->openFiles({a});
    settle();
    delegate->openFiles({fountain});
    settle();
    // An import is listed by its source file.
    EXPECT_EQ(recent(), (QStringList{fountain, a}));

    ScriptDocument* untitled = controller->newDocument();
    ASSERT_TRUE(untitled);
    EXPECT_EQ(recent().size(), 2); // nothing to list yet
    const QString saved = dir.filePath(u"Beta.orlithscript"_s);
    // The prompt is one for the whole process. Here it answers with a path, so no dialog comes up,
    // and it is reset right after the save so that no later test gets this answer.
    DocumentController::setSavePathPrompt(
        [saved](QWidget*, const QString&, const QString&, const QString&) { return saved; });
    EXPECT_TRUE(controller->saveDocument(untitled));
    DocumentController::setSavePathPrompt({});
    EXPECT_EQ(recent(), (QStringList{saved, fountain, a}));

    // The desktop's list has them too.
    QFile xbel(RecentProjects::desktopListPath());
    ASSERT_TRUE(xbel.open(QIODevice::ReadOnly));
    const QByteArray text = xbel.readAll();
    // Addresses in the list are percent-encoded: the space in "Salt Road" is %20, so searching for
    // the plain path would find nothing.
    EXPECT_TRUE(text.contains(QUrl::fromLocalFile(fountain).toEncoded())) << text.constData();
    EXPECT_TRUE(text.contains(QUrl::fromLocalFile(saved).toEncoded()));
}

TEST_F(RecentProjectsTest, OpenRecentMenuOpensAndExplainsMissingFiles) {
    // The ampersand is there on purpose: in a menu text a single one marks the Alt key and has to
    // be doubled to be seen.
    const QString a = project(u"Alpha & Omega.orlithscript"_s);
    const QString gone = dir.filePath(u"Gone.orlithscript"_s);
    RecentProjects::instance()->add(gone);
    RecentProjects::instance()->add(a);
    ScriptDocument* document = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(document);
    ASSERT_TRUE(window);
    auto* menu = window->menuBar()->findChild<QMenu*>(u"openRecentMenu"_s);
    ASSERT_TRUE(menu);
    // The menu is filled when it is about to show. Emitting the signal fills it without opening a
    // popup.
    emit menu->aboutToShow();
    QStringList paths;
    QList<QAction*> items;
    for (QAction* item : menu->actions())
        if (item->objectName() == "recentProject"_L1) {
            paths << item->data().toString();
            items << item;
        }
    ASSERT_EQ(paths, (QStringList{a, gone}));
    EXPECT_TRUE(items[0]->text().startsWith(u"Alpha && Omega.orlithscript"_s));
    EXPECT_TRUE(items[1]->text().contains(u"not found"_s));

    // A missing file stays selectable; choosing it ends in the fixture's error presenter, which
    // collects the message in errors.
    items[1]->trigger();
    settle();
    EXPECT_EQ(errors, QStringList{RecentProjects::missingMessage(gone)});
    EXPECT_TRUE(errors.first().contains(u"Gone.orlithscript"_s));
    EXPECT_EQ(controller->documents().size(), 1);

    items[0]->trigger();
    settle();
    EXPECT_TRUE(controller->document(a));
    // Chosen again while open, it only comes forward, and first in the list.
    const QString b = project(u"Beta.orlithscript"_s);
    // Beta is only listed, not opened. That puts it ahead of Alpha, so the check below can tell
    // that choosing Alpha moved it back to the front; the count of 2 is the untitled document and
    // Alpha.
    RecentProjects::instance()->add(b);
    items[0]->trigger();
    settle();
    EXPECT_EQ(recent().first(), a);
    EXPECT_EQ(controller->documents().size(), 2);

    emit menu->aboutToShow();
    QAction* clear = menu->actions().last();
    ASSERT_EQ(clear->objectName(), u"clearRecent"_s);
    ASSERT_TRUE(clear->isEnabled());
    clear->trigger();
    EXPECT_TRUE(recent().isEmpty());
    // Filled once more, because the menu shows the list as it was when last filled.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 1); // Clear Menu alone, and off
    EXPECT_FALSE(menu->actions().first()->isEnabled());
}

TEST_F(RecentProjectsTest, WelcomeListsTheLastFiveAndReturnOpensTheFirst) {
    const QString gone = dir.filePath(u"Gone.orlithscript"_s);
    RecentProjects::instance()->add(gone);
    QStringList made;
    // made ends up newest first, P5 to P0, so made[2] is P3. Adding P3 again gives P3, P5, P4, P2,
    // P1, P0, Gone, of which the welcome window shows the first five.
    for (int i = 0; i < 6; ++i) {
        made.prepend(project(u"P%1.orlithscript"_s.arg(i)));
        RecentProjects::instance()->add(made.first());
    }
    RecentProjects::instance()->add(made[2]); // P3, the latest now
    delegate->showWelcome();
    BrandWindow* welcome = delegate->welcomeWindow();
    auto* list = welcome->findChild<QListWidget*>(u"recentProjects"_s);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), u"P3.orlithscript"_s);
    EXPECT_EQ(list->item(0)->toolTip(),
              QFileInfo(made[2]).absolutePath().replace(QDir::homePath(), u"~"_s));

    // A missing file is dimmed and opens nothing but a message.
    RecentProjects::instance()->add(gone);
    // The window is not shown anew here: its list follows RecentProjects while it is open.
    ASSERT_EQ(list->item(0)->text(), u"Gone.orlithscript"_s);
    EXPECT_TRUE(list->item(0)->data(Qt::UserRole + 2).toBool());
    EXPECT_FALSE(list->item(1)->data(Qt::UserRole + 2).toBool());
    emit list->itemActivated(list->item(0));
    EXPECT_EQ(errors, QStringList{RecentProjects::missingMessage(gone)});

    // made[4] is P1, moved to the top so that Return has a file that exists to open.
    RecentProjects::instance()->add(made[4]);
    QApplication::setActiveWindow(welcome);
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    QTest::keyClick(welcome, Qt::Key_Return);
    settle();
    // One document in all, so activating the missing file above opened none.
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_TRUE(controller->document(made[4]));
}

TEST_F(RecentProjectsTest, DesktopListKeepsOtherEntries) {
    // The folder "list" does not exist yet, so noting the file has to make it too. Path and time
    // are passed in, which keeps the test off the desktop's own list and makes its dates exact.
    const QString path = dir.filePath(u"list/recently-used.xbel"_s);
    const QString file = dir.filePath(u"Draft One.orlithscript"_s);
    const QDateTime first = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // Made afresh.
    ASSERT_FALSE(RecentProjects::noteRecentlyUsed(path, file, first));
    QFile made(path);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray fresh = made.readAll();
    made.close();
    EXPECT_TRUE(
        fresh.contains(QByteArray("href=\"" + QUrl::fromLocalFile(file).toEncoded() + '"')));
    EXPECT_TRUE(fresh.contains("name=\"OrlithScripts\""));
    EXPECT_TRUE(fresh.contains(QByteArray("type=\"" + Formats::project().mimeType.toUtf8() + '"')));
    // Neither the group nor others may read a newly made list.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), 0);

    // Another program's entry stays as it is; ours is updated, not repeated.
    const QByteArray other =
        "<bookmark href=\"file:///home/x/notes.txt\" added=\"2025-01-01T00:00:00Z\" "
        "modified=\"2025-01-01T00:00:00Z\" visited=\"2025-01-01T00:00:00Z\"><info><metadata "
        "owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
        "<bookmark:applications><bookmark:application name=\"gedit\" exec=\"&apos;gedit "
        "%u&apos;\" modified=\"2025-01-01T00:00:00Z\" count=\"3\"/></bookmark:applications>"
        "</metadata></info></bookmark>";
    QByteArray withOther = fresh;
    // The foreign entry is spliced into the list just written, before its closing tag, so it sits
    // inside a root element that is known to be accepted.
    withOther.replace("</xbel>", QByteArray(other + "\n</xbel>"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(withOther);
    }
    const QDateTime second = first.addDays(1);
    ASSERT_FALSE(RecentProjects::noteRecentlyUsed(path, file, second));
    QFile updated(path);
    ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
    const QByteArray text = updated.readAll();
    EXPECT_EQ(text.count("<bookmark href="), 2) << text.constData();
    EXPECT_TRUE(text.contains("name=\"gedit\""));
    EXPECT_TRUE(text.contains("count=\"3\""));
    EXPECT_TRUE(text.contains("count=\"2\"")); // ours, opened twice
    // The second call, a day later, moves the visited time but keeps the first added time.
    EXPECT_TRUE(text.contains("added=\"2026-01-02T03:04:05.000Z\""));
    EXPECT_TRUE(text.contains("visited=\"2026-01-03T03:04:05.000Z\""));

    // A list that does not parse is left alone.
    const QByteArray broken = "<xbel><bookmark href=";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(broken);
    }
    // The result is an error, empty on success: true here means the call reported the broken list.
    EXPECT_TRUE(RecentProjects::noteRecentlyUsed(path, file, second));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken);
}

TEST_F(RecentProjectsTest, SpellingMenuSaysWhenNoDictionaryIsInstalled) {
    ScriptDocument* document = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(document);
    ASSERT_TRUE(window);
    auto* check = window->findChild<QAction*>(u"checkSpelling"_s);
    auto* note = window->findChild<QAction*>(u"spellingNote"_s);
    ASSERT_TRUE(check && note);
    SpellService* service = SpellService::instance();
    // Loading is waited for before each reload and before each check, so that no earlier load is
    // still running when the actions are read.
    service->waitUntilLoaded();
    QTemporaryDir empty;
    // An empty folder as the only place to look leaves the service without a dictionary, whatever
    // the machine has installed.
    service->reload({empty.path()}, u"en_US"_s);
    service->waitUntilLoaded();
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(note->isEnabled());
    EXPECT_EQ(note->text(), service->note());

    service->reload();
    service->waitUntilLoaded();
    // Whether the default places hold a dictionary depends on the machine, so the rest is skipped
    // without one.
    if (!service->dictionary())
        GTEST_SKIP() << "no system dictionary (hunspell-en-us) to turn on";
    EXPECT_TRUE(check->isEnabled());
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(check->isChecked());
    check->trigger();
    EXPECT_FALSE(service->isEnabled());
    EXPECT_FALSE(QSettings().value(u"spelling/checkWhileTyping"_s).toBool());
    // Spelling is switched on again, as the service is shared by the process.
    check->trigger();
    EXPECT_TRUE(service->isEnabled());
}
