// The view follows the steps the document applies as it follows an undo: whatever steps change,
// its paragraphs show the lines, and the history takes them back and forth.
#include "editor_fixture.h"

#include "base/text_util.h"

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
