// The document's own rules, without a window or a widget library.
#include "document/script_document.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One application serves the whole process. It is held by a static pointer and not deleted, and
// its arguments are static so that they outlive this call.
QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "document_model_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

ScriptLine line(Element element, const QString& text) {
    return ScriptLine{element, text};
}

} // namespace

// A new script holds one empty scene line rather than an empty list, so its first line can be read
// without a check.
TEST(ScriptDocumentModel, NewDocumentStartsWithOneEmptySceneParagraph) {
    application();
    ScriptDocument document;
    EXPECT_EQ(document.script().version, 1);
    EXPECT_EQ(document.script().titlePage, TitlePage{});
    EXPECT_TRUE(document.script().titlePage.enabled);
    EXPECT_EQ(document.script().lines, (QList<ScriptLine>{line(Element::scene, QString())}));
    EXPECT_EQ(document.activeElement(), Element::scene);
    EXPECT_FALSE(document.showTitle());
    EXPECT_FALSE(document.problem());
    EXPECT_FALSE(document.isEdited());
    EXPECT_EQ(document.autosaveInterval(), 2000);
}

// Both spies watch from the start, but only `changes` is cleared midway. The single
// `editedChanged` at the end therefore covers both real changes: the signal marks the passage from
// unedited to edited, not each edit.
TEST(ScriptDocumentModel, UpdateLinesStoresOnlyRealChanges) {
    application();
    ScriptDocument document;
    QSignalSpy changes(&document, &ScriptDocument::scriptChanged);
    QSignalSpy edited(&document, &ScriptDocument::editedChanged);
    document.updateLines({line(Element::scene, QString())});
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(document.isEdited());
    // Canonically equal text is no change either.
    document.updateLines({line(Element::scene, u"Caf\u00e9"_s)});
    changes.clear();
    // Here the accent is a separate combining character: five code units against the four stored.
    // The strings differ unit by unit but are canonically equivalent, so nothing is announced.
    document.updateLines({line(Element::scene, u"Cafe\u0301"_s)});
    EXPECT_EQ(changes.count(), 0);
    // The text matches what is stored and only the element differs, which is enough to count as a
    // change.
    document.updateLines({line(Element::action, u"Caf\u00e9"_s)});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(document.isEdited());
    EXPECT_EQ(edited.count(), 1);
}

TEST(ScriptDocumentModel, ReplacingARangeMatchesReplacingTheWholeList) {
    application();
    ScriptDocument document;
    document.updateLines({line(Element::scene, u"A"_s), line(Element::action, u"B"_s),
                          line(Element::action, u"C"_s)});
    // Created after the setup update, so that the three starting lines are not counted.
    QSignalSpy changes(&document, &ScriptDocument::linesChanged);
    document.replaceLines(1, 1, {line(Element::action, u"B"_s)});
    EXPECT_EQ(changes.count(), 0);
    // One line becomes two: A, B, C turns into A, X, Y, C. C moves from index 2 to 3, which is why
    // the next call removes one line at 3, with an empty list standing for deletion.
    document.replaceLines(1, 1,
                          {line(Element::character, u"X"_s), line(Element::dialogue, u"Y"_s)});
    document.replaceLines(3, 1, {});
    EXPECT_EQ(document.script().lines,
              (QList<ScriptLine>{line(Element::scene, u"A"_s), line(Element::character, u"X"_s),
                                 line(Element::dialogue, u"Y"_s)}));
    ASSERT_EQ(changes.count(), 2);
    // The arguments are the start index, the number of lines replaced and the number put in their
    // place.
    EXPECT_EQ(changes[0], (QList<QVariant>{1, 1, 2}));
}

TEST(ScriptDocumentModel, PropertiesAnnounceOnlyRealChanges) {
    application();
    ScriptDocument document;
    QSignalSpy element(&document, &ScriptDocument::activeElementChanged);
    QSignalSpy title(&document, &ScriptDocument::showTitleChanged);
    QSignalSpy problem(&document, &ScriptDocument::problemChanged);
    // These three calls repeat the values a new document starts with. Counts cannot be negative,
    // so a sum of zero means that each signal stayed silent.
    document.setActiveElement(Element::scene);
    document.setShowTitle(false);
    document.setProblem(std::nullopt);
    EXPECT_EQ(element.count() + title.count() + problem.count(), 0);
    document.setActiveElement(Element::dialogue);
    document.setShowTitle(true);
    // The problem is optional, so an empty string differs from having none and is announced. The
    // second call sets an equal value and is not, which leaves the count at one.
    document.setProblem(QString());
    document.setProblem(QString());
    EXPECT_EQ(element.count(), 1);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(problem.count(), 1); // an empty text is a problem too
    // The active element, the title switch and the problem are kept apart from the script's
    // content, so changing them does not make the document edited.
    EXPECT_FALSE(document.isEdited());
}

TEST(ScriptDocumentModel, TitlePageEditsAreUndoable) {
    application();
    ScriptDocument document;
    // An equal title page adds no undo entry, so the undo text checked further down belongs to the
    // first real change.
    document.setTitlePage(TitlePage{});
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_FALSE(document.isEdited());

    TitlePage page;
    page.title = u"Pilot"_s;
    page.author = u"Ann Lee"_s;
    document.setTitlePage(page);
    EXPECT_EQ(document.undoStack()->undoText(), u"Edit Title Page"_s);
    EXPECT_TRUE(document.isEdited());
    // Undoing the only entry restores the default page and also clears the edited state, with no
    // save in between.
    document.undoStack()->undo();
    EXPECT_EQ(document.script().titlePage, TitlePage{});
    EXPECT_FALSE(document.isEdited());
    document.undoStack()->redo();
    EXPECT_EQ(document.script().titlePage, page);
}

// The function is called on the class, so neither a document nor the application object is needed.
TEST(ScriptDocumentModel, SuggestedPDFNames) {
    // The folder is dropped and only the last suffix is replaced, so
    // "My.Script.final.orlithscript" keeps its inner dots and becomes "My.Script.final.pdf". An
    // empty path, as for a document without a file, falls back to "Screenplay.pdf".
    const std::pair<QString, QString> cases[] = {
        {QString(), u"Screenplay.pdf"_s},
        {u"/tmp/Pilot.orlithscript"_s, u"Pilot.pdf"_s},
        {u"/tmp/Act One.orlithscript"_s, u"Act One.pdf"_s},
        {u"/tmp/My.Script.final.orlithscript"_s, u"My.Script.final.pdf"_s},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(ScriptDocument::suggestedPDFName(file), expected) << file.toStdString();
}
