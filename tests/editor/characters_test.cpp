// Characters the text edit would take for something else, and pastes of nothing: opening,
// editing, copying and saving keep every paragraph exactly as it was.
#include "editor_fixture.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTemporaryDir>

#include <functional>

namespace {

void setClipboard(QMimeData* data) {
    QGuiApplication::clipboard()->setMimeData(data);
}

void setClipboardText(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    setClipboard(data);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void waitFor(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Special {
    const char* name;
    char16_t unit;
};

// Every character the text edit treats specially or that is easily mangled on the way: block
// and frame separators, the object replacement, control characters, lone surrogates, the
// no-break space that plain-text export turns into a space, noncharacters, and the editor's
// own stand-in. (A byte order mark at the start of a paragraph does not survive the project
// file's JSON parser; the paste cases below hold it.)
const Special specials[] = {
    {"U+FDD0 frame start", 0xFDD0},
    {"U+FDD1 frame end", 0xFDD1},
    {"U+FFFC object replacement", 0xFFFC},
    {"U+0000", 0x0000},
    {"U+0001", 0x0001},
    {"tab", 0x0009},
    {"U+001F", 0x001F},
    {"U+007F", 0x007F},
    {"U+00A0 no-break space", 0x00A0},
    {"U+FFFE", 0xFFFE},
    {"U+FFFF", 0xFFFF},
    {"U+FDD2", 0xFDD2},
    {"U+FFFD replacement", 0xFFFD},
    {"U+E000 private use", 0xE000},
    {"lone high surrogate", 0xD800},
    {"lone low surrogate", 0xDC00},
};

} // namespace

TEST_F(EditorTest, SpecialCharactersSurviveOpenEditAndSaveByteForByte) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QStringList skipped;
    for (const Special& special : specials) {
        SCOPED_TRACE(special.name);
        const QString c(QChar(special.unit));
        const QList<ScriptLine> original{
            line(Element::scene, u"INT. HALL "_s + c + u" NIGHT"_s),
            line(Element::action, c + u"a"_s + c + c + u"b"_s + c),
            line(Element::character, u"AN"_s + c + u"NA"_s),
            line(Element::dialogue, c),
            line(Element::action, u"He leaves."_s),
        };
        Screenplay screenplay;
        screenplay.lines = original;
        const QByteArray bytes = screenplay.encoded();
        auto decoded = Screenplay::decoded(bytes);
        ASSERT_TRUE(decoded.ok());
        if (decoded.value().lines != original) {
            // The project file itself does not keep it; nothing for the editor to do.
            skipped.append(QString::fromLatin1(special.name));
            continue;
        }
        const QString path = directory.filePath(u"special.orlithscript"_s);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }

        editor.reset();
        document = std::make_unique<ScriptDocument>();
        ASSERT_FALSE(document->readFrom(path));
        document->setAutosaveInterval(20);
        editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(700, 500);
        editor->show();
        view = editor->textView();
        view->setFocus();

        // One paragraph per line, each as it was, and nothing edited.
        EXPECT_EQ(view->document()->blockCount(), original.size());
        ASSERT_EQ(view->paragraphs().size(), original.size());
        for (qsizetype i = 0; i < original.size(); ++i)
            EXPECT_EQ(view->paragraphs()[i].text, original[i].text) << "paragraph " << i;
        EXPECT_EQ(lines(), original);
        EXPECT_FALSE(document->isEdited());
        waitFor(80);
        EXPECT_EQ(contents(path), bytes);

        // Copying the special paragraphs gives their characters back.
        caretAt(0, view->document()->characterCount() - 1);
        press(Qt::Key_C, Qt::ControlModifier);
        QStringList texts;
        for (const ScriptLine& l : original)
            texts.append(l.text);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), texts.join(u'\n'));

        // Restyled by Tab and by Return, and edited elsewhere: the special paragraphs stay.
        caretAt(view->paragraphs()[1].range.location + 2);
        press(Qt::Key_Tab);
        caretAt(view->paragraphs()[2].range.location + 5);
        press(Qt::Key_Return);
        press(Qt::Key_Backspace);
        caretAtEnd();
        type(u" Fast."_s);
        QList<ScriptLine> expected = original;
        expected[1].element = Element(Element::action).nextOnTab();
        expected[4].text += u" Fast."_s;
        EXPECT_EQ(lines(), expected);
        ASSERT_FALSE(document->saveTo(path));
        Screenplay saved;
        saved.lines = expected;
        EXPECT_EQ(contents(path), saved.encoded());

        // Undone to the start, the document is the file as it was opened.
        while (document->undoStack()->canUndo())
            document->undoStack()->undo();
        EXPECT_EQ(lines(), original);
        EXPECT_EQ(view->paragraphs().size(), original.size());
    }
    EXPECT_EQ(skipped, QStringList()) << skipped.join(u", "_s).toStdString();
}

TEST_F(EditorTest, OpeningChangesNoParagraphEvenOneThatReadsLikeAHeading) {
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(u"heading.orlithscript"_s);
    Screenplay screenplay;
    screenplay.lines = {line(Element::action, u"INT. HOUSE - DAY"_s),
                        line(Element::action, u"He sits."_s)};
    const QByteArray bytes = screenplay.encoded();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    editor.reset();
    document = std::make_unique<ScriptDocument>();
    ASSERT_FALSE(document->readFrom(path));
    document->setAutosaveInterval(20);
    editor = std::make_unique<ScriptEditor>(document.get());
    view = editor->textView();
    EXPECT_EQ(lines(), screenplay.lines);
    EXPECT_FALSE(document->isEdited());
    waitFor(80);
    EXPECT_EQ(contents(path), bytes);
    // Once the writer edits it, it is recognised as they type.
    caretAt(16);
    type(u"!"_s);
    EXPECT_EQ(lines()[0], line(Element::scene, u"INT. HOUSE - DAY!"_s));
}

// What a paste puts into the paragraphs: line endings end paragraphs, the paragraph separator
// does not, and block or frame separators are characters like any other.
TEST_F(EditorTest, PastedSeparatorsAndLineEndings) {
    struct Case {
        const char* name;
        QString pasted;
        QList<QString> texts; // of the document after pasting into "Ab" between A and b
    };
    const Case cases[] = {
        {"paragraph separator", u"1\u20292"_s, {u"A1 2b"_s}},
        {"line separator", u"1\u20282"_s, {u"A1 2b"_s}},
        {"frame start and end", u"1\uFDD0\uFDD12"_s, {u"A1\uFDD0\uFDD12b"_s}},
        {"object replacement", u"\uFFFC"_s, {u"A\uFFFCb"_s}},
        {"byte order mark", u"\uFEFF\uFEFF"_s, {u"A\uFEFF\uFEFFb"_s}},
        {"CR LF, CR and LF", u"1\r\n2\r3\n4"_s, {u"A1"_s, u"2"_s, u"3"_s, u"4b"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({line(Element::action, u"Ab"_s)});
        caretAt(1);
        setClipboardText(c.pasted);
        press(Qt::Key_V, Qt::ControlModifier);
        QList<QString> texts;
        for (const ScriptLine& l : lines())
            texts.append(l.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(view->document()->blockCount(), c.texts.size());
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"Ab"_s)}));
        EXPECT_FALSE(document->isEdited());
    }
}

// Nothing to paste, or nothing of text: the paste does nothing, a selection stays, and nothing
// enters the history.
TEST_F(EditorTest, PastingNothingOrNoTextDoesNothing) {
    struct Case {
        const char* name;
        std::function<QMimeData*()> make;
    };
    const Case cases[] = {
        {"an empty clipboard", [] { return new QMimeData; }},
        {"an empty text",
         [] {
             auto* data = new QMimeData;
             data->setText(QString());
             return data;
         }},
        {"an image",
         [] {
             auto* data = new QMimeData;
             QImage image(8, 8, QImage::Format_RGB32);
             image.fill(Qt::red);
             data->setImageData(image);
             return data;
         }},
        {"rich text without plain text",
         [] {
             auto* data = new QMimeData;
             data->setHtml(u"<b>bold</b>"_s);
             return data;
         }},
    };
    const QList<ScriptLine> start{line(Element::character, u"ANNA"_s),
                                  line(Element::dialogue, u"Hello."_s)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(start);
        caretAt(2, 5);
        setClipboard(c.make());
        press(Qt::Key_V, Qt::ControlModifier);
        QGuiApplication::clipboard()->clear();
        press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(lines(), start);
        EXPECT_EQ(selection(), (TextSelection{2, 5}));
        EXPECT_FALSE(document->isEdited());
        EXPECT_EQ(document->undoStack()->count(), 0);

        // Dropped onto the text, it is refused.
        QMimeData* dropped = c.make();
        const QPoint at = view->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, dropped, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        delete dropped;
        EXPECT_EQ(lines(), start);
        EXPECT_FALSE(document->isEdited());
    }
}

// Text an input method commits goes in as typed text does: separators stay characters, and
// over a selection it takes the element of the paragraph where the selection starts.
TEST_F(EditorTest, CommittedInputMethodTextIsTypedText) {
    open({line(Element::character, u"ANNA"_s), line(Element::dialogue, u"Hi."_s),
          line(Element::action, u"Go."_s)});
    caretAt(7);
    QInputMethodEvent commit;
    commit.setCommitString(u"\uFDD0!\u2029"_s);
    QCoreApplication::sendEvent(view, &commit);
    EXPECT_EQ(lines()[1], line(Element::dialogue, u"Hi\uFDD0! ."_s));
    EXPECT_EQ(view->document()->blockCount(), 3);

    QTextCursor backwards(view->document());
    backwards.setPosition(view->paragraphs()[2].range.location + 1);
    backwards.setPosition(view->paragraphs()[1].range.location, QTextCursor::KeepAnchor);
    view->setTextCursor(backwards);
    QInputMethodEvent over;
    over.setCommitString(u"\u00e9"_s);
    QCoreApplication::sendEvent(view, &over);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"ANNA"_s),
                                          line(Element::dialogue, u"\u00e9o."_s)}));
}

// A separator an input method commits while it goes on composing is kept as the character it
// is, in the file and through undo and redo, and the composition goes on.
TEST_F(EditorTest, ASeparatorCommittedWhileComposingIsKept) {
    open({line(Element::action, u"ab"_s)});
    caretAt(1);
    QInputMethodEvent compose(u"x"_s, {});
    QCoreApplication::sendEvent(view, &compose);
    QInputMethodEvent first(u"y"_s, {});
    first.setCommitString(u"\uFDD0"_s);
    QCoreApplication::sendEvent(view, &first);
    EXPECT_EQ(lines()[0].text, u"a\uFDD0b"_s);
    QInputMethodEvent second(u"y"_s, {});
    second.setCommitString(u"\uFDD1"_s);
    QCoreApplication::sendEvent(view, &second);
    QInputMethodEvent done;
    done.setCommitString(u"y"_s);
    QCoreApplication::sendEvent(view, &done);
    EXPECT_EQ(lines()[0].text, u"a\uFDD0\uFDD1yb"_s);
    while (document->undoStack()->canUndo())
        document->undoStack()->undo();
    EXPECT_EQ(lines()[0].text, u"ab"_s);
    while (document->undoStack()->canRedo())
        document->undoStack()->redo();
    EXPECT_EQ(lines()[0].text, u"a\uFDD0\uFDD1yb"_s);
    EXPECT_EQ(view->paragraphs()[0].text, u"a\uFDD0\uFDD1yb"_s);
}

// The separator committed while composing and the character behind its stand-in are one step:
// no line, and no state the history goes back to, ever holds the stand-in.
TEST_F(EditorTest, ASeparatorCommittedWhileComposingIsOneStep) {
    open({line(Element::action, u"ab"_s)});
    caretAt(1);
    const int before = document->undoStack()->count();
    QInputMethodEvent compose(u"x"_s, {});
    QCoreApplication::sendEvent(view, &compose);
    QInputMethodEvent commit(u"y"_s, {});
    commit.setCommitString(u"\uFDD0"_s);
    QCoreApplication::sendEvent(view, &commit);
    EXPECT_EQ(lines()[0].text, u"a\uFDD0b"_s);
    EXPECT_EQ(document->undoStack()->count(), before + 1);
    document->undoStack()->undo();
    EXPECT_EQ(lines()[0].text, u"ab"_s);
    document->undoStack()->redo();
    EXPECT_EQ(lines()[0].text, u"a\uFDD0b"_s);
}

// A paragraph opened as action that reads like a heading stays action through the undo and
// redo of an edit that took it in: the file says what the view shows.
TEST_F(EditorTest, AHeadingLikeActionParagraphStaysActionThroughUndoAndRedo) {
    const QList<ScriptLine> start{line(Element::action, u"INT. HOUSE - DAY"_s),
                                  line(Element::action, u"He sits."_s)};
    open(start);
    caretAt(3, 17); // from inside the first paragraph into the second
    type(u"x"_s);
    ASSERT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"INTxsits."_s)}));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), start);
    EXPECT_EQ(tagOf(0), Element::action);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), start);
    EXPECT_EQ(tagOf(0), Element::action);
    // Typing elsewhere afterwards leaves it as it is.
    caretAtEnd();
    type(u" Fast."_s);
    EXPECT_EQ(lines()[0], start[0]);
}
