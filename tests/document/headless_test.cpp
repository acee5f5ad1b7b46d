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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(projectWith(u"Walk."_s));
    }
    DocumentSet set;
    bool added = false;
    auto first = set.open(path, &added);
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(added);
    auto again = set.open(directory.path() + u"/./Pilot.orlithscript"_s, &added);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(added);
    EXPECT_EQ(again.value(), first.value());
    EXPECT_FALSE(set.open(directory.filePath(u"missing.orlithscript"_s)).ok());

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

// A view's edits are steps of the history whose undo and redo change the lines themselves.
TEST(HeadlessDocument, EditsAreStepsOfTheHistoryWithoutAView) {
    application();
    ScriptDocument document;
    EditStep typing;
    typing.changes = {LineChange{0, 1, {ScriptLine{Element::scene, u"INT. HALL"_s}}, {}}};
    typing.after = {9, 0};
    document.edit(typing);
    EditStep element;
    element.kind = EditStep::Kind::changeElement;
    element.changes = {LineChange{0, 1, {ScriptLine{Element::action, u"INT. HALL"_s}}, {}}};
    document.edit(element);
    document.edit(element); // changes nothing: no step
    QUndoStack* stack = document.undoStack();
    ASSERT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->text(0), u"Typing"_s);
    EXPECT_EQ(stack->text(1), u"Change Element"_s);
    stack->undo();
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::scene, u"INT. HALL"_s}));
    stack->undo();
    EXPECT_EQ(document.script().lines[0], (ScriptLine{Element::scene, QString()}));
    EXPECT_FALSE(document.isEdited());
}
