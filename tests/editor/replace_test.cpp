// Replacing found text: one step of the document's history that the view follows, with each
// changed paragraph kept to its rules.
#include "editor_fixture.h"

#include "model/text_search.h"

namespace {

QList<TextSearch::Match> find(const QList<ScriptLine>& lines, const QString& pattern,
                              TextSearch::Options options = {}) {
    return TextSearch(pattern, options).findAll(lines);
}

} // namespace

TEST_F(EditorTest, ReplaceAllIsOneStepTheViewFollows) {
    open({line(Element::scene, u"INT. BOB'S HOUSE - DAY"_s), line(Element::action, u"Bob waits."_s),
          line(Element::character, u"BOB"_s), line(Element::dialogue, u"Bob? It's me, bob."_s)});
    const QList<ScriptLine> before = lines();
    caretAt(30);
    const TextSelection selected = selection();
    const int replaced = document->replace(find(lines(), u"bob"_s), u"Robert"_s, selected);
    EXPECT_EQ(replaced, 5);
    const QList<ScriptLine> expected = {line(Element::scene, u"INT. ROBERT'S HOUSE - DAY"_s),
                                        line(Element::action, u"Robert waits."_s),
                                        line(Element::character, u"ROBERT"_s),
                                        line(Element::dialogue, u"Robert? It's me, Robert."_s)};
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(text(),
              u"INT. ROBERT'S HOUSE - DAY\nRobert waits.\nROBERT\nRobert? It's me, Robert."_s);
    // The caret moved with the text before it: three more letters in the heading, three in its own
    // paragraph.
    EXPECT_EQ(selection(), (TextSelection{36, 0}));
    EXPECT_TRUE(document->isEdited());
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(document->undoStack()->undoText(), u"Replace"_s);
    expectLayoutOfAFreshCopy();

    document->undoStack()->undo();
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(text(), u"INT. BOB'S HOUSE - DAY\nBob waits.\nBOB\nBob? It's me, bob."_s);
    EXPECT_EQ(selection(), selected);
    EXPECT_FALSE(document->isEdited());
    document->undoStack()->redo();
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(selection(), (TextSelection{36, 0}));
}

TEST_F(EditorTest, ReplacementKeepsEachParagraphToItsRules) {
    open({line(Element::action, u"Inside. The house"_s), line(Element::character, u"anna"_s),
          line(Element::transition, u"CUT TO:"_s), line(Element::dialogue, u"Straße"_s)});
    // A paragraph that now opens like a heading becomes one, in capitals, as typing makes it.
    document->replace(find(lines(), u"Inside."_s), u"int."_s, {0, 0});
    EXPECT_EQ(lines()[0], line(Element::scene, u"INT. THE HOUSE"_s));
    EXPECT_EQ(view->element(view->paragraphs()[0].range), Element::scene);
    // A cue and a transition stay in capitals, and full mapping may grow them.
    document->replace(find(lines(), u"anna"_s), u"Jo straße"_s, {0, 0});
    EXPECT_EQ(lines()[1], line(Element::character, u"JO STRASSE"_s));
    document->replace(find(lines(), u"cut"_s), u"smash cut"_s, {0, 0});
    EXPECT_EQ(lines()[2], line(Element::transition, u"SMASH CUT TO:"_s));
    // Dialogue keeps the replacement as written.
    document->replace(find(lines(), u"Straße"_s, {true, false}), u"street"_s, {0, 0});
    EXPECT_EQ(lines()[3], line(Element::dialogue, u"street"_s));
    EXPECT_EQ(document->undoStack()->count(), 4);
    expectLayoutOfAFreshCopy();
}

TEST_F(EditorTest, ReplaceOneLeavesTheCaretAfterItAndKeepsLineBreaksAndTyping) {
    load({line(Element::action, u"one"_s)});
    caretAtEnd();
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(u"two one"_s);
    ASSERT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"one two one"_s)}));
    const QList<TextSearch::Match> matches = find(lines(), u"one"_s);
    ASSERT_EQ(matches.size(), 2);
    caretAt(8, 3);
    EXPECT_EQ(document->replace({matches[1]}, u"three"_s, selection()), 1);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"one two three"_s)}));
    // The line break typed inside the paragraph is the space the paragraph holds.
    EXPECT_EQ(text(), u"one two three"_s);
    EXPECT_EQ(selection(), (TextSelection{13, 0}));
    // Typing after it is a step of its own.
    type(u"!"_s);
    EXPECT_EQ(lines()[0].text, u"one two three!"_s);
    document->undoStack()->undo();
    EXPECT_EQ(lines()[0].text, u"one two three"_s);
    document->undoStack()->undo();
    EXPECT_EQ(lines()[0].text, u"one two one"_s);
    EXPECT_EQ(selection(), (TextSelection{8, 3}));
}

TEST_F(EditorTest, ReplaceSkipsMatchesTheLinesDoNotHold) {
    load({line(Element::action, u"abc"_s)});
    EXPECT_EQ(document->replace({{0, 2, 5}, {4, 0, 1}, {0, 1, 0}}, u"x"_s, {0, 0}), 0);
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_EQ(document->replace({}, u"x"_s, {0, 0}), 0);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"abc"_s)}));
}

// Emphasis goes with the text around a replacement, and the replacement takes the emphasis of
// what it replaces, also where the capitals of a cue make letters longer (ß to SS). The view
// shows what the lines hold, and Undo brings the old runs back.
TEST_F(EditorTest, ReplacementKeepsTheEmphasisWithItsText) {
    ScriptLine cue = line(Element::character, u"ANNA"_s);
    cue.styles = {{0, 4, TextStyle::bold}};
    ScriptLine action = line(Element::action, u"Anna waits, then anna runs."_s);
    action.styles = {{0, 4, TextStyle::italic}, {17, 4, TextStyle::underline}};
    load({cue, action}); // the file format holds no emphasis yet
    const QList<ScriptLine> before = lines();
    ASSERT_EQ(before, (QList<ScriptLine>{cue, action}));
    document->replace(find(lines(), u"anna"_s), u"Jo Straße"_s, {0, 0});
    EXPECT_EQ(lines()[0].text, u"JO STRASSE"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 10, TextStyle::bold}}));
    EXPECT_EQ(lines()[1].text, u"Jo Straße waits, then Jo Straße runs."_s);
    EXPECT_EQ(lines()[1].styles,
              (QList<StyleRun>{{0, 9, TextStyle::italic}, {22, 9, TextStyle::underline}}));
    EXPECT_EQ(view->paragraphs()[0].styles, lines()[0].styles);
    EXPECT_EQ(view->paragraphs()[1].styles, lines()[1].styles);
    document->undoStack()->undo();
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(view->paragraphs()[1].styles, before[1].styles);
}
