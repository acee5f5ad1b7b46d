/*
 * Drives the application shell through its real windows: menus and keys, launching, opening,
 * closing and quitting, a second launch handing over its files, and the view settings and
 * preferences. Most tests take one path: make or open a document through the controller, find its
 * window with DocumentWindow::of(), trigger an action found by its object name or send a key, call
 * settle() where the effect comes later, then check the document, the window or the settings. Keys
 * act on the active window, so tests that send them activate one first. The save prompt, the
 * settings path and the zoom are shared by the process, and a test that changes one of them puts
 * it back. The two SingleInstanceTest cases need no shell and work on the socket alone.
 */
#include "app/scripts_app_delegate.h"
#include "app/single_instance.h"
#include "app/window_actions.h"
#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "model/outline.h"
#include "shell_fixture.h"
#include "theme/brand.h"
#include "ui/brand/brand_button.h"
#include "ui/brand/brand_window.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/editor_zoom.h"
#include "ui/preferences.h"
#include "ui/scene_navigator.h"
#include "ui/shortcuts_window.h"
#include "ui/writing_window.h"
#include "ui_test_support.h"
#include "wait.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The editor of the window showing `document`.
ScriptTextView* editorOf(const ScriptDocument* document) {
    // A document without a window gives null, so a caller that goes on to use the editor asserts
    // on it first.
    DocumentWindow* window = DocumentWindow::of(document);
    return window ? window->findChild<ScriptTextView*>() : nullptr;
}

// A menu item by its object name; fails the test rather than crashing when it is missing.
QAction* item(QWidget* window, const char* name) {
    QAction* found = window ? window->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(found) << "no menu item named " << name;
    // The result is never null, so asserting on it proves nothing: a missing item is reported by
    // the expectation above. Triggering this unconnected action does nothing, and the test goes on
    // to its other checks.
    static QAction missing;
    return found ? found : &missing;
}

class ShellTest : public ShellFixture {
protected:
    // The welcome window is made on demand, so there may be none yet; that counts as not visible.
    bool welcomeVisible() const {
        return delegate->welcomeWindow() && delegate->welcomeWindow()->isVisible();
    }
};

// A menu title as shown, without the '&' that marks its Alt key.
QString withoutMnemonic(QString title) {
    // Removes each '&' that no other '&' follows: "&File" becomes "File", and "A && B" becomes "A
    // & B", since the first of the pair stays.
    return title.remove(QRegularExpression(u"&(?!&)"_s));
}

// An empty key is a statement too: the item must then have no shortcut at all.
struct MenuItem {
    QString title; // "-" for a separator
    QString key;
};

// Holds the whole menu bar to a fixed table: menus, items, separators and their order. Whoever
// adds, moves or renames a command has to change the table with it.
TEST_F(ShellTest, MainMenuTable) {
    ScriptDocument* document = controller->newDocument();
    ASSERT_TRUE(document && DocumentWindow::of(document));
    DocumentWindow* window = DocumentWindow::of(document);
    QMenuBar* bar = window->menuBar();
    ASSERT_TRUE(bar);

    const QList<std::pair<QString, QList<MenuItem>>> expected = {
        {u"OrlithScripts"_s,
         {{u"Hide OrlithScripts"_s, u"Ctrl+H"_s}, {u"Quit OrlithScripts"_s, u"Ctrl+Q"_s}}},
        {u"File"_s,
         {{u"New Screenplay"_s, u"Ctrl+N"_s},
          {u"Open Project…"_s, u"Ctrl+O"_s},
          {u"Open Recent"_s, {}},
          {u"-"_s, {}},
          {u"Close"_s, u"Ctrl+W"_s},
          {u"Save"_s, u"Ctrl+S"_s},
          {u"Save As…"_s, u"Ctrl+Shift+S"_s},
          {u"Revert to Saved"_s, {}},
          {u"Export PDF…"_s, u"Ctrl+E"_s},
          {u"Export Fountain…"_s, {}},
          {u"Export Final Draft…"_s, {}},
          {u"-"_s, {}},
          {u"Print…"_s, u"Ctrl+P"_s}}},
        {u"Edit"_s,
         {{u"Undo"_s, u"Ctrl+Z"_s},
          {u"Redo"_s, u"Ctrl+Shift+Z"_s},
          {u"Cut"_s, u"Ctrl+X"_s},
          {u"Copy"_s, u"Ctrl+C"_s},
          {u"Paste"_s, u"Ctrl+V"_s},
          {u"Select All"_s, u"Ctrl+A"_s},
          {u"-"_s, {}},
          {u"Find…"_s, u"Ctrl+F"_s},
          {u"Find Next"_s, u"F3"_s},
          {u"Find Previous"_s, u"Shift+F3"_s},
          {u"Replace…"_s, u"Ctrl+R"_s},
          {u"-"_s, {}},
          {u"Insert Note"_s, u"Ctrl+Alt+N"_s},
          {u"Omitted"_s, u"Ctrl+Alt+O"_s},
          {u"-"_s, {}},
          {u"Spelling"_s, {}},
          {u"-"_s, {}},
          {u"Preferences…"_s, u"Ctrl+,"_s}}},
        {u"View"_s,
         {{u"Zoom In"_s, u"Ctrl++"_s},
          {u"Zoom Out"_s, u"Ctrl+-"_s},
          {u"Actual Size"_s, u"Ctrl+0"_s},
          {u"-"_s, {}},
          {u"Page Breaks"_s, {}},
          {u"Page Colour"_s, {}},
          {u"-"_s, {}},
          {u"Index Cards"_s, u"Ctrl+Shift+I"_s},
          {u"Focus Mode"_s, u"F9"_s},
          {u"Full Screen"_s, u"F11"_s}}},
        {u"Format"_s,
         {{u"Scene Heading"_s, u"Ctrl+1"_s},
          {u"Action"_s, u"Ctrl+2"_s},
          {u"Character"_s, u"Ctrl+3"_s},
          {u"Dialogue"_s, u"Ctrl+4"_s},
          {u"Parenthetical"_s, u"Ctrl+5"_s},
          {u"Transition"_s, u"Ctrl+6"_s},
          {u"Shot"_s, u"Ctrl+7"_s},
          {u"Outline and Notes"_s, {}},
          {u"-"_s, {}},
          {u"Bold"_s, u"Ctrl+B"_s},
          {u"Italic"_s, u"Ctrl+I"_s},
          {u"Underline"_s, u"Ctrl+U"_s},
          {u"-"_s, {}},
          {u"Dual Dialogue"_s, u"Ctrl+D"_s},
          {u"Scene Numbers"_s, {}}}},
        {u"Go"_s,
         {{u"Go to Page…"_s, u"Ctrl+G"_s},
          {u"Go to Scene…"_s, u"Ctrl+Shift+G"_s},
          {u"-"_s, {}},
          {u"Next Scene"_s, u"Ctrl+Down"_s},
          {u"Previous Scene"_s, u"Ctrl+Up"_s}}},
        {u"Tools"_s, {{u"Reports…"_s, {}}}},
        {u"Window"_s, {{u"Welcome Screen"_s, {}}, {u"Minimize"_s, u"Ctrl+M"_s}}},
        {u"Help"_s,
         {{u"Keyboard Shortcuts"_s, u"F1"_s}, {u"-"_s, {}}, {u"About OrlithScripts"_s, {}}}},
    };

    const QList<QAction*> menus = bar->actions();
    // The sizes are asserted before the loops index both lists side by side, as a missing menu or
    // item would otherwise lead past the end of the shorter one.
    ASSERT_EQ(menus.size(), expected.size());
    for (qsizetype m = 0; m < menus.size(); ++m) {
        SCOPED_TRACE(expected[m].first.toStdString());
        // Only the menu titles are stripped of their mnemonic. The items' texts are compared as
        // they are below, so an '&' in one of them fails.
        EXPECT_EQ(withoutMnemonic(menus[m]->text()), expected[m].first);
        ASSERT_TRUE(menus[m]->menu());
        const QList<QAction*> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), expected[m].second.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            const MenuItem& want = expected[m].second[i];
            // The trace names the item wanted, so a failure deep in the loops tells which row of
            // the table it belongs to.
            SCOPED_TRACE(want.title.toStdString());
            if (want.title == "-"_L1) {
                EXPECT_TRUE(items[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(items[i]->text(), want.title);
            // Items on the desktop's standard keys may carry its other keys too (Ctrl+Y).
            if (want.key.isEmpty())
                EXPECT_TRUE(items[i]->shortcuts().isEmpty());
            else
                EXPECT_TRUE(items[i]->shortcuts().contains(QKeySequence(want.key)))
                    << QKeySequence::listToString(items[i]->shortcuts()).toStdString();
        }
    }
    // Format items carry the element's position as their tag.
    const QList<QAction*> format = window->findChild<QMenu*>(u"formatMenu"_s)->actions();
    // The first seven items are the elements from Scene Heading to Shot, tagged 0 to 6 in that
    // order; Dialogue, the fourth, has tag 3. ScriptsAppDelegate::format() gets the action and
    // goes by this tag, so moving an item without its tag would set the wrong element.
    for (int tag = 0; tag < 7; ++tag)
        EXPECT_EQ(format[tag]->data().toInt(), tag);
    // "Save As…" is the desktop's Ctrl+Shift+S.
    EXPECT_EQ(item(window, "saveAs")->shortcut(), QKeySequence(u"Ctrl+Shift+S"_s));
}

// Every command of a window comes from the one table: a project window's menus hold each of its
// actions once, with the table's keys, no key names two commands in one window, and each window
// has actions of its own. The welcome and About windows have the table's brand actions, as keys.
TEST_F(ShellTest, WindowActionsComeFromTheOneTable) {
    // Two windows are needed to show that each has a WindowActions of its own and does not share
    // one.
    ScriptDocument* first = controller->newDocument();
    ScriptDocument* second = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(first);
    ASSERT_TRUE(window && DocumentWindow::of(second));
    WindowActions* actions = WindowActions::of(window);
    ASSERT_TRUE(actions);
    EXPECT_NE(actions, WindowActions::of(DocumentWindow::of(second)));

    // Open Recent and Spelling are lists of their own, made where their data lives.
    const QStringList madeElsewhere{u"openRecentMenu"_s, u"spellingMenu"_s};
    // A multi-hash keeps a command found twice as two entries, so the count of 1 asked for below
    // catches repeats that a plain hash would overwrite.
    QMultiHash<QString, QAction*> inMenus;
    // A std::function, so that the lambda can call itself for submenus. Items without an object
    // name, separators among them, are passed over, and the two submenus made elsewhere are not
    // entered, as their items are not in the table.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            if (a->menu()) {
                if (!madeElsewhere.contains(a->objectName()))
                    collect(a->menu());
            } else if (!a->objectName().isEmpty())
                inMenus.insert(a->objectName(), a);
        }
    };
    for (QAction* top : window->menuBar()->actions())
        collect(top->menu());

    // Keys are compared as text, so that a failure prints them readably.
    const auto keysOf = [](const QList<QKeySequence>& keys) {
        return QKeySequence::listToString(keys).toStdString();
    };
    for (WindowKind kind : {WindowKind::document, WindowKind::brand}) {
        // Started anew for each kind of window: a key may serve both a project window and a brand
        // window, but not two commands within one.
        QHash<QKeySequence, QString> taken;
        for (const ActionEntry& entry : WindowActions::table()) {
            if (!entry.kinds.testFlag(kind))
                continue;
            SCOPED_TRACE(entry.name.toStdString());
            for (const QKeySequence& key : entry.keys) {
                EXPECT_FALSE(taken.contains(key))
                    << key.toString().toStdString() << " is " << taken.value(key).toStdString();
                taken.insert(key, entry.name);
            }
            // What follows is about menus, which the brand windows do not have.
            if (kind != WindowKind::document)
                continue;
            EXPECT_EQ(inMenus.count(entry.name), 1);
            QAction* a = actions->action(entry.name);
            ASSERT_TRUE(a);
            // The action in the menu and the one WindowActions hands out have to be the same
            // object; otherwise a state set on one would not show in the other.
            EXPECT_EQ(inMenus.value(entry.name), a);
            EXPECT_EQ(keysOf(a->shortcuts()), keysOf(entry.keys));
            EXPECT_EQ(a->shortcutContext(), Qt::WindowShortcut);
            EXPECT_EQ(a->isCheckable(), entry.checked != ActionEntry::Rule::never);
        }
    }
    // The other direction: the loop above finds table entries that no menu has, this one finds
    // menu items that the table does not know.
    for (const QString& name : inMenus.uniqueKeys())
        EXPECT_TRUE(actions->action(name)) << name.toStdString() << " is not in the table";

    delegate->showWelcome();
    QStringList brand;
    for (const ActionEntry& entry : WindowActions::table())
        if (entry.kinds.testFlag(WindowKind::brand))
            brand << entry.name;
    QStringList onWelcome;
    for (QAction* a : delegate->welcomeWindow()->actions())
        onWelcome << a->objectName();
    // The lists are compared whole, so the order of the table counts as well as the names.
    EXPECT_EQ(onWelcome, brand);
}

// File › Print… opens the system's print dialog over the window, for every page of the
// document (the title page counted) and a range of them.
TEST_F(ShellTest, PrintOpensThePrintDialog) {
    // project() writes one heading and one line of action, which is what makes the page count
    // below exactly 1.
    ScriptDocument* document = controller->openDocument(project(u"print.orlithscript"_s)).value();
    ASSERT_TRUE(document && DocumentWindow::of(document));
    DocumentWindow* window = DocumentWindow::of(document);
    window->show();
    QAction* print = item(window, "print");
    EXPECT_TRUE(print->isEnabled());
    print->trigger();
    // Triggering returns while the dialog is still open, so the test can look at it and reject it
    // from here, without a timer.
    settle();
    auto* dialog = window->findChild<QPrintDialog*>(u"printDialog"_s);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), u"Print “print”"_s);
    EXPECT_EQ(dialog->minPage(), 1);
    EXPECT_EQ(dialog->maxPage(), 1); // one body page, no title page
    EXPECT_TRUE(dialog->testOption(QAbstractPrintDialog::PrintPageRange));
    EXPECT_EQ(dialog->printer()->pageLayout().pageSize().id(), QPageSize::Letter);
    dialog->reject();
    settle();
    // Once rejected, the dialog is gone from the window, so the pointer above is not to be used
    // any more.
    EXPECT_FALSE(window->findChild<QPrintDialog*>(u"printDialog"_s));
}

// Each menu title opens with Alt and its own letter, as menus on Linux do; in the writing
// window the key reaches the menu bar rather than the screenplay.
TEST_F(ShellTest, AltAndALetterOpensItsMenu) {
    ScriptDocument* document = controller->newDocument();
    ASSERT_TRUE(document && DocumentWindow::of(document));
    DocumentWindow* window = DocumentWindow::of(document);
    // Collects the letter of each menu title; two titles with the same letter would leave it
    // unclear which menu Alt opens.
    QSet<QChar> letters;
    for (QAction* menu : window->menuBar()->actions()) {
        const QKeySequence key = QKeySequence::mnemonic(menu->text());
        SCOPED_TRACE(menu->text().toStdString());
        ASSERT_FALSE(key.isEmpty());
        // The mnemonic comes as a key sequence such as Alt+F, of which the last character is the
        // letter.
        const QChar letter = key.toString().back();
        EXPECT_FALSE(letters.contains(letter));
        letters.insert(letter);
    }

    ScriptTextView* view = editorOf(document);
    ASSERT_TRUE(view);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    view->setFocus();
    settle();
    QMenu* file = window->findChild<QMenu*>(u"fileMenu"_s);
    ASSERT_TRUE(file);
    ASSERT_FALSE(file->isVisible());
    // The key is sent to the editor and not to the menu bar, because the editor has the focus
    // while writing and has to let the key through.
    QTest::keyClick(view, Qt::Key_F, Qt::AltModifier);
    settle();
    EXPECT_TRUE(file->isVisible());
    file->hide();
    // Nothing was typed and no undo step made: the editor did not take the key as text.
    EXPECT_EQ(view->toPlainText(), QString());
    EXPECT_EQ(document->undoStack()->count(), 0);
}

// View › Page Breaks shows and hides the rules in every writing window and is remembered;
// Ctrl+G opens Go to Page.
TEST_F(ShellTest, PageBreaksAreRememberedAndCtrlGGoesToAPage) {
    // Settings go to an empty folder of the test, so page breaks start from their default.
    // setPath() holds for the whole process, and only for QSettings objects made after it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(u"config"_s));
    // A guard and not a last line, because a failed ASSERT leaves the test early and the path must
    // be put back then too.
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    ScriptDocument* first = controller->newDocument();
    ScriptDocument* second = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(first);
    QAction* breaks = item(window, "pageBreaks");
    ASSERT_TRUE(breaks && breaks->isCheckable());
    EXPECT_TRUE(breaks->isChecked()) << "on at first";
    EXPECT_TRUE(editorOf(first)->showsPageBreaks());
    breaks->trigger();
    EXPECT_FALSE(editorOf(first)->showsPageBreaks());
    // Triggered in the first window alone, the choice reaches the second window's editor and the
    // check mark in its menu.
    EXPECT_FALSE(editorOf(second)->showsPageBreaks());
    EXPECT_FALSE(item(DocumentWindow::of(second), "pageBreaks")->isChecked());
    EXPECT_FALSE(QSettings().value(u"view/pageBreaks"_s).toBool());
    // A window made later starts as the setting says.
    ScriptDocument* third = controller->newDocument();
    EXPECT_FALSE(editorOf(third)->showsPageBreaks());
    EXPECT_FALSE(item(DocumentWindow::of(third), "pageBreaks")->isChecked());
    // Turned on again from the window made last, to show that any window's item reaches the
    // others.
    item(DocumentWindow::of(third), "pageBreaks")->trigger();
    EXPECT_TRUE(editorOf(first)->showsPageBreaks());

    auto* writing = window->findChild<WritingWindow*>();
    ASSERT_TRUE(writing);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    editorOf(first)->setFocus();
    settle();
    QTest::keyClick(editorOf(first), Qt::Key_G, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(writing->goToBar()->isVisible());
    // The bar opened and no "g" went into the script.
    EXPECT_EQ(editorOf(first)->toPlainText(), QString());
}

TEST_F(ShellTest, HideAndMinimize) {
    ScriptDocument* document = controller->newDocument();
    // The About window is open beside the project window so that Minimize, which takes one window,
    // can be told from Hide, which takes both.
    delegate->showAbout();
    settle();
    DocumentWindow* window = DocumentWindow::of(document);
    QApplication::setActiveWindow(window);
    item(window, "minimize")->trigger(); // the front window only
    EXPECT_TRUE(DocumentWindow::of(document)->isMinimized());
    EXPECT_FALSE(delegate->aboutWindow()->isMinimized());
    // Restored first, since Hide would otherwise find the window minimised already and show
    // nothing.
    DocumentWindow::of(document)->showNormal();
    item(window, "hide")->trigger(); // every window of the application
    EXPECT_TRUE(DocumentWindow::of(document)->isMinimized());
    EXPECT_TRUE(delegate->aboutWindow()->isMinimized());
    // Opening the Window menu lists the project windows below its own items.
    QMenu* windowMenu = window->findChild<QMenu*>(u"windowMenu"_s);
    ASSERT_TRUE(windowMenu);
    emit windowMenu->aboutToShow();
    // Opened twice on purpose: the window list has to be made anew each time and not added to.
    // Both times give four entries: Welcome Screen, Minimize, a separator and the one project
    // window.
    emit windowMenu->aboutToShow();
    QList<QAction*> listed = windowMenu->actions();
    ASSERT_EQ(listed.size(), 4);
    EXPECT_TRUE(listed[2]->isSeparator());
    EXPECT_EQ(listed[3]->text(), document->displayName());
    EXPECT_TRUE(listed[3]->isChecked());
    // Choosing a window in the list also brings it back from being minimised.
    listed[3]->trigger();
    EXPECT_FALSE(DocumentWindow::of(document)->isMinimized());

    // "Welcome Screen" brings the welcome window.
    item(window, "welcome")->trigger();
    EXPECT_TRUE(welcomeVisible());
}

TEST_F(ShellTest, UndoItemNamesTheStep) {
    ScriptDocument* document = controller->newDocument();
    QAction* undo = item(DocumentWindow::of(document), "undo");
    EXPECT_EQ(undo->text(), u"Undo"_s);
    EXPECT_FALSE(undo->isEnabled());
    // One edit makes one undo step, and the menu item adds that step's name to its own text.
    document->setTitlePage({u"New"_s, {}, {}, true});
    EXPECT_EQ(undo->text(), u"Undo Edit Title Page"_s);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(document->script().titlePage.title, QString());
}

// Revert to Saved needs a saved version: off for a new document, on once it has a file.
TEST_F(ShellTest, RevertIsOfferedOnlyWithASavedVersion) {
    // Finds the item in the window of the document given, since each project window has its own.
    const auto revertItem = [](ScriptDocument* document) {
        return item(DocumentWindow::of(document), "revert");
    };
    ScriptDocument* untitled = controller->newDocument();
    QAction* revert = revertItem(untitled);
    ASSERT_TRUE(revert);
    EXPECT_FALSE(revert->isEnabled());
    // saveTo() gives back an error, empty on success, so false here means that the file was
    // written.
    ASSERT_FALSE(untitled->saveTo(dir.filePath(u"Now.orlithscript"_s)));
    // The same action turns on without the menu being opened again: it follows the document's
    // state.
    EXPECT_TRUE(revert->isEnabled());

    auto opened = controller->openDocument(project(u"Opened.orlithscript"_s));
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(revertItem(opened.value()));
    EXPECT_TRUE(revertItem(opened.value())->isEnabled());
}

TEST_F(ShellTest, FormatGoesToTheFrontDocument) {
    ScriptDocument* document = controller->newDocument();
    ScriptTextView* view = editorOf(document);
    ASSERT_TRUE(view);
    // The text is "a", "b", "c" and "d" on lines of their own, so "a" is at 0, "b" at 2, "c" at 4
    // and "d" at 6. A selection of 5 from 0 ends after "c": three paragraphs are to change and the
    // fourth is not.
    view->load({{Element::action, u"a"_s},
                {Element::action, u"b"_s},
                {Element::action, u"c"_s},
                {Element::action, u"d"_s}},
               {0, 5}, Element::action);
    QApplication::setActiveWindow(DocumentWindow::of(document));
    settle();
    QAction* dialogue = item(DocumentWindow::of(document), "element:Dialogue");
    dialogue->trigger();
    const QList<ScriptLine>& lines = document->script().lines;
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].element, Element::dialogue);
    EXPECT_EQ(lines[1].element, Element::dialogue);
    EXPECT_EQ(lines[2].element, Element::dialogue);
    EXPECT_EQ(lines[3].element, Element::action);
    // A single undo brings all three paragraphs back, so the change was one step and not one for
    // each paragraph.
    document->undoStack()->undo();
    for (const ScriptLine& line : document->script().lines)
        EXPECT_EQ(line.element, Element::action);

    // The key itself, typed in the editor, does the same.
    view->setFocus();
    // A selection of 3 from 0 covers "a", the line break and "b", so only the first two paragraphs
    // change this time.
    view->setSelection({0, 3});
    QTest::keyClick(view, Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(document->script().lines[0].element, Element::dialogue);
    EXPECT_EQ(document->script().lines[1].element, Element::dialogue);
    EXPECT_EQ(document->script().lines[2].element, Element::action);
    EXPECT_EQ(document->undoStack()->undoText(), u"Change Element"_s);
    document->undoStack()->undo();

    // Out-of-range tags are ignored.
    for (int tag : {-1, 7, 100}) {
        QAction stray;
        stray.setData(tag);
        // The elements have tags 0 to 6, so -1 and 7 are the nearest values outside on either
        // side. format() is called directly, as no menu item carries such a tag.
        delegate->format(&stray);
    }
    for (const ScriptLine& line : document->script().lines)
        EXPECT_EQ(line.element, Element::action);

    // Format › Outline and Notes makes the paragraphs sections, synopses, notes, lyrics or
    // page breaks.
    view->setSelection({0, 0});
    item(DocumentWindow::of(document), "outline:Section")->trigger();
    EXPECT_EQ(document->script().lines[0].element, Element::section);
    item(DocumentWindow::of(document), "outline:Synopsis")->trigger();
    EXPECT_EQ(document->script().lines[0].element, Element::synopsis);
    // Section and synopsis were two steps, so two undos lead back to action.
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_EQ(document->script().lines[0].element, Element::action);
}

// Without files there is no document to show, so the welcome window comes up alone.
TEST_F(ShellTest, LaunchWithoutFilesShowsWelcomeOnly) {
    delegate->applicationDidFinishLaunching({});
    settle();
    EXPECT_TRUE(welcomeVisible());
    EXPECT_TRUE(controller->documents().isEmpty());

    // Showing it again reuses the window and does not re-centre it.
    BrandWindow* first = delegate->welcomeWindow();
    // Moved off its first place by an uneven amount, so that a window centred again would be seen
    // to have jumped back.
    first->move(first->pos() + QPoint(37, 21));
    const QPoint moved = first->pos();
    delegate->showWelcome();
    EXPECT_EQ(delegate->welcomeWindow(), first);
    EXPECT_EQ(first->pos(), moved);
    EXPECT_EQ(first->size(), QSize(750, 386));
    EXPECT_EQ(first->windowTitle(), u"OrlithScripts"_s);
    // The window has one fixed size, and its title bar offers neither button for changing it.
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);

    // "New Screenplay" opens a writing window, which takes the welcome window's place.
    first->primaryButton()->click();
    settle();
    ASSERT_EQ(controller->documents().size(), 1);
    // The document's window has to hold a WritingWindow as its central widget: the cast gives null
    // for anything else.
    EXPECT_TRUE(qobject_cast<WritingWindow*>(
        DocumentWindow::of(controller->documents()[0])->centralWidget()));
    EXPECT_FALSE(welcomeVisible());
}

// The welcome and About windows have no menu bar to carry shortcuts, so their keys come from
// actions on the window itself.
TEST_F(ShellTest, BrandWindowsAnswerNewAndQuit) {
    delegate->showWelcome();
    BrandWindow* welcome = delegate->welcomeWindow();
    QApplication::setActiveWindow(welcome);
    // A window's shortcuts work only while it is active; without the wait the key could come too
    // early and be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(welcome));
    EXPECT_FALSE(welcome->findChild<QMenuBar*>());
    QTest::keyClick(welcome, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(controller->documents().size(), 1);

    delegate->showAbout();
    QApplication::setActiveWindow(delegate->aboutWindow());
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->aboutWindow()));
    QTest::keyClick(delegate->aboutWindow(), Qt::Key_Q, Qt::ControlModifier);
    settle();
    // The flag is what can be checked here: the process goes on to run the remaining tests.
    EXPECT_TRUE(delegate->quitting());
}

// Close and Hide work on the welcome and About windows as on a project window: Close closes
// the front window (the welcome window with nothing open ends the application), Hide minimises
// every window, and showing one again brings it back as it was.
TEST_F(ShellTest, CloseAndHideOnTheBrandWindows) {
    // An ASSERT in here leaves only this lambda, not the test. After a failure the caller goes on,
    // and its own expectations fail too.
    const auto press = [](QWidget* window, Qt::Key key) {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, key, Qt::ControlModifier);
        settle();
    };
    ScriptDocument* document = controller->newDocument();
    delegate->showAbout();
    BrandWindow* about = delegate->aboutWindow();
    press(about, Qt::Key_H);
    EXPECT_TRUE(about->isMinimized());
    EXPECT_TRUE(DocumentWindow::of(document)->isMinimized());
    // Showing the About window again has to restore the minimised window, not merely leave it as
    // it is.
    delegate->showAbout();
    EXPECT_FALSE(about->isMinimized());
    EXPECT_TRUE(about->isVisible());
    press(about, Qt::Key_W);
    EXPECT_FALSE(about->isVisible());
    // Qt counts a minimised window as visible, so this holds although Hide has minimised the
    // project window; closing the About window left it open.
    EXPECT_TRUE(DocumentWindow::of(document)->isVisible());
    EXPECT_EQ(controller->documents().size(), 1);

    // Brought back first, so that Hide from the welcome window has a project window to minimise
    // again.
    DocumentWindow::of(document)->showNormal();
    delegate->showWelcome();
    BrandWindow* welcome = delegate->welcomeWindow();
    press(welcome, Qt::Key_H);
    EXPECT_TRUE(welcome->isMinimized());
    EXPECT_TRUE(DocumentWindow::of(document)->isMinimized());
    delegate->showWelcome();
    EXPECT_FALSE(welcome->isMinimized());
    // With a project open, closing the welcome window only hides it.
    press(welcome, Qt::Key_W);
    EXPECT_FALSE(welcomeVisible());
    EXPECT_FALSE(delegate->quitting());
    EXPECT_EQ(controller->documents().size(), 1);

    // With none, it ends the application.
    ASSERT_TRUE(controller->closeDocument(document));
    settle();
    delegate->showWelcome();
    press(welcome, Qt::Key_W);
    EXPECT_FALSE(welcomeVisible());
    EXPECT_TRUE(delegate->quitting());
}

// The About window is kept between showings: Done only hides it, and every way to ask for it leads
// to the same object.
TEST_F(ShellTest, AboutIsMadeOnceAndDoneCloses) {
    delegate->showAbout();
    BrandWindow* about = delegate->aboutWindow();
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_TRUE(about->about());
    EXPECT_EQ(about->windowTitle(), u"About OrlithScripts"_s);
    about->primaryButton()->click();
    settle();
    EXPECT_FALSE(about->isVisible());
    delegate->showAbout();
    EXPECT_EQ(delegate->aboutWindow(), about);
    EXPECT_TRUE(about->isVisible());

    // The writing window's logo asks for the same window.
    about->close();
    ScriptDocument* document = controller->newDocument();
    auto* content = qobject_cast<WritingWindow*>(DocumentWindow::of(document)->centralWidget());
    ASSERT_TRUE(content);
    // The click goes through the writing window to the delegate, so a window of its own made there
    // would differ from the pointer kept here.
    QTest::mouseClick(content->logoButton(), Qt::LeftButton);
    EXPECT_EQ(delegate->aboutWindow(), about);
    EXPECT_TRUE(about->isVisible());
}

TEST_F(ShellTest, FailedOpensAtLaunchShowWelcomeAfterTheLast) {
    // Two ways to fail: the first file exists but holds text that does not parse, the second does
    // not exist at all.
    const QStringList files = {project(u"a.orlithscript"_s, false), dir.filePath(u"missing"_s)};
    delegate->applicationDidFinishLaunching(files);
    // Opening is under way: no welcome window yet.
    EXPECT_EQ(delegate->opening(), 2);
    EXPECT_FALSE(welcomeVisible());
    settle();
    EXPECT_EQ(delegate->opening(), 0);
    // Both failures, in one message.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(u"2 files could not be opened:\n"_s))
        << errors[0].toStdString();
    EXPECT_TRUE(welcomeVisible());
    EXPECT_TRUE(controller->documents().isEmpty());
}

// One good file among the failures is enough to keep the welcome window away; the bad one is still
// reported.
TEST_F(ShellTest, OpeningAtLaunchShowsNoWelcome) {
    const QString good = project(u"Pilot.orlithscript"_s);
    delegate->applicationDidFinishLaunching({good, project(u"bad.orlithscript"_s, false)});
    settle();
    EXPECT_EQ(errors.size(), 1);
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_FALSE(delegate->welcomeWindow() && delegate->welcomeWindow()->isVisible());

    // Opening it again brings the same document forward and hides the welcome window.
    delegate->showWelcome();
    // The path belongs to a document that is open already, so the count stays at 1 instead of a
    // second document being made for the same file.
    delegate->openFiles({good});
    settle();
    EXPECT_EQ(controller->documents().size(), 1);
    EXPECT_FALSE(welcomeVisible());
}

TEST_F(ShellTest, ReopenWithNothingVisibleShowsWelcome) {
    // Nothing is visible at this point, which is the case in which coming back to the application
    // has to offer something.
    delegate->reopen();
    EXPECT_TRUE(welcomeVisible());
    // With a project window shown, re-activation leaves the welcome window hidden.
    ScriptDocument* document = controller->newDocument();
    // The new project window takes the place of the welcome window once events have run; reopen()
    // must not bring it back after that.
    settle();
    EXPECT_FALSE(welcomeVisible());
    delegate->reopen();
    EXPECT_FALSE(welcomeVisible());
    EXPECT_TRUE(DocumentWindow::of(document)->isVisible());
}

TEST_F(ShellTest, LastWindowClosedBringsWelcomeAndClosingItQuits) {
    ScriptDocument* document = controller->newDocument();
    settle();
    EXPECT_FALSE(welcomeVisible());
    // Closed through the window and not through the controller, as a user would do it.
    DocumentWindow::of(document)->close();
    settle();
    EXPECT_TRUE(welcomeVisible());
    EXPECT_FALSE(delegate->quitting());
    // Closing the welcome window ends the application only while no document is open, so quitting
    // is checked only if the document went with its window.
    if (controller->documents().isEmpty()) {
        delegate->welcomeWindow()->close();
        settle();
        EXPECT_TRUE(delegate->quitting());
    }
}

TEST_F(ShellTest, SecondLaunchHandsItsFilesToTheRunningOne) {
    // The socket lies in the test's own folder, so a running copy of the program is neither
    // reached nor disturbed.
    const QString socket = dir.filePath(u"instance.socket"_s);
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    // This process plays the program that is already running: what arrives on the socket goes to
    // the delegate.
    QObject::connect(&instance, &SingleInstance::requested, delegate.get(),
                     &ScriptsAppDelegate::handleRequest);
    const QString file = project(u"Second.orlithscript"_s);

    // The real program, started as a second launch with a relative path.
    QProcess second;
    // The child keeps the surrounding environment and gets two additions: the socket of this test,
    // so that it finds this instance, and a platform that needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORLITH_INSTANCE_SOCKET"_s, socket);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(env);
    // The file is named relative to this folder, which is not where the test itself runs. The
    // second launch therefore has to make the path complete before handing it over.
    second.setWorkingDirectory(dir.path());
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(QStringLiteral(ORLITHSCRIPTS_BINARY), {u"Second.orlithscript"_s});
    // The spy waits by running the event loop, which lets the instance in this same process answer
    // the child. QProcess::waitForFinished() would block that loop while the child waits for it.
    ASSERT_TRUE(finished.wait(20000)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0);
    settle();
    ASSERT_EQ(controller->documents().size(), 1);
    // Both sides are made canonical, since the temporary folder may be reached through a symbolic
    // link and the same file would then have two spellings.
    EXPECT_EQ(QFileInfo(controller->documents()[0]->filePath()).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());

    // A launch without files only brings the application forward.
    SingleInstance client(socket);
    // Made after the first request was handled, so that the count of 1 below belongs to the second
    // launch alone.
    QSignalSpy requests(&instance, &SingleInstance::requested);
    second.start(QStringLiteral(ORLITHSCRIPTS_BINARY), {});
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(requests.count(), 1);
    // The request carries an empty list: it still arrives, but opens no document.
    EXPECT_TRUE(requests[0][0].toStringList().isEmpty());
    EXPECT_EQ(controller->documents().size(), 1);
}

// Fountain and Final Draft files come in as imports however they are opened: at launch, from a
// later launch, from the file manager (which starts the program with the files).
TEST_F(ShellTest, ScreenplaysFromOtherToolsOpenAsImports) {
    // Their copies for crash recovery go to the test's folder.
    const EnvironmentGuard dataHome("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
    const QString fountain = dir.filePath(u"Salt Road.fountain"_s);
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/feature.fountain"), fountain));
    const QString bad = dir.filePath(u"bad.fdx"_s);
    {
        // The elements are left unclosed, so this is not complete XML and reading it fails. The
        // block closes the file before it is opened for import.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<FinalDraft><Content>");
    }
    delegate->applicationDidFinishLaunching({fountain, bad});
    settle();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"bad.fdx"_s)) << errors[0].toStdString();
    ASSERT_EQ(controller->documents().size(), 1);
    ScriptDocument* imported = controller->documents()[0];
    // An import belongs to no project file yet. It has a name from its source and counts as
    // edited, so its content is treated as not saved.
    EXPECT_FALSE(imported->hasFile());
    EXPECT_EQ(imported->displayName(), u"Salt Road"_s);
    EXPECT_TRUE(imported->isEdited());
    EXPECT_FALSE(welcomeVisible());

    // The two export items reach the front document and propose the import's name.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"out"_s));
    QStringList proposals;
    DocumentController::setSavePathPrompt(
        [&](QWidget*, const QString&, const QString& proposed, const QString&) {
            // The proposal is a bare name. It is put in the folder "out", because the source "Salt
            // Road.fountain" lies in the test's folder itself and the export would be written over
            // it.
            proposals << proposed;
            return dir.filePath(u"out/"_s + proposed);
        });
    // The export items act on the front document, so the import's window is made the active one
    // first.
    QApplication::setActiveWindow(DocumentWindow::of(imported));
    settle();
    item(DocumentWindow::of(imported), "export:fountain")->trigger();
    item(DocumentWindow::of(imported), "export:fdx")->trigger();
    DocumentController::setSavePathPrompt({});
    EXPECT_EQ(proposals, (QStringList{u"Salt Road.fountain"_s, u"Salt Road.fdx"_s}));
    for (const QString& name : proposals) {
        SCOPED_TRACE(name.toStdString());
        // The exports are judged by reading them back, not by their bytes. Fountain has to give
        // the very same lines; Final Draft is held only to the text that prints.
        const Result<Screenplay> back = Formats::read(dir.filePath(u"out/"_s + name));
        ASSERT_TRUE(back.ok());
        if (name.endsWith(u".fountain"_s)) {
            EXPECT_EQ(back.value().lines, imported->script().lines);
        } else {
            // Final Draft has no place for sections or omitted text: what prints comes back.
            auto printed = [](const Screenplay& s) {
                // Each printing line becomes its element's name and its printed text, so a line
                // that kept its words but changed its element is still told apart.
                QStringList out;
                for (const ScriptLine& l : s.lines) {
                    if (Outline::prints(l))
                        out << l.element.rawValue() + u' ' + Outline::printed(l).text;
                }
                return out;
            };
            EXPECT_EQ(printed(back.value()), printed(imported->script()));
        }
    }
    EXPECT_FALSE(imported->problem());

    // A later launch with a Final Draft file, through the real program.
    const QString socket = dir.filePath(u"instance.socket"_s);
    SingleInstance instance(socket);
    ASSERT_TRUE(instance.listen());
    // From here this process plays the running program again, so that the import also goes the way
    // of a later launch.
    QObject::connect(&instance, &SingleInstance::requested, delegate.get(),
                     &ScriptsAppDelegate::handleRequest);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/harbour.fdx"),
                            dir.filePath(u"harbour.fdx"_s)));
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ORLITH_INSTANCE_SOCKET"_s, socket);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir.path());
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(QStringLiteral(ORLITHSCRIPTS_BINARY), {u"harbour.fdx"_s});
    ASSERT_TRUE(finished.wait(20000)) << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0);
    settle();
    ASSERT_EQ(controller->documents().size(), 2);
    // Documents are listed in the order they were opened: the Fountain import is at 0 and the new
    // one at 1.
    ScriptDocument* fdx = controller->documents()[1];
    EXPECT_EQ(fdx->displayName(), u"harbour"_s);
    EXPECT_FALSE(fdx->hasFile());
    // The source is remembered by its canonical path, although the launch named the file relative
    // to its working directory.
    EXPECT_EQ(fdx->importedFrom(), QFileInfo(dir.filePath(u"harbour.fdx"_s)).canonicalFilePath());
}

TEST(SingleInstanceTest, StaleSocketIsTakenOver) {
    testApp();
    QTemporaryDir dir;
    const QString name = dir.filePath(u"stale.socket"_s);
    // Nobody listens: forwarding fails at once and listening takes the name.
    SingleInstance first(name);
    // The 200 is the longest the call may take, in milliseconds; with nobody listening there is no
    // one to hand the request to, and it returns false.
    EXPECT_FALSE(first.forward({u"x"_s}, 200));
    QFile leftover(name);
    // An ordinary file of that name is enough to stand in the way of a new socket, so listen() has
    // to clear it before it can take the name.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly)); // a file left behind by a crash
    leftover.close();
    EXPECT_TRUE(first.listen());
    EXPECT_TRUE(first.isListening());

    // A live instance keeps its name.
    SingleInstance second(name);
    // The name is taken over only when nobody answers on it. Were a live socket removed as well,
    // later launches would no longer reach the first instance.
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(first.isListening());
}

TEST(SingleInstanceTest, ForeignRequestsAreIgnored) {
    testApp();
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath(u"s.socket"_s));
    ASSERT_TRUE(instance.listen());
    QSignalSpy requests(&instance, &SingleInstance::requested);
    QLocalSocket socket;
    socket.connectToServer(instance.name());
    ASSERT_TRUE(socket.waitForConnected(1000));
    // A line that is no request of this program; the instance has to drop the connection and pass
    // nothing on.
    socket.write("GET / HTTP/1.0\n");
    socket.flush();
    // Both ends of the connection live in this process, so the test has to keep events running
    // until the closing is seen on this side.
    EXPECT_TRUE(waitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(requests.count(), 0);
}

} // namespace

// Format's production items act at the editor's caret, each change one named step; their
// states follow the caret.
TEST_F(ShellTest, FormatItemsStyleMarkAndNumberAtTheCaret) {
    ScriptDocument* document = controller->newDocument();
    ASSERT_TRUE(document && DocumentWindow::of(document));
    DocumentWindow* window = DocumentWindow::of(document);
    auto* content = qobject_cast<WritingWindow*>(window->centralWidget());
    ASSERT_TRUE(content);
    ScriptTextView* view = editorOf(document);
    ASSERT_TRUE(view);
    ScriptLine heading{Element::scene, u"INT. DECK - NIGHT"_s};
    // The heading has 17 characters and a line break, so "ANNA" starts at 18; {18, 4} selects
    // exactly that name.
    view->load({heading,
                {Element::character, u"ANNA"_s},
                {Element::dialogue, u"Now!"_s},
                {Element::character, u"BEN"_s},
                {Element::dialogue, u"Never!"_s}},
               {18, 4}, Element::dialogue);
    settle();

    QAction* bold = item(window, "bold");
    ASSERT_TRUE(bold->isEnabled());
    EXPECT_FALSE(bold->isChecked());
    bold->trigger();
    // A style's range counts from the start of its own paragraph, so it is {0, 4} here and not
    // {18, 4}.
    EXPECT_EQ(document->script().lines[1].styles, (QList<StyleRun>{{0, 4, TextStyle::bold}}));
    EXPECT_EQ(item(window, "undo")->text(), u"Undo Bold"_s);
    EXPECT_TRUE(bold->isChecked());
    item(window, "underline")->trigger();
    // A second style on the same range joins the first in one run instead of adding another run
    // beside it.
    EXPECT_EQ(document->script().lines[1].styles,
              (QList<StyleRun>{{0, 4, TextStyle::bold | TextStyle::underline}}));

    // Dual dialogue only on a cue right after a speech.
    QAction* dual = item(window, "dualDialogue");
    // The caret is at ANNA's cue, which has only the heading before it, so there is no speech to
    // stand beside.
    EXPECT_FALSE(dual->isEnabled());
    // Paragraph 3 is BEN's cue, right after ANNA's line, which is the place where the mark is
    // allowed.
    view->setSelection({view->paragraphs()[3].range.location, 0});
    settle();
    ASSERT_TRUE(dual->isEnabled());
    dual->trigger();
    EXPECT_TRUE(document->script().lines[3].dualDialogue);
    EXPECT_EQ(item(window, "undo")->text(), u"Undo Dual Dialogue"_s);
    EXPECT_TRUE(dual->isChecked());

    // Scene numbers: the heading's own, and the project's switch, which the navigator follows.
    QAction* set = item(window, "setSceneNumber");
    EXPECT_FALSE(set->isEnabled());
    // Position 2 lies inside the heading. The item is on only there, because a scene number
    // belongs to a heading.
    view->setSelection({2, 0});
    settle();
    EXPECT_TRUE(set->isEnabled());
    // The blanks around the number are dropped before it is stored.
    view->setSceneNumber(u" 12A "_s, u"Set Scene Number"_s);
    EXPECT_EQ(document->script().lines[0].sceneNumber, u"12A"_s);
    // The dialog takes only numbers every format writes back: a space or a slash is refused.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        field->selectAll();
        // Typed key by key, so that the field can refuse single characters: of "12 B/1" the space
        // and the slash are left out and "12B1" remains. Setting the text at once would not test
        // that.
        QTest::keyClicks(field, u"12 B/1"_s);
        dialog->accept();
    });
    // This call returns only when the dialog is closed. The timer above was set first so that it
    // fires in the dialog's own event loop and can find it, fill it in and accept it.
    set->trigger();
    EXPECT_EQ(document->script().lines[0].sceneNumber, u"12B1"_s);
    document->undoStack()->undo();
    EXPECT_EQ(document->script().lines[0].sceneNumber, u"12A"_s);
    SceneListModel* scenes = content->navigator()->model();
    // Until the switch is on, the navigator shows the scene's place in the script, 1, and not the
    // number the heading carries.
    EXPECT_EQ(scenes->data(scenes->index(0), SceneListModel::NumberRole).toString(), u"1"_s);
    QAction* show = item(window, "showSceneNumbers");
    show->trigger();
    EXPECT_TRUE(document->script().showSceneNumbers);
    EXPECT_TRUE(show->isChecked());
    EXPECT_EQ(item(window, "undo")->text(), u"Undo Show Scene Numbers"_s);
    EXPECT_EQ(scenes->data(scenes->index(0), SceneListModel::NumberRole).toString(), u"12A"_s);
    // The switch is an undoable step of the project like the others. Undoing it leaves the four
    // earlier steps, which the loop below takes back.
    document->undoStack()->undo();
    EXPECT_FALSE(document->script().showSceneNumbers);
    EXPECT_EQ(scenes->data(scenes->index(0), SceneListModel::NumberRole).toString(), u"1"_s);
    // Every step comes back off: number, mark, underline, bold.
    for (int i = 0; i < 4; ++i)
        document->undoStack()->undo();
    EXPECT_EQ(document->script().lines[0].sceneNumber, QString());
    EXPECT_FALSE(document->script().lines[3].dualDialogue);
    EXPECT_TRUE(document->script().lines[1].styles.isEmpty());
}

// Go › Next Scene and Previous Scene on Ctrl+Down and Ctrl+Up, and Go to Scene on Ctrl+Shift+G,
// from the editor's keys; a scene number set out of order is set, and the status bar says so.
TEST_F(ShellTest, SceneKeysAndAnOutOfOrderNumber) {
    ScriptDocument* document = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(document);
    auto* writing = window->findChild<WritingWindow*>();
    ScriptTextView* view = editorOf(document);
    ASSERT_TRUE(writing && view);
    // Headings stand at paragraphs 0, 2 and 4, so the scene keys have to skip the lines of action
    // between them.
    view->load({{Element::scene, u"INT. ONE"_s},
                {Element::action, u"One."_s},
                {Element::scene, u"INT. TWO"_s},
                {Element::action, u"Two."_s},
                {Element::scene, u"INT. THREE"_s},
                {Element::action, u"Three."_s}},
               {0, 0}, Element::action);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    view->setFocus();
    settle();
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view->textCursor().blockNumber(), 2);
    // The navigator follows the caret: the second scene is row 1, as rows count from 0.
    EXPECT_EQ(writing->navigator()->currentRow(), 1);
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view->textCursor().blockNumber(), 4);
    QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view->textCursor().blockNumber(), 2);
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(writing->goToBar()->isVisible());
    // Escape goes to the field of the bar, which has the focus now, and puts the bar away before
    // the next part.
    QTest::keyClick(writing->goToField(), Qt::Key_Escape);

    // "2A" on the second of three: 1, 2A, 2.
    EXPECT_FALSE(writing->statusWarning()->isVisible());
    // Answers the number dialog for whichever scene holds the caret. The timer is set before the
    // item is triggered, because triggering blocks until the dialog is closed.
    const auto setNumber = [&](const QString& number) {
        QTimer::singleShot(0, [number] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->setTextValue(number);
            dialog->accept();
        });
        item(window, "setSceneNumber")->trigger();
    };
    // The caret is still in the second scene. With a number of its own that scene uses up none of
    // the counted ones, so the third scene becomes 2 and follows 2A, which is out of order.
    setNumber(u"2A"_s);
    EXPECT_EQ(document->script().lines[2].sceneNumber, u"2A"_s) << "set all the same";
    EXPECT_TRUE(writing->statusWarning()->isVisible());
    EXPECT_TRUE(writing->statusWarning()->text().contains(u"2A"_s));
    // The warning takes the place of the usual hint, so the two are not shown together.
    EXPECT_FALSE(writing->statusHint()->isVisible());
    // In order: no new warning.
    writing->statusWarning()->hide();
    // Now the scenes read 1, 1A, 2, which is in order. The old warning was hidden by hand so that
    // only a new one could make it visible.
    setNumber(u"1A"_s);
    EXPECT_FALSE(writing->statusWarning()->isVisible());
}

// View › Focus Mode, Full Screen and the page's colour, which every window follows and the
// settings keep; Help › Keyboard Shortcuts lists every key of the table and searches them.
TEST_F(ShellTest, TheRoomToWrite) {
    // An empty settings folder makes the test start from the dark page, whatever was chosen
    // before; the guard puts the path back on every way out.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(u"config"_s));
    const auto restore = qScopeGuard([] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    ScriptDocument* first = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(first);
    auto* writing = window->findChild<WritingWindow*>();
    ASSERT_TRUE(writing);
    QList<ScriptLine> lines;
    // 200 paragraphs are more than the window can show, so the view has to scroll to bring a line
    // to the middle.
    for (int n = 0; n < 200; ++n)
        lines.append({Element::action, u"Line %1."_s.arg(n)});
    editorOf(first)->load(lines, {0, 0}, Element::action);
    window->show();
    // The test reads pixels and positions below, so the window has to be on the screen with its
    // layout done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Focus mode: the chrome goes, the caret's line stands at the middle, even at the end.
    QAction* focus = item(window, "focusMode");
    EXPECT_FALSE(focus->isChecked());
    focus->trigger();
    settle();
    EXPECT_TRUE(focus->isChecked());
    EXPECT_TRUE(writing->focusMode());
    EXPECT_FALSE(writing->toolbar()->isVisible());
    EXPECT_FALSE(writing->navigator()->isVisible());
    ScriptTextView* view = editorOf(first);
    // How bright the text of paragraph `paragraph` is drawn: the mean of its letters' pixels (those
    // well above the page's grey), as the viewport shows it.
    const auto brightness = [view](int paragraph) {
        // The paragraph's place is known in the document's coordinates. It is moved up by the
        // scroll position to match the picture of the viewport, then cut to the picture's edges so
        // that no pixel outside is read.
        const QImage shown = view->viewport()->grab().toImage();
        const QTextBlock block = view->document()->findBlockByNumber(paragraph);
        QRect area = view->document()->documentLayout()->blockBoundingRect(block).toRect();
        area.translate(0, -view->verticalScrollBar()->value());
        area = area.intersected(shown.rect());
        // Measured against the page's own grey: only pixels more than 24 above it count, which
        // leaves out the background and the faintest edges of the letters.
        const int page = qGray(Brand::page().rgb());
        qint64 sum = 0, count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (const int g = qGray(shown.pixel(x, y)); g > page + 24) {
                    sum += g;
                    ++count;
                }
        // A paragraph scrolled out of view has no pixels to count and gives 0 instead of a
        // division by zero.
        return count ? int(sum / count) : 0;
    };
    // Paragraph 150 has text on both sides. 199 is the last one and can reach the middle only if
    // the view adds room below the end of the script.
    for (int paragraph : {150, 199}) {
        view->setSelection({view->paragraphs()[paragraph].range.location, 0});
        settle();
        const int middle = view->viewport()->height() / 2;
        EXPECT_NEAR(view->cursorRect().center().y(), middle, 2) << paragraph;
        // The caret's paragraph is drawn as ever, the one above it dimmed.
        EXPECT_GT(brightness(paragraph), brightness(paragraph - 1) + 25) << paragraph;
    }
    focus->trigger();
    settle();
    EXPECT_TRUE(writing->toolbar()->isVisible());
    EXPECT_TRUE(writing->navigator()->isVisible());
    // Out of focus mode nothing is dimmed and the room below the script goes.
    EXPECT_NEAR(brightness(199), brightness(198), 8);
    // The scroll range without added room: the height of the document less that of the viewport.
    // The document's height is a fraction and is rounded up, hence the tolerance of 1.
    const int natural = qCeil(view->document()->documentLayout()->documentSize().height()) -
                        view->viewport()->height();
    EXPECT_NEAR(view->verticalScrollBar()->maximum(), natural, 1);

    QAction* full = item(window, "fullScreen");
    full->trigger();
    // The state is a set of flags and may hold others beside full screen, so one bit is tested and
    // not the whole value.
    EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(full->isChecked());
    full->trigger();
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);

    // The paper page, in this window and the next, and remembered.
    EXPECT_TRUE(item(window, "pageDark")->isChecked());
    item(window, "pagePaper")->trigger();
    EXPECT_TRUE(writing->paperPage());
    EXPECT_TRUE(item(window, "pagePaper")->isChecked());
    // The two colours exclude each other: choosing one takes the mark from the other.
    EXPECT_FALSE(item(window, "pageDark")->isChecked());
    EXPECT_EQ(QSettings().value(u"view/pageColour"_s).toString(), u"paper"_s);
    ScriptDocument* second = controller->newDocument();
    EXPECT_TRUE(DocumentWindow::of(second)->findChild<WritingWindow*>()->paperPage());
    item(window, "pagePaper")->trigger(); // chosen again: stays chosen
    EXPECT_TRUE(item(window, "pagePaper")->isChecked());
    // Chosen in the second window, it has to reach the first as well.
    item(DocumentWindow::of(second), "pageDark")->trigger();
    EXPECT_FALSE(writing->paperPage());

    // Every key of the table is in the list, under its menu.
    item(window, "keyboardShortcuts")->trigger();
    auto* shortcuts = window->findChild<ShortcutsWindow*>();
    ASSERT_TRUE(shortcuts);
    EXPECT_TRUE(shortcuts->isVisible());
    QStringList listed = shortcuts->shownCommands();
    for (const ActionEntry& entry : WindowActions::table()) {
        // Commands without keys have no place in the list of shortcuts, and those of the brand
        // windows alone are left out too.
        if (entry.keys.isEmpty() || !entry.kinds.testFlag(WindowKind::document))
            continue;
        // The list shows the commands without their final "…", so it is removed from a copy of the
        // text; the table's own entry stays as it is.
        EXPECT_TRUE(listed.contains(QString(entry.text).remove(u'…'))) << entry.name.toStdString();
    }
    // Each command and its keys are shown whole, not cut off with "…".
    QTreeWidget* list = shortcuts->list();
    // The top level holds the groups, one for each menu, and their children are the commands:
    // column 0 is the name and column 1 the keys.
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(g)->child(i);
            for (int c = 0; c < 2; ++c) {
                const QRect cell = list->visualRect(list->indexFromItem(row, c));
                // The text must fit with 6 pixels to spare, as the cell draws it with a small
                // margin.
                EXPECT_LE(list->fontMetrics().horizontalAdvance(row->text(c)), cell.width() - 6)
                    << row->text(c).toStdString();
            }
        }
    QTest::keyClicks(shortcuts->searchField(), u"scene"_s);
    // "Scene Numbers" is missing here because it has no key and so is not in the list at all.
    EXPECT_EQ(shortcuts->shownCommands(), (QStringList{u"Scene Heading"_s, u"Go to Scene"_s,
                                                       u"Next Scene"_s, u"Previous Scene"_s}));
    // Emptied first, since typing adds to what is there and "sceneF11" would find nothing.
    shortcuts->searchField()->clear();
    QTest::keyClicks(shortcuts->searchField(), u"F11"_s);
    // The search looks at the keys as well as the names: "F11" is in no command's name.
    EXPECT_EQ(shortcuts->shownCommands(), QStringList{u"Full Screen"_s});
    shortcuts->close();
}

// Edit › Preferences… (Ctrl+,): each choice takes effect at once, in every window, and the
// settings keep it.
TEST_F(ShellTest, PreferencesTakeEffectAtOnce) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(u"config"_s));
    const auto restore = qScopeGuard([] {
        // The zoom is one object for the whole process, so it is set back along with the settings
        // path, even when an ASSERT ends the test early.
        EditorZoom::instance().reset();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    });
    ScriptDocument* first = controller->newDocument();
    ScriptDocument* second = controller->newDocument();
    DocumentWindow* window = DocumentWindow::of(first);
    window->show();
    item(window, "preferences")->trigger();
    auto* preferences = window->findChild<PreferencesWindow*>();
    ASSERT_TRUE(preferences);
    EXPECT_TRUE(preferences->isVisible());
    EXPECT_EQ(first->autosaveInterval(), 2000);

    preferences->autosaveBox()->setValue(30);
    // The box counts seconds and the documents milliseconds, so 30 becomes 30000, in documents
    // that were open before the change.
    EXPECT_EQ(first->autosaveInterval(), 30000);
    EXPECT_EQ(second->autosaveInterval(), 30000);
    EXPECT_EQ(controller->newDocument()->autosaveInterval(), 30000) << "and the next one";
    preferences->autosaveBox()->setValue(0); // below the least: the least
    EXPECT_EQ(first->autosaveInterval(), Preferences::minimumAutosave * 1000);

    // The box starts at the dark page, its first entry, so one step down chooses paper.
    QTest::keyClick(preferences->pageColourBox(), Qt::Key_Down);
    EXPECT_EQ(Preferences::instance().pageColour(), Preferences::PageColour::paper);
    EXPECT_TRUE(DocumentWindow::of(second)->findChild<WritingWindow*>()->paperPage());
    EXPECT_TRUE(item(window, "pagePaper")->isChecked());
    item(window, "pageDark")->trigger(); // the menu and the window agree
    // The menu's choice comes back into the open preferences window: index 0 is the dark page
    // again.
    EXPECT_EQ(preferences->pageColourBox()->currentIndex(), 0);

    // The zoom, shown in the status bar while it is not 100 %.
    auto* writing = window->findChild<WritingWindow*>();
    preferences->zoomBox()->setValue(130);
    EXPECT_EQ(EditorZoom::instance().percent(), 130);
    // isHidden() tells whether the label itself was hidden, whatever the widgets around it show.
    EXPECT_FALSE(writing->statusZoom()->isHidden());
    EXPECT_EQ(writing->statusZoom()->text(), u"Zoom 130 %"_s);
    item(window, "actualSize")->trigger();
    // The menu sets the shared zoom, and the box in the preferences follows it back to 100.
    EXPECT_EQ(preferences->zoomBox()->value(), 100);
    EXPECT_TRUE(writing->statusZoom()->isHidden());
    preferences->close();
}
