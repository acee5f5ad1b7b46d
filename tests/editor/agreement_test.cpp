// The document's lines and the view's paragraphs agree whatever the user does, and the history
// takes every change back and forth without losing a character.
#include "editor_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>

namespace {

void setClipboard(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}

// The lines the view shows, as the document must hold them.
QList<ScriptLine> shownLines(const ScriptTextView* view) {
    QList<ScriptLine> result;
    for (const auto& p : view->paragraphs()) {
        QString text = p.text;
        for (QChar& c : text) {
            if (isNewline(c.unicode()))
                c = u' ';
        }
        result.append(ScriptLine{Element::inferred(text, view->element(p.range)), text, p.styles,
                                 p.dualDialogue, p.sceneNumber});
    }
    return result;
}

} // namespace

TEST_F(EditorTest, AHugePasteWithMixedLineEndingsIsKeptWholeThroughUndoAndRedo) {
    load({line(Element::action, u"Before after"_s)});
    caretAt(7);
    // About 5 MB: paragraphs ended by CR, LF or CRLF in turn.
    const QStringList endings{u"\r"_s, u"\n"_s, u"\r\n"_s};
    QString pasted;
    QList<QString> expectedTexts;
    for (int i = 0; pasted.size() < 2'600'000; ++i) {
        const QString text = u"Paragraph %1 of the long paste, with some words."_s.arg(i);
        pasted += text + endings[i % 3];
        expectedTexts.append(text);
    }
    setClipboard(pasted);
    press(Qt::Key_V, Qt::ControlModifier);

    auto texts = [this] {
        QList<QString> result;
        for (const ScriptLine& l : lines())
            result.append(l.text);
        return result;
    };
    // The pasted text ends with a line ending, so "after" starts a paragraph of its own.
    QList<QString> want{u"Before "_s + expectedTexts[0]};
    for (qsizetype i = 1; i < expectedTexts.size(); ++i)
        want.append(expectedTexts[i]);
    want.append(u"after"_s);
    ASSERT_EQ(texts().size(), want.size());
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(lines(), shownLines(view));
    EXPECT_TRUE(document->isEdited());

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Before after"_s)}));
    EXPECT_EQ(text(), u"Before after"_s);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(texts(), want);
    EXPECT_EQ(lines(), shownLines(view));
}

// Random typing, deleting, Tab, Backtab, Return, Shift+Return, paste, undo and redo: after each
// step the document holds what the view shows; undoing everything gives the start back and
// redoing everything the end, step by step as they were.
class RandomEditing : public EditorTest, public ::testing::WithParamInterface<quint32> {
protected:
    // With `styled`, the lines carry emphasis and marks, and the steps include changing them
    // and copying and pasting inside the application.
    void run(const QList<ScriptLine>& start, bool styled);
};

TEST_P(RandomEditing, KeepsDocumentViewAndHistoryInStep) {
    QList<ScriptLine> start;
    for (int i = 0; i < 12; ++i)
        start.append(line(Element::allCases()[i % 7], u"Line %1 words"_s.arg(i)));
    // Characters the text edit would take for separators or objects.
    start[3].text += u"\uFDD0\uFDD1"_s;
    start[8].text.insert(2, u"\uFFFC\u0000\uFDD0"_s);
    open(start);
    run(start, false);
}

// The same with emphasis, dual-dialogue marks and scene numbers: none is lost or moved off the
// text it covers, whatever the step.
TEST_P(RandomEditing, KeepsStylesAndMarksInStep) {
    QList<ScriptLine> start;
    for (int i = 0; i < 14; ++i)
        start.append(line(Element::allCases()[i % 7], u"Line %1 words here"_s.arg(i)));
    start[3].text += u"\uFDD0\uFDD1"_s;
    start[8].text.insert(2, u"\uFFFC\u0000\uFDD0"_s);
    for (int i = 0; i < 14; i += 2)
        start[i].styles = {StyleRun{1, 3, quint8(1 + i % 7)}, StyleRun{7, 4, TextStyle::bold}};
    start[3].styles = {StyleRun{10, 7, TextStyle::italic}}; // over the stand-ins
    start[0].sceneNumber = u"12A"_s;
    start[7].sceneNumber = u"4"_s;
    // A second speaker: cue, dialogue, cue.
    start[9].element = Element::dialogue;
    start[10].element = Element::character;
    start[10].dualDialogue = true;
    load(start);
    document->markWritten();
    ASSERT_EQ(lines(), start);
    ASSERT_EQ(shownLines(view), start);
    run(start, true);
}

void RandomEditing::run(const QList<ScriptLine>& start, bool styled) {
    QRandomGenerator random(GetParam());
    const QStringList snippets{
        u"x"_s,    u"int. hall - day"_s, u"\r\n"_s,     u"a\rb\nEXT. ROAD"_s,
        u"ANNA"_s, u"\u00e9\u2028z"_s,   u"1\u20292"_s, u"\uFDD0x\uFDD1\n\uFFFC"_s,
        QString(),                  // an empty text: nothing is pasted
        u"\0"_s};                   // no text at all: an image
    QList<QString> history{text()}; // the text after each step that changed something
    for (int step = 0; step < 400; ++step) {
        const int length = view->document()->characterCount() - 1;
        const int at = int(random.bounded(length + 1));
        const int span = int(random.bounded(std::min(20, length - at) + 1));
        const int op = int(random.bounded(styled ? 14 : 10));
        switch (op) {
        case 0:
            caretAt(at);
            type(u"ab "_s);
            break;
        case 1:
            caretAt(at, span);
            press(Qt::Key_Backspace);
            break;
        case 2:
            caretAt(at, span);
            if (const QString snippet = snippets[random.bounded(snippets.size())];
                snippet == u"\0"_s) {
                auto* image = new QMimeData;
                image->setImageData(QImage(4, 4, QImage::Format_RGB32));
                QGuiApplication::clipboard()->setMimeData(image);
            } else {
                setClipboard(snippet);
            }
            press(Qt::Key_V, Qt::ControlModifier);
            break;
        case 3:
            caretAt(at);
            press(Qt::Key_Return);
            break;
        case 4:
            caretAt(at);
            press(Qt::Key_Return, Qt::ShiftModifier);
            break;
        case 5:
            caretAt(at, span);
            press(Qt::Key_Tab);
            break;
        case 6:
            caretAt(at, span);
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            break;
        case 7:
        case 8:
            press(Qt::Key_Z, Qt::ControlModifier);
            break;
        case 9:
            press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case 10:
            caretAt(at, span);
            view->toggleStyle(quint8(1 << random.bounded(3)), u"Bold"_s);
            break;
        case 11:
            // Copied and pasted inside the application, elsewhere.
            caretAt(at, span);
            press(Qt::Key_C, Qt::ControlModifier);
            caretAt(int(random.bounded(length + 1)));
            press(Qt::Key_V, Qt::ControlModifier);
            break;
        case 12:
            caretAt(at);
            view->setDualDialogue(!view->isDualDialogue(), u"Dual Dialogue"_s);
            break;
        case 13:
            caretAt(at);
            view->setSceneNumber(random.bounded(2) ? QString::number(step) : QString(),
                                 u"Set Scene Number"_s);
            break;
        }
        ASSERT_EQ(lines(), shownLines(view))
            << "after step " << step << " (operation " << op << " at " << at << ")";
        ASSERT_EQ(document->isEdited(), !document->undoStack()->isClean());
    }
    const QList<ScriptLine> end = lines();
    const QString endText = text();
    QUndoStack* stack = document->undoStack();
    const int index = stack->index();
    while (stack->canUndo()) {
        stack->undo();
        ASSERT_EQ(lines(), shownLines(view)) << "undoing at " << stack->index();
    }
    EXPECT_EQ(lines(), start);
    EXPECT_FALSE(document->isEdited());
    while (stack->canRedo()) {
        stack->redo();
        ASSERT_EQ(lines(), shownLines(view)) << "redoing at " << stack->index();
    }
    stack->setIndex(index);
    EXPECT_EQ(lines(), end);
    EXPECT_EQ(text(), endText);

    if (styled) {
        // Shown afresh, the lines read the same.
        load(end);
        EXPECT_EQ(lines(), end);
        EXPECT_EQ(shownLines(view), end);
        return;
    }
    // Saved and opened again, the screenplay reads the same.
    Screenplay saved;
    saved.lines = end;
    auto reread = Screenplay::decoded(saved.encoded());
    ASSERT_TRUE(reread.ok());
    open(reread.value().lines);
    EXPECT_EQ(lines(), end);
    EXPECT_EQ(shownLines(view), end);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditing, ::testing::Values(20261230u, 28u, 5u));

// A paragraph that became a scene heading by its text, then a paste that ends with a line
// break after it: the new empty paragraph is of the trailing element, and undoing a later
// change elsewhere leaves it so.
TEST_F(EditorTest, AnEmptyLastParagraphKeepsItsElementThroughUndo) {
    load({line(Element::action, u"Walk."_s), line(Element::action, QString())}, {6, 0});
    type(u"int. house"_s);
    ASSERT_EQ(lines()[1].element, Element::scene);
    setClipboard(u"\n"_s);
    press(Qt::Key_V, Qt::ControlModifier);
    const QList<ScriptLine> pasted{line(Element::action, u"Walk."_s),
                                   line(Element::scene, u"int. house"_s),
                                   line(Element::action, QString())};
    ASSERT_EQ(lines(), pasted);
    caretAt(0);
    type(u"x"_s);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), pasted);
    EXPECT_EQ(shownLines(view), pasted);
    EXPECT_EQ(view->trailing(), Element::action);
}

// Two keystrokes typed over selections that reach across a paragraph break, the second ending
// where the first left the caret: one entry of the history, whose redo joins paragraphs twice.
// The view shows the lines after each change, not a paragraph that is no longer there.
TEST_F(EditorTest, TypingOverSelectionsAcrossParagraphsIsShownThroughUndoAndRedo) {
    ScriptLine ben = line(Element::character, u"BEN"_s);
    ben.dualDialogue = true;
    open({line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Hi there."_s), ben,
          line(Element::dialogue, u"Ho."_s)});
    const QList<ScriptLine> start = lines();
    const auto at = [&](int paragraph, int offset) {
        return view->document()->findBlockByNumber(paragraph).position() + offset;
    };
    // "BE|N" to the end of "Ho.", then "Hi t|here." to where the caret is.
    caretAt(at(2, 2), at(3, 3) - at(2, 2));
    type(u"Q"_s);
    caretAt(at(1, 4), view->textCursor().position() - at(1, 4));
    type(u"Q"_s);
    const QList<ScriptLine> end = lines();
    ASSERT_EQ(end.size(), 2);
    EXPECT_EQ(end[1].text, u"Hi tQ"_s);
    ASSERT_EQ(shownLines(view), end);
    QUndoStack* stack = document->undoStack();
    while (stack->canUndo())
        stack->undo();
    EXPECT_EQ(lines(), start);
    EXPECT_EQ(shownLines(view), start);
    while (stack->canRedo())
        stack->redo();
    EXPECT_EQ(lines(), end);
    EXPECT_EQ(shownLines(view), end);
    EXPECT_EQ(text(), u"ANNA\nHi tQ"_s);
}

// Backspace held at the start of a paragraph takes the empty lines above it one by one, as one
// entry of the history; its redo joins them again, and the view shows the paragraph once.
TEST_F(EditorTest, BackspaceOverEmptyLinesIsShownOnceThroughUndoAndRedo) {
    open({line(Element::action, u"One."_s), line(Element::action, QString()),
          line(Element::action, QString()), line(Element::action, QString()),
          line(Element::action, u"Five."_s)});
    const QList<ScriptLine> start = lines();
    caretAt(view->document()->findBlockByNumber(4).position());
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Backspace);
    const QList<ScriptLine> end = lines();
    ASSERT_EQ(text(), u"One.\nFive."_s);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), start);
    EXPECT_EQ(shownLines(view), start);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lines(), end);
    EXPECT_EQ(shownLines(view), end);
    EXPECT_EQ(text(), u"One.\nFive."_s);
}
