// The index cards: the scenes as the cards show them, and moving scenes by card from the
// keyboard and the menus of a project window, with the editor following and one undo.
#include "app/scripts_app_delegate.h"
#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "shell_fixture.h"
#include "theme/brand.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/index_cards.h"
#include "ui/scene_navigator.h"
#include "ui/writing_window.h"
#include "ui_test_support.h"

#include "script_description.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QList<ParagraphId> ids(const QList<ScriptLine>& lines) {
    QList<ParagraphId> out;
    for (const ScriptLine& line : lines)
        out.append(line.id);
    return out;
}

QStringList texts(const QList<ScriptLine>& lines) {
    QStringList out;
    for (const ScriptLine& line : lines)
        out.append(line.text);
    return out;
}

// A title card before the first heading, then three scenes; the second has its own number,
// emphasis and a dual speech.
QList<ScriptLine> script() {
    ScriptLine second{Element::scene, u"ext. pier - day"_s};
    second.sceneNumber = u"7A"_s;
    ScriptLine cue{Element::character, u"JO"_s};
    cue.dualDialogue = true;
    return {{Element::transition, u"FADE IN:"_s},
            {Element::scene, u"INT. HALL - NIGHT"_s},
            {Element::action, u"Rain on the   windows."_s},
            second,
            {Element::action, u"Gulls."_s, {{0, 5, TextStyle::bold}}},
            {Element::character, u"ANNA"_s},
            {Element::dialogue, u"There."_s},
            cue,
            {Element::dialogue, u"Where?"_s},
            {Element::scene, u"INT. CAR - LATER"_s},
            {Element::dialogue, u"Quiet."_s}};
}

TEST(SceneCards, EachHeadingOpensACardThatRunsToTheNext) {
    Screenplay s;
    s.lines = script();
    s.lines.append({Element::scene, u"   "_s}); // a blank heading is no scene
    QList<SceneCard> cards = sceneCards(s);
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0],
              (SceneCard{1, 2, u"1"_s, u"INT. HALL - NIGHT"_s, u"Rain on the windows."_s}));
    EXPECT_EQ(cards[1], (SceneCard{3, 8, u"2"_s, u"EXT. PIER - DAY"_s, u"Gulls."_s}));
    // The last card runs to the end, and a scene without action has nothing under its heading.
    EXPECT_EQ(cards[2], (SceneCard{9, 11, u"3"_s, u"INT. CAR - LATER"_s, QString()}));

    // The card shows the action as it prints: no note and no omitted text, and an action set
    // aside whole leaves the card to the next one.
    Screenplay noted;
    noted.lines = {{Element::scene, u"INT. HALL"_s},
                   {Element::action, u"Gone."_s, {{0, 5, TextStyle::omitted}}},
                   {Element::action,
                    u"Cut this. Rain. Why?"_s,
                    {{0, 9, TextStyle::omitted}, {15, 5, TextStyle::note}}}};
    EXPECT_EQ(sceneCards(noted).value(0).summary, u"Rain."_s);

    // With printed numbers, the card shows the number the page prints.
    s.showSceneNumbers = true;
    cards = sceneCards(s);
    EXPECT_EQ(cards[0].number, u"1"_s);
    EXPECT_EQ(cards[1].number, u"7A"_s);
    EXPECT_EQ(cards[2].number, u"2"_s);

    s.lines = {{Element::action, u"No scenes yet."_s}};
    EXPECT_TRUE(sceneCards(s).isEmpty());
}

class IndexCardsTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        document = controller->newDocument();
        ASSERT_TRUE(document);
        window = DocumentWindow::of(document);
        ASSERT_TRUE(window);
        content = qobject_cast<WritingWindow*>(window->centralWidget());
        ASSERT_TRUE(content);
        view = window->findChild<ScriptTextView*>();
        cards = content->indexCards();
        ASSERT_TRUE(view && cards);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        view->load(script(), {0, 0}, Element::dialogue);
        settle();
    }

    static void settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    QAction* action(const char* name) const {
        return window->findChild<QAction*>(QString::fromLatin1(name));
    }
    QStringList headings() const {
        QStringList out;
        for (const SceneCard& card : cards->model()->cards())
            out.append(card.heading);
        return out;
    }
    const QList<ScriptLine>& lines() const { return document->script().lines; }

    ScriptDocument* document = nullptr;
    DocumentWindow* window = nullptr;
    WritingWindow* content = nullptr;
    ScriptTextView* view = nullptr;
    IndexCards* cards = nullptr;
};

TEST_F(IndexCardsTest, AltArrowsMoveAWholeSceneAsOneStepTheEditorFollows) {
    QAction* show = action("indexCards");
    ASSERT_TRUE(show);
    EXPECT_FALSE(show->isChecked());
    show->trigger();
    settle();
    ASSERT_TRUE(cards->isVisible());
    EXPECT_TRUE(show->isChecked());
    EXPECT_EQ(cards->countLabel()->text(), u"3"_s);
    const QList<ScriptLine> before = lines();
    const QByteArray bytes = document->data();

    // The pier scene, with its number, emphasis and dual speech, goes before the hall.
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(1));
    QTest::keyClick(cards->view(), Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(headings(),
              (QStringList{u"EXT. PIER - DAY"_s, u"INT. HALL - NIGHT"_s, u"INT. CAR - LATER"_s}));
    EXPECT_EQ(cards->view()->currentIndex().row(), 0); // the card moved stays chosen
    const QList<ScriptLine> moved = lines();
    EXPECT_EQ(texts(moved),
              (QStringList{u"FADE IN:"_s, u"ext. pier - day"_s, u"Gulls."_s, u"ANNA"_s, u"There."_s,
                           u"JO"_s, u"Where?"_s, u"INT. HALL - NIGHT"_s,
                           u"Rain on the   windows."_s, u"INT. CAR - LATER"_s, u"Quiet."_s}));
    // Every paragraph is the one it was, ids and marks and all, only elsewhere.
    for (const ScriptLine& line : moved) {
        const qsizetype was = indexOfParagraph(before, line.id);
        ASSERT_GE(was, 0);
        EXPECT_EQ(line, before[was]);
    }
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(moved));
    EXPECT_EQ(document->undoStack()->undoText(), u"Move Scene"_s);

    // Left again does nothing: it is first. Right twice takes it to the end.
    QTest::keyClick(cards->view(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(cards->view(), Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(cards->view(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(headings(),
              (QStringList{u"INT. HALL - NIGHT"_s, u"INT. CAR - LATER"_s, u"EXT. PIER - DAY"_s}));
    EXPECT_EQ(texts(lines()).mid(0, 5),
              (QStringList{u"FADE IN:"_s, u"INT. HALL - NIGHT"_s, u"Rain on the   windows."_s,
                           u"INT. CAR - LATER"_s, u"Quiet."_s}));
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(lines()));

    // Each move is one entry; undoing all gives the script back to the byte and the id.
    document->undoStack()->undo();
    document->undoStack()->undo();
    document->undoStack()->undo();
    settle();
    EXPECT_EQ(document->data(), bytes);
    EXPECT_EQ(ids(lines()), ids(before));
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(before));
    cards->refresh();
    EXPECT_EQ(headings(),
              (QStringList{u"INT. HALL - NIGHT"_s, u"EXT. PIER - DAY"_s, u"INT. CAR - LATER"_s}));

    show->trigger();
    settle();
    EXPECT_FALSE(cards->isVisible());
    EXPECT_FALSE(show->isChecked());
}

TEST_F(IndexCardsTest, TheCardsFollowTheEditorAndAChosenCardShowsItsScene) {
    content->showIndexCards(true);
    settle();
    // A heading typed in the editor becomes a card once typing pauses.
    view->setFocus();
    view->setSelection({int(view->toPlainText().size()), int(view->toPlainText().size())});
    view->insertNewline();
    QTest::keyClicks(view, u"EXT. ROOF - DAWN"_s);
    QTest::qWait(300);
    settle();
    EXPECT_EQ(headings().last(), u"EXT. ROOF - DAWN"_s);
    EXPECT_EQ(cards->countLabel()->text(), u"4"_s);

    // Moves that would leave the scene where it is change nothing.
    const int entries = document->undoStack()->count();
    EXPECT_FALSE(cards->moveCard(1, 1));
    EXPECT_FALSE(cards->moveCard(1, 2));
    EXPECT_FALSE(cards->moveCard(7, 0));
    EXPECT_EQ(document->undoStack()->count(), entries);
    // Before the first card is after what precedes the first heading.
    EXPECT_TRUE(cards->moveCard(3, 0));
    EXPECT_EQ(lines()[0].text, u"FADE IN:"_s);
    EXPECT_EQ(Element(Element::scene).formatted(lines()[1].text), u"EXT. ROOF - DAWN"_s);

    // Return on a card puts the editor's caret on its heading.
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(2));
    QTest::keyClick(cards->view(), Qt::Key_Return);
    settle();
    const qsizetype heading = cards->model()->cards()[2].first;
    EXPECT_EQ(view->textCursor().blockNumber(), heading);
    EXPECT_TRUE(view->hasFocus());
}

} // namespace

TEST_F(IndexCardsTest, FocusModePutsTheCardsAwayAndLeavingItBringsThemBack) {
    QAction* show = action("indexCards");
    QAction* focus = action("focusMode");
    ASSERT_TRUE(show && focus);
    // Shown before focus mode: gone in it, back after it, and the menu says so each time.
    // Hidden before: still hidden after.
    for (const bool shownBefore : {true, false}) {
        content->showIndexCards(shownBefore);
        settle();
        focus->trigger();
        settle();
        EXPECT_FALSE(cards->isVisible()) << shownBefore;
        EXPECT_FALSE(show->isChecked()) << shownBefore;
        focus->trigger();
        settle();
        EXPECT_EQ(cards->isVisible(), shownBefore);
        EXPECT_EQ(show->isChecked(), shownBefore);
        // The writer goes on typing where they were.
        EXPECT_TRUE(view->hasFocus()) << shownBefore;
    }
}

// A card dropped on the lower half of another goes after it when the cards stand in one
// column (the pane beside the page), and on its right half when they stand in rows.
TEST_F(IndexCardsTest, ADroppedCardLandsOnTheSideOfTheCardThePointerIsOn) {
    cards->refresh();
    IndexCardView grid;
    grid.setModel(cards->model());
    ASSERT_EQ(cards->model()->rowCount(), 3);
    const auto at = [&](int row, qreal fx, qreal fy) {
        const QRect r = grid.visualRect(cards->model()->index(row, 0));
        return grid.dropSlot(
            QPoint(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy)));
    };
    struct Case {
        int width;
        int row;
        qreal fx, fy;
        int slot;
    };
    const int one = IndexCardView::cardSize.width() + 2 * IndexCardView::gap + 30;
    const int three = 3 * (IndexCardView::cardSize.width() + IndexCardView::gap) + 60;
    for (const Case& c :
         {Case{one, 0, 0.25, 0.25, 0}, Case{one, 0, 0.25, 0.75, 1}, Case{one, 1, 0.75, 0.25, 1},
          Case{one, 1, 0.75, 0.75, 2}, Case{one, 2, 0.25, 0.75, 3}, Case{three, 0, 0.25, 0.75, 0},
          Case{three, 0, 0.75, 0.25, 1}, Case{three, 2, 0.75, 0.5, 3}}) {
        grid.resize(c.width, 800);
        grid.show();
        grid.doItemsLayout();
        QCoreApplication::processEvents();
        EXPECT_EQ(at(c.row, c.fx, c.fy), c.slot)
            << "width " << c.width << ", card " << c.row << " at " << c.fx << "," << c.fy;
    }
    // Below every card: the end.
    grid.resize(one, 800);
    grid.doItemsLayout();
    EXPECT_EQ(grid.dropSlot(QPoint(10, 790)), 3);
}

// The chosen card follows its scene when a move is undone or redone: the writer who moved a
// card and took it back still has that card chosen, not whichever now stands in its place.
TEST_F(IndexCardsTest, TheChosenCardFollowsItsSceneThroughUndoAndRedo) {
    content->showIndexCards(true);
    settle();
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(1));
    QTest::keyClick(cards->view(), Qt::Key_Right, Qt::AltModifier);
    settle();
    const auto chosen = [&] {
        cards->refresh();
        return cards->model()->cards().value(cards->view()->currentIndex().row()).heading;
    };
    EXPECT_EQ(chosen(), u"EXT. PIER - DAY"_s);
    EXPECT_EQ(cards->view()->currentIndex().row(), 2);
    for (const bool undo : {true, false}) {
        if (undo)
            document->undoStack()->undo();
        else
            document->undoStack()->redo();
        settle();
        EXPECT_EQ(chosen(), u"EXT. PIER - DAY"_s) << (undo ? "undone" : "redone");
        EXPECT_EQ(cards->view()->currentIndex().row(), undo ? 1 : 2);
    }
}

namespace {

// Two acts, the first with a sequence of two scenes, the second with one scene whose synopsis
// stands under its heading; a scene stands before any section.
QList<ScriptLine> outlined() {
    ScriptLine act1{Element::section, u"Act One"_s};
    act1.level = 1;
    ScriptLine sequence{Element::section, u"The chase"_s};
    sequence.level = 2;
    ScriptLine act2{Element::section, u"Act Two"_s};
    act2.level = 1;
    return {{Element::scene, u"INT. PROLOGUE - NIGHT"_s},
            {Element::action, u"Dark."_s},
            act1,
            {Element::synopsis, u"Where it starts."_s},
            {Element::scene, u"INT. HALL - NIGHT"_s},
            {Element::action, u"Rain."_s},
            sequence,
            {Element::scene, u"EXT. PIER - DAY"_s},
            {Element::action, u"Gulls."_s, {{0, 5, TextStyle::bold}}},
            act2,
            {Element::scene, u"INT. CAR - LATER"_s},
            {Element::synopsis, u"They make up."_s, {{0, 4, TextStyle::bold}}},
            {Element::action, u"Quiet."_s}};
}

QStringList cardTitles(const QList<SceneCard>& cards) {
    QStringList out;
    for (const SceneCard& card : cards)
        out.append(card.heading);
    return out;
}

} // namespace

TEST(SceneCards, SectionsHoldEverythingUpToTheirLevelAndSynopsesShowOnTheCard) {
    Screenplay s;
    s.lines = outlined();
    const QList<SceneCard> cards = sceneCards(s);
    ASSERT_EQ(cards.size(), 7);
    struct Expected {
        qsizetype first, last;
        QString number;
        bool section;
        int depth;
        QString summary;
    };
    const Expected expected[] = {
        {0, 1, u"1"_s, false, 0, u"Dark."_s},
        {2, 8, QString(), true, 0, u"Where it starts."_s}, // to the next act, over the sequence
        {4, 5, u"2"_s, false, 1, u"Rain."_s},              // a scene ends at a section
        {6, 8, QString(), true, 1, QString()},
        {7, 8, u"3"_s, false, 2, u"Gulls."_s},
        {9, 12, QString(), true, 0, QString()},
        {10, 12, u"4"_s, false, 1, u"They make up."_s}, // the synopsis, not the action
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cards[i].first, expected[i].first);
        EXPECT_EQ(cards[i].last, expected[i].last);
        EXPECT_EQ(cards[i].number, expected[i].number);
        EXPECT_EQ(cards[i].section, expected[i].section);
        EXPECT_EQ(cards[i].depth, expected[i].depth);
        EXPECT_EQ(cards[i].summary, expected[i].summary);
    }
    EXPECT_EQ(cards[1].heading, u"Act One"_s);
    EXPECT_EQ(cards[1].synopsis, 3);
    EXPECT_EQ(cards[6].synopsis, 11);
    EXPECT_EQ(cards[4].synopsis, -1);
}

TEST_F(IndexCardsTest, TheSynopsisIsEditedOnTheCardAsOneUndoEntry) {
    view->load(outlined(), {0, 0}, Element::action);
    content->showIndexCards(true);
    settle();
    const QByteArray bytes = document->data();
    const QList<ScriptLine> before = lines();
    const int entries = document->undoStack()->count();

    // F2 on a scene without one: the field is empty, Return puts a synopsis right under the
    // heading, as a paragraph of its own.
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(4));
    QTest::keyClick(cards->view(), Qt::Key_F2);
    settle();
    QLineEdit* editor = cards->synopsisEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->text().isEmpty());
    QTest::keyClicks(editor, u"Jo runs."_s);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_FALSE(cards->synopsisEditor());
    ASSERT_EQ(lines().size(), before.size() + 1);
    EXPECT_EQ(lines()[8].element, Element::synopsis);
    EXPECT_EQ(lines()[8].text, u"Jo runs."_s);
    EXPECT_EQ(indexOfParagraph(before, lines()[8].id), -1); // a new paragraph
    EXPECT_EQ(lines()[7], before[7]);
    EXPECT_EQ(lines()[9], before[8]); // the action keeps its emphasis
    EXPECT_EQ(cards->model()->cards()[4].summary, u"Jo runs."_s);
    EXPECT_EQ(document->undoStack()->count(), entries + 1);
    EXPECT_EQ(document->undoStack()->undoText(), u"Edit Synopsis"_s);
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(lines()));

    // A double click on a card that has one edits its text in place, keeping the paragraph.
    const QRect car = cards->view()->visualRect(cards->model()->index(6));
    QTest::mouseDClick(cards->view()->viewport(), Qt::LeftButton, {}, car.center());
    settle();
    editor = cards->synopsisEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), u"They make up."_s);
    editor->setText(u"They never  make up."_s);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(lines()[12].text, u"They never make up."_s);
    EXPECT_EQ(lines()[12].id, before[11].id);
    // What was not retyped keeps its emphasis.
    EXPECT_EQ(lines()[12].styles, (QList<StyleRun>{{0, 4, TextStyle::bold}}));
    EXPECT_EQ(document->undoStack()->count(), entries + 2);

    // Escape leaves it as it was; the same text again is no entry.
    cards->editSynopsis(6);
    cards->synopsisEditor()->setText(u"Gone"_s);
    QTest::keyClick(cards->synopsisEditor(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(cards->synopsisEditor());
    EXPECT_EQ(lines()[12].text, u"They never make up."_s);
    EXPECT_FALSE(cards->setSynopsis(6, u"They never make up."_s));
    EXPECT_EQ(document->undoStack()->count(), entries + 2);

    // Emptied, the synopsis paragraph goes and the card shows the scene's opening again.
    EXPECT_TRUE(cards->setSynopsis(6, u"  "_s));
    EXPECT_EQ(lines().size(), before.size());
    EXPECT_EQ(cards->model()->cards()[6].summary, u"Quiet."_s);

    for (int i = 0; i < 3; ++i)
        document->undoStack()->undo();
    settle();
    EXPECT_EQ(document->data(), bytes);
    EXPECT_EQ(ids(lines()), ids(before));
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(before));
}

TEST_F(IndexCardsTest, ASectionMovesWithEverythingUnderItAsOneUndoEntry) {
    view->load(outlined(), {0, 0}, Element::action);
    content->showIndexCards(true);
    settle();
    const QByteArray bytes = document->data();
    const QList<ScriptLine> before = lines();
    const QStringList order = cardTitles(cards->model()->cards());
    const auto sameParagraphs = [&] {
        ASSERT_EQ(lines().size(), before.size());
        for (const ScriptLine& line : lines()) {
            const qsizetype was = indexOfParagraph(before, line.id);
            ASSERT_GE(was, 0);
            EXPECT_EQ(line, before[was]);
        }
    };

    // Alt+Right on Act One takes it, with its synopsis, the sequence and both scenes, past Act
    // Two.
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(1));
    QTest::keyClick(cards->view(), Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(
        cardTitles(cards->model()->cards()),
        (QStringList{u"INT. PROLOGUE - NIGHT"_s, u"Act Two"_s, u"INT. CAR - LATER"_s, u"Act One"_s,
                     u"INT. HALL - NIGHT"_s, u"The chase"_s, u"EXT. PIER - DAY"_s}));
    EXPECT_EQ(texts(lines()).mid(2, 4),
              (QStringList{u"Act Two"_s, u"INT. CAR - LATER"_s, u"They make up."_s, u"Quiet."_s}));
    sameParagraphs();
    EXPECT_EQ(cards->view()->currentIndex().row(), 3);
    EXPECT_EQ(document->undoStack()->undoText(), u"Move Section"_s);
    EXPECT_EQ(view->toPlainText().split(u'\n'), texts(lines()));

    // The sequence, a level below, goes back out of Act One to the end of Act Two.
    cards->view()->setCurrentIndex(cards->model()->index(5));
    QTest::keyClick(cards->view(), Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(
        cardTitles(cards->model()->cards()),
        (QStringList{u"INT. PROLOGUE - NIGHT"_s, u"Act Two"_s, u"INT. CAR - LATER"_s,
                     u"The chase"_s, u"EXT. PIER - DAY"_s, u"Act One"_s, u"INT. HALL - NIGHT"_s}));
    sameParagraphs();

    // A scene card still moves alone, and out of its section past the section's card.
    EXPECT_TRUE(cards->stepCard(2, -1));
    EXPECT_EQ(cardTitles(cards->model()->cards()).mid(0, 3),
              (QStringList{u"INT. PROLOGUE - NIGHT"_s, u"INT. CAR - LATER"_s, u"Act Two"_s}));
    EXPECT_EQ(document->undoStack()->undoText(), u"Move Scene"_s);

    // A section cannot be dropped among its own cards.
    const int entries = document->undoStack()->count();
    EXPECT_FALSE(cards->moveCard(5, 6));
    EXPECT_FALSE(cards->moveCard(2, 4));
    EXPECT_EQ(document->undoStack()->count(), entries);
    // Dropped at the top, before the prologue.
    EXPECT_TRUE(cards->moveCard(5, 0));
    EXPECT_EQ(cardTitles(cards->model()->cards()).mid(0, 2),
              (QStringList{u"Act One"_s, u"INT. HALL - NIGHT"_s}));
    sameParagraphs();

    for (int i = 0; i < 4; ++i)
        document->undoStack()->undo();
    settle();
    EXPECT_EQ(document->data(), bytes);
    EXPECT_EQ(ids(lines()), ids(before));
    cards->refresh();
    EXPECT_EQ(cardTitles(cards->model()->cards()), order);
}

TEST_F(IndexCardsTest, ACardsColourIsKeptInTheProjectAndShownOnTheCardAndInTheNavigator) {
    view->load(outlined(), {0, 0}, Element::action);
    content->showIndexCards(true);
    settle();
    const QByteArray bytes = document->data();
    EXPECT_TRUE(bytes.contains("\"version\": 3")); // sections already ask for it
    const QList<ScriptLine> before = lines();

    // A digit on the chosen card gives it that colour, 0 takes it away.
    cards->view()->setFocus();
    cards->view()->setCurrentIndex(cards->model()->index(2));
    QTest::keyClick(cards->view(), Qt::Key_2);
    settle();
    EXPECT_EQ(lines()[4].colour, 2);
    EXPECT_EQ(document->undoStack()->undoText(), u"Card Colour"_s);
    EXPECT_TRUE(document->data().contains("\"colour\": 2,"));
    EXPECT_TRUE(cards->setColour(1, 5)); // a section's card
    EXPECT_EQ(lines()[2].colour, 5);
    EXPECT_FALSE(cards->setColour(1, 5));
    EXPECT_FALSE(cards->setColour(1, cardColourCount + 1));

    // Shown: a stripe of the colour down the card's left edge, a mark in the navigator's row.
    cards->view()->viewport()->repaint();
    const QImage shot = cards->view()->viewport()->grab().toImage();
    const QRect hall = cards->view()->visualRect(cards->model()->index(2));
    const QRect pier = cards->view()->visualRect(cards->model()->index(4));
    const QColor stripe =
        shot.pixelColor(QPoint(hall.left() + 3, hall.center().y()) * shot.devicePixelRatio());
    EXPECT_EQ(stripe, Brand::cardColour(2));
    EXPECT_NE(shot.pixelColor(QPoint(pier.left() + 3, pier.center().y()) * shot.devicePixelRatio()),
              Brand::cardColour(2));
    const SceneNavigator* navigator = window->findChild<SceneNavigator*>();
    ASSERT_TRUE(navigator);
    QTest::qWait(300);
    settle();
    // The navigator's rows hold the sections too: rows are found by their paragraphs.
    const auto colourOf = [&](int paragraph) {
        return navigator->model()
            ->index(navigator->rowOf(paragraph))
            .data(SceneListModel::ColourRole)
            .toInt();
    };
    EXPECT_EQ(colourOf(4), 2);
    EXPECT_EQ(colourOf(7), 0);
    EXPECT_EQ(colourOf(2), 5) << "the section's own row";

    QTest::keyClick(cards->view(), Qt::Key_0);
    EXPECT_EQ(lines()[4].colour, 0);
    for (int i = 0; i < 3; ++i)
        document->undoStack()->undo();
    settle();
    EXPECT_EQ(document->data(), bytes);
    EXPECT_EQ(lines(), before);
}
