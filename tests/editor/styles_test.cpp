// Emphasis and paragraph marks stay on the text they cover through every kind of edit.
#include "editor_fixture.h"

#include "interchange/final_draft.h"
#include "interchange/fountain.h"
#include "pdf/script_pdf.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTemporaryDir>

namespace {

constexpr quint8 bold = TextStyle::bold;
constexpr quint8 italic = TextStyle::italic;
constexpr quint8 underline = TextStyle::underline;

ScriptLine styled(Element element, const QString& text, QList<StyleRun> runs) {
    ScriptLine l{element, text};
    l.styles = std::move(runs);
    return l;
}

} // namespace

TEST_F(EditorTest, EmphasisFollowsItsTextThroughTypingReturnTabAndUndo) {
    load({styled(Element::action, u"Walk in now."_s, {{5, 2, bold}})});
    document->markWritten();
    // Typed inside the run, a character takes its emphasis; typed before it, not.
    caretAt(6);
    type(u"X"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{5, 3, bold}}));
    caretAt(0);
    type(u"So "_s);
    EXPECT_EQ(lines()[0].text, u"So Walk iXn now."_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{8, 3, bold}}));
    // Return inside the run splits it between the two paragraphs.
    caretAt(9);
    press(Qt::Key_Return);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{8, 1, bold}}));
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{0, 2, bold}}));
    // Tab changes the element, not the emphasis.
    press(Qt::Key_Tab);
    EXPECT_NE(lines()[1].element, Element::action);
    EXPECT_EQ(lines()[1].styles, (QList<StyleRun>{{0, 2, bold}}));
    // Undo takes every step back, emphasis included; redo brings them again.
    const QList<ScriptLine> end = lines();
    QUndoStack* stack = document->undoStack();
    while (stack->canUndo())
        stack->undo();
    EXPECT_EQ(lines(),
              (QList<ScriptLine>{styled(Element::action, u"Walk in now."_s, {{5, 2, bold}})}));
    EXPECT_EQ(view->paragraphs()[0].styles, (QList<StyleRun>{{5, 2, bold}}));
    while (stack->canRedo())
        stack->redo();
    EXPECT_EQ(lines(), end);
    EXPECT_EQ(view->paragraphs()[1].styles, (QList<StyleRun>{{0, 2, bold}}));
}

TEST_F(EditorTest, ACueFinishedByReturnIsUpperCasedWithItsEmphasis) {
    load({styled(Element::character, u"  anna"_s, {{2, 2, italic}})});
    caretAtEnd();
    press(Qt::Key_Return);
    ASSERT_GE(lines().size(), 1);
    EXPECT_EQ(lines()[0].text, u"ANNA"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 2, italic}}));
}

TEST_F(EditorTest, TogglingAStyleIsOneNamedStepAndTakesItOffWhenAllHaveIt) {
    load({styled(Element::action, u"One two three"_s, {{4, 3, bold}})});
    document->markWritten();
    caretAt(0, 7);
    view->toggleStyle(bold, u"Bold"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 7, bold}}));
    EXPECT_EQ(document->undoStack()->undoText(), u"Bold"_s);
    EXPECT_EQ(view->currentStyles(), bold);
    view->toggleStyle(bold, u"Bold"_s);
    EXPECT_TRUE(lines()[0].styles.isEmpty());
    view->toggleStyle(italic | underline, u"Italic"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 7, italic | underline}}));
    EXPECT_EQ(document->undoStack()->count(), 3);
    document->undoStack()->undo();
    document->undoStack()->undo();
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 7, bold}}));
    // With no selection, for what is typed next; the text is untouched until then.
    caretAtEnd();
    view->toggleStyle(underline, u"Underline"_s);
    EXPECT_EQ(document->undoStack()->index(), 1);
    type(u"!!"_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 7, bold}, {13, 2, underline}}));
}

TEST_F(EditorTest, CopyAndPasteInsideTheApplicationKeepEmphasisOthersGetText) {
    load({styled(Element::action, u"Loud and quiet."_s, {{0, 4, bold | underline}})});
    caretAt(0, 8);
    press(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), u"Loud and"_s);
    EXPECT_FALSE(copied->hasHtml());
    caretAtEnd();
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(lines()[0].text, u"Loud and quiet.Loud and"_s);
    EXPECT_EQ(lines()[0].styles,
              (QList<StyleRun>{{0, 4, bold | underline}, {15, 4, bold | underline}}));
    // Text from another application is typed text: in the emphasis of the character before.
    auto* plain = new QMimeData;
    plain->setText(u"Soft"_s);
    QGuiApplication::clipboard()->setMimeData(plain);
    caretAt(9);
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(lines()[0].text, u"Loud and Softquiet.Loud and"_s);
    EXPECT_EQ(lines()[0].styles,
              (QList<StyleRun>{{0, 4, bold | underline}, {19, 4, bold | underline}}));
}

// A split paragraph's new half takes no mark, unless Return was pressed at the paragraph's
// start: the mark goes with the text.
TEST_F(EditorTest, MarksStayWithTheirParagraphWhenItIsSplit) {
    ScriptLine heading{Element::scene, u"INT. HALL - DAY"_s};
    heading.sceneNumber = u"7A"_s;
    load({heading, line(Element::action, u"Rain."_s)});
    caretAt(5);
    press(Qt::Key_Return);
    ASSERT_EQ(lines().size(), 3);
    EXPECT_EQ(lines()[0].sceneNumber, u"7A"_s);
    EXPECT_EQ(lines()[1].sceneNumber, QString());
    document->undoStack()->undo();
    caretAt(0);
    press(Qt::Key_Return);
    ASSERT_EQ(lines().size(), 3);
    EXPECT_EQ(lines()[0].sceneNumber, QString());
    EXPECT_EQ(lines()[1].text, u"INT. HALL - DAY"_s);
    EXPECT_EQ(lines()[1].sceneNumber, u"7A"_s);
    // Action chosen for it leaves the heading one, number and all: no entry.
    document->undoStack()->undo();
    caretAt(0);
    const int entries = document->undoStack()->count();
    view->apply(Element::action);
    EXPECT_EQ(lines()[0].element, Element::scene);
    EXPECT_EQ(lines()[0].sceneNumber, u"7A"_s);
    EXPECT_EQ(view->paragraphs()[0].sceneNumber, u"7A"_s);
    EXPECT_EQ(document->undoStack()->count(), entries);
    // A cue turned into action drops its dual mark; undo brings it back.
    load({line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Now!"_s),
          line(Element::character, u"BEN"_s)});
    caretAt(view->paragraphs()[2].range.location);
    view->setDualDialogue(true, u"Dual Dialogue"_s);
    view->apply(Element::action);
    EXPECT_FALSE(lines()[2].dualDialogue);
    document->undoStack()->undo();
    EXPECT_TRUE(lines()[2].dualDialogue);
    EXPECT_TRUE(view->paragraphs()[2].dualDialogue);
}

TEST_F(EditorTest, DualDialogueNeedsASpeechRightBefore) {
    load({line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Now!"_s),
          line(Element::character, u"BEN"_s), line(Element::dialogue, u"Never!"_s),
          line(Element::character, u"CARL"_s), line(Element::dialogue, u"Me too."_s)});
    caretAt(0);
    EXPECT_FALSE(view->canMarkDualDialogue());
    caretAt(view->paragraphs()[2].range.location);
    ASSERT_TRUE(view->canMarkDualDialogue());
    view->setDualDialogue(true, u"Dual Dialogue"_s);
    EXPECT_TRUE(lines()[2].dualDialogue);
    EXPECT_EQ(document->undoStack()->undoText(), u"Dual Dialogue"_s);
    // The speech before CARL is already the second of a pair.
    caretAt(view->paragraphs()[4].range.location);
    EXPECT_FALSE(view->canMarkDualDialogue());
    // A cue that becomes dialogue loses its mark.
    caretAt(view->paragraphs()[2].range.location);
    press(Qt::Key_Tab);
    EXPECT_NE(lines()[2].element, Element::character);
    EXPECT_FALSE(lines()[2].dualDialogue);
    document->undoStack()->undo();
    EXPECT_TRUE(lines()[2].dualDialogue);
    document->undoStack()->undo();
    EXPECT_FALSE(lines()[2].dualDialogue);
    EXPECT_FALSE(view->paragraphs()[2].dualDialogue);
}

// The pair is marked in the margin, from the first cue to the end of the taller speech.
TEST_F(EditorTest, ADualDialogueIsMarkedInTheMargin) {
    auto marked = [this] {
        const QImage shot = view->viewport()->grab().toImage();
        int rows = 0;
        for (int y = 0; y < shot.height(); ++y)
            rows += shot.pixel(18, y) != shot.pixel(28, y) ? 1 : 0; // against the bare margin
        return rows;
    };
    editor->resize(900, 500); // the whole page's width: nothing scrolled sideways
    QList<ScriptLine> lines{line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Now!"_s),
                            line(Element::character, u"BEN"_s), line(Element::dialogue, u"No!"_s),
                            line(Element::action, u"They stop."_s)};
    load(lines);
    QCoreApplication::processEvents();
    EXPECT_EQ(marked(), 0);
    lines[2].dualDialogue = true;
    load(lines);
    QCoreApplication::processEvents();
    // Two speeches of two one-line paragraphs, side by side: more than a line's height.
    EXPECT_GT(marked(), 16 + 8);
}

// Committed input method text is typed text: it takes the emphasis around it, separators and
// composing included, and a stand-in keeps its emphasis through undo.
TEST_F(EditorTest, InputMethodTextTakesTheEmphasisItIsTypedIn) {
    load({styled(Element::action, u"Loud words."_s, {{0, 4, bold | italic}})});
    document->markWritten();
    caretAt(2);
    QInputMethodEvent composing(u"e"_s, {});
    QCoreApplication::sendEvent(view, &composing);
    QInputMethodEvent accent;
    accent.setCommitString(u"\u00e9"_s);
    QCoreApplication::sendEvent(view, &accent);
    EXPECT_EQ(lines()[0].text, u"Lo\u00e9ud words."_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 5, bold | italic}}));
    QInputMethodEvent separator;
    separator.setCommitString(u"\uFDD0"_s);
    QCoreApplication::sendEvent(view, &separator);
    EXPECT_EQ(lines()[0].text, u"Lo\u00e9\uFDD0ud words."_s);
    EXPECT_EQ(lines()[0].styles, (QList<StyleRun>{{0, 6, bold | italic}}));
    document->undoStack()->undo();
    document->undoStack()->redo();
    EXPECT_EQ(view->paragraphs()[0].styles, (QList<StyleRun>{{0, 6, bold | italic}}));
}

// Joining paragraphs keeps the marks of the paragraph whose text comes first; an empty one
// before it gives way.
TEST_F(EditorTest, JoiningParagraphsKeepsTheMarksOfTheText) {
    ScriptLine heading{Element::scene, u"INT. HALL - DAY"_s};
    heading.sceneNumber = u"4"_s;
    load({line(Element::action, QString()), heading, line(Element::action, u"Rain."_s)});
    caretAt(1);
    press(Qt::Key_Backspace);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].text, u"INT. HALL - DAY"_s);
    EXPECT_EQ(lines()[0].sceneNumber, u"4"_s);
    document->undoStack()->undo();
    caretAt(0);
    press(Qt::Key_Delete);
    ASSERT_EQ(lines().size(), 2);
    EXPECT_EQ(lines()[0].sceneNumber, u"4"_s);
    // The heading joined to the action after it keeps its number.
    document->undoStack()->undo();
    caretAt(view->paragraphs()[1].range.location + 15);
    press(Qt::Key_Delete);
    EXPECT_EQ(lines()[1].text, u"INT. HALL - DAYRain."_s);
    EXPECT_EQ(lines()[1].sceneNumber, u"4"_s);
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A styled project with a dual pair and printed scene numbers goes through save, open, typing
// and save again with nothing lost, and every export reads back the same.
TEST_F(EditorTest, ProductionElementsSurviveSaveOpenTypeSaveAndEveryExport) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(u"produced.orlithscript"_s);
    Screenplay script;
    script.showSceneNumbers = true;
    ScriptLine heading{Element::scene, u"INT. HALL - DAY"_s};
    heading.sceneNumber = u"12A"_s;
    ScriptLine second{Element::character, u"BEN"_s};
    second.dualDialogue = true;
    script.lines = {heading,
                    styled(Element::action, u"A BANG and a whisper."_s,
                           {{2, 4, bold}, {7, 3, italic}, {13, 7, underline}}),
                    {Element::character, u"ANNA"_s},
                    {Element::dialogue, u"Now."_s},
                    second,
                    {Element::dialogue, u"Later."_s},
                    {Element::scene, u"EXT. ROAD - NIGHT"_s}};
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.encoded());
    }
    ASSERT_TRUE(fileBytes(path).contains("\"version\": 2"));

    editor.reset();
    document = std::make_unique<ScriptDocument>();
    ASSERT_FALSE(document->readFrom(path));
    editor = std::make_unique<ScriptEditor>(document.get());
    editor->resize(700, 500);
    editor->show();
    view = editor->textView();
    view->setFocus();
    EXPECT_EQ(lines(), script.lines);
    EXPECT_TRUE(document->script().showSceneNumbers);

    // Typed at the start of the styled paragraph: every run moves with its text.
    caretAt(view->paragraphs()[1].range.location);
    type(u"Oh, "_s);
    Screenplay expected = script;
    expected.lines[1] = styled(Element::action, u"Oh, A BANG and a whisper."_s,
                               {{6, 4, bold}, {11, 3, italic}, {17, 7, underline}});
    EXPECT_EQ(lines(), expected.lines);
    ASSERT_FALSE(document->saveTo(path));

    const Result<Screenplay> saved = Screenplay::decoded(fileBytes(path));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().lines, expected.lines);
    EXPECT_TRUE(saved.value().showSceneNumbers);
    ScriptDocument reopened;
    ASSERT_FALSE(reopened.readFrom(path));
    EXPECT_EQ(reopened.script().lines, expected.lines);

    const Result<QByteArray> pdf = ScriptPDF::render(saved.value());
    ASSERT_TRUE(pdf.ok());
    EXPECT_TRUE(pdf.value().startsWith("%PDF"));
    const Result<Screenplay> fountain = Fountain::read(Fountain::write(saved.value()));
    ASSERT_TRUE(fountain.ok());
    EXPECT_EQ(fountain.value().lines, expected.lines);
    const Result<Screenplay> fdx = FinalDraft::read(FinalDraft::write(saved.value()));
    ASSERT_TRUE(fdx.ok());
    EXPECT_EQ(fdx.value().lines, expected.lines);
    EXPECT_TRUE(fdx.value().showSceneNumbers);
}

// A version-1 project edited without emphasis, marks or numbers (bold put on and taken off
// again) is saved as version 1, with no empty members.
TEST_F(EditorTest, AVersionOneProjectEditedPlainlyStaysVersionOne) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(u"plain.orlithscript"_s);
    Screenplay script;
    script.lines = {{Element::scene, u"INT. HALL - DAY"_s},
                    {Element::action, u"Rain."_s},
                    {Element::character, u"ANNA"_s},
                    {Element::dialogue, u"Now."_s}};
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.encoded());
    }
    editor.reset();
    document = std::make_unique<ScriptDocument>();
    ASSERT_FALSE(document->readFrom(path));
    editor = std::make_unique<ScriptEditor>(document.get());
    editor->resize(700, 500);
    editor->show();
    view = editor->textView();
    view->setFocus();

    caretAt(view->paragraphs()[1].range.location, 4);
    view->toggleStyle(bold, u"Bold"_s);
    view->toggleStyle(bold, u"Bold"_s);
    caretAt(view->paragraphs()[1].range.location + 5);
    type(u" Wind."_s);
    ASSERT_FALSE(document->saveTo(path));

    Screenplay expected = script;
    expected.lines[1].text = u"Rain. Wind."_s;
    const QByteArray bytes = fileBytes(path);
    EXPECT_EQ(bytes, expected.encoded());
    EXPECT_TRUE(bytes.contains("\"version\": 1"));
    for (const char* member : {"styles", "dualDialogue", "sceneNumber", "showSceneNumbers"})
        EXPECT_FALSE(bytes.contains(member)) << member;
}
