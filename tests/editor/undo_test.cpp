/*
 * Exercises undo and redo in a screenplay editor: which edits become one step, what a step
 * restores, and where the caret and the view end up. Each test opens a script, changes it through
 * key presses or through calls on the view or the document, then walks the history and compares
 * the lines the document holds. The steps sit in the document's QUndoStack, so a test may move
 * through them with the shortcuts or by calling the stack directly. Selections are written as a
 * position and a length, with length 0 for a bare caret.
 */
#include "editor_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>

// Typing, element changes and title page edits share one history, in the order they happened.
TEST_F(EditorTest, OneHistoryInterleavesTypingElementChangesAndTitlePage) {
    open({line(Element::action, QString())});
    QUndoStack* stack = document->undoStack();
    type(u"Anna"_s);
    press(Qt::Key_Tab);
    type(u" Lee"_s);
    TitlePage page;
    page.title = u"Pilot"_s;
    document->setTitlePage(page);

    struct State {
        QList<ScriptLine> lines;
        TextSelection selection;
        QString title;
    };
    // states[i] is what must hold after i steps, so the index doubles as the stack's position: 0
    // is the script as opened, 4 has every step applied.
    const State states[] = {
        {{line(Element::action, QString())}, {0, 0}, QString()},
        {{line(Element::action, u"Anna"_s)}, {4, 0}, QString()},
        {{line(Element::character, u"Anna"_s)}, {4, 0}, QString()},
        {{line(Element::character, u"Anna Lee"_s)}, {8, 0}, QString()},
        {{line(Element::character, u"Anna Lee"_s)}, {8, 0}, u"Pilot"_s},
    };
    // The four steps are "Anna", the Tab, " Lee" and the title page. The Tab splits the typing in
    // two, as " Lee" may not merge back into "Anna" across it.
    ASSERT_EQ(stack->count(), 4);
    // Step texts count from 0, so text(1) names the step leading from states[1] to states[2].
    EXPECT_EQ(stack->text(1), u"Change Element"_s);
    EXPECT_EQ(stack->text(3), u"Edit Title Page"_s);
    auto expectState = [&](int index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(lines(), states[index].lines);
        // The title page step leaves the caret alone: states 3 and 4 both expect {8, 0}.
        EXPECT_EQ(selection(), states[index].selection);
        EXPECT_EQ(document->script().titlePage.title, states[index].title);
        EXPECT_EQ(tagOf(0), states[index].lines[0].element);
    };
    expectState(4);
    for (int i = 3; i >= 0; --i) {
        press(Qt::Key_Z, Qt::ControlModifier);
        expectState(i);
    }
    // Four undos use up the four steps, which brings back the unedited state the script was opened
    // in.
    EXPECT_FALSE(stack->canUndo());
    EXPECT_FALSE(document->isEdited());
    for (int i = 1; i <= 4; ++i) {
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        expectState(i);
    }
    EXPECT_FALSE(stack->canRedo());
    EXPECT_TRUE(document->isEdited());
}

TEST_F(EditorTest, TypingMergesIntoOneStepUntilSomethingElseHappens) {
    open({line(Element::action, QString())});
    QUndoStack* stack = document->undoStack();
    type(u"int. house at night"_s); // recognised as a heading halfway through
    // Recognising the heading may or may not cost a step of its own, so the count is kept and
    // later checks are relative to it.
    const int afterTyping = stack->count();
    EXPECT_LE(afterTyping, 2);
    TitlePage page;
    page.author = u"A"_s;
    document->setTitlePage(page);
    type(u"!"_s);
    // The title page and the "!" add one step each. Had the "!" merged into the earlier typing
    // across the title page, the count would be one lower.
    ASSERT_EQ(stack->count(), afterTyping + 2);
    stack->undo();
    EXPECT_EQ(lines()[0].text, u"int. house at night"_s);
    stack->undo();
    EXPECT_EQ(document->script().titlePage.author, QString());
    EXPECT_EQ(lines()[0].text, u"int. house at night"_s);
    // One or two typing steps remain here, so the loop runs until the stack is empty.
    while (stack->canUndo())
        stack->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, QString())}));
    EXPECT_EQ(tagOf(0), Element::action);
}

TEST_F(EditorTest, TypingAfterAnUndoStartsANewStep) {
    open({line(Element::action, QString())});
    QUndoStack* stack = document->undoStack();
    type(u"ab"_s);
    press(Qt::Key_Return);
    stack->undo(); // the new paragraph goes
    // Pushing this step discards the undone Return. The step now before it is "ab", also typing,
    // and the two must stay apart: merged, the next undo would go straight to the empty line.
    type(u"cd"_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"abcd"_s)}));
    stack->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"ab"_s)}));
    stack->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, QString())}));
}

TEST_F(EditorTest, ElementChangeUndoRestoresSelectionAndRedoTheLaterOne) {
    open({line(Element::action, u"one"_s), line(Element::action, u"two"_s),
          line(Element::action, u"three"_s)});
    // Positions run through the whole text with one for each paragraph break: "one" starts at 0,
    // "two" at 4, "three" at 8. The selection from 1 to 6 thus covers both paragraphs only in
    // part, yet both change element.
    caretAt(1, 5); // "one" and "two"
    view->apply(Element::dialogue);
    EXPECT_EQ(lines()[1].element, Element::dialogue);
    // The caret moves into "three" after the change and before the undo. Redo must come back to
    // this place, not to the selection the change was applied to.
    caretAt(9);
    document->undoStack()->undo();
    EXPECT_EQ(lines(),
              (QList<ScriptLine>{line(Element::action, u"one"_s), line(Element::action, u"two"_s),
                                 line(Element::action, u"three"_s)}));
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(selection(), (TextSelection{1, 5}));
    document->undoStack()->redo();
    EXPECT_EQ(lines()[0].element, Element::dialogue);
    EXPECT_EQ(lines()[1].element, Element::dialogue);
    EXPECT_EQ(lines()[2].element, Element::action);
    EXPECT_EQ(selection(), (TextSelection{9, 0}));
}

TEST_F(EditorTest, ReturnIsOneStepOfTheHistory) {
    open({line(Element::character, u"john"_s)}, {4, 0});
    press(Qt::Key_Return);
    // Whatever Return does besides splitting the paragraph has to fit in this single step, so one
    // undo reverts it all.
    EXPECT_EQ(document->undoStack()->count(), 1);
    document->undoStack()->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"john"_s)}));
    EXPECT_EQ(selection(), (TextSelection{4, 0}));
}

// After an undo or a redo, typing goes on in the element the document publishes, the one the
// picker shows.
TEST_F(EditorTest, TypingAfterUndoOrRedoKeepsThePublishedElement) {
    struct Case {
        const char* name;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"typing undone",
         [this] {
             press(Qt::Key_Return);
             type(u"He"_s);
             // Takes back "He" alone; the empty dialogue paragraph made by Return stays.
             press(Qt::Key_Z, Qt::ControlModifier);
         }},
        {"Return undone and redone",
         [this] {
             press(Qt::Key_Return);
             press(Qt::Key_Z, Qt::ControlModifier);
             press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({line(Element::scene, QString())});
        // Two Tabs turn the empty scene heading into a character cue, whose text is then kept in
        // capitals: "mara" becomes "MARA".
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        type(u"mara"_s);
        c.steps();
        EXPECT_EQ(document->activeElement(), Element::dialogue);
        type(u"Hello there."_s);
        EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"MARA"_s),
                                              line(Element::dialogue, u"Hello there."_s)}));
        EXPECT_EQ(document->activeElement(), Element::dialogue);
    }
}

// Undoing an element change keeps the caret's paragraph where it was in the view, even when
// the history last touched a paragraph far away.
TEST_F(EditorTest, UndoOfAnElementChangeKeepsTheViewStill) {
    QList<ScriptLine> many;
    for (int i = 0; i < 300; ++i)
        many.append(line(i % 10 == 0 ? Element::scene : Element::action,
                         i % 10 == 0 ? u"INT. ROOM %1 - DAY"_s.arg(i) : u"line %1"_s.arg(i)));
    // An empty last paragraph whose tag the element change also fixes.
    many.append(line(Element::action, QString()));
    open(many);
    view->jump(150);
    QCoreApplication::processEvents();
    // Paragraph 151 is an action line, since only multiples of 10 are headings.
    caretAt(view->paragraphs()[151].range.location + 2);
    const int before = view->cursorRect().top();
    // The caret has to be visible first, or comparing its height in the view before and after
    // would prove nothing.
    ASSERT_TRUE(view->viewport()->rect().contains(view->cursorRect()));
    press(Qt::Key_Tab);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), many);
    EXPECT_EQ(view->cursorRect().top(), before);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines()[151].element, Element(Element::action).nextOnTab());
    EXPECT_NEAR(view->cursorRect().top(), before, 20); // the paragraph's space before may grow
}

// The history's steps change the document's lines themselves: with no view left, undo and redo
// still take the screenplay back and forth.
TEST_F(EditorTest, UndoAndRedoChangeTheLinesWithoutAView) {
    open({line(Element::action, u"Walk."_s)}, {5, 0});
    type(u" On"_s);
    view->apply(Element::dialogue);
    editor.reset();
    // The view went with the editor, so the pointer is cleared rather than left dangling.
    view = nullptr;
    QUndoStack* stack = document->undoStack();
    ASSERT_EQ(stack->count(), 2);
    stack->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Walk. On"_s)}));
    stack->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Walk."_s)}));
    EXPECT_FALSE(document->isEdited());
    stack->redo();
    stack->redo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::dialogue, u"Walk. On"_s)}));
}

// A line break inside a paragraph is the space the paragraph keeps, and undo and redo show it
// as it is kept.
TEST_F(EditorTest, ALineBreakInsideAParagraphComesBackWithUndoAndRedo) {
    open({line(Element::action, QString())});
    type(u"one"_s);
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(u"two"_s);
    press(Qt::Key_Return);
    type(u"three"_s);
    const QString shown = text();
    // The first undo removes "three", the second the Return, leaving the paragraph with the inner
    // break.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(view->paragraphs().size(), 1);
    EXPECT_EQ(view->paragraphs()[0].text, u"one two"_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"one two"_s)}));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), shown);
}

// Undoing or redoing a text change goes to it even when it kept the text's length (a name
// pasted over one as long): the caret and the view show what changed.
TEST_F(EditorTest, UndoOfASameLengthReplacementShowsIt) {
    QList<ScriptLine> many;
    for (int i = 0; i < 300; ++i)
        many.append(line(Element::action, u"line %1"_s.arg(i, 3, 10, QChar(u'0'))));
    open(many);
    // Selects the four letters of "line", which the paste replaces with four others.
    caretAt(view->paragraphs()[10].range.location, 4);
    auto* data = new QMimeData;
    data->setText(u"LINE"_s);
    // The clipboard takes ownership of the data, so the test doesn't delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(lines()[10].text, u"LINE 010"_s);
    // Undo has to run first, as it supplies the step that the second pass redoes.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        // Scrolls paragraph 10 far out of sight before each pass, so the caret can only be visible
        // at the end if the undo or redo scrolled back to it.
        view->jump(250);
        QCoreApplication::processEvents();
        if (undo)
            press(Qt::Key_Z, Qt::ControlModifier);
        else
            press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(lines()[10].text, undo ? u"line 010"_s : u"LINE 010"_s);
        EXPECT_EQ(view->textCursor().blockNumber(), 10);
        EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect()));
    }
}
