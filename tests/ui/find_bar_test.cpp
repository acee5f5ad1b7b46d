// Find and Replace and the zoom, driven from the keyboard in a project window with its menus.
#include "app/scripts_app_delegate.h"
#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/editor_zoom.h"
#include "ui/find_bar.h"
#include "ui/writing_window.h"
#include "ui_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The editor of the window showing `document`.
ScriptTextView* editorOf(const ScriptDocument* document) {
    // Null when the document has no window, so callers check the result before using it.
    DocumentWindow* window = DocumentWindow::of(document);
    return window ? window->findChild<ScriptTextView*>() : nullptr;
}

// Opens one new document in a shown, active window with the focus in its editor, so that each test
// can start with keys. The controller and the delegate are owned here; the raw pointers lead to
// objects owned elsewhere and are good only until TearDown.
class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApp();
        // The zoom is kept in the settings and would carry over from one test to the next, so it
        // is removed here and again in TearDown.
        QSettings().remove(u"View/zoom"_s);
        controller = std::make_unique<DocumentController>();
        delegate = std::make_unique<ScriptsAppDelegate>(controller.get());
        document = controller->newDocument();
        // A fatal failure in SetUp skips the test body, so the tests can use these pointers
        // unchecked. TearDown still runs, which is why the controller and the delegate are made
        // before the first ASSERT.
        ASSERT_TRUE(document);
        window = DocumentWindow::of(document);
        ASSERT_TRUE(window);
        content = qobject_cast<WritingWindow*>(window->centralWidget());
        ASSERT_TRUE(content);
        bar = content->findBar();
        view = editorOf(document);
        ASSERT_TRUE(bar && view);
        window->show();
        window->activateWindow();
        // Menu shortcuts work only in the active window, and key() sends to the focus widget, so
        // both are set before the first key.
        QApplication::setActiveWindow(window);
        view->setFocus();
        settle();
    }

    void TearDown() override {
        for (ScriptDocument* d : controller->documents())
            if (DocumentWindow::of(d))
                DocumentWindow::of(d)->hide();
        // The delegate was given a pointer to the controller, so it goes first.
        delegate.reset();
        controller.reset();
        QSettings().remove(u"View/zoom"_s);
        QApplication::processEvents();
    }

    // Handling one event can post others, so one pass might leave a label or a layout out of date;
    // hence several rounds.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The caret is a start and a length counted over the whole text, with one position for each
    // paragraph break. `lines` must not be empty, since the element of its last line is passed on
    // too.
    void load(const QList<ScriptLine>& lines, TextSelection caret = {0, 0}) {
        view->load(lines, caret, lines.last().element);
        settle();
    }

    // Keys go to whatever has the focus, as a person's would.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        // An ASSERT in a helper leaves only the helper; the test itself goes on, marked as failed.
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, key, modifiers);
        settle();
    }
    static void typeText(const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        settle();
    }

    QString selectedText() const { return view->textCursor().selectedText(); }
    QString count() const { return bar->countLabel()->text(); }
    QString message() const { return bar->messageLabel()->text(); }
    // The highlights are the editor's extra selections, drawn over the text without changing the
    // document or its undo history.
    int highlighted() const { return int(view->extraSelections().size()); }
    // A reference to the live script, not a snapshot: take a copy to compare with a later state.
    const QList<ScriptLine>& lines() const { return document->script().lines; }

    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<ScriptsAppDelegate> delegate;
    ScriptDocument* document = nullptr;
    DocumentWindow* window = nullptr;
    WritingWindow* content = nullptr;
    FindBar* bar = nullptr;
    ScriptTextView* view = nullptr;
};

// Without regard to case, "anna" occurs five times: in the heading at 5, twice in the action at 28
// and 61, in the cue, and inside "Hannah". The order and the capitals matter to the counts and
// selections below.
const QList<ScriptLine> story = {
    {Element::scene, u"INT. ANNA'S KITCHEN - NIGHT"_s},
    {Element::action, u"Anna waits. The kettle sings for anna."_s},
    {Element::character, u"ANNA"_s},
    {Element::dialogue, u"Hannah? Is that you?"_s},
};

} // namespace

TEST_F(FindBarTest, CtrlFFindsAsYouTypeAndReturnAndF3GoRoundTheScript) {
    // The heading takes 27 characters and its break one, so the action starts at 28, and 40 is
    // just before "The". The next match is the one at 61, the third of five.
    load(story, {40, 0}); // in the action, after its first "Anna"
    EXPECT_FALSE(bar->isVisible());
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());

    // As the writer types, the first match from the caret on is selected in the script.
    typeText(u"anna"_s);
    ASSERT_EQ(bar->matches().size(), 5); // "Hannah" holds one too
    EXPECT_EQ(count(), u"3 of 5"_s);
    EXPECT_EQ(selectedText(), u"anna"_s);
    EXPECT_EQ(highlighted(), 5);
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());

    key(Qt::Key_Return);
    EXPECT_EQ(count(), u"4 of 5"_s);
    EXPECT_EQ(selectedText(), u"ANNA"_s);
    key(Qt::Key_F3);
    EXPECT_EQ(count(), u"5 of 5"_s);
    EXPECT_EQ(message(), QString());
    key(Qt::Key_F3);
    // The fifth match is the last, so going on starts again at the first. The message belongs to
    // that step alone: the next step that doesn't wrap clears it.
    EXPECT_EQ(count(), u"1 of 5"_s);
    EXPECT_EQ(message(), u"Wrapped to the top"_s);
    key(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(count(), u"5 of 5"_s);
    EXPECT_EQ(message(), u"Wrapped to the bottom"_s);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(count(), u"4 of 5"_s);
    EXPECT_EQ(message(), QString());

    // The options narrow the matches and keep the highlights to them.
    // Whole words by Unicode's rules: "ANNA'S" is one word, as "Hannah" is.
    bar->wholeWordsBox()->setChecked(true);
    settle();
    // The heading and "Hannah" drop out, leaving the two in the action and the cue.
    EXPECT_EQ(bar->matches().size(), 3);
    bar->matchCaseBox()->setChecked(true);
    settle();
    EXPECT_EQ(bar->matches().size(), 1);
    // The selection stood on the cue "ANNA", which matching case rules out. It moves to the one
    // match left, although that lies earlier in the script.
    EXPECT_EQ(selectedText(), u"anna"_s);
    EXPECT_EQ(count(), u"1 of 1"_s);
    EXPECT_EQ(highlighted(), 1);
    // Setting the boxes from code did not take the focus, so these four keys empty the find field.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    // An empty field is no search at all, so the count is blank and not "No matches".
    EXPECT_EQ(count(), QString());
    EXPECT_EQ(highlighted(), 0);
    typeText(u"nobody"_s);
    EXPECT_EQ(count(), u"No matches"_s);
    // A search that finds nothing also drops the selection left by the previous one.
    EXPECT_FALSE(view->textCursor().hasSelection());
}

TEST_F(FindBarTest, EscapeClosesAndLeavesTheCaretOnTheMatch) {
    load(story);
    key(Qt::Key_F, Qt::ControlModifier);
    typeText(u"kettle"_s);
    const TextSelection match = view->selection();
    ASSERT_EQ(selectedText(), u"kettle"_s);
    key(Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_EQ(view->selection(), match);
    EXPECT_EQ(highlighted(), 0);
    // F3 opens it again and goes on from the match.
    key(Qt::Key_F3);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->findField()->text(), u"kettle"_s);
    // "kettle" occurs once, so the next match after it is itself, reached by way of the top.
    EXPECT_EQ(message(), u"Wrapped to the top"_s);
    // Ctrl+F with a word selected in the script looks for that word.
    key(Qt::Key_Escape);
    // Five characters past the start, after "INT. ", and four long.
    view->setSelection({5, 4}); // "ANNA" in the heading
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar->findField()->text(), u"ANNA"_s);
    EXPECT_EQ(count(), u"1 of 5"_s);
}

TEST_F(FindBarTest, ReturnInTheReplaceFieldReplacesAndGoesOn) {
    load(story);
    key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->replaceField()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar->findField());
    typeText(u"anna"_s);
    bar->wholeWordsBox()->setChecked(true);
    settle();
    // The first match was the heading's "ANNA". Whole words rule it out, so the selection moves on
    // to "Anna" in the action.
    ASSERT_EQ(count(), u"1 of 3"_s);
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar->replaceField());
    typeText(u"maren"_s);
    // Replaces the selected match and selects the next one. The focus stays in this field, so
    // pressing Return again carries on.
    key(Qt::Key_Return);
    // Found without regard to case, the name takes the case of the one it replaces.
    EXPECT_EQ(lines()[1].text, u"Maren waits. The kettle sings for anna."_s);
    EXPECT_EQ(document->undoStack()->undoText(), u"Replace"_s);
    // The replaced name no longer matches, so two are left and the next of them is now the first.
    EXPECT_EQ(count(), u"1 of 2"_s);
    EXPECT_EQ(selectedText(), u"anna"_s);
    EXPECT_EQ(QApplication::focusWidget(), bar->replaceField());
    key(Qt::Key_Return);
    EXPECT_EQ(lines()[1].text, u"Maren waits. The kettle sings for maren."_s);
    EXPECT_EQ(selectedText(), u"ANNA"_s);
    // The cue keeps its capitals.
    key(Qt::Key_Return);
    EXPECT_EQ(lines()[2], (ScriptLine{Element::character, u"MAREN"_s}));
    EXPECT_EQ(count(), u"No matches"_s);
    // Three replacements one by one make three undo steps. Loading the script and typing in the
    // bar add none.
    EXPECT_EQ(document->undoStack()->count(), 3);
}

TEST_F(FindBarTest, ReplaceAllIsOneUndoStepAndKeepsEveryParagraphToItsRules) {
    load({{Element::action, u"Outside. Anna's garden"_s},
          {Element::character, u"ANNA"_s},
          {Element::dialogue, u"Anna? It's me."_s},
          {Element::action, u"Outside. The road"_s}});
    // A copy, since lines() refers to the list that the replacements are about to change.
    const QList<ScriptLine> before = lines();
    key(Qt::Key_R, Qt::ControlModifier);
    typeText(u"outside."_s);
    key(Qt::Key_Tab);
    typeText(u"ext."_s);
    // Ctrl+Alt+Return in the replace field is Replace All.
    key(Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(message(), u"Replaced 2"_s);
    EXPECT_EQ(count(), u"No matches"_s);
    // Each paragraph that now opens like a heading became one, in capitals.
    EXPECT_EQ(lines()[0], (ScriptLine{Element::scene, u"EXT. ANNA'S GARDEN"_s}));
    EXPECT_EQ(lines()[3], (ScriptLine{Element::scene, u"EXT. THE ROAD"_s}));
    // The editor has to agree with the script about the new element, so its own paragraph is asked
    // as well.
    EXPECT_EQ(view->element(view->paragraphs()[3].range), Element::scene);

    bar->findField()->setFocus();
    // Selecting the old text lets the typed word take its place instead of being added to it.
    bar->findField()->selectAll();
    typeText(u"anna"_s);
    bar->replaceField()->selectAll();
    bar->replaceField()->insert(u"Jo"_s);
    ASSERT_TRUE(bar->replaceAllButton()->isVisible());
    bar->replaceAllButton()->click();
    settle();
    // One each in the heading, the cue and the dialogue; the heading's "ANNA'S" counts because
    // Whole Words is off.
    EXPECT_EQ(message(), u"Replaced 3"_s);
    EXPECT_EQ(lines()[1], (ScriptLine{Element::character, u"JO"_s}));
    EXPECT_EQ(lines()[2].text, u"Jo? It's me."_s);
    // Five replacements in all, but two steps, one for each Replace All.
    EXPECT_EQ(document->undoStack()->count(), 2);
    EXPECT_EQ(document->undoStack()->undoText(), u"Replace"_s);
    // One undo takes back one Replace All, every paragraph of it, and the bar no longer says
    // what it replaced.
    document->undoStack()->undo();
    EXPECT_EQ(message(), QString());
    EXPECT_EQ(lines()[1].text, u"ANNA"_s);
    EXPECT_EQ(lines()[2].text, u"Anna? It's me."_s);
    EXPECT_EQ(lines()[0].text, u"EXT. ANNA'S GARDEN"_s);
    // Undoing also brings the matches back, since the search follows the script and not only what
    // is typed in the bar.
    EXPECT_EQ(bar->matches().size(), 3);
    document->undoStack()->undo();
    // Whole lines are compared, so the two headings must have become action again, in their old
    // capitals.
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(view->toPlainText(),
              u"Outside. Anna's garden\nANNA\nAnna? It's me.\nOutside. The road"_s);
}

// Without Match Case a replacement is written in the case of what it replaces, one at a time
// and all at once; with it, as typed.
TEST_F(FindBarTest, ReplacementTakesTheCaseOfWhatItReplaces) {
    const QList<ScriptLine> script = {{Element::action, u"TOBIAH REED stands. Tobiah waits."_s},
                                      {Element::dialogue, u"Is that you, tobiah?"_s}};
    load(script);
    key(Qt::Key_R, Qt::ControlModifier);
    typeText(u"tobiah"_s);
    key(Qt::Key_Tab);
    typeText(u"tobias"_s);
    key(Qt::Key_Return);
    EXPECT_EQ(lines()[0].text, u"TOBIAS REED stands. Tobiah waits."_s);
    // The first of three is already replaced, which leaves two for this.
    bar->replaceAllButton()->click();
    settle();
    EXPECT_EQ(message(), u"Replaced 2"_s);
    EXPECT_EQ(lines()[0].text, u"TOBIAS REED stands. Tobias waits."_s);
    EXPECT_EQ(lines()[1].text, u"Is that you, tobias?"_s);

    load(script);
    bar->matchCaseBox()->setChecked(true);
    bar->findField()->selectAll();
    // The replace field still holds "tobias". Only the capitals match now, and the replacement
    // keeps its small letters even though it stands for "TOBIAH".
    bar->findField()->insert(u"TOBIAH"_s);
    settle();
    bar->replaceAllButton()->click();
    settle();
    EXPECT_EQ(lines()[0].text, u"tobias REED stands. Tobiah waits."_s);
}

TEST_F(FindBarTest, TheMatchesFollowTheWritersEdits) {
    load(story);
    key(Qt::Key_F, Qt::ControlModifier);
    typeText(u"kettle"_s);
    ASSERT_EQ(bar->matches().size(), 1);
    view->setFocus();
    view->setSelection({0, 0});
    QTest::keyClicks(view, u"kettle "_s);
    settle();
    EXPECT_EQ(bar->matches().size(), 2);
    // A match is a paragraph counted from 0, an offset in it and a length. Here that is the word
    // just typed at the start of the heading.
    EXPECT_EQ(bar->matches()[0], (TextSearch::Match{0, 0, 6}));
    // The caret is on no match: the bar says how many there are.
    EXPECT_EQ(count(), u"2 matches"_s);
    document->undoStack()->undo();
    settle();
    // One undo takes the typed word back. The match left is at 16 in the action, after "Anna
    // waits. The ".
    EXPECT_EQ(bar->matches(), (QList<TextSearch::Match>{{1, 16, 6}}));
}

TEST_F(FindBarTest, ZoomKeysStayWithinTheLimitsAndAreRemembered) {
    load(story);
    QWidget* page = content->pageColumn();
    // Wide enough that the page at 200 percent is not held back by the window.
    window->resize(1800, 900);
    settle();
    const int actualWidth = page->width();
    // In this test `bar` is the width of the scroll bar and hides the fixture's find bar.
    const int bar = view->verticalScrollBar()->sizeHint().width();
    ASSERT_EQ(actualWidth, view->pageWidth() + bar);

    key(Qt::Key_Equal, Qt::ControlModifier); // Ctrl and the = key, without Shift
    EXPECT_EQ(EditorZoom::instance().percent(), 110);
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier); // Ctrl and + on the keypad
    EXPECT_EQ(EditorZoom::instance().percent(), 125);
    EXPECT_EQ(QSettings().value(u"View/zoom"_s).toInt(), 125);
    EXPECT_GT(page->width(), actualWidth);
    // The zoom is the font's real pixel size over the base of 14, so it follows the rounding of
    // the font and need not be exactly 1.25.
    EXPECT_EQ(view->zoom(), ScriptTextView::fontPixelSize(1.25) / 14.0);
    // More presses than there are steps left; those beyond the limit change nothing.
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(EditorZoom::instance().percent(), 200);
    EXPECT_FALSE(window->findChild<QAction*>(u"zoomIn"_s)->isEnabled());
    EXPECT_EQ(view->zoom(), 2);
    EXPECT_EQ(page->width(), view->pageWidth() + bar);
    // The scroll bar does not grow with the zoom, so it is taken off before doubling. The slack of
    // 4 covers rounding.
    EXPECT_NEAR(view->pageWidth(), 2 * (actualWidth - bar), 4);

    // A new window opens at the zoom the writer left.
    ScriptDocument* other = controller->newDocument();
    ASSERT_TRUE(other);
    EXPECT_EQ(editorOf(other)->zoom(), 2);
    // The new window may have taken the activation and the focus, and the keys below are meant for
    // the first one.
    QApplication::setActiveWindow(window);
    view->setFocus();
    settle();

    for (int i = 0; i < 12; ++i)
        key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(EditorZoom::instance().percent(), 70);
    EXPECT_FALSE(window->findChild<QAction*>(u"zoomOut"_s)->isEnabled());
    EXPECT_TRUE(window->findChild<QAction*>(u"zoomIn"_s)->isEnabled());
    // 14 * 0.7 is 9.8, which becomes 10 whole pixels.
    EXPECT_EQ(view->document()->defaultFont().pixelSize(), 10);
    // The zoom is shared: keys pressed in one window change the editors of both.
    EXPECT_EQ(editorOf(other)->zoom(), view->zoom());
    key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(EditorZoom::instance().percent(), 100);
    EXPECT_EQ(view->zoom(), 1);
    EXPECT_EQ(page->width(), actualWidth);
    // The default is not stored; going back to 100 removes the setting.
    EXPECT_FALSE(QSettings().contains(u"View/zoom"_s));
    // No step of any history, no edit.
    EXPECT_EQ(document->undoStack()->count(), 0);

    // A value edited by hand beyond the limits is brought within them.
    QSettings().setValue(u"View/zoom"_s, 900);
    // percent() reflects the stored value even when it was written behind its back, and brings 900
    // down to the upper limit.
    EXPECT_EQ(EditorZoom::instance().percent(), 200);
    QSettings().setValue(u"View/zoom"_s, u"big"_s);
    // Text that is not a number counts as no setting, which gives 100 and not the lower limit.
    EXPECT_EQ(EditorZoom::instance().percent(), 100);
}
