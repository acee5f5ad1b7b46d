// The document layer on its own: no widget library is linked, as the layers promise.
#include "document/document_set.h"
#include "document/script_document.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Built on first call and shared by the tests here. argc and argv are static too, because
// QGuiApplication keeps referring to them for as long as it lives.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "document_headless_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

QByteArray projectWith(const QString& text) {
    Screenplay screenplay;
    screenplay.lines = {ScriptLine{Element::action, text}};
    return screenplay.encoded();
}

} // namespace

TEST(HeadlessDocument, ASetOpensEachFileOnceAndNamesTheUntitled) {
    application();
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(u"Pilot.orlithscript"_s);
    {
        // The inner scope destroys the QFile, which flushes and closes it, so the bytes are on
        // disk before the set reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(projectWith(u"Walk."_s));
    }
    DocumentSet set;
    bool added = false;
    auto first = set.open(path, &added);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(added);
    // The "/./" makes this a different string for the same file, so comparing raw paths would not
    // find the open document. `added` is still true from the first call, so the check below proves
    // it is written again.
    auto again = set.open(directory.path() + u"/./Pilot.orlithscript"_s, &added);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(added);
    EXPECT_EQ(again.value(), first.value());
    EXPECT_FALSE(set.open(directory.filePath(u"missing.orlithscript"_s)).ok());

    // Unsaved documents are numbered from the second on: "Untitled", then "Untitled 2". The size
    // of 3 counts Pilot and these two, so the failed open of the missing file left no entry.
    auto* untitled = new ScriptDocument;
    set.add(untitled);
    auto* another = new ScriptDocument;
    set.add(another);
    EXPECT_EQ(untitled->displayName(), u"Untitled"_s);
    EXPECT_EQ(another->displayName(), u"Untitled 2"_s);
    EXPECT_EQ(set.documents().size(), 3);
    EXPECT_TRUE(set.remove(another));
    EXPECT_FALSE(set.contains(another));
}

// The writer's edits are steps of the history whose undo and redo change the lines themselves,
// with no view; typing keeps to the element rules in the same entry.
TEST(HeadlessDocument, EditsAreStepsOfTheHistoryWithoutAView) {
    application();
    ScriptDocument document;
    // Text positions name a paragraph by id and offset. This id is taken before the element
    // changes and used after it, so it has to survive that step.
    const ParagraphId first = document.script().lines[0].id;
    ScriptTransaction element;
    element.steps = ScriptSteps::changeElement(document.script().lines, 0, 0, Element::action);
    ASSERT_TRUE(document.apply(element, u"Change Element"_s));
    // Both ends are offset 0 of the same paragraph, so the range is empty and the replacement is a
    // plain insertion.
    ScriptTransaction typing = document.textReplacement({first, 0}, {first, 0}, u"INT. HALL"_s);
    typing.keystroke = true;
    ASSERT_TRUE(document.applyEdit(typing, u"Typing"_s));
    // Recognised as a heading, which choosing Action leaves one.
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::scene, u"INT. HALL"_s}));
    EXPECT_TRUE(
        ScriptSteps::changeElement(document.script().lines, 0, 0, Element::action).isEmpty());
    QUndoStack* stack = document.undoStack();
    // Two entries, not three: the switch from action to scene on recognising "INT. HALL" shares
    // the typing's entry. The first undo below therefore takes back text and element together,
    // leaving an empty action line.
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->text(0), u"Change Element"_s);
    EXPECT_EQ(stack->text(1), u"Typing"_s);
    stack->undo();
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::action, QString()}));
    stack->undo();
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::scene, QString()}));
    EXPECT_FALSE(document.isEdited());
    stack->redo();
    stack->redo();
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::scene, u"INT. HALL"_s}));
}
