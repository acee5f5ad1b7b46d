#pragma once

#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "test_app.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

inline QApplication& testApplication() {
    return TestSupport::application("editor_tests", [] {
        // Settings and word lists go to a folder of the test's own, never to the user's.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(u"config"_s).toUtf8());
        qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(u"data"_s).toUtf8());
    });
}

// A document with its editor in a shown window, driven through real key events.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        document = std::make_unique<ScriptDocument>();
        editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(700, 500);
        editor->show();
        view = editor->textView();
        view->setFocus();
        QCoreApplication::processEvents();
    }

    void TearDown() override {
        editor.reset();
        document.reset();
    }

    void load(const QList<ScriptLine>& lines, TextSelection selection = {0, 0},
              std::optional<Element> trailing = std::nullopt) {
        view->load(lines, selection,
                   trailing ? *trailing
                            : (lines.isEmpty() ? Element(Element::scene) : lines.last().element));
    }

    // A document read from a file holding `lines`, shown in a fresh editor: unedited, with an
    // empty history.
    void open(const QList<ScriptLine>& lines, TextSelection selection = {0, 0}) {
        editor.reset();
        document = std::make_unique<ScriptDocument>();
        Screenplay screenplay;
        screenplay.lines = lines;
        ASSERT_FALSE(document->read(screenplay.encoded()));
        editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(700, 500);
        editor->show();
        view = editor->textView();
        view->setFocus();
        view->setSelection(selection);
        ASSERT_FALSE(document->isEdited());
    }

    void type(const QString& text) { QTest::keyClicks(view, text); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, key, modifiers);
    }
    void caretAt(int location, int length = 0) { view->setSelection({location, length}); }
    void caretAtEnd() { caretAt(view->document()->characterCount() - 1); }

    const QList<ScriptLine>& lines() const { return document->script().lines; }
    QString text() const { return view->toPlainText(); }
    TextSelection selection() const { return view->selection(); }

    // The element tag stored on a paragraph, as the editor reads it.
    Element tagOf(int index) const {
        const auto paragraphs = view->paragraphs();
        return view->element(paragraphs.at(index).range);
    }

    void expectLayoutOfAFreshCopy();

    std::unique_ptr<ScriptDocument> document;
    std::unique_ptr<ScriptEditor> editor;
    ScriptTextView* view = nullptr;
};

inline ScriptLine line(Element element, const QString& text) {
    return ScriptLine{element, text};
}
