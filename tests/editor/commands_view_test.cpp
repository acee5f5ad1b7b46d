// The menus' commands as the writer sees them: Bold, Dual Dialogue and Set Scene Number change
// the script by steps of the document, the view shows the outcome, and Undo and Redo bring each
// state back with the selection where it was.
#include "editor_fixture.h"

#include "model/text_search.h"

#include <QTextBlock>

namespace {

constexpr quint8 bold = TextStyle::bold;

} // namespace

TEST_F(EditorTest, MenuCommandsAreStepsTheViewShowsAndUndoBringsBack) {
    open({line(Element::scene, u"INT. DECK - NIGHT"_s), line(Element::character, u"ANNA"_s),
          line(Element::dialogue, u"Now or never."_s), line(Element::character, u"BEN"_s),
          line(Element::dialogue, u"Never!"_s)});
    const QList<ParagraphId> ids = [&] {
        QList<ParagraphId> out;
        for (const ScriptLine& l : lines())
            out.append(l.id);
        return out;
    }();
    const auto speech = view->paragraphs()[2].range.location;

    // Bold over a selection made from its end back: the caret stays at the start.
    QTextCursor backwards(view->document());
    backwards.setPosition(speech + 6);
    backwards.setPosition(speech, QTextCursor::KeepAnchor);
    view->setTextCursor(backwards);
    view->toggleStyle(bold, u"Bold"_s);
    EXPECT_EQ(lines()[2].styles, (QList<StyleRun>{{0, 6, bold}}));
    EXPECT_EQ(view->paragraphs()[2].styles, lines()[2].styles);
    EXPECT_EQ(view->textCursor().position(), speech);
    EXPECT_EQ(view->textCursor().anchor(), speech + 6);
    EXPECT_EQ(document->undoStack()->undoText(), u"Bold"_s);

    // Dual dialogue on BEN, a scene number on the heading.
    caretAt(view->paragraphs()[3].range.location + 1);
    ASSERT_TRUE(view->canMarkDualDialogue());
    view->setDualDialogue(true, u"Dual Dialogue"_s);
    EXPECT_TRUE(lines()[3].dualDialogue);
    EXPECT_TRUE(view->paragraphs()[3].dualDialogue);
    EXPECT_TRUE(view->isDualDialogue());
    caretAt(3);
    view->setSceneNumber(u" 12A "_s, u"Set Scene Number"_s);
    EXPECT_EQ(lines()[0].sceneNumber, u"12A"_s);
    EXPECT_EQ(view->paragraphs()[0].sceneNumber, u"12A"_s);
    EXPECT_EQ(view->sceneNumber(), u"12A"_s);
    // A number Fountain could not write back changes nothing.
    view->setSceneNumber(u"12 A"_s, u"Set Scene Number"_s);
    EXPECT_EQ(lines()[0].sceneNumber, u"12A"_s);
    EXPECT_EQ(document->undoStack()->count(), 3);
    EXPECT_EQ(selection(), (TextSelection{3, 0}));

    // Back through every state, and forward again; the ids never change.
    QUndoStack* stack = document->undoStack();
    stack->undo();
    EXPECT_EQ(view->paragraphs()[0].sceneNumber, QString());
    EXPECT_EQ(selection(), (TextSelection{3, 0}));
    stack->undo();
    EXPECT_FALSE(view->paragraphs()[3].dualDialogue);
    EXPECT_EQ(selection(), (TextSelection{int(view->paragraphs()[3].range.location) + 1, 0}));
    stack->undo();
    EXPECT_TRUE(lines()[2].styles.isEmpty());
    EXPECT_TRUE(view->paragraphs()[2].styles.isEmpty());
    EXPECT_EQ(selection(), (TextSelection{int(speech), 6}));
    EXPECT_FALSE(document->isEdited());
    for (int i = 0; i < 3; ++i)
        stack->redo();
    EXPECT_EQ(view->paragraphs()[2].styles, (QList<StyleRun>{{0, 6, bold}}));
    EXPECT_TRUE(view->paragraphs()[3].dualDialogue);
    EXPECT_EQ(view->paragraphs()[0].sceneNumber, u"12A"_s);
    EXPECT_EQ(selection(), (TextSelection{3, 0}));
    for (qsizetype i = 0; i < lines().size(); ++i)
        EXPECT_EQ(lines()[i].id, ids[i]);
    expectLayoutOfAFreshCopy();
}

// Replace All over many paragraphs: the view shows what the lines hold, styles and the space a
// line break inside a paragraph is included, after it, its undo and its redo.
TEST_F(EditorTest, ReplaceAllIsShownAndUndoneParagraphByParagraph) {
    ScriptLine styledLine = line(Element::action, u"The tide turns. the boat waits."_s);
    styledLine.styles = {{4, 4, bold}};
    QList<ScriptLine> script;
    for (int i = 0; i < 40; ++i)
        script.append(i % 4 == 0 ? line(Element::character, u"THE MATE"_s) : styledLine);
    open(script);
    caretAt(view->paragraphs()[5].range.location + 3);
    press(Qt::Key_Return, Qt::ShiftModifier);
    const QString before = text();
    const QList<ScriptLine> original = lines();
    const QList<TextSearch::Match> matches = TextSearch(u"the"_s, {}).findAll(lines());
    ASSERT_EQ(matches.size(), 70);
    EXPECT_EQ(document->replace(matches, u"a"_s, selection(), true), 70);
    EXPECT_EQ(lines()[1].text, u"A tide turns. a boat waits."_s);
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{2, 4, bold}}));
    EXPECT_EQ(lines()[0].text, u"A MATE"_s);
    EXPECT_EQ(lines()[5].text, u"A  tide turns. a boat waits."_s);
    const auto shown = [&] {
        const QList<ScriptTextView::Paragraph> paragraphs = view->paragraphs();
        for (qsizetype i = 0; i < lines().size(); ++i) {
            EXPECT_EQ(paragraphs[i].text, lines()[i].text) << i;
            EXPECT_EQ(paragraphs[i].styles, lines()[i].styles) << i;
        }
    };
    shown();
    document->undoStack()->undo();
    EXPECT_EQ(text(), before);
    EXPECT_EQ(lines(), original);
    shown();
    document->undoStack()->redo();
    shown();
}

// Insert Note puts a note at the caret with its placeholder selected, so typing is the note;
// the omitted style set and cleared on a selection omits and restores it; a section's level
// and a centred line stay through typing in them. Each is a step Undo takes back.
TEST_F(EditorTest, NotesOmittedTextAndOutlineMarksAreStepsTheViewKeeps) {
    ScriptLine act{Element::section, u"ACT ONE"_s};
    act.level = 2;
    ScriptLine end{Element::action, u"THE END"_s};
    end.centred = true;
    open({act, line(Element::action, u"Rain falls."_s), end});
    caretAt(view->paragraphs()[1].range.location + 4);
    view->insertNote(u"Insert Note"_s);
    EXPECT_EQ(lines()[1].text, u"Rain Note falls."_s);
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{5, 4, TextStyle::note}}));
    EXPECT_EQ(view->textCursor().selectedText(), u"Note"_s);
    EXPECT_EQ(document->undoStack()->undoText(), u"Insert Note"_s);
    QTest::keyClicks(view, u"why"_s);
    EXPECT_EQ(lines()[1].text, u"Rain why falls."_s);
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{5, 3, TextStyle::note}}));

    // Omitted and restored.
    QTextCursor c(view->document());
    c.setPosition(view->paragraphs()[1].range.location);
    c.setPosition(view->paragraphs()[1].range.location + 4, QTextCursor::KeepAnchor);
    view->setTextCursor(c);
    view->toggleStyle(TextStyle::omitted, u"Omitted"_s);
    EXPECT_EQ(lines()[1].styles,
              (QList<StyleRun>{{0, 4, TextStyle::omitted}, {5, 3, TextStyle::note}}));
    EXPECT_TRUE(view->paragraphs()[1].styles == lines()[1].styles);
    view->toggleStyle(TextStyle::omitted, u"Omitted"_s);
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{5, 3, TextStyle::note}}));

    // Typing in the section and the centred line keeps their marks.
    caretAt(view->paragraphs()[0].range.location + 3);
    QTest::keyClicks(view, u"X"_s);
    caretAt(view->paragraphs()[2].range.location + 3);
    QTest::keyClicks(view, u"Y"_s);
    EXPECT_EQ(lines()[0].text, u"ACTX ONE"_s);
    EXPECT_EQ(lines()[0].level, 2);
    EXPECT_EQ(lines()[2].text, u"THEY END"_s);
    EXPECT_TRUE(lines()[2].centred);
    while (document->undoStack()->canUndo())
        document->undoStack()->undo();
    EXPECT_EQ(lines()[1].text, u"Rain falls."_s);
    EXPECT_TRUE(lines()[1].styles.isEmpty());
    EXPECT_EQ(lines()[0].level, 2);
    EXPECT_TRUE(lines()[2].centred);
}
