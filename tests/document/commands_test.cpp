// What the menus and the find bar ask of a document, with no widget: Replace and its rules,
// the title page and Show Scene Numbers, each one named entry of the history made of steps,
// and the views told of each paragraph a transaction changed once.
#include "document/script_document.h"
#include "model/text_search.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "document_steps_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

QList<ParagraphId> ids(const QList<ScriptLine>& lines) {
    QList<ParagraphId> out;
    for (const ScriptLine& line : lines)
        out.append(line.id);
    return out;
}

// A document read from `lines`, as opening a project gives it.
void open(ScriptDocument& document, const QList<ScriptLine>& lines) {
    Screenplay script;
    script.lines = lines;
    ASSERT_FALSE(document.read(script.encoded()));
}

ScriptLine styled(Element element, const QString& text, QList<StyleRun> styles) {
    ScriptLine line{element, text};
    line.styles = std::move(styles);
    return line;
}

} // namespace

// Each case replaces every match of a pattern in one paragraph; the outcome is the paragraph
// as typing would leave it, one "Replace" entry that Undo takes back to the same bytes and ids
// and Redo brings again.
TEST(DocumentCommands, ReplaceKeepsEachParagraphToItsRules) {
    application();
    struct Case {
        const char* name;
        ScriptLine before;
        QString pattern;
        QString replacement;
        bool keepCase;
        ScriptLine after;
    };
    const QList<Case> cases = {
        {"a paragraph that opens like a heading becomes one, in capitals",
         {Element::action, u"Inside. The house"_s},
         u"inside."_s,
         u"int."_s,
         false,
         {Element::scene, u"INT. THE HOUSE"_s}},
        {"a cue stays in capitals, and ß grows to SS",
         {Element::character, u"anna"_s},
         u"anna"_s,
         u"Jo straße"_s,
         false,
         {Element::character, u"JO STRASSE"_s}},
        {"found in any case, each replacement takes the case of what it replaces",
         {Element::action, u"Bob waits for bob. BOB!"_s},
         u"bob"_s,
         u"robert"_s,
         true,
         {Element::action, u"Robert waits for robert. ROBERT!"_s}},
        {"dialogue keeps the replacement as written",
         {Element::dialogue, u"Straße"_s},
         u"Straße"_s,
         u"street"_s,
         false,
         {Element::dialogue, u"street"_s}},
        {"emphasis goes with its text, and a replacement takes that of what it replaces",
         styled(Element::action, u"Anna waits, then anna runs."_s,
                {{0, 4, TextStyle::italic}, {17, 4, TextStyle::underline}}),
         u"anna"_s, u"Jo Straße"_s, false,
         styled(Element::action, u"Jo Straße waits, then Jo Straße runs."_s,
                {{0, 9, TextStyle::italic}, {22, 9, TextStyle::underline}})},
        {"in a cue the upper-cased letters keep their emphasis",
         styled(Element::character, u"ANNA"_s, {{0, 4, TextStyle::bold}}), u"anna"_s,
         u"Jo Straße"_s, false,
         styled(Element::character, u"JO STRASSE"_s, {{0, 10, TextStyle::bold}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptDocument document;
        open(document, {{Element::scene, u"INT. HALL - DAY"_s}, c.before});
        const QByteArray bytes = document.data();
        const QList<ParagraphId> before = ids(document.script().lines);
        const QList<TextSearch::Match> matches =
            TextSearch(c.pattern, {false, false}).findAll(document.script().lines);
        ASSERT_FALSE(matches.isEmpty());
        EXPECT_EQ(document.replace(matches, c.replacement, {0, 0}, c.keepCase),
                  int(matches.size()));
        EXPECT_EQ(document.script().lines[1], c.after);
        EXPECT_EQ(ids(document.script().lines), before);
        ASSERT_EQ(document.undoStack()->count(), 1);
        EXPECT_EQ(document.undoStack()->undoText(), u"Replace"_s);
        document.undoStack()->undo();
        EXPECT_EQ(document.data(), bytes);
        EXPECT_EQ(ids(document.script().lines), before);
        document.undoStack()->redo();
        EXPECT_EQ(document.script().lines[1], c.after);
    }
}

// Replace All is one entry however many paragraphs it changes; each changed paragraph is told
// to the views once, the others not at all, and the selection moves with the text.
TEST(DocumentCommands, ReplaceAllTellsEachChangedParagraphOnce) {
    application();
    ScriptDocument document;
    open(document, {{Element::scene, u"INT. BOB'S HOUSE - DAY"_s},
                    {Element::action, u"Nobody here."_s},
                    {Element::action, u"Bob waits. bob sits. Bob sleeps."_s},
                    {Element::dialogue, u"one two bob"_s}});

    QStringList heard;
    QObject::connect(&document, &ScriptDocument::linesChanged,
                     [&](qsizetype first, qsizetype removed, qsizetype added) {
                         heard.append(u"%1 %2 %3"_s.arg(first).arg(removed).arg(added));
                     });
    QList<TextSelection> selections;
    QObject::connect(&document, &ScriptDocument::historyStepFinished,
                     [&](TextSelection selection, bool) { selections.append(selection); });
    // The caret in "sits" (offset 16 of paragraph 2, which starts at 36).
    const TextSelection caret{36 + 16, 0};
    const QList<TextSearch::Match> matches =
        TextSearch(u"bob"_s, {false, false}).findAll(document.script().lines);
    ASSERT_EQ(matches.size(), 5);
    EXPECT_EQ(document.replace(matches, u"robert"_s, caret, true), 5);
    EXPECT_EQ(heard, (QStringList{u"0 1 1"_s, u"2 1 1"_s, u"3 1 1"_s}));
    EXPECT_EQ(document.script().lines[0].text, u"INT. ROBERT'S HOUSE - DAY"_s);
    EXPECT_EQ(document.script().lines[2].text, u"Robert waits. robert sits. Robert sleeps."_s);
    EXPECT_EQ(document.script().lines[3].text, u"one two robert"_s);
    // Three more letters in the heading, six before the caret in its own paragraph.
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(selections[0], (TextSelection{36 + 3 + 16 + 6, 0}));
    EXPECT_EQ(document.undoStack()->count(), 1);

    heard.clear();
    document.undoStack()->undo();
    EXPECT_EQ(heard, (QStringList{u"3 1 1"_s, u"2 1 1"_s, u"0 1 1"_s}));
    EXPECT_EQ(document.script().lines[3].text, u"one two bob"_s);
    EXPECT_EQ(document.script().lines[2].text, u"Bob waits. bob sits. Bob sleeps."_s);
    EXPECT_EQ(selections.last(), caret);

    // One match: the caret goes after its replacement.
    const QList<TextSearch::Match> one =
        TextSearch(u"sits"_s, {false, false}).findAll(document.script().lines);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(document.replace(one, u"stands up"_s, caret, true), 1);
    EXPECT_EQ(selections.last(), (TextSelection{36 + 15 + 9, 0}));
}

// The title page and Show Scene Numbers change by steps, each one entry of the history with
// its own name; the views hear of the change once and no text is replayed for them.
TEST(DocumentCommands, TitlePageAndSceneNumbersAreNamedEntries) {
    application();
    ScriptDocument document;
    open(document, {{Element::scene, u"INT. HALL - DAY"_s}});
    QSignalSpy title(&document, &ScriptDocument::titlePageChanged);
    QSignalSpy numbers(&document, &ScriptDocument::showSceneNumbersChanged);
    QSignalSpy changed(&document, &ScriptDocument::scriptChanged);
    QSignalSpy replayed(&document, &ScriptDocument::historyStepStarted);

    TitlePage page = document.script().titlePage;
    page.title = u"The Long Tide"_s;
    page.author = u"Ines Varga"_s;
    page.enabled = false;
    document.setTitlePage(page);
    EXPECT_EQ(document.script().titlePage, page);
    EXPECT_EQ(document.undoStack()->undoText(), u"Edit Title Page"_s);
    EXPECT_EQ(title.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(document.isEdited());
    document.setTitlePage(page); // no change, no entry
    EXPECT_EQ(document.undoStack()->count(), 1);

    document.setShowSceneNumbers(true);
    EXPECT_TRUE(document.script().showSceneNumbers);
    EXPECT_EQ(document.undoStack()->undoText(), u"Show Scene Numbers"_s);
    ASSERT_EQ(numbers.size(), 1);
    EXPECT_TRUE(numbers.last().at(0).toBool());
    document.setShowSceneNumbers(true);
    EXPECT_EQ(document.undoStack()->count(), 2);
    document.setShowSceneNumbers(false);
    EXPECT_EQ(document.undoStack()->undoText(), u"Hide Scene Numbers"_s);

    document.undoStack()->undo();
    document.undoStack()->undo();
    EXPECT_FALSE(document.script().showSceneNumbers);
    EXPECT_EQ(numbers.size(), 4);
    document.undoStack()->undo();
    EXPECT_EQ(document.script().titlePage, TitlePage{});
    EXPECT_EQ(title.size(), 2);
    EXPECT_FALSE(document.isEdited());
    document.undoStack()->redo();
    EXPECT_EQ(document.script().titlePage, page);
    EXPECT_EQ(replayed.size(), 0);
}

// However many steps of a transaction change one paragraph, the views hear of it once; a
// change of paragraphs before what was held is told together with it.
TEST(DocumentCommands, StepsInsideOneParagraphAreToldOnce) {
    application();
    ScriptDocument document;
    open(document,
         {{Element::action, u"one"_s}, {Element::action, u"two"_s}, {Element::action, u"three"_s}});
    const QList<ParagraphId> id = ids(document.script().lines);
    QStringList heard;
    QObject::connect(&document, &ScriptDocument::linesChanged,
                     [&](qsizetype first, qsizetype removed, qsizetype added) {
                         heard.append(u"%1 %2 %3"_s.arg(first).arg(removed).arg(added));
                     });
    ScriptTransaction t;
    t.add(ScriptStep::insertText({id[1], 3}, u"!"_s))
        .add(ScriptStep::insertText({id[1], 0}, u"("_s))
        .add(ScriptSteps::style(document.script().lines, {id[1], 0}, {id[1], 3}, TextStyle::bold,
                                true))
        .add(ScriptStep::insertText({id[2], 0}, u"x"_s))
        .add(ScriptStep::split({id[2], 1}, document.newParagraphId(), Element::action))
        .add(ScriptStep::insertText({id[0], 0}, u"y"_s))
        .add(ScriptStep::deleteRange({id[0], 4}, {id[1], 0}));
    ASSERT_TRUE(document.apply(t, u"Typing"_s));
    EXPECT_EQ(heard, (QStringList{u"1 1 1"_s, u"2 1 2"_s, u"0 2 1"_s}));
    EXPECT_EQ(document.script().lines[0].text, u"yone(two!"_s);
    heard.clear();
    document.undoStack()->undo();
    EXPECT_EQ(heard, (QStringList{u"0 1 2"_s, u"2 2 1"_s, u"1 1 1"_s}));
    EXPECT_EQ(document.script().lines.size(), 3);
    EXPECT_EQ(document.script().lines[1].text, u"two"_s);
}
