#include "editor/completion_popup.h"
#include "editor_fixture.h"

#include <QApplication>

namespace {

QList<ScriptLine> kitchenScene() {
    return {
        line(Element::scene, u"INT. KITCHEN - NIGHT"_s),
        line(Element::character, u"ANNA"_s),
        line(Element::dialogue, u"Tea?"_s),
        line(Element::character, u"TOM"_s),
        line(Element::dialogue, u"Please."_s),
        line(Element::character, u"ANNA"_s),
        line(Element::dialogue, u"Sugar?"_s),
        line(Element::character, u"TOBY (O.S.)"_s),
        line(Element::dialogue, u"Two."_s),
        line(Element::transition, u"WIPE TO:"_s),
        line(Element::action, u"The kettle boils."_s),
    };
}

} // namespace

class CompletionTest : public EditorTest {
protected:
    // The kitchen scene opened, the caret in a new empty paragraph of `element` at its end.
    void startParagraph(Element element) {
        open(kitchenScene());
        popup = view->findChild<CompletionPopup*>();
        ASSERT_TRUE(popup);
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        view->setFocus();
        caretAtEnd();
        press(Qt::Key_Return);
        ASSERT_EQ(lines().size(), kitchenScene().size() + 1);
        if (element != Element::action)
            view->apply(element);
        ASSERT_EQ(lines().last().element, element);
        ASSERT_FALSE(popup->isVisible());
    }

    // The editor has the focus and the list is no window of its own that could take it.
    void expectFocusInEditor() {
        EXPECT_EQ(QApplication::focusWidget(), view);
        EXPECT_FALSE(popup->isWindow());
        EXPECT_EQ(popup->focusPolicy(), Qt::NoFocus);
    }

    QStringList shown() const { return popup->isVisible() ? popup->rows() : QStringList(); }

    CompletionPopup* popup = nullptr;
};

TEST_F(CompletionTest, ACueOffersNamesMostUsedFirstAndReturnGoesOnToDialogue) {
    startParagraph(Element::character);
    type(u"t"_s);
    EXPECT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
    EXPECT_EQ(popup->current(), 0);
    expectFocusInEditor();
    type(u"o"_s);
    EXPECT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
    press(Qt::Key_Down);
    EXPECT_EQ(popup->current(), 1);
    EXPECT_EQ(lines().last().text, u"to"_s) << "choosing changes nothing yet";
    press(Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    const qsizetype cue = kitchenScene().size();
    ASSERT_EQ(lines().size(), cue + 2);
    EXPECT_EQ(lines()[cue], line(Element::character, u"TOM"_s));
    EXPECT_EQ(lines()[cue + 1], line(Element::dialogue, QString()));
    EXPECT_EQ(document->activeElement(), Element::dialogue);
    expectFocusInEditor();
    // No list in dialogue, even for a name's first letters.
    type(u"An"_s);
    EXPECT_FALSE(popup->isVisible());

    // Undo: the speech's text, Return, then the completion with the letters typed before it.
    QUndoStack* stack = document->undoStack();
    stack->undo();
    stack->undo();
    EXPECT_EQ(lines()[cue], line(Element::character, u"TOM"_s));
    EXPECT_EQ(lines().size(), cue + 1);
    stack->undo();
    EXPECT_EQ(lines()[cue], line(Element::character, QString()));
    stack->redo();
    EXPECT_EQ(lines()[cue], line(Element::character, u"TOM"_s));
    EXPECT_EQ(selection(), (TextSelection{view->document()->lastBlock().position() + 3, 0}));
}

// A completion takes the emphasis the letters it completes were typed in, as typing would;
// with nothing typed yet, the emphasis set for what comes next.
TEST_F(CompletionTest, ACompletionTakesTheEmphasisOfWhatWasTyped) {
    startParagraph(Element::character);
    view->toggleStyle(TextStyle::bold, u"Bold"_s);
    type(u"to"_s);
    ASSERT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    const qsizetype cue = kitchenScene().size();
    ASSERT_EQ(lines().size(), cue + 2);
    EXPECT_EQ(lines()[cue].text, u"TOM"_s);
    EXPECT_EQ(lines()[cue].styles, (QList<StyleRun>{{0, 3, TextStyle::bold}}));

    // A heading's prefix: it takes the emphasis typing has there, bold still from the cue and
    // italic set now.
    view->apply(Element::scene);
    view->toggleStyle(TextStyle::italic, u"Italic"_s);
    type(u"i"_s);
    ASSERT_FALSE(shown().isEmpty());
    press(Qt::Key_Return);
    const ScriptLine heading = lines().last();
    ASSERT_TRUE(heading.text.startsWith(u"INT."_s)) << heading;
    EXPECT_EQ(heading.styles,
              (QList<StyleRun>{{0, heading.text.size(), TextStyle::bold | TextStyle::italic}}));
}

TEST_F(CompletionTest, UpAndDownGoRoundTheListAndTypingFilters) {
    startParagraph(Element::character);
    QStringList names = {u"ANNA"_s, u"TOBY"_s, u"TOM"_s};
    type(u"x"_s);
    EXPECT_FALSE(popup->isVisible());
    press(Qt::Key_Backspace);
    EXPECT_EQ(shown(), names);
    press(Qt::Key_Up);
    EXPECT_EQ(popup->current(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(popup->current(), 0);
    type(u"a"_s);
    EXPECT_EQ(shown(), QStringList{u"ANNA"_s});
    EXPECT_EQ(popup->current(), 0);
    type(u"nna"_s);
    EXPECT_FALSE(popup->isVisible()) << "a name typed in full";
}

TEST_F(CompletionTest, AfterANameTheExtensions) {
    startParagraph(Element::character);
    type(u"anna "_s);
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(shown().first(), u"(O.S.)"_s) << "the one the script uses";
    EXPECT_TRUE(shown().contains(u"(CONT’D)"_s));
    type(u"(v"_s);
    EXPECT_EQ(shown(), QStringList{u"(V.O.)"_s});
    press(Qt::Key_Return);
    const qsizetype cue = kitchenScene().size();
    EXPECT_EQ(lines()[cue], line(Element::character, u"ANNA (V.O.)"_s));
    EXPECT_EQ(lines()[cue + 1].element, Element::dialogue);
}

TEST_F(CompletionTest, EscapeDismissesAndTheNextKeyOffersAgain) {
    startParagraph(Element::character);
    type(u"t"_s);
    ASSERT_TRUE(popup->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(lines().last().text, u"t"_s);
    expectFocusInEditor();
    // Return now ends the cue as typed.
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()], line(Element::character, u"T"_s));
    EXPECT_EQ(lines().last().element, Element::dialogue);

    startParagraph(Element::character);
    type(u"t"_s);
    press(Qt::Key_Escape);
    type(u"o"_s);
    EXPECT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
}

TEST_F(CompletionTest, TabKeepsChangingTheElementWhileNoRowIsChosen) {
    startParagraph(Element::action);
    type(u"t"_s);
    EXPECT_FALSE(popup->isVisible()) << "no list in action";
    press(Qt::Key_Tab); // action → character: the names come
    EXPECT_EQ(lines().last(), line(Element::character, u"t"_s));
    EXPECT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
    press(Qt::Key_Escape);
    press(Qt::Key_Tab); // character → dialogue: the list is closed
    EXPECT_EQ(lines().last(), line(Element::dialogue, u"t"_s));
    EXPECT_FALSE(popup->isVisible());
    expectFocusInEditor();
}

// What Tab and Return do with the list open, as key sequences from a new paragraph of the
// kitchen scene: "<Tab>", "<Return>", "<Down>", "<Esc>" are keys, the rest is typed.
TEST_F(CompletionTest, CompletionKeys) {
    struct Case {
        Element start;
        QString keys;
        QList<ScriptLine> expected; // the paragraphs from the new one on
        QStringList shown = {};     // the list at the end
        int current = -1;
    };
    const auto s = [](const QString& t) { return line(Element::scene, t); };
    const auto c = [](const QString& t) { return line(Element::character, t); };
    const auto d = [](const QString& t) { return line(Element::dialogue, t); };
    const auto a = [](const QString& t) { return line(Element::action, t); };
    const QStringList times = {u"NIGHT"_s,      u"DAY"_s,   u"MORNING"_s,      u"EVENING"_s,
                               u"CONTINUOUS"_s, u"LATER"_s, u"MOMENTS LATER"_s};
    const QList<Case> cases = {
        // Tab takes the name and stays in the cue; what is typed next goes on from it.
        {Element::character, u"to<Tab>"_s, {c(u"TOBY"_s)}},
        {Element::character, u"to<Tab><Return>Hello"_s, {c(u"TOBY"_s), d(u"Hello"_s)}},
        {Element::character, u"to<Down><Tab>"_s, {c(u"TOM"_s)}},
        // Return takes it and ends the cue.
        {Element::character, u"to<Return>Hello"_s, {c(u"TOBY"_s), d(u"Hello"_s)}},
        {Element::character, u"anna (v<Tab>"_s, {c(u"anna (V.O.)"_s)}},
        // An empty cue: the names show, none chosen. Return leaves it for action, Tab changes
        // the element; Down chooses the first, which Tab then takes.
        {Element::action, u"<Tab>"_s, {c(QString())}, {u"ANNA"_s, u"TOBY"_s, u"TOM"_s}, -1},
        {Element::action, u"<Tab><Return>"_s, {c(QString()), a(QString())}},
        {Element::action, u"<Tab><Tab>"_s, {d(QString())}},
        {Element::action, u"<Tab><Down><Tab>"_s, {c(u"ANNA"_s)}},
        // A heading: the prefix, then the location, which goes straight on to the dash and the
        // times of day with the most used one chosen.
        {Element::scene, u"i<Tab>"_s, {s(u"INT. "_s)}, {u"KITCHEN"_s}, -1},
        {Element::scene, u"int. k<Tab>"_s, {s(u"int. KITCHEN - "_s)}, times, 0},
        {Element::scene, u"int. k<Return>"_s, {s(u"int. KITCHEN - "_s)}, times, 0},
        {Element::scene, u"int. k<Tab><Tab>"_s, {s(u"int. KITCHEN - NIGHT"_s)}},
        {Element::scene,
         u"i<Tab>k<Tab><Down><Return>"_s,
         {s(u"INT. KITCHEN - DAY"_s), a(QString())}},
        {Element::scene, u"int. k<Tab>m<Tab>"_s, {s(u"int. KITCHEN - MORNING"_s)}},
        // The list closed: Tab changes the element.
        {Element::transition, u"f<Esc><Tab>"_s, {s(u"f"_s)}},
        {Element::transition, u"f<Tab>"_s, {line(Element::transition, u"FADE IN:"_s)}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(QString(t.start.rawValue() + u" "_s + t.keys).toStdString());
        startParagraph(t.start);
        for (qsizetype i = 0; i < t.keys.size();) {
            if (t.keys[i] != u'<') {
                type(t.keys.mid(i, 1));
                ++i;
                continue;
            }
            const qsizetype end = t.keys.indexOf(u'>', i);
            const QString name = t.keys.mid(i + 1, end - i - 1);
            press(name == "Tab"_L1      ? Qt::Key_Tab
                  : name == "Return"_L1 ? Qt::Key_Return
                  : name == "Down"_L1   ? Qt::Key_Down
                                        : Qt::Key_Escape);
            i = end + 1;
        }
        EXPECT_EQ(lines().mid(kitchenScene().size()), t.expected);
        EXPECT_EQ(shown(), t.shown);
        if (!t.shown.isEmpty())
            EXPECT_EQ(popup->current(), t.current);
        expectFocusInEditor();
    }
}

TEST_F(CompletionTest, AHeadingIsCompletedPrefixLocationAndTime) {
    startParagraph(Element::scene);
    type(u"i"_s);
    EXPECT_EQ(shown(), (QStringList{u"INT. "_s, u"INT./EXT. "_s, u"I/E. "_s}));
    // A prefix leaves the heading open: Return takes it and the locations follow.
    press(Qt::Key_Return);
    EXPECT_EQ(lines().last(), line(Element::scene, u"INT. "_s));
    EXPECT_EQ(lines().size(), kitchenScene().size() + 1);
    EXPECT_EQ(shown(), QStringList{u"KITCHEN"_s});
    type(u"k"_s);
    EXPECT_EQ(shown(), QStringList{u"KITCHEN"_s});
    // The location goes straight on to the times of day, the most used chosen.
    press(Qt::Key_Return);
    EXPECT_EQ(lines().last(), line(Element::scene, u"INT. KITCHEN - "_s));
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(shown().first(), u"NIGHT"_s);
    EXPECT_EQ(popup->current(), 0);
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()], line(Element::scene, u"INT. KITCHEN - NIGHT"_s));
    EXPECT_EQ(lines().last().element, Element::action);

    startParagraph(Element::action);
    type(u"ext. garden - "_s); // becomes a heading on the way
    EXPECT_EQ(lines().last().element, Element::scene);
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(shown().first(), u"NIGHT"_s) << "the time the script uses";
    type(u"mo"_s);
    EXPECT_EQ(shown(), (QStringList{u"MORNING"_s, u"MOMENTS LATER"_s}));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()],
              line(Element::scene, u"EXT. GARDEN - MOMENTS LATER"_s));
    // The whole heading is one step of typing; Return is one of its own.
    QUndoStack* stack = document->undoStack();
    stack->undo();
    EXPECT_EQ(lines().last(), line(Element::scene, u"ext. garden - MOMENTS LATER"_s));
    stack->undo();
    EXPECT_EQ(lines().last(), line(Element::action, QString()));
}

TEST_F(CompletionTest, ATransitionOffersTheUsualOnesAndThoseUsed) {
    startParagraph(Element::transition);
    type(u"w"_s);
    EXPECT_EQ(shown(), QStringList{u"WIPE TO:"_s});
    press(Qt::Key_Backspace);
    type(u"f"_s);
    EXPECT_EQ(shown(), (QStringList{u"FADE IN:"_s, u"FADE OUT."_s, u"FADE TO BLACK."_s}));
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()], line(Element::transition, u"FADE IN:"_s));
    EXPECT_EQ(lines().last().element, Element::scene);
}

TEST_F(CompletionTest, TheListGoesWhenTheCaretLeavesOrTheTextIsNotAtItsEnd) {
    startParagraph(Element::character);
    type(u"t"_s);
    ASSERT_TRUE(popup->isVisible());
    press(Qt::Key_Left);
    EXPECT_FALSE(popup->isVisible());
    type(u"a"_s); // "at": typed, but not at the paragraph's end
    EXPECT_FALSE(popup->isVisible());
    caretAtEnd();
    type(u"o"_s);
    EXPECT_FALSE(popup->isVisible()) << "no name starts with ATO";
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    ASSERT_TRUE(popup->isVisible());
    caretAt(0);
    EXPECT_FALSE(popup->isVisible());
    caretAtEnd();
    type(u"t"_s);
    ASSERT_TRUE(popup->isVisible());
    // A click on the caret itself moves nothing, and still closes the list.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->cursorRect().center());
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(CompletionTest, NamesFollowTheScriptAsItChanges) {
    startParagraph(Element::character);
    type(u"zed"_s);
    press(Qt::Key_Return);
    type(u"Hello."_s);
    press(Qt::Key_Return);
    view->apply(Element::character);
    type(u"z"_s);
    EXPECT_EQ(shown(), QStringList{u"ZED"_s});
    press(Qt::Key_Escape);
    // Taking the first cue back takes its name out of the list.
    while (lines().size() > kitchenScene().size() + 1)
        document->undoStack()->undo();
    ASSERT_EQ(lines().last().element, Element::character);
    caretAtEnd();
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    type(u"z"_s);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(CompletionTest, AClickOnARowTakesItWithoutTakingTheFocus) {
    startParagraph(Element::character);
    type(u"t"_s);
    ASSERT_EQ(shown(), (QStringList{u"TOBY"_s, u"TOM"_s}));
    const QPoint second(10, popup->height() * 3 / 4);
    QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(lines().last(), line(Element::character, u"TOM"_s));
    EXPECT_FALSE(popup->isVisible());
    expectFocusInEditor();
    // The list lies under the caret's line, inside the view.
    type(u" "_s);
    ASSERT_TRUE(popup->isVisible());
    const QRect caret = view->cursorRect();
    EXPECT_GE(popup->y(), caret.bottom());
    EXPECT_TRUE(view->viewport()->rect().contains(popup->geometry()));
}

TEST_F(CompletionTest, ReturnKeepsANameTypedInFullOverALongerOne) {
    startParagraph(Element::character);
    type(u"Tom"_s);
    EXPECT_FALSE(popup->isVisible()) << "only the name itself";
    press(Qt::Key_Return);
    type(u"Hi."_s);
    press(Qt::Key_Return);
    view->apply(Element::character);
    type(u"tomas"_s);
    press(Qt::Key_Return); // the script now knows TOMAS
    type(u"Yes."_s);
    press(Qt::Key_Return);
    view->apply(Element::character);
    type(u"tom"_s);
    EXPECT_EQ(shown(), (QStringList{u"TOM"_s, u"TOMAS"_s}));
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[lines().size() - 2], line(Element::character, u"TOM"_s));
    EXPECT_EQ(lines().last().element, Element::dialogue);
}

// Nothing the writer has not typed goes in on Return: with nothing typed of it, the list shows
// with no row chosen until Down or Up picks one, and Return does what it does without the list.
TEST_F(CompletionTest, WithNothingTypedReturnTakesNoRow) {
    startParagraph(Element::action);
    press(Qt::Key_Tab); // an empty cue: the names show, the most used first
    ASSERT_EQ(lines().last(), line(Element::character, QString()));
    EXPECT_EQ(shown(), (QStringList{u"ANNA"_s, u"TOBY"_s, u"TOM"_s}));
    EXPECT_EQ(popup->current(), -1);
    press(Qt::Key_Return);
    const qsizetype cue = kitchenScene().size();
    ASSERT_EQ(lines().size(), cue + 2) << "Return leaves the empty cue for action";
    EXPECT_EQ(lines()[cue], line(Element::character, QString()));
    EXPECT_EQ(lines()[cue + 1], line(Element::action, QString()));
    EXPECT_FALSE(popup->isVisible());
    expectFocusInEditor();

    // Down picks the first row, Up from nothing the last; Return takes what is picked.
    press(Qt::Key_Tab);
    ASSERT_EQ(popup->current(), -1);
    press(Qt::Key_Down);
    EXPECT_EQ(popup->current(), 0);
    press(Qt::Key_Escape);
    type(u"a"_s);
    press(Qt::Key_Backspace); // back to nothing typed: nothing chosen again
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_EQ(popup->current(), -1);
    press(Qt::Key_Up);
    EXPECT_EQ(popup->current(), 2);
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[cue + 1], line(Element::character, u"TOM"_s));
    EXPECT_EQ(lines().last().element, Element::dialogue);

    // A typed letter chooses the best row at once.
    startParagraph(Element::character);
    type(u"a"_s);
    EXPECT_EQ(popup->current(), 0);

    // After a name and a space the extensions show, none chosen: Return ends the cue as typed.
    startParagraph(Element::character);
    type(u"anna "_s);
    ASSERT_EQ(shown().value(0), u"(O.S.)"_s);
    EXPECT_EQ(popup->current(), -1);
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()].text.trimmed(), u"ANNA"_s);
    EXPECT_EQ(lines().last().element, Element::dialogue);

    // A heading's prefix taken: the locations show, and Return without a choice ends the
    // heading with what is there.
    startParagraph(Element::scene);
    type(u"i"_s);
    press(Qt::Key_Return);
    ASSERT_EQ(shown(), QStringList{u"KITCHEN"_s});
    EXPECT_EQ(popup->current(), -1);
    press(Qt::Key_Return);
    EXPECT_EQ(lines()[kitchenScene().size()].text.trimmed(), u"INT."_s);
}
