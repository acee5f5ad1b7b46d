// The view follows the steps the document applies as it follows an undo: whatever steps change,
// its paragraphs show the lines, and the history takes them back and forth.
#include "editor_fixture.h"

#include "base/text_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTextLayout>

#include <functional>

namespace {

// The lines the view shows, as the document must hold them (ids aside: the view has none).
QList<ScriptLine> shownLines(const ScriptTextView* view) {
    QList<ScriptLine> result;
    for (const auto& p : view->paragraphs()) {
        QString text = p.text;
        for (QChar& c : text) {
            if (isNewline(c.unicode()))
                c = u' ';
        }
        result.append(
            ScriptLine{view->element(p.range), text, p.styles, p.dualDialogue, p.sceneNumber});
    }
    return result;
}

ParagraphId id(quint32 n) {
    return ParagraphId(n);
}

} // namespace

TEST_F(EditorTest, TheViewFollowsAppliedStepsAndTheirUndo) {
    ScriptLine cue = line(Element::character, u"ANNA"_s);
    open({line(Element::scene, u"INT. HALL"_s), line(Element::action, u"Rain falls on the roof."_s),
          cue, line(Element::dialogue, u"Hello."_s), line(Element::character, u"BOB"_s),
          line(Element::dialogue, u"Hi."_s)});
    // Read: paragraphs 2 to 7.
    const QList<ScriptLine> before = lines();
    const QString shownBefore = text();
    ASSERT_EQ(lines().first().id, id(2));

    struct Action {
        const char* name;
        std::function<ScriptTransaction()> make;
    };
    const QList<Action> actions{
        {"Typing",
         [&] {
             ScriptTransaction t;
             const ParagraphId made = document->newParagraphId();
             t.add(ScriptStep::split({id(3), 10}, made, Element::action))
                 .add(ScriptStep::insertText({made, 0}, u"Slowly, "_s, TextStyle::italic));
             t.selectionAfter = ScriptRange{{made, 8}, {made, 8}};
             return t;
         }},
        {"Bold",
         [&] {
             ScriptTransaction t;
             t.add(ScriptSteps::style(lines(), {id(3), 0}, {id(3), 4}, TextStyle::bold, true));
             return t;
         }},
        {"Dual Dialogue",
         [&] {
             ScriptTransaction t;
             t.add(ScriptStep::SetDual{id(6), true})
                 .add(ScriptStep::SetSceneNumber{id(2), u"4A"_s});
             return t;
         }},
        {"Cut",
         [&] {
             ScriptTransaction t;
             t.add(ScriptStep::deleteRange({id(2), 4}, {id(4), 3}));
             return t;
         }},
        {"Change Element",
         [&] {
             ScriptTransaction t;
             t.add(ScriptSteps::setElement(lines(), id(6), Element::action));
             return t;
         }},
        {"Paste",
         [&] {
             ScriptLine pasted = line(Element::shot, u"CLOSE ON"_s);
             pasted.id = document->newParagraphId();
             ScriptTransaction t;
             t.add(ScriptStep::Insert{{id(7), 1}, {{line(Element::action, u"ey"_s), pasted}}});
             return t;
         }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        ASSERT_TRUE(document->apply(action.make(), QString::fromUtf8(action.name)));
        EXPECT_EQ(shownLines(view), lines());
        EXPECT_EQ(document->undoStack()->undoText(), QString::fromUtf8(action.name));
    }
    const QList<ScriptLine> after = lines();
    expectLayoutOfAFreshCopy();

    while (document->undoStack()->canUndo()) {
        document->undoStack()->undo();
        EXPECT_EQ(shownLines(view), lines());
    }
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(text(), shownBefore);
    EXPECT_FALSE(document->isEdited());
    while (document->undoStack()->canRedo()) {
        document->undoStack()->redo();
        EXPECT_EQ(shownLines(view), lines());
    }
    EXPECT_EQ(lines(), after);

    // The view's own typing goes on from there, and keeps the ids.
    const QList<ParagraphId> ids{lines()[0].id, lines()[1].id};
    caretAt(0);
    type(u"X"_s);
    EXPECT_EQ(shownLines(view), lines());
    EXPECT_EQ(lines()[0].id, ids[0]);
    EXPECT_EQ(lines()[1].id, ids[1]);
}

// The caret goes where the step says: after an applied step the view's selection is the one the
// transaction leaves.
TEST_F(EditorTest, AnAppliedStepPutsTheCaretWhereItLeavesIt) {
    open({line(Element::scene, u"INT. HALL"_s), line(Element::action, u"Rain."_s)});
    caretAt(2);
    ScriptTransaction t;
    t.add(ScriptStep::insertText({lines()[1].id, 0}, u"Cold "_s));
    t.selectionAfter = ScriptRange{{lines()[1].id, 5}, {lines()[1].id, 5}};
    ASSERT_TRUE(document->apply(t, u"Typing"_s));
    EXPECT_EQ(text(), u"INT. HALL\nCold Rain."_s);
    EXPECT_EQ(selection(), (TextSelection{15, 0}));
    document->undoStack()->undo();
    EXPECT_EQ(text(), u"INT. HALL\nRain."_s);
    EXPECT_EQ(selection(), (TextSelection{2, 0}));
}

// Tab, Shift+Tab and the Format menu's elements are steps over the paragraphs the selection
// touches: the ids stay, the selection stays as it was made (caret end included), and undo and
// redo take the elements back and forth with the view showing the lines.
TEST_F(EditorTest, ChoosingAnElementKeepsTheSelectionAndTheIds) {
    open({line(Element::action, u"one"_s), line(Element::action, u"two"_s),
          line(Element::action, u"three"_s)});
    const QList<ParagraphId> ids{lines()[0].id, lines()[1].id, lines()[2].id};
    QTextCursor backwards(view->document());
    backwards.setPosition(6); // in "two", selected back into "one"
    backwards.setPosition(1, QTextCursor::KeepAnchor);
    view->setTextCursor(backwards);
    const auto expectCaret = [&] {
        EXPECT_EQ(view->textCursor().anchor(), 6);
        EXPECT_EQ(view->textCursor().position(), 1);
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"one"_s),
                                          line(Element::character, u"two"_s),
                                          line(Element::action, u"three"_s)}));
    EXPECT_EQ(shownLines(view), lines());
    expectCaret();
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(lines()[0].element, Element::action);
    EXPECT_EQ(lines()[1].element, Element::action);
    expectCaret();
    view->apply(Element::transition);
    EXPECT_EQ(lines()[1].element, Element::transition);
    EXPECT_EQ(lines()[2].element, Element::action);
    expectCaret();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines()[i].id, ids[i]);
    QUndoStack* stack = document->undoStack();
    ASSERT_EQ(stack->count(), 3);
    EXPECT_EQ(stack->undoText(), u"Change Element"_s);
    stack->undo();
    EXPECT_EQ(lines()[0].element, Element::action);
    EXPECT_EQ(shownLines(view), lines());
    stack->undo();
    EXPECT_EQ(lines()[0].element, Element::character);
    EXPECT_EQ(shownLines(view), lines());
    stack->redo();
    stack->redo();
    EXPECT_EQ(lines()[0].element, Element::transition);
    EXPECT_EQ(shownLines(view), lines());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines()[i].id, ids[i]);
}

// Each thing a writer does to the text is one entry of the history, named for it, with the
// writer as its origin; the view shows what the lines hold after it and after its undo.
TEST_F(EditorTest, EachEditOfTheWriterIsOneNamedEntry) {
    const QList<ScriptLine> start{line(Element::scene, u"INT. HALL"_s),
                                  line(Element::action, u"Rain falls."_s)};
    struct Case {
        const char* name;
        TextSelection selection;
        std::function<void()> act;
        QString entry;
        QList<ScriptLine> after;
    };
    const auto clipboard = [](const QString& text) {
        auto* data = new QMimeData;
        data->setText(text);
        QGuiApplication::clipboard()->setMimeData(data);
    };
    const Case cases[] = {
        {"a run of keys",
         {21, 0},
         [this] { type(u" Hard"_s); },
         u"Typing"_s,
         {start[0], line(Element::action, u"Rain falls. Hard"_s)}},
        {"Backspace over a paragraph break",
         {10, 0},
         [this] { press(Qt::Key_Backspace); },
         u"Typing"_s,
         {line(Element::scene, u"INT. HALLRain falls."_s)}},
        {"Ctrl+Backspace takes a word",
         {20, 0},
         [this] { press(Qt::Key_Backspace, Qt::ControlModifier); },
         u"Typing"_s,
         {start[0], line(Element::action, u"Rain ."_s)}},
        {"Return",
         {14, 0},
         [this] { press(Qt::Key_Return); },
         u"Typing"_s,
         {start[0], line(Element::action, u"Rain"_s), line(Element::action, u" falls."_s)}},
        {"a paste of two paragraphs",
         {21, 0},
         [&] {
             clipboard(u" Wind.\next. road"_s);
             press(Qt::Key_V, Qt::ControlModifier);
         },
         u"Paste"_s,
         {start[0], line(Element::action, u"Rain falls. Wind."_s),
          line(Element::scene, u"ext. road"_s)}},
        {"a cut",
         {10, 5},
         [this] { press(Qt::Key_X, Qt::ControlModifier); },
         u"Cut"_s,
         {start[0], line(Element::action, u"falls."_s)}},
        {"a cut through the window's menu",
         {0, 4},
         [this] { QMetaObject::invokeMethod(view, "cut"); },
         u"Cut"_s,
         {line(Element::scene, u" HALL"_s), start[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(start);
        caretAt(c.selection.location, c.selection.length);
        c.act();
        QUndoStack* stack = document->undoStack();
        ASSERT_EQ(stack->count(), 1);
        EXPECT_EQ(stack->text(0), c.entry);
        EXPECT_EQ(document->historyEntry(0)->origin, ChangeOrigin::user);
        EXPECT_EQ(lines(), c.after);
        EXPECT_EQ(shownLines(view), c.after);
        stack->undo();
        EXPECT_EQ(lines(), start);
        EXPECT_EQ(shownLines(view), start);
        EXPECT_EQ(selection(), c.selection);
    }
}

// An input method's text being composed is only shown: the lines and the history take in the
// committed text alone, as typing.
TEST_F(EditorTest, OnlyCommittedInputMethodTextChangesTheScript) {
    open({line(Element::action, u"Cafe"_s)}, {4, 0});
    QInputMethodEvent composing(u"\u00b4"_s, {});
    QCoreApplication::sendEvent(view, &composing);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Cafe"_s)}));
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_EQ(view->textCursor().block().layout()->preeditAreaText(), u"\u00b4"_s);
    // The commit replaces the letter before the caret, as a dead key's input method does.
    QInputMethodEvent commit;
    commit.setCommitString(u"\u00e9"_s, -1, 1);
    QCoreApplication::sendEvent(view, &commit);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Caf\u00e9"_s)}));
    EXPECT_EQ(view->textCursor().block().layout()->preeditAreaText(), QString());
    EXPECT_EQ(text(), u"Caf\u00e9"_s);
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(document->undoStack()->text(0), u"Typing"_s);
    // Composing over a selection takes the selection away first, as a keystroke.
    caretAt(0, 3);
    QInputMethodEvent over(u"x"_s, {});
    QCoreApplication::sendEvent(view, &over);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"\u00e9"_s)}));
    document->undoStack()->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Caf\u00e9"_s)}));
}

// A change the text edit makes by itself, past the view's keys and commands, still reaches the
// document as steps: the lines never fall behind what is shown, and undo takes it back.
TEST_F(EditorTest, AChangeTheTextEditMakesByItselfBecomesSteps) {
    open({line(Element::action, u"Walk."_s), line(Element::action, u"Run."_s)});
    QTextCursor cursor(view->document());
    cursor.setPosition(5);
    cursor.insertText(u"\u2028int. car"_s); // a line separator, which a paragraph holds as a space
    cursor.setPosition(0);
    cursor.insertBlock();
    const QList<ScriptLine> after{line(Element::action, QString()),
                                  line(Element::action, u"Walk. int. car"_s),
                                  line(Element::action, u"Run."_s)};
    EXPECT_EQ(lines(), after);
    EXPECT_EQ(shownLines(view), after);
    EXPECT_EQ(text(), u"\nWalk. int. car\nRun."_s);
    while (document->undoStack()->canUndo())
        document->undoStack()->undo();
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Walk."_s),
                                          line(Element::action, u"Run."_s)}));
    EXPECT_EQ(text(), u"Walk.\nRun."_s);
}
