/*
 * Drives the writing window and its parts through gtest: the toolbar picker, status bar, go-to
 * field, scene navigator, title page sheet, export alert and information bar. Most tests share a
 * fixture holding one ScriptDocument and one WritingWindow on it; they change the document, the
 * text view or a control, then check that the other two agree. The scene list tests need no
 * window: they compare sceneList() and SceneListModel with tables written by hand, and long
 * pseudo-random edits compare the navigator's rows with a fresh sceneList(). Where a result
 * depends on layout or queued work, the window is shown and events are processed before the check.
 * A few tests mainly save pictures for a person to look at.
 */
#include "document/script_document.h"
#include "document/script_pages.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "ui/alert_box.h"
#include "ui/brand/brand_button.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/info_bar.h"
#include "ui/scene_navigator.h"
#include "ui/title_page_sheet.h"
#include "ui/writing_window.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

// A row as a failed comparison shows it.
void PrintTo(const SceneEntry& e, std::ostream* out) {
    *out << "{" << e.paragraph << " " << (e.isSection() ? "section " : "") << '"'
         << e.heading.toStdString() << "\" #" << e.number.toStdString() << " depth " << e.depth
         << " synopsis \"" << e.synopsis.toStdString() << "\"}";
}

namespace {

// Ten lines with four scene headings, one of them only blanks, so a navigator given this list
// counts three scenes. The first heading is in lower case on purpose: the list has to show it
// formatted. Changing the number of headings here changes the total expected in NavigatorPicture.
QList<ScriptLine> sampleLines() {
    return {
        {Element::scene, u"int. lighthouse - night"_s},
        {Element::action, u"Rain hammers the glass. MARA climbs the last steps."_s},
        {Element::character, u"MARA"_s},
        {Element::dialogue, u"Still burning. Every night, still burning."_s},
        {Element::transition, u"CUT TO:"_s},
        {Element::scene, u"EXT. HARBOUR - DAWN"_s},
        {Element::action, u"Boats knock against the pier."_s},
        {Element::scene, u"   "_s},
        {Element::scene, u"INT. KEEPER'S COTTAGE - DAY"_s},
        {Element::action, u"A kettle. A letter, unopened."_s},
    };
}

// Gives each test a fresh document and a fresh window on it, so neither undo steps nor the caret
// carry over from one test to the next. The window is handed a bare pointer to the document, which
// therefore has to outlive it.
class WritingWindowTest : public ::testing::Test {
protected:
    // testApp() comes first because Qt needs a QApplication before any widget is made. The window
    // is sized but not shown: tests that need focus, geometry or isVisible() call show()
    // themselves.
    void SetUp() override {
        testApp();
        document = std::make_unique<ScriptDocument>();
        window = std::make_unique<WritingWindow>(document.get());
        window->resize(1060, 755);
    }

    // The window goes first, since it works on the document through a bare pointer; the other
    // order would leave it pointing at a deleted object while it is torn down.
    void TearDown() override {
        window.reset();
        document.reset();
    }

    ScriptTextView* view() const { return window->editor()->textView(); }

    // Fills the editor through the text view with the caret at the start of the script. The
    // element passed last is that of the last line, or a scene heading when the list is empty, as
    // back() may not be called on an empty list.
    void load(const QList<ScriptLine>& lines) {
        view()->load(lines, {0, 0},
                     lines.isEmpty() ? Element(Element::scene) : lines.back().element);
    }

    // Declared before the window so that even the implicit destruction, which runs in reverse
    // order, would delete the window first.
    std::unique_ptr<ScriptDocument> document;
    std::unique_ptr<WritingWindow> window;
};

// Checks the fixed measures at the smallest, the usual and a very wide size. The navigator gets
// what the toolbar, a one-pixel line and the status bar leave: at a height of 510 that is 510 - 66
// - 1 - 33 = 410.
TEST_F(WritingWindowTest, LayoutMeasures) {
    EXPECT_EQ(window->minimumSize(), QSize(790, 510));
    for (QSize size : {QSize(790, 510), QSize(1060, 755), QSize(2200, 900)}) {
        window->resize(size);
        window->show();
        // Layouts are worked out when events are handled, so the geometry read below would still
        // be that of the previous size without this.
        QApplication::processEvents();
        SCOPED_TRACE(size.width());
        EXPECT_EQ(window->toolbar()->height(), 66);
        EXPECT_EQ(window->statusBar()->height(), 33);
        EXPECT_EQ(window->navigator()->width(), 205);
        EXPECT_EQ(window->navigator()->height(), size.height() - 66 - 1 - 33);
        QWidget* page = window->pageColumn();
        // The page column's x and y are relative to this parent, so centring and padding are
        // measured against it and not against the window.
        QWidget* area = page->parentWidget();
        // The paper's width in the editor's font, and the scroll bar beside it.
        const int widest = window->editor()->textView()->pageWidth() +
                           window->editor()->textView()->verticalScrollBar()->sizeHint().width();
        EXPECT_LE(page->width(), widest);
        // Two limits, the smaller wins: the paper with its scroll bar in a wide window, the room
        // less 20 pixels on either side in a narrow one.
        EXPECT_EQ(page->width(), qMin(widest, area->width() - 40));
        // Centred, with the full height less the padding.
        EXPECT_LE(qAbs(page->x() - (area->width() - page->x() - page->width())), 1);
        EXPECT_EQ(page->height(), area->height() - 40);
        EXPECT_EQ(page->y(), 20);
        // The right-hand controls keep to the right edge.
        const QRect exportRect = window->exportButton()->geometry();
        // QRect::right() is the last pixel inside the rectangle, left + width - 1, hence the + 1
        // before comparing with a width.
        EXPECT_EQ(exportRect.right() + 1, size.width() - 20);
        EXPECT_EQ(window->editor()->geometry(), page->rect());
    }
    // The loop ended at the widest size. Back at the smallest, the column must be exactly 790 -
    // 205 - 1 - 40 = 544 wide, which also shows that there the room is the limit and not the
    // paper.
    window->resize(790, 510);
    QApplication::processEvents();
    EXPECT_EQ(window->pageColumn()->width(), 790 - 205 - 1 - 40);
}

// Builds a second window on the fixture's document while the application palette is a white one.
// It is a local, so it is gone before TearDown deletes the document.
TEST_F(WritingWindowTest, DarkWithTheAccentInsideOnly) {
    // Whatever the desktop's palette, the window stays dark.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(QPalette(Qt::white));
    WritingWindow light(document.get());
    // The palette belongs to the whole application and would reach the tests that follow, so it is
    // put back as soon as the window is built. The checks then also show that the window keeps its
    // colours after the change back.
    QApplication::setPalette(saved);
    EXPECT_EQ(light.palette().color(QPalette::Window), Brand::ink());
    EXPECT_EQ(light.palette().color(QPalette::Highlight), Brand::accent());
    EXPECT_EQ(light.editor()->textView()->palette().color(QPalette::Highlight), Brand::accent());
    // The accent marks selections in the window and its text, but the title page sheet keeps
    // another highlight of its own.
    EXPECT_NE(light.titleSheet()->palette().color(QPalette::Highlight), Brand::accent());
    EXPECT_EQ(light.titleSheet()->palette().color(QPalette::Window), Brand::panel());
    // Lightness runs from 0 to 255, so less than 60 asks only for a dark background and not for
    // one exact colour.
    EXPECT_LT(light.alert()->palette().color(QPalette::Window).lightness(), 60);
}

// The picker's rows are Element::everyKind() in order, so a row number and Element::position() are
// the same thing. choose() and the tests below rely on that match.
TEST_F(WritingWindowTest, PickerListsElementsAndFollowsActiveElement) {
    QComboBox* picker = window->picker();
    const auto all = Element::everyKind();
    // An assertion and not an expectation, because the loop below indexes the list with the same
    // numbers.
    ASSERT_EQ(picker->count(), int(all.size()));
    for (int i = 0; i < int(all.size()); ++i)
        EXPECT_EQ(picker->itemText(i), all[i].title());
    // The printing kinds first, in their menu order; the outline's after them.
    for (int i = 0; i < int(Element::allCases().size()); ++i)
        EXPECT_EQ(picker->itemText(i), Element::allCases()[i].title());
    // One kind that prints and one that belongs to the outline, as the two stand in different
    // parts of the list. Setting the element on the document alone must move both the picker and
    // the status bar.
    for (const Element e : {Element(Element::parenthetical), Element(Element::section)}) {
        document->setActiveElement(e);
        EXPECT_EQ(picker->currentIndex(), e.position());
        EXPECT_EQ(picker->currentText(), e.title());
        EXPECT_EQ(window->statusElement()->text(), e.title());
    }
}

// A choice in the picker has to change the caret's paragraph through the editor, as one undo step,
// and leave the paragraph after it alone.
TEST_F(WritingWindowTest, PickerGoesThroughTheEditor) {
    load({{Element::action, u"Rain."_s}, {Element::action, u"More rain."_s}});
    view()->setSelection({0, 0});
    // Lets the caret's move settle first. The assertion after it makes sure the start is an
    // action, or else the change to dialogue would prove nothing.
    QApplication::processEvents();
    ASSERT_EQ(document->activeElement(), Element::action);
    // Counted here and compared as steps + 1 further down, so the check does not depend on what
    // loading left on the stack.
    const int steps = document->undoStack()->count();

    window->picker()->setCurrentIndex(Element(Element::dialogue).position());
    // QComboBox emits activated() only when a person picks a row, not when code sets the index, so
    // the signal is sent by hand after setCurrentIndex().
    emit window->picker()->activated(Element(Element::dialogue).position());
    EXPECT_EQ(document->script().lines[0].element, Element::dialogue);
    EXPECT_EQ(document->script().lines[1].element, Element::action);
    EXPECT_EQ(document->activeElement(), Element::dialogue);
    EXPECT_EQ(window->picker()->currentIndex(), Element(Element::dialogue).position());
    EXPECT_EQ(window->statusElement()->text(), u"Dialogue"_s);
    EXPECT_EQ(document->undoStack()->count(), steps + 1);
    EXPECT_EQ(document->undoStack()->undoText(), u"Change Element"_s);
}

// Without an editor attached there is no paragraph to change, so a choice is turned down: the
// picker goes back to the document's element, and neither the active element nor the script
// changes.
TEST_F(WritingWindowTest, PickerWithoutEditorKeepsTheElement) {
    document->setActiveElement(Element::character);
    view()->setScriptDocument(nullptr);
    // Taken as a value, so the comparison at the end covers the whole screenplay and not just its
    // elements.
    const Screenplay before = document->script();
    window->choose(Element(Element::shot).position());
    EXPECT_EQ(window->picker()->currentIndex(), Element(Element::character).position());
    EXPECT_EQ(document->activeElement(), Element::character);
    EXPECT_EQ(document->script(), before);
}

// A screenplay of about `pages` pages: the sample again and again, each scene's action long.
QList<ScriptLine> longLines(int pages) {
    // Each round adds the ten sample lines, so 30 rounds give 300 lines. The page count that comes
    // out depends on how the text is laid out; callers read it from pages() and do not count on
    // getting exactly `pages`.
    QList<ScriptLine> lines;
    for (int k = 0; k < pages; ++k) {
        // Taken by value because the action lines are made longer before they are appended.
        for (ScriptLine line : sampleLines()) {
            if (line.element == Element::action)
                line.text = line.text.repeated(8);
            lines.append(line);
        }
    }
    return lines;
}

// The expected text is built from the page and scene counts of ScriptPages. The minutes are the
// page count again, one minute to a page, which is why count is passed twice.
TEST_F(WritingWindowTest, StatusShowsPageSceneAndRunningTimeAndFollowsCaretAndEdits) {
    window->show();
    load(longLines(30));
    const ScriptPages* pages = view()->pages();
    // Kept from before the typing, so the later check can ask for one or two pages more than this.
    const int count = pages->pageCount();
    // The jump to page 7 and the check after it need a script of some length, so a layout that
    // comes out much shorter stops the test here.
    ASSERT_GT(count, 12);
    EXPECT_EQ(window->statusPages()->text(),
              u"Page 1 of %1 · Scene 1 of %2 · about %3 min"_s.arg(count)
                  .arg(pages->sceneCount())
                  .arg(count));
    // Beside the element's name.
    EXPECT_EQ(window->statusPages()->parentWidget(), window->statusElement()->parentWidget());
    EXPECT_GT(window->statusPages()->x(), window->statusElement()->x());

    ASSERT_TRUE(view()->goToPage(7));
    EXPECT_TRUE(window->statusPages()->text().startsWith(u"Page 7 of %1 · "_s.arg(count)));
    // Typing a page's worth more at the caret: the count follows at once.
    view()->setSelection({view()->textCursor().block().position(), 0});
    // 700 times five characters, 3,500 in all, typed at the start of the paragraph. How many pages
    // this adds depends on the line breaks, so one or two more are both accepted. No events are
    // processed in between: the label has to be right when the last key returns.
    QTest::keyClicks(view(), u"word "_s.repeated(700));
    EXPECT_TRUE(window->statusPages()->text().startsWith(u"Page "_s));
    EXPECT_TRUE(window->statusPages()->text().contains(u" of %1 · "_s.arg(count + 1)) ||
                window->statusPages()->text().contains(u" of %1 · "_s.arg(count + 2)))
        << window->statusPages()->text().toStdString();
    // The label and the view must agree word for word, so the status bar cannot drift into a
    // wording of its own.
    EXPECT_EQ(window->statusPages()->text(), view()->positionText());
}

TEST_F(WritingWindowTest, GoToFieldJumpsOnReturnAndClosesOnEscape) {
    window->show();
    // Keyboard focus goes only to widgets of the active window, so the hasFocus() checks below
    // would fail without this.
    QApplication::setActiveWindow(window.get());
    load(longLines(30));
    window->showGoTo(WritingWindow::GoTo::page);
    ASSERT_TRUE(window->goToBar()->isVisible());
    EXPECT_TRUE(window->goToField()->hasFocus());
    // The label has no accessor on the window and is found by its object name; renaming the object
    // makes this return null, and the assertion then stops the test before the pointer is used.
    auto* count = window->goToBar()->findChild<QLabel*>(u"GoToCount"_s);
    ASSERT_TRUE(count);
    const int pageCount = view()->pages()->pageCount();
    EXPECT_EQ(count->text(), u"of %1"_s.arg(pageCount));
    // Past the end: to the last page, and the field says why and stays for another number.
    QTest::keyClicks(window->goToField(), u"999"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_TRUE(window->goToBar()->isVisible());
    EXPECT_TRUE(window->goToField()->hasFocus());
    // The refused number stays selected, so the next digits replace it and need no deleting first.
    EXPECT_EQ(window->goToField()->selectedText(), u"999"_s);
    EXPECT_EQ(count->text(), u"The script has %1 pages."_s.arg(pageCount));
    // One arg() call replaces every %1, so a single value fills both the page and the total.
    EXPECT_TRUE(window->statusPages()->text().startsWith(u"Page %1 of %1 "_s.arg(pageCount)))
        << window->statusPages()->text().toStdString();
    // A page's start gives the paragraph it begins in, and paragraphs are the blocks of the text
    // document, so the two numbers can be compared directly.
    EXPECT_EQ(view()->textCursor().blockNumber(), view()->pages()->pageStart(pageCount)->first);
    EXPECT_TRUE(view()->viewport()->rect().intersects(view()->cursorRect()))
        << "the last page in sight";
    // A new number: the count again.
    QTest::keyClicks(window->goToField(), u"1"_s);
    EXPECT_EQ(count->text(), u"of %1"_s.arg(pageCount));
    // The field holds the "1" just typed, and typing "12" after it would ask for page 112.
    window->goToField()->clear();
    QTest::keyClicks(window->goToField(), u"12"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_FALSE(window->goToBar()->isVisible());
    EXPECT_TRUE(window->statusPages()->text().startsWith(u"Page 12 of "_s));
    // After a jump that worked, typing has to go on in the script and not in the closed field.
    EXPECT_TRUE(view()->hasFocus());

    // The same field now counts scenes. Scenes are numbered from 1 for the writer but stored from
    // 0, so scene 31 is the entry at index 30.
    window->showGoTo(WritingWindow::GoTo::scene);
    QTest::keyClicks(window->goToField(), u"31"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_TRUE(window->statusPages()->text().contains(u"Scene 31 of "_s));
    EXPECT_EQ(view()->textCursor().blockNumber(), view()->pages()->breaks().scenes()[30]);

    // One more than the last scene is the smallest number past the end, the place where an error
    // of one would show.
    const int sceneCount = view()->pages()->sceneCount();
    window->showGoTo(WritingWindow::GoTo::scene);
    QTest::keyClicks(window->goToField(), u"%1"_s.arg(sceneCount + 1));
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_TRUE(window->goToBar()->isVisible());
    EXPECT_EQ(count->text(), u"The script has %1 scenes."_s.arg(sceneCount));
    EXPECT_EQ(view()->textCursor().blockNumber(), view()->pages()->breaks().scenes().last());
    // Return has already moved the caret to the last scene; Escape only closes the bar and does
    // not take that jump back, as the status text after it shows.
    QTest::keyClick(window->goToField(), Qt::Key_Escape);
    EXPECT_FALSE(window->goToBar()->isVisible());
    EXPECT_TRUE(window->statusPages()->text().contains(u"Scene %1 of %1 "_s.arg(sceneCount)));
    // Puts the caret back in scene 31, far from page 2, so that a jump made by the cancelled
    // search below could not go unnoticed.
    window->showGoTo(WritingWindow::GoTo::scene);
    QTest::keyClicks(window->goToField(), u"31"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);

    window->showGoTo(WritingWindow::GoTo::page);
    QTest::keyClicks(window->goToField(), u"2"_s);
    // Escape with a valid number in the field must not act on that number.
    QTest::keyClick(window->goToField(), Qt::Key_Escape);
    EXPECT_FALSE(window->goToBar()->isVisible());
    EXPECT_TRUE(window->statusPages()->text().contains(u"Scene 31 of "_s)) << "nowhere gone";
}

// The messages have wordings of their own for one page and for no scenes, which the long script of
// the previous test never reaches.
TEST_F(WritingWindowTest, GoToPastTheEndOfAShortScript) {
    window->show();
    QApplication::setActiveWindow(window.get());
    load({{Element::action, u"Fog."_s}});
    auto* count = window->goToBar()->findChild<QLabel*>(u"GoToCount"_s);
    ASSERT_TRUE(count);
    window->showGoTo(WritingWindow::GoTo::page);
    QTest::keyClicks(window->goToField(), u"2"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_EQ(count->text(), u"The script has one page."_s);
    EXPECT_TRUE(window->goToBar()->isVisible());
    // No scene to go to: the caret stays.
    view()->setSelection({2, 0});
    // The bar is still open from the page search, so this call has to switch it over to scenes and
    // not only open it.
    window->showGoTo(WritingWindow::GoTo::scene);
    QTest::keyClicks(window->goToField(), u"1"_s);
    QTest::keyClick(window->goToField(), Qt::Key_Return);
    EXPECT_EQ(count->text(), u"The script has no scenes."_s);
    EXPECT_TRUE(window->goToBar()->isVisible());
    EXPECT_EQ(view()->selection(), (TextSelection{2, 0}));
}

// Runs sceneList() over small scripts. An entry's paragraph is its index among all the lines,
// blank headings included: in "numbers have no gaps" B is the second scene but stands at paragraph
// 3.
TEST(SceneListTest, Derivation) {
    // An expected entry names only the paragraph and the heading here; the fields left out keep
    // the defaults of SceneEntry.
    struct Case {
        const char* name;
        QList<ScriptLine> lines;
        QList<SceneEntry> expected;
    };
    // A heading is listed when something other than blanks is left after omitted text and notes
    // are taken out. No-break and em spaces count as blanks, a line separator does not. In the
    // last case nine characters of "INT. GONE" are omitted, which is all of it, and the note
    // covers the six characters " later", leaving "INT. HALL".
    const Case cases[] = {
        {"empty", {}, {}},
        {"only an empty scene", {{Element::scene, QString()}}, {}},
        {"blanks and tabs only", {{Element::scene, u" \t\u00a0\u2003"_s}}, {}},
        {"line separator counts as text",
         {{Element::scene, u"\u2028"_s}},
         {{0, Element(Element::scene).formatted(u"\u2028"_s)}}},
        {"formatted",
         {{Element::scene, u"  int. kitchen - day"_s}},
         {{0, u"INT. KITCHEN - DAY"_s}}},
        {"action looking like a heading is not listed",
         {{Element::action, u"INT. HOUSE"_s}, {Element::scene, u"EXT. ROAD"_s}},
         {{1, u"EXT. ROAD"_s}}},
        {"numbers have no gaps",
         {{Element::scene, u"A"_s},
          {Element::action, u"x"_s},
          {Element::scene, u"  "_s},
          {Element::scene, u"B"_s}},
         {{0, u"A"_s}, {3, u"B"_s}}},
        {"an omitted heading is no scene, and a heading's notes are not shown",
         {{Element::scene, u"INT. GONE"_s, {{0, 9, TextStyle::omitted}}},
          {Element::scene, u"INT. HALL later"_s, {{9, 6, TextStyle::note}}}},
         {{1, u"INT. HALL"_s}}},
    };
    // The name tells which row of the table failed, and PrintTo above spells out the entries that
    // differ.
    for (const Case& c : cases)
        EXPECT_EQ(sceneList(c.lines), c.expected) << c.name;
}

// The model has to compare the new list with the old one and announce the least it can, since a
// reset would make an attached view lose its current row and scroll position.
TEST(SceneListTest, ModelUpdatesOnlyWhatChanged) {
    SceneListModel model;
    model.setScenes({{0, u"A"_s}, {4, u"B"_s}, {9, u"C"_s}});
    // Attached after the first setScenes(), so filling the empty model is not counted. The spies
    // are not cleared between the steps, so each count below is the sum of all steps so far.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Paragraphs inserted above: rows keep their text and learn their new indices.
    model.setScenes({{2, u"A"_s}, {6, u"B"_s}, {11, u"C"_s}});
    // A shift alone is silent: A, B and C move from 0, 4, 9 to 2, 6, 11 without a signal. Code
    // that needs a paragraph has to ask for ParagraphRole when it needs it and not keep an old
    // value.
    EXPECT_EQ(inserted.count() + removed.count() + changed.count(), 0);
    EXPECT_EQ(model.data(model.index(2), SceneListModel::ParagraphRole).toInt(), 11);

    model.setScenes({{0, u"NEW"_s}, {2, u"A"_s}, {6, u"B"_s}, {11, u"C"_s}});
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are the parent, the first row and the last row, so [1] is the
    // row where the new scene went in.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(model.data(model.index(3), SceneListModel::NumberRole).toInt(), 4);

    // B is taken out and A reworded in a single call. That must come out as one removal and one
    // change, with C kept as the row it was.
    model.setScenes({{0, u"NEW"_s}, {2, u"A!"_s}, {11, u"C"_s}});
    EXPECT_EQ(removed.count(), 1);
    // The one change is the rewording. As the spy has counted from the start, this also shows that
    // neither the shift nor the inserted scene sent a dataChanged.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(1)).toString(), u"A!"_s);
}

// With numbers shown, the rows show what the pages print: a heading's own number, the next
// automatic one for the others. A number given to one heading renumbers the rows after it, and
// says so for just those rows.
TEST(SceneListTest, NumbersAreThosePrinted) {
    SceneListModel model;
    model.setScenes({{0, u"A"_s}, {4, u"B"_s}, {9, u"C"_s}, {12, u"D"_s}});
    // Reads the numbers through the model's data(), the way a view gets them.
    auto numbers = [&] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row), SceneListModel::NumberRole).toString();
        return out;
    };
    model.setShowNumbers(true);
    EXPECT_EQ(numbers(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // B is given the number 2A. It uses up no automatic number, so C, which was 3, becomes 2, and
    // D becomes 3.
    model.setScenes({{0, u"A"_s}, {4, u"B"_s, u"2A"_s}, {9, u"C"_s}, {12, u"D"_s}});
    EXPECT_EQ(numbers(), (QStringList{u"1"_s, u"2A"_s, u"2"_s, u"3"_s}));
    // Starting values that any signal narrows: with no signal at all first stays 4 and last stays
    // -1, and both checks below fail.
    int first = model.rowCount(), last = -1;
    // The model may announce the rows in one signal or in several, so the outermost rows over all
    // of them are compared. Arguments 0 and 1 are the first and last index changed.
    for (const QList<QVariant>& signal : std::as_const(changed)) {
        first = std::min(first, signal[0].toModelIndex().row());
        last = std::max(last, signal[1].toModelIndex().row());
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);

    // The same as the pages: the one function that numbers them.
    QList<ScriptLine> lines;
    for (const QString& heading : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        lines.append({Element::scene, heading});
    // The paragraphs here are 0 to 3 while the model holds 0, 4, 9 and 12; numbering looks only at
    // the order of the scenes and at their own numbers.
    lines[1].sceneNumber = u"2A"_s;
    const QStringList printed = ProductionMarks::sceneNumbers(lines);
    EXPECT_EQ(numbers(), printed);

    // With the printed numbers off the rows are simply counted, and the 2A given to B no longer
    // shows.
    model.setShowNumbers(false);
    EXPECT_EQ(numbers(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
}

// Makes a section line of the given level, 1 being the outermost. The rows show a section at depth
// level - 1, so level 3 stands at depth 2 and its scenes at 3.
ScriptLine section(const QString& text, int level) {
    ScriptLine line{Element::section, text};
    line.level = quint8(level);
    return line;
}

// Sections stand as rows at the depth of their level with the scenes under them one deeper;
// a synopsis right under a heading or section is shown with it, one further down is not.
TEST(SceneListTest, OutlineRows) {
    using E = Element;
    struct Case {
        const char* name;
        QList<ScriptLine> lines;
        QList<SceneEntry> expected;
    };
    // A synopsis belongs to the heading or section above it as long as only empty lines and notes
    // stand between, and the first one wins: INT. HALL gets "She waits. Alone.", with the line
    // separator turned into a space, and not "Second one." In the last case cutting the eight
    // characters of "[[why?]]" leaves two spaces, shown as one. The blank heading there gets no
    // row, and its synopsis does not pass to the section above it.
    const Case cases[] = {
        {"levels and the scenes under them",
         {{E::scene, u"int. prologue"_s},
          section(u" Act One "_s, 1),
          {E::scene, u"int. a"_s},
          section(u"Sequence"_s, 2),
          {E::scene, u"int. b"_s},
          section(u"Act Two"_s, 1),
          {E::scene, u"int. c"_s}},
         {{0, u"INT. PROLOGUE"_s},
          {1, u"Act One"_s, {}, 0, E::section, 0},
          {2, u"INT. A"_s, {}, 0, E::scene, 1},
          {3, u"Sequence"_s, {}, 0, E::section, 1},
          {4, u"INT. B"_s, {}, 0, E::scene, 2},
          {5, u"Act Two"_s, {}, 0, E::section, 0},
          {6, u"INT. C"_s, {}, 0, E::scene, 1}}},
        {"a level skipped: the scenes stand at the deepest",
         {section(u"Deep"_s, 3), {E::scene, u"x"_s}},
         {{0, u"Deep"_s, {}, 0, E::section, 2}, {1, u"X"_s, {}, 0, E::scene, 3}}},
        {"synopses of a heading and a section; one after action belongs to none",
         {section(u"Act"_s, 1),
          {E::synopsis, u"Where it starts."_s},
          {E::scene, u"int. hall"_s, {}, false, u"4"_s},
          {E::action, u""_s},
          {E::note, u"later"_s},
          {E::synopsis, u" She waits.\u2028Alone. "_s},
          {E::synopsis, u"Second one."_s},
          {E::scene, u"int. yard"_s},
          {E::action, u"Rain."_s},
          {E::synopsis, u"Stray."_s}},
         {{0, u"Act"_s, {}, 0, E::section, 0, u"Where it starts."_s},
          {2, u"INT. HALL"_s, u"4"_s, 0, E::scene, 1, u"She waits. Alone."_s},
          {7, u"INT. YARD"_s, {}, 0, E::scene, 1}}},
        {"omitted text and notes are not shown; an empty section still stands",
         {section(u"Gone"_s, 1),
          {E::scene, u"int. hall"_s},
          {E::synopsis, u"Her [[why?]] plan."_s, {{4, 8, TextStyle::note}}},
          section(QString(), 2),
          {E::scene, u"   "_s},
          {E::synopsis, u"Of the empty heading."_s}},
         {{1, u"INT. HALL"_s, {}, 0, E::scene, 0, u"Her plan."_s},
          {3, QString(), {}, 0, E::section, 1}}},
    };
    // The first section of the last case is omitted whole.
    QList<ScriptLine> last = cases[3].lines;
    // The table is const, so its last case is copied and the four characters of "Gone" are marked
    // there. With that section set aside, INT. HALL is expected at depth 0 and not 1.
    last[0].styles = {{0, 4, TextStyle::omitted}};
    for (const Case& c : cases) {
        // Picks the marked copy by the address of the case. This works only because the loop takes
        // each case by reference; a copy would have another address.
        const QList<ScriptLine>& lines = &c == &cases[3] ? last : c.lines;
        EXPECT_EQ(sceneList(lines), c.expected) << c.name;
    }
}

// Sections have no number, and the scenes are numbered as if they were not there; taking a
// heading for a section renumbers the rows after it and says so.
TEST(SceneListTest, SectionsTakeNoNumber) {
    SceneListModel model;
    const SceneEntry act{0, u"Act"_s, {}, 0, Element::section, 0};
    model.setScenes(
        {act, {1, u"A"_s, {}, 0, Element::scene, 1}, {3, u"B"_s, {}, 0, Element::scene, 1}});
    auto numbers = [&] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row), SceneListModel::NumberRole).toString();
        return out;
    };
    // A section's number is an empty string, and sceneCount() leaves the section out although it
    // takes a row.
    EXPECT_EQ(numbers(), (QStringList{QString(), u"1"_s, u"2"_s}));
    EXPECT_EQ(model.sceneCount(), 2);
    model.setShowNumbers(true);
    EXPECT_EQ(numbers(), (QStringList{QString(), u"1"_s, u"2"_s}));
    model.setShowNumbers(false);

    // Three plain scenes numbered 1 to 3. Turning the first into a section makes A 1 and B 2, so
    // rows whose own text did not change have to be announced too.
    model.setScenes({{0, u"X"_s}, {1, u"A"_s}, {3, u"B"_s}});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setScenes(
        {act, {1, u"A"_s, {}, 0, Element::scene, 1}, {3, u"B"_s, {}, 0, Element::scene, 1}});
    EXPECT_EQ(numbers(), (QStringList{QString(), u"1"_s, u"2"_s}));
    // The greatest row named in a signal; -1 would mean that none was sent.
    int last = -1;
    for (const QList<QVariant>& signal : std::as_const(changed))
        last = std::max(last, signal[1].toModelIndex().row());
    EXPECT_EQ(last, 2) << "the last row's number changed from 3 to 2";
}

// Every kind of change of the lines, followed piece by piece, gives the list a full derivation
// gives.
TEST_F(WritingWindowTest, NavigatorFollowsEditsIncrementally) {
    view()->setScriptDocument(nullptr); // the document alone, driven directly
    QList<ScriptLine> lines;
    // Every fourth line is a heading, so the start has ten scenes among 40 lines.
    for (int i = 0; i < 40; ++i)
        lines.append({i % 4 == 0 ? Element::scene : Element::action, u"p%1"_s.arg(i)});
    document->updateLines(lines);
    // A fixed seed and a generator written out here give the same edits on every run and with
    // every library, so the step number in a failure is enough to find it again.
    quint32 seed = 7;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator of this kind repeat after very few steps, so the upper half
        // is used.
        return (seed >> 16) % bound;
    };
    const Element kinds[] = {Element::scene, Element::action, Element::dialogue};
    for (int step = 0; step < 300; ++step) {
        const qsizetype size = document->script().lines.size();
        // May be equal to size, which makes the edit an append at the end.
        const qsizetype first = next(quint32(size + 1));
        // Up to three lines, but no more than are left after first. The + 1 lets zero and the full
        // number both occur and keeps the bound from being 0, which next() would divide by: with
        // first at the end the bound is 1 and nothing is removed.
        const qsizetype removed = next(quint32(qMin<qsizetype>(3, size - first) + 1));
        QList<ScriptLine> added;
        for (quint32 n = next(4); n > 0; --n)
            added.append({kinds[next(3)], next(5) == 0 ? u"  "_s : u"s%1"_s.arg(step)});
        document->replaceLines(first, removed, added);
        // Checked after every edit and stopped at the first difference, as later steps would only
        // carry an earlier mistake along.
        ASSERT_EQ(window->navigator()->model()->scenes(), sceneList(document->script().lines))
            << "step " << step;
    }
    EXPECT_EQ(window->navigator()->countLabel()->text(),
              QString::number(sceneList(document->script().lines).size()));
}

// The outline's rows follow every kind of change piece by piece as a full derivation gives
// them: sections come and go and change level, synopses move under headings and away.
TEST_F(WritingWindowTest, NavigatorFollowsOutlineEditsIncrementally) {
    view()->setScriptDocument(nullptr);
    QList<ScriptLine> lines;
    for (int i = 0; i < 40; ++i)
        lines.append(i % 8 == 0   ? section(u"s%1"_s.arg(i), 1 + i % 3)
                     : i % 4 == 0 ? ScriptLine{Element::scene, u"h%1"_s.arg(i)}
                     : i % 4 == 1 ? ScriptLine{Element::synopsis, u"y%1"_s.arg(i)}
                                  : ScriptLine{Element::action, u"p%1"_s.arg(i)});
    document->updateLines(lines);
    // The list made from the whole script at once has to be right before the edits start, or the
    // first step would take the blame.
    ASSERT_EQ(window->navigator()->model()->scenes(), sceneList(document->script().lines));
    quint32 seed = 11;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    // The synopsis is entered twice and so drawn twice as often, because its effect depends on
    // what stands above it and gives the most ways for rows to change.
    const Element kinds[] = {Element::scene,    Element::section, Element::synopsis,
                             Element::synopsis, Element::action,  Element::note};
    for (int step = 0; step < 600; ++step) {
        const qsizetype size = document->script().lines.size();
        const qsizetype first = next(quint32(size + 1));
        const qsizetype removed = next(quint32(qMin<qsizetype>(3, size - first) + 1));
        QList<ScriptLine> added;
        for (quint32 n = next(4); n > 0; --n) {
            ScriptLine line{kinds[next(6)], next(4) == 0 ? u"  "_s : u"s%1"_s.arg(step)};
            if (line.element == Element::section)
                line.level = quint8(1 + next(4));
            // About one line in twelve is omitted over its whole length, which takes a heading or
            // section out of the list although its line stays in the script.
            if (next(12) == 0) // set aside whole
                line.styles = {{0, line.text.size(), TextStyle::omitted}};
            added.append(line);
        }
        document->replaceLines(first, removed, added);
        ASSERT_EQ(window->navigator()->model()->scenes(), sceneList(document->script().lines))
            << "step " << step;
    }
    // The label counts scenes only, so the section rows are left out of the expected number.
    const QList<SceneEntry> rows = sceneList(document->script().lines);
    EXPECT_EQ(window->navigator()->countLabel()->text(),
              QString::number(std::count_if(rows.cbegin(), rows.cend(),
                                            [](const SceneEntry& e) { return !e.isSection(); })));
}

// Follows the navigator from an empty script through a load, a click, another load and a direct
// activate(), with the editor attached and at last without it.
TEST_F(WritingWindowTest, NavigatorFollowsTheScriptAndJumps) {
    SceneNavigator* navigator = window->navigator();
    load({{Element::action, QString()}});
    EXPECT_EQ(navigator->countLabel()->text(), u"0"_s);
    // isHidden() is asked and not isVisible(), because the window is not shown yet and a child of
    // a hidden window is never visible.
    EXPECT_FALSE(navigator->placeholder()->isHidden());
    EXPECT_EQ(navigator->placeholder()->text(), u"Scene headings appear here as you write."_s);

    QList<ScriptLine> lines;
    for (int i = 0; i < 10; ++i)
        lines.append(
            {i == 0 || i == 5 || i == 9 ? Element::scene : Element::action, u"line %1"_s.arg(i)});
    load(lines);
    EXPECT_EQ(navigator->countLabel()->text(), u"3"_s);
    EXPECT_TRUE(navigator->placeholder()->isHidden());
    EXPECT_EQ(navigator->model()->data(navigator->model()->index(1)).toString(), u"LINE 5"_s);

    window->show();
    // The list knows where its rows are only after it has been laid out; visualRect() is used
    // below for the place to click.
    QApplication::processEvents();
    QListView* list = navigator->list();
    const QRect second = list->visualRect(navigator->model()->index(1));
    ASSERT_TRUE(second.isValid());
    // Clicking the empty right part of the row counts too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(second.right() - 4, second.center().y()));
    EXPECT_EQ(view()->activeIndex(), 5);
    // The caret lands at the start of the heading with nothing selected.
    EXPECT_EQ(view()->selection(), (TextSelection{view()->paragraphs()[5].range.location, 0}));

    // A heading added above renumbers those below.
    lines.prepend({Element::scene, u"prologue"_s});
    load(lines);
    EXPECT_EQ(navigator->countLabel()->text(), u"4"_s);
    EXPECT_EQ(navigator->model()
                  ->data(navigator->model()->index(2), SceneListModel::ParagraphRole)
                  .toInt(),
              6);

    navigator->activate(2);
    EXPECT_EQ(view()->activeIndex(), 6);
    // Without an editor a click does nothing.
    view()->setScriptDocument(nullptr);
    navigator->activate(0);
    EXPECT_EQ(view()->activeIndex(), 6);
}

// The Notes list beside the scenes holds every note in order, follows typing, and a click
// puts the caret on the note's paragraph.
TEST_F(WritingWindowTest, TheNotesListFollowsTheScriptAndJumps) {
    SceneNavigator* navigator = window->navigator();
    QListWidget* notes = navigator->notesList();
    // A script without notes comes first, since the list is hidden as a whole while it has nothing
    // to show.
    load({{Element::scene, u"INT. HALL"_s}, {Element::action, u"Rain."_s}});
    EXPECT_EQ(notes->count(), 0);
    EXPECT_TRUE(notes->isHidden());
    // One note is a paragraph of its own, the other the three characters "why" inside an action.
    // The row shows only the marked characters and still leads to the paragraph around them,
    // number 2.
    load({{Element::scene, u"INT. HALL"_s},
          {Element::note, u"Shorter?"_s},
          {Element::action, u"Rain why falls."_s, {{5, 3, TextStyle::note}}},
          {Element::scene, u"INT. GONE"_s, {{0, 9, TextStyle::omitted}}}});
    ASSERT_EQ(notes->count(), 2);
    EXPECT_EQ(notes->item(0)->text(), u"Shorter?"_s);
    EXPECT_EQ(notes->item(1)->text(), u"why"_s);
    // The omitted heading is no scene.
    EXPECT_EQ(navigator->countLabel()->text(), u"1"_s);

    window->show();
    QApplication::processEvents();
    QTest::mouseClick(notes->viewport(), Qt::LeftButton, {},
                      notes->visualItemRect(notes->item(1)).center());
    EXPECT_EQ(view()->activeIndex(), 2);

    // A note typed in joins the list.
    view()->setSelection({view()->paragraphs()[0].range.location + 3, 0});
    view()->insertNote(u"Insert Note"_s);
    QApplication::processEvents();
    ASSERT_EQ(notes->count(), 3);
    EXPECT_EQ(notes->item(0)->text(), u"Note"_s);
}

// The outline in the navigator: sections in bold above their scenes, synopses under the
// headings; a section's triangle closes it, hiding the scenes and deeper sections under it, and
// opens it again as it was; a click on a section's name jumps to it; the keys do the same.
TEST_F(WritingWindowTest, TheNavigatorShowsTheOutlineAndItsSectionsCloseAndOpen) {
    // Synopses and actions take no row, so the twelve paragraphs give eight rows. Row 6, Act Two,
    // is paragraph 9, and row 1 is paragraph 2, the numbers the jumps below are checked against.
    load({section(u"Act One"_s, 1),                           // row 0
          {Element::synopsis, u"Mara finds the letter."_s},   //
          {Element::scene, u"int. lighthouse - night"_s},     // row 1
          {Element::synopsis, u"She climbs the steps."_s},    //
          {Element::action, u"Rain."_s},                      //
          section(u"The Storm"_s, 2),                         // row 2
          {Element::scene, u"ext. harbour - dawn"_s},         // row 3
          section(u"Inner"_s, 3),                             // row 4
          {Element::scene, u"int. boat"_s},                   // row 5
          section(u"Act Two"_s, 1),                           // row 6
          {Element::scene, u"int. keeper's cottage - day"_s}, // row 7
          {Element::action, u"A kettle."_s}});
    SceneNavigator* navigator = window->navigator();
    SceneListModel* model = navigator->model();
    ASSERT_EQ(model->rowCount(), 8);
    EXPECT_EQ(navigator->countLabel()->text(), u"4"_s) << "scenes only";
    EXPECT_TRUE(navigator->placeholder()->isHidden());
    const auto at = [&](int row, int role) { return model->index(row).data(role); };
    EXPECT_TRUE(at(0, SceneListModel::SectionRole).toBool());
    EXPECT_EQ(at(0, Qt::DisplayRole).toString(), u"Act One"_s);
    EXPECT_EQ(at(0, SceneListModel::SynopsisRole).toString(), u"Mara finds the letter."_s);
    EXPECT_EQ(at(1, SceneListModel::SynopsisRole).toString(), u"She climbs the steps."_s);
    EXPECT_EQ(at(1, SceneListModel::NumberRole).toString(), u"1"_s);
    EXPECT_EQ(at(7, SceneListModel::NumberRole).toString(), u"4"_s);
    EXPECT_EQ(at(3, SceneListModel::DepthRole).toInt(), 2);

    window->show();
    QApplication::processEvents();
    QListView* list = navigator->list();
    // Asked anew each time, because closing a section moves the rows below it.
    const auto rect = [&](int row) { return list->visualRect(model->index(row)); };
    // A synopsis takes room under its heading; the scenes stand further in than their section.
    EXPECT_GT(rect(1).height(), rect(3).height());
    const auto hidden = [&] {
        QList<int> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            if (list->isRowHidden(row))
                rows.append(row);
        return rows;
    };
    // The triangle's place is worked out from the row's depth, ten pixels for each step: 9 pixels
    // from the left for row 0, 19 for row 2 and 29 for row 4. If the list draws its triangles
    // elsewhere, these figures have to change with it.
    const auto clickTriangle = [&](int row) {
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {},
            QPoint(rect(row).left() + 5 + 10 * at(row, SceneListModel::DepthRole).toInt() + 4,
                   rect(row).center().y()));
        QApplication::processEvents();
    };

    // The inner section closed first stays closed under the one around it.
    clickTriangle(4);
    EXPECT_EQ(hidden(), (QList<int>{5}));
    clickTriangle(2);
    EXPECT_EQ(hidden(), (QList<int>{3, 4, 5}));
    EXPECT_TRUE(at(2, SceneListModel::CollapsedRole).toBool());
    EXPECT_EQ(view()->activeIndex(), 0) << "the triangle opens and closes, it does not jump";
    clickTriangle(0);
    EXPECT_EQ(hidden(), (QList<int>{1, 2, 3, 4, 5})) << "Act Two is no part of Act One";
    // A hidden row has an empty rectangle, so this shows that Act Two can still be seen.
    EXPECT_FALSE(rect(6).isEmpty());
    clickTriangle(0);
    EXPECT_EQ(hidden(), (QList<int>{3, 4, 5}));
    clickTriangle(2);
    EXPECT_EQ(hidden(), (QList<int>{5}));
    clickTriangle(4);
    EXPECT_TRUE(hidden().isEmpty());

    // A click on a section's name puts the caret on it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect(6).center());
    EXPECT_EQ(view()->activeIndex(), 9);

    // The keys: Left closes, Left again goes to the section around, Right opens and goes in,
    // Return jumps.
    list->setCurrentIndex(model->index(2));
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(hidden(), (QList<int>{3, 4, 5}));
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(hidden(), (QList<int>{1, 2, 3, 4, 5}));
    // Opens Act One only. The Storm was closed by the first Left and stays so, which is why rows 3
    // to 5 are still hidden.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(hidden(), (QList<int>{3, 4, 5}));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(view()->activeIndex(), 2);
    // Opens The Storm again, so the last check can ask that no row at all is left hidden.
    list->setCurrentIndex(model->index(2));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(hidden().isEmpty());
}

// While the caret's scene is inside a closed section, the section is marked in its place; the
// mark goes back to the scene when it opens.
TEST_F(WritingWindowTest, TheCaretsSceneInAClosedSectionMarksTheSection) {
    // Three rows: the section at 0, INT. A at 1 and INT. B at 2. currentRow() names the caret's
    // scene even when its row is hidden, while CurrentRole marks the row a reader can see; the two
    // differ only while the section is closed.
    load({section(u"Act One"_s, 1),
          {Element::scene, u"INT. A"_s},
          {Element::action, u"a"_s},
          {Element::scene, u"INT. B"_s},
          {Element::action, u"b"_s}});
    window->show();
    SceneNavigator* navigator = window->navigator();
    // The first row with the mark, or -1 when no row has it.
    const auto marked = [&] {
        for (int row = 0; row < navigator->model()->rowCount(); ++row)
            if (navigator->model()->index(row).data(SceneListModel::CurrentRole).toBool())
                return row;
        return -1;
    };
    view()->setSelection({view()->paragraphs()[4].range.location, 0});
    QApplication::processEvents();
    EXPECT_EQ(navigator->currentRow(), 2);
    EXPECT_EQ(marked(), 2);
    navigator->setCollapsed(0, true);
    EXPECT_EQ(navigator->currentRow(), 2);
    EXPECT_EQ(marked(), 0);
    // Moving the caret between two hidden scenes changes currentRow() from 2 to 1, but the mark
    // stays on the section, the only row in sight for both.
    view()->setSelection({view()->paragraphs()[2].range.location, 0});
    QApplication::processEvents();
    EXPECT_EQ(navigator->currentRow(), 1);
    EXPECT_EQ(marked(), 0);
    view()->setSelection({view()->paragraphs()[0].range.location, 0});
    QApplication::processEvents();
    EXPECT_EQ(marked(), 0) << "the caret on the section itself";
    // No events are processed between this move and the check, so the mark has to be right as soon
    // as setCollapsed() returns.
    view()->setSelection({view()->paragraphs()[4].range.location, 0});
    navigator->setCollapsed(0, false);
    EXPECT_EQ(marked(), 2);
}

// Next and Previous Scene go from scene to scene, over the sections between, wherever the
// caret stands.
TEST_F(WritingWindowTest, NextAndPreviousSceneStepOverSections) {
    load({{Element::action, u"FADE IN:"_s},     // 0
          section(u"Act One"_s, 1),             // 1
          {Element::synopsis, u"It begins."_s}, // 2
          {Element::scene, u"INT. A"_s},        // 3
          {Element::action, u"a"_s},            // 4
          section(u"Act Two"_s, 1),             // 5
          section(u"Sequence"_s, 2),            // 6
          {Element::scene, u"INT. B"_s},        // 7
          {Element::action, u"b"_s},            // 8
          section(u"Act Three"_s, 1)});         // 9
    window->show();
    QApplication::processEvents();
    struct Case {
        int from;      // the caret's paragraph, at its start
        bool next;     // Next Scene, else Previous Scene
        int paragraph; // where the caret is then
        // True unless the case says otherwise; the cases with false are those with no scene in
        // that direction, and there the caret has to stay where it was.
        bool moved = true;
    };
    // Previous from inside a scene goes to that scene's own heading, as from 8 to 7, and from a
    // heading to the one before, as from 7 to 3. From a section it goes to the last scene above
    // it: both 5 and 6 lead to 3.
    const Case cases[] = {
        {0, true, 3},         {1, true, 3},         {2, true, 3},        {3, true, 7},
        {5, true, 7},         {7, true, 7, false},  {9, true, 9, false}, {9, false, 7},
        {8, false, 7},        {7, false, 3},        {6, false, 3},       {5, false, 3},
        {3, false, 3, false}, {1, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            u"from %1, %2"_s.arg(c.from).arg(c.next ? u"next"_s : u"previous"_s).toStdString());
        // The caret is set anew for each case, so the cases do not depend on their order.
        view()->setSelection({view()->paragraphs()[c.from].range.location, 0});
        const bool moved = c.next ? window->goToNextScene() : window->goToPreviousScene();
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(view()->textCursor().blockNumber(), c.paragraph);
    }
    // The caret on a section marks the section's row.
    view()->setSelection({view()->paragraphs()[6].range.location, 0});
    QApplication::processEvents();
    // The rows are Act One, INT. A, Act Two, Sequence, INT. B and Act Three, so paragraph 6 is row
    // 3.
    EXPECT_EQ(window->navigator()->currentRow(), 3);
}

// A paragraph made a section in the editor joins the list and takes the scenes after it under
// it; a closed section keeps closed while its name is typed, and hides a scene put in under it.
TEST_F(WritingWindowTest, EditsThatMakeSectionsUpdateTheList) {
    load({{Element::action, u"Act One"_s},
          {Element::scene, u"INT. A"_s},
          {Element::action, u"a"_s},
          {Element::scene, u"INT. B"_s},
          {Element::action, u"b"_s}});
    window->show();
    QApplication::setActiveWindow(window.get());
    view()->setFocus();
    SceneNavigator* navigator = window->navigator();
    SceneListModel* model = navigator->model();
    ASSERT_EQ(model->rowCount(), 2);
    view()->setSelection({view()->paragraphs()[0].range.location, 0});
    // Paragraph 0 turns from an action into a section. The list gains a row at the top and both
    // scenes move one step in, yet the label still counts two scenes.
    view()->apply(Element::section);
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_TRUE(model->index(0).data(SceneListModel::SectionRole).toBool());
    EXPECT_EQ(model->index(0).data().toString(), u"Act One"_s);
    EXPECT_EQ(model->index(1).data(SceneListModel::DepthRole).toInt(), 1);
    EXPECT_EQ(model->index(2).data(SceneListModel::DepthRole).toInt(), 1);
    EXPECT_EQ(navigator->countLabel()->text(), u"2"_s);

    navigator->setCollapsed(0, true);
    ASSERT_TRUE(navigator->list()->isRowHidden(2));
    // The typing changes the section's text and so its row. That row has to be updated in place,
    // because taking it out and putting it back would lose its closed state.
    QTest::keyClick(view(), Qt::Key_End);
    QTest::keyClicks(view(), u" Begins"_s);
    QApplication::processEvents();
    EXPECT_EQ(model->index(0).data().toString(), u"Act One Begins"_s);
    EXPECT_TRUE(model->isCollapsed(0));
    // A synopsis typed under the heading of scene B.
    view()->setSelection({view()->paragraphs()[3].range.location, 0});
    QTest::keyClick(view(), Qt::Key_End);
    QTest::keyClick(view(), Qt::Key_Return);
    // Return has opened a new paragraph after INT. B; made a heading, it becomes row 3. The row
    // did not exist when the section was closed, so the hiding has to be worked out for it when it
    // comes in.
    view()->apply(Element::scene);
    QTest::keyClicks(view(), u"int. c"_s);
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(3).data().toString(), u"INT. C"_s);
    EXPECT_TRUE(navigator->list()->isRowHidden(3)) << "a new scene in a closed section";
    // Opens the section so that it can be closed again below with all three scenes under it.
    navigator->setCollapsed(0, false);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(navigator->list()->isRowHidden(row)) << row;

    // A closed section made action again shows what it hid.
    navigator->setCollapsed(0, true);
    view()->setSelection({view()->paragraphs()[0].range.location, 0});
    view()->apply(Element::action);
    QApplication::processEvents();
    ASSERT_EQ(model->rowCount(), 3);
    // The closed state must go with the section. If it were kept, the scenes would stay hidden
    // with no triangle left to open them.
    EXPECT_EQ(model->collapsedCount(), 0);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(navigator->list()->isRowHidden(row)) << row;
        EXPECT_EQ(model->index(row).data(SceneListModel::DepthRole).toInt(), 0) << row;
    }
}

// A jump shows the scene: its heading near the top of the page, not as the last line that came
// into view.
TEST_F(WritingWindowTest, ANavigatorJumpShowsTheSceneFromItsHeading) {
    // A heading every 30 lines, so row 4 is paragraph 120, far below what the window shows at
    // first.
    QList<ScriptLine> lines;
    for (int i = 0; i < 300; ++i)
        lines.append({i % 30 == 0 ? Element::scene : Element::action,
                      i % 30 == 0 ? u"INT. ROOM %1 - DAY"_s.arg(i) : u"line %1"_s.arg(i)});
    load(lines);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(view()->verticalScrollBar()->value(), 0);
    SceneNavigator* navigator = window->navigator();
    navigator->activate(4);
    QApplication::processEvents();
    EXPECT_EQ(view()->activeIndex(), 120);
    const QRect caret = view()->cursorRect();
    EXPECT_TRUE(view()->viewport()->rect().contains(caret));
    // Being in view is not enough: merely scrolling until the caret shows would leave the heading
    // on the last line, so it has to be in the upper quarter.
    EXPECT_LT(caret.top(), view()->viewport()->height() / 4);
}

// Types a short script with the keyboard alone, starting in an empty document whose first
// paragraph is already a scene heading.
TEST_F(WritingWindowTest, TypingFillsTheNavigator) {
    window->show();
    QApplication::setActiveWindow(window.get());
    view()->setFocus();
    QTest::keyClicks(view(), u"int. house - day"_s);
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClicks(view(), u"Mara waits."_s);
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClick(view(), Qt::Key_Tab); // action → character
    QTest::keyClicks(view(), u"mara"_s);
    EXPECT_EQ(window->statusElement()->text(), u"Character"_s);
    EXPECT_EQ(window->picker()->currentText(), u"Character"_s);
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClicks(view(), u"Hello."_s);
    QTest::keyClick(view(), Qt::Key_Return);
    // No element is chosen for this line, yet it has to end up as a heading and be listed. It is
    // the fifth paragraph, after heading, action, character and dialogue, hence the 4 below.
    QTest::keyClicks(view(), u"ext. road"_s);
    SceneNavigator* navigator = window->navigator();
    EXPECT_EQ(navigator->countLabel()->text(), u"2"_s);
    EXPECT_EQ(navigator->model()->data(navigator->model()->index(0)).toString(),
              u"INT. HOUSE - DAY"_s);
    EXPECT_EQ(navigator->model()->data(navigator->model()->index(1)).toString(), u"EXT. ROAD"_s);
    EXPECT_EQ(navigator->model()
                  ->data(navigator->model()->index(1), SceneListModel::ParagraphRole)
                  .toInt(),
              4);
}

TEST_F(WritingWindowTest, TitleSheetDoneAndCancel) {
    TitlePage stored{u"The Lighthouse Keeper"_s, u"Ada Example"_s, u"Draft 2"_s, true};
    document->setTitlePage(stored);
    // Clears what setting up the title page may have put on the stack, so that the counts of 0 and
    // isEdited() below speak only of the sheet.
    document->undoStack()->clear();
    window->show();
    TitlePageSheet* sheet = window->titleSheet();

    // Cancel after editing every field leaves the document alone.
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    ASSERT_TRUE(document->showTitle());
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->page(), stored);
    sheet->titleField()->clear();
    QTest::keyClicks(sheet->titleField(), u"Other"_s);
    QTest::keyClicks(sheet->authorField(), u"!"_s);
    sheet->contactEditor()->setPlainText(u"x"_s);
    sheet->enabledToggle()->click();
    // The window's page() gives the text being edited before Done, while the document still holds
    // the stored page.
    EXPECT_EQ(window->page().title, u"Other"_s);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(document->showTitle());
    EXPECT_FALSE(sheet->isVisible());
    // Page, undo stack and edited flag are all checked, since a cancelled edit that was stored and
    // then undone would leave traces in the last two.
    EXPECT_EQ(document->script().titlePage, stored);
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_FALSE(document->isEdited());

    // Reopening starts from the document, not from the cancelled edits.
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->page(), stored);
    // Done without edits changes nothing.
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // Done compares the page with the stored one before it makes an undo step, so a script is not
    // marked as edited for opening the sheet and closing it.
    EXPECT_EQ(document->undoStack()->count(), 0);

    // Done stores the page, line breaks kept, as one undoable step; only `enabled` changes
    // when the toggle is all that changed.
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    sheet->enabledToggle()->click();
    sheet->contactEditor()->setPlainText(u"Draft 2\nagent@example.com"_s);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    TitlePage expected = stored;
    expected.enabled = false;
    expected.contact = u"Draft 2\nagent@example.com"_s;
    EXPECT_EQ(document->script().titlePage, expected);
    EXPECT_EQ(document->undoStack()->undoText(), u"Edit Title Page"_s);
    // A single undo must bring back both the toggle and the contact text, as they were stored
    // together.
    document->undoStack()->undo();
    EXPECT_EQ(document->script().titlePage, stored);

    // After the undo the sheet opens with the document's values again.
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->page(), stored);
    // Escape on the sheet closes it the way Cancel does, and showTitle() has to go back to false
    // with it; otherwise the document would still ask for a sheet that is gone.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(document->showTitle());

    // Return in a field is "Done".
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    sheet->authorField()->setFocus();
    QTest::keyClicks(sheet->authorField(), u" Jr"_s);
    QTest::keyClick(sheet->authorField(), Qt::Key_Return);
    EXPECT_FALSE(document->showTitle());
    EXPECT_EQ(document->script().titlePage.author, u"Ada Example Jr"_s);
}

// Every text of the page in a control of its own; Done makes one undo step of all the edits,
// keeping the emphasis of what was not retyped and the entries the sheet does not show.
TEST_F(WritingWindowTest, TitleSheetEditsEveryText) {
    TitlePage stored{u"Night Tide"_s, u"Ada Example"_s, u"agent@example.com"_s, true};
    // Bold over the five letters of "Night". The run has to grow with the typing below, while the
    // notes, their italics and the other entries come through untouched.
    stored.stylesOf(TitleField::title) = {{0, 5, TextStyle::bold}};
    stored.notes = u"keep"_s;
    stored.stylesOf(TitleField::notes) = {{0, 4, TextStyle::italic}};
    stored.others = {{u"Revision"_s, u"Blue"_s}, {u"Format"_s, u"spec"_s}};
    document->setTitlePage(stored);
    document->undoStack()->clear();
    window->show();
    TitlePageSheet* sheet = window->titleSheet();
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->page(), stored);
    // The usual credit stands in its field; the entries of their own are named.
    EXPECT_EQ(sheet->creditField()->text(), u"Written by"_s);
    EXPECT_TRUE(sheet->keptLabel()->isVisible());
    EXPECT_EQ(sheet->keptLabel()->text(), u"Also kept from the file: Revision, Format"_s);

    sheet->titleField()->setFocus();
    // Right at the end of the bold run, where it is open whether a new character belongs to it.
    // The expected run of six says that it does.
    sheet->titleField()->setCursorPosition(5);
    QTest::keyClicks(sheet->titleField(), u"!"_s); // "Night! Tide": bold goes on over "!"
    sheet->creditField()->selectAll();
    QTest::keyClicks(sheet->creditField(), u"Screenplay by"_s);
    sheet->sourceEditor()->setPlainText(u"Based on the novel\nby Cy"_s);
    QTest::keyClicks(sheet->draftDateField(), u"May 1"_s);
    QTest::keyClicks(sheet->copyrightField(), u"(c) 2026"_s);
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);

    // Starts from the stored page and changes only what was typed, so the comparison also covers
    // the notes and entries for which the sheet has no field.
    TitlePage expected = stored;
    expected.title = u"Night! Tide"_s;
    expected.stylesOf(TitleField::title) = {{0, 6, TextStyle::bold}};
    expected.credit = u"Screenplay by"_s;
    expected.source = u"Based on the novel\nby Cy"_s;
    expected.draftDate = u"May 1"_s;
    expected.copyright = u"(c) 2026"_s;
    EXPECT_EQ(document->script().titlePage, expected);
    // Five fields were changed but the stack holds one step, which the undo and redo below take
    // back and make again as a whole.
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(document->undoStack()->undoText(), u"Edit Title Page"_s);
    document->undoStack()->undo();
    EXPECT_EQ(document->script().titlePage, stored);
    document->undoStack()->redo();
    EXPECT_EQ(document->script().titlePage, expected);

    // "Written by" typed back is the usual credit again; a page without entries names none.
    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    sheet->creditField()->selectAll();
    QTest::keyClicks(sheet->creditField(), u"Written by"_s);
    // An empty credit is how the page stands for the usual one, so the words "Written by" are not
    // stored as a credit of their own.
    EXPECT_EQ(sheet->page().credit, QString());
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->setPage(TitlePage{});
    // The sheet is closed by now, so isVisible() would be false whatever the label's state;
    // isVisibleTo() tells whether it would show with the sheet.
    EXPECT_FALSE(sheet->keptLabel()->isVisibleTo(sheet));
    TitlePage many;
    // A file may bring any number of entries, and naming them all would stretch the sheet. The
    // first six are named and the rest counted: 1000 - 6 = 994.
    for (int k = 0; k < 1000; ++k)
        many.others.append({u"Key%1"_s.arg(k), u"v"_s});
    sheet->setPage(many);
    EXPECT_EQ(sheet->keptLabel()->text(),
              u"Also kept from the file: Key0, Key1, Key2, Key3, Key4, Key5, 994 more"_s);

    // Authors on lines of their own (from a file) stay on them through an edit of the line.
    sheet->setPage(TitlePage{{}, u"Ada\nBo"_s, {}});
    sheet->authorField()->setFocus();
    // False moves the cursor to the end without selecting; with a selection the typed text would
    // replace the authors.
    sheet->authorField()->end(false);
    QTest::keyClicks(sheet->authorField(), u" Jr"_s);
    // The field is a single line, so the break between the two authors has to be carried through
    // the edit and given back by page().
    EXPECT_EQ(sheet->page().author, u"Ada\nBo Jr"_s);
}

// The alert follows the document's problem: setting one shows it, and each way of closing it, the
// button, accept() or Escape, has to clear the problem, or the document would go on holding a
// message already read.
TEST_F(WritingWindowTest, ExportAlertClearsProblem) {
    window->show();
    AlertBox* alert = window->alert();
    EXPECT_FALSE(alert->isVisible());
    document->setProblem(u"You don’t have permission to save the file “a.pdf”."_s);
    ASSERT_TRUE(alert->isVisible());
    // No format was passed with the problem, and the title then speaks of PDF.
    EXPECT_EQ(alert->text(), u"Couldn’t export PDF"_s);
    EXPECT_EQ(alert->informativeText(), u"You don’t have permission to save the file “a.pdf”."_s);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alert->titleLabel()->font().bold());
    QTest::mouseClick(alert->okButton(), Qt::LeftButton);
    EXPECT_FALSE(document->problem().has_value());
    EXPECT_FALSE(alert->isVisible());

    // The message is shown as it is, markup included.
    document->setProblem(u"<b>disk</b> full"_s);
    QLabel* message = alert->messageLabel();
    // File names and system messages can contain angle brackets; as rich text they would be taken
    // for markup and vanish from the message.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), u"<b>disk</b> full"_s);
    alert->accept();
    EXPECT_FALSE(document->problem().has_value());

    // A second failure shows it again; an empty text still shows it; Escape also clears.
    document->setProblem(QString());
    ASSERT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->informativeText(), QString());
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_FALSE(document->problem().has_value());
    EXPECT_FALSE(alert->isVisible());

    // The title says which export failed, the window's title as well.
    const QList<std::pair<const FileFormat*, QString>> titles = {
        {Formats::forExtension(u"fountain"), u"Couldn’t export Fountain"_s},
        {Formats::forExtension(u"fdx"), u"Couldn’t export Final Draft"_s},
        {Formats::forExtension(u"pdf"), u"Couldn’t export PDF"_s},
    };
    for (const auto& [format, title] : titles) {
        SCOPED_TRACE(title.toStdString());
        document->setProblem(u"The file “a” couldn’t be saved."_s, format);
        ASSERT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->text(), title);
        EXPECT_EQ(alert->windowTitle(), title);
        // Closes the alert before the next format, so each title is checked on an alert that opens
        // afresh.
        alert->accept();
        EXPECT_FALSE(document->problem().has_value());
    }
    // The same message from another export still shows that export's title.
    document->setProblem(u"same"_s, Formats::forExtension(u"pdf"));
    document->setProblem(u"same"_s, Formats::forExtension(u"fdx"));
    EXPECT_EQ(alert->text(), u"Couldn’t export Final Draft"_s);
    alert->accept();
}

// What an export could not hold is said whole in the information bar, beside any message
// already there, and stays through edits until dismissed.
TEST_F(WritingWindowTest, AnExportNoteStandsInTheInformationBarUntilDismissed) {
    load(sampleLines());
    window->show();
    QApplication::processEvents();
    InfoBar* bar = window->infoBar();
    const QString text = u"“Out.fdx” was written. Not exported as it was: scene 1’s number, "
                         "written as “1�2”."_s;
    // The signal is sent by hand, so nothing is written to the path. An empty note means the
    // export held everything, and the bar stays away.
    emit document->exported(u"/tmp/Out.fdx"_s, QString());
    EXPECT_FALSE(bar->isVisible());
    emit document->exported(u"/tmp/Out.fdx"_s, text);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), text);
    EXPECT_FALSE(window->statusNote()->isVisible());
    view()->setFocus();
    // Unlike the note about an import, which ends with the first change, this one has to outlast
    // typing.
    QTest::keyClicks(view(), u"x"_s);
    EXPECT_TRUE(bar->isVisible());
    const QString second = u"“Out.fountain” was written. Not exported as it was: …"_s;
    emit document->exported(u"/tmp/Out.fountain"_s, second);
    // A second note is added after a blank line and does not replace the first, which may not have
    // been read yet.
    EXPECT_EQ(bar->text(), text + u"\n\n"_s + second);
    bar->dismissButton()->click();
    EXPECT_FALSE(bar->isVisible());
    // Dismissing empties the bar as well as hiding it, so the next note stands alone and does not
    // bring the old ones back.
    emit document->exported(u"/tmp/Out.fountain"_s, second);
    EXPECT_EQ(bar->text(), second);
}

// The window only asks for the About box through a signal; opening it is left to whoever is
// connected, so one click has to give exactly one signal.
TEST_F(WritingWindowTest, LogoAsksForAbout) {
    QSignalSpy about(window.get(), &WritingWindow::aboutRequested);
    window->show();
    QTest::mouseClick(window->logoButton(), Qt::LeftButton);
    EXPECT_EQ(about.count(), 1);
    EXPECT_EQ(window->logoButton()->accessibleName(), u"About OrlithScripts"_s);
}

TEST_F(WritingWindowTest, NavigatorPicture) {
    QList<ScriptLine> lines = sampleLines();
    // A heading much longer than the navigator is wide, so the picture shows what becomes of one
    // that does not fit.
    lines.append({Element::scene, u"ext. the long coastal road that winds up past the old "
                                  u"lighthouse towards the village - continuous"_s});
    for (int i = 0; i < 12; ++i)
        lines.append({Element::scene, u"int. room %1 - day"_s.arg(i)});
    document->updateLines(lines);
    window->show();
    QApplication::processEvents();
    // Three named headings of the sample, the long one and twelve rooms make 16; the sample's
    // blank heading is not counted.
    EXPECT_EQ(window->navigator()->countLabel()->text(), u"16"_s);
    saveGrab(window->navigator(), u"scene-navigator"_s);
}

// Checks nothing itself: it brings up the window, the title page sheet and the export alert one
// after the other and saves a picture of each.
TEST_F(WritingWindowTest, Pictures) {
    QList<ScriptLine> lines = sampleLines();
    load(lines);
    TitlePage page{u"The Lighthouse Keeper"_s, u"Ada Example"_s, u"Draft 2\nada@example.com"_s,
                   true};
    document->setTitlePage(page);
    window->resize(1060, 755);
    window->show();
    // The first heading has 23 characters and the paragraph break takes one place, so position 28
    // is four characters into the action, just after "Rain".
    view()->setSelection({int(lines[0].text.size()) + 5, 0});
    QApplication::processEvents();
    saveGrab(window.get(), u"writing-window"_s);

    QTest::mouseClick(window->titlePageButton(), Qt::LeftButton);
    QApplication::processEvents();
    saveGrab(window->titleSheet(), u"title-page-sheet"_s);
    // The sheet is modal to the window, so it is closed before the alert is brought up.
    window->titleSheet()->reject();

    document->setProblem(
        u"The file “Pilot.pdf” couldn’t be saved because you don’t have permission."_s);
    QApplication::processEvents();
    saveGrab(window->alert(), u"export-alert"_s);
    window->alert()->accept();
}

// A feature-length Fountain screenplay opened as the application opens it, in a writing window.
TEST(ImportedWindowTest, ShowsTheScriptAndWhatWasLeftOutUntilTheFirstEdit) {
    // This test has no fixture, so it sets up the application itself before any widget is made.
    testApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Its copy for crash recovery goes to the test's folder.
    const EnvironmentGuard dataHome("XDG_DATA_HOME", dir.filePath(u"data"_s).toUtf8());
    const QString file = dir.filePath(u"feature.fountain"_s);
    {
        // The sample imports whole; an aside on its title page, which keeps none, gives the
        // import something to say.
        QFile sample(QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/feature.fountain"));
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        QByteArray bytes = sample.readAll();
        const qsizetype notes = bytes.indexOf("\nNotes:");
        ASSERT_GE(notes, 0);
        // The match begins with the line break before "Notes:", so the search for the end of that
        // line starts one character later; otherwise it would find the same break again. The
        // comment goes in as the line right after it.
        bytes.insert(bytes.indexOf('\n', notes + 1) + 1, "/* second draft */\n");
        // Both files close at the end of this block, which writes the copy out in full before the
        // controller opens it.
        QFile copy(file);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
    }
    DocumentController controller;
    // Tells the controller what to put into each document's window. This has to be set before
    // openDocument(), as the central widget of the window is looked up below as a WritingWindow.
    controller.setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new WritingWindow(document); });
    auto opened = controller.openDocument(file);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ScriptDocument* document = opened.value();
    ASSERT_TRUE(DocumentWindow::of(document));
    auto* content = qobject_cast<WritingWindow*>(DocumentWindow::of(document)->centralWidget());
    ASSERT_TRUE(content);
    QApplication::processEvents();

    // Counts the headings without sceneList(), so the label is checked against a second way of
    // counting. Each line adds 1 or 0, the value of the condition.
    qsizetype scenes = 0;
    for (const ScriptLine& line : document->script().lines)
        // Headings in the boneyard are set aside: no scenes of the script.
        scenes += line.element == Element::scene && !line.text.trimmed().isEmpty() &&
                  !Outline::omittedWhole(line);
    // Guards against a sample that came in nearly empty, for which the two counts could agree
    // without proving anything.
    EXPECT_GT(scenes, 50);
    EXPECT_EQ(content->navigator()->countLabel()->text(), QString::number(scenes));
    // Qt puts the mark for unsaved changes in place of "[*]", and an imported file starts without
    // one.
    EXPECT_EQ(DocumentWindow::of(document)->windowTitle(), u"feature[*]"_s);

    // What the import left out stands in the status bar, shortened to its room.
    QLabel* note = content->statusNote();
    ASSERT_FALSE(document->importNote().isEmpty());
    EXPECT_TRUE(note->isVisible());
    // The note and the hint share one place in the status bar, so one has to be hidden while the
    // other shows.
    EXPECT_FALSE(content->statusHint()->isVisible());
    EXPECT_EQ(note->toolTip(), document->importNote());
    EXPECT_TRUE(note->text().startsWith(u"Not imported:"_s)) << note->text().toStdString();
    // The label's text is the shortened form and must fit its width; the whole note is in the tool
    // tip.
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
    // A long note must not push the window wider than its usual size, with 40 pixels allowed for
    // differences in layout.
    EXPECT_LE(DocumentWindow::of(document)->width(), 1060 + 40);
    saveGrab(DocumentWindow::of(document), u"imported-fountain"_s);
    // At the narrowest window the note gives way with "…" and the window stays that narrow.
    DocumentWindow::of(document)->resize(DocumentWindow::minimumContentSize);
    QApplication::processEvents();
    EXPECT_EQ(DocumentWindow::of(document)->width(), DocumentWindow::minimumContentSize.width());
    EXPECT_LE(note->fontMetrics().horizontalAdvance(note->text()), note->width());
    saveGrab(content->statusBar(), u"imported-status-narrow"_s);
    document->setProblem(u"The file “feature.fdx” couldn’t be saved. Permission denied"_s,
                         Formats::forExtension(u"fdx"));
    QApplication::processEvents();
    saveGrab(content->alert(), u"export-alert-final-draft"_s);
    content->alert()->accept();

    // The first change ends it; the hint comes back.
    ScriptTextView* view = content->editor()->textView();
    ASSERT_TRUE(view);
    view->setFocus();
    QTest::keyClicks(view, u"x"_s);
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(content->statusHint()->isVisible());
    // The document's window is still on screen, so it is hidden here with every other top-level
    // widget and does not stay up during the tests that follow.
    for (QWidget* w : QApplication::topLevelWidgets())
        w->hide();
}

} // namespace

// The navigator marks the caret's scene and keeps it in view, however the caret got there:
// a click in the text, Go to Scene, Next and Previous Scene.
TEST_F(WritingWindowTest, NavigationFollowsTheCaretsScene) {
    QList<ScriptLine> lines{{Element::action, u"FADE IN:"_s}};
    for (int n = 1; n <= 60; ++n) {
        lines.append({Element::scene, u"INT. ROOM %1 - DAY"_s.arg(n)});
        // The line separator breaks the line but not the paragraph, so each scene is exactly two
        // paragraphs and block numbers stay equal to paragraph numbers.
        lines.append({Element::action, u"Scene %1 goes on.\u2028And on."_s.arg(n)});
    }
    window->show();
    load(lines);
    // The check that a row is in view needs a list with its real size, which it has once the
    // window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    SceneNavigator* navigator = window->navigator();
    ASSERT_EQ(navigator->model()->rowCount(), 60);
    // One opening line and two paragraphs to a scene: scene 1 is paragraph 1, scene 7 is paragraph
    // 13 and scene 60 is paragraph 119.
    const auto heading = [](int scene) { return 2 * scene - 1; }; // paragraph of scene n
    enum class Step { caretAt, goToScene, next, previous };
    struct Case {
        Step step;
        int argument;  // a paragraph, or a scene from 1
        int paragraph; // where the caret is then
        int row;       // the row marked, -1 none
        bool moved = true;
    };
    // The steps run as one journey, each starting where the one before left the caret, so their
    // order matters: going to scene 50 and then next gives 51. With 60 rows the jumps between the
    // ends of the list also force it to scroll.
    const QList<Case> cases = {
        {Step::caretAt, 0, 0, -1},      // before the first heading
        {Step::next, 0, heading(1), 0}, // from there, the first scene
        {Step::next, 0, heading(2), 1},
        {Step::caretAt, heading(2) + 1, heading(2) + 1, 1}, // inside scene 2
        {Step::previous, 0, heading(2), 1},                 // back to its own heading
        {Step::previous, 0, heading(1), 0},                 // from the heading, the one before
        {Step::previous, 0, heading(1), 0, false},          // none before the first
        {Step::goToScene, 50, heading(50), 49},
        {Step::next, 0, heading(51), 50},
        {Step::goToScene, 60, heading(60), 59},
        {Step::next, 0, heading(60), 59, false}, // none after the last
        {Step::caretAt, heading(7) + 1, heading(7) + 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u"step %1 → paragraph %2"_s.arg(int(c.step)).arg(c.paragraph).toStdString());
        // Placing the caret gives no result to check, so it counts as moved and agrees with the
        // default in Case.
        bool moved = true;
        switch (c.step) {
        case Step::caretAt:
            view()->setSelection({view()->paragraphs()[c.argument].range.location, 0});
            break;
        case Step::goToScene:
            moved = view()->goToScene(c.argument);
            break;
        case Step::next:
            moved = window->goToNextScene();
            break;
        case Step::previous:
            moved = window->goToPreviousScene();
            break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(view()->textCursor().blockNumber(), c.paragraph);
        EXPECT_EQ(navigator->currentRow(), c.row);
        // Looks at all the rows and not just the expected one, so a mark left behind on the
        // previous scene is found as well.
        for (int row = 0; row < 60; ++row)
            ASSERT_EQ(navigator->model()->index(row).data(SceneListModel::CurrentRole).toBool(),
                      row == c.row)
                << row;
        // Before the first heading no row is marked, and there is no rectangle to look for.
        if (c.row >= 0) {
            // The row is in view.
            const QRect shown = navigator->list()->visualRect(navigator->model()->index(c.row));
            EXPECT_TRUE(navigator->list()->viewport()->rect().contains(shown))
                << shown.y() << " in " << navigator->list()->viewport()->height();
        }
    }

    // A heading put in above the caret: the mark follows to the scene's new row.
    view()->setSelection({view()->paragraphs()[heading(7) + 1].range.location, 0});
    QCoreApplication::processEvents();
    ASSERT_EQ(navigator->currentRow(), 6);
    // The action of scene 3 is paragraph 6. Made a heading, it is the fourth scene, so the caret's
    // row is 3 and the list has 61 rows.
    view()->setSelection({view()->paragraphs()[heading(3) + 1].range.location, 0});
    view()->apply(Element::scene); // "Scene 3 goes on." becomes a heading of its own
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->model()->rowCount(), 61);
    EXPECT_EQ(navigator->currentRow(), 3);
}

// A number given out of order shows a warning in the status bar, which goes again.
TEST_F(WritingWindowTest, AWarningStandsInThePlaceOfTheHint) {
    // The hint shows until a warning takes its place, and a timer brings it back; both changes are
    // checked.
    window->show();
    ASSERT_TRUE(window->statusHint()->isVisible());
    EXPECT_FALSE(window->statusWarning()->isVisible());
    window->showWarning(u"Scene 2A comes before scene 2."_s);
    EXPECT_TRUE(window->statusWarning()->isVisible());
    EXPECT_EQ(window->statusWarning()->text(), u"Scene 2A comes before scene 2."_s);
    EXPECT_FALSE(window->statusHint()->isVisible());
    auto* timer = window->findChild<QTimer*>(u"WarningTimer"_s);
    ASSERT_TRUE(timer && timer->isActive());
    // Has to be read before start(1) below, which sets the interval anew.
    EXPECT_GE(timer->interval(), 5000) << "long enough to be read";
    // Starts the same timer again with one millisecond, so the end of the warning is tested
    // without waiting out the full time.
    timer->start(1);
    // Runs the event loop until the warning is gone or the wait times out; the timer could not
    // fire without it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->statusWarning()->isVisible(); }));
    EXPECT_TRUE(window->statusHint()->isVisible());
}
