// Style runs through rewording and restyling; which speeches pair up and which numbers print.
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr quint8 b = TextStyle::bold;
constexpr quint8 i = TextStyle::italic;
constexpr quint8 u = TextStyle::underline;

ScriptLine cue(const QString& name, bool dual = false) {
    ScriptLine l{Element::character, name};
    l.dualDialogue = dual;
    return l;
}

} // namespace

TEST(StyleRuns, CarriedThroughAnElementsRewording) {
    struct Case {
        const char* name;
        Element element;
        QString before;
        QList<StyleRun> runs;
        QList<StyleRun> after;
    };
    const QList<Case> cases{
        {"upper-cased", Element::character, u"anna"_s, {{1, 2, b}}, {{1, 2, b}}},
        {"trimmed",
         Element::scene,
         u"  int. hall  "_s,
         {{2, 4, u}, {7, 4, i}},
         {{0, 4, u}, {5, 4, i}}},
        {"parentheses added: they take their neighbours' styles",
         Element::parenthetical,
         u"quietly"_s,
         {{0, 7, i}},
         {{0, 9, i}}},
        {"parentheses kept", Element::parenthetical, u"(quietly)"_s, {{1, 3, b}}, {{1, 3, b}}},
        {"one letter becomes two",
         Element::character,
         u"straße x"_s,
         {{4, 1, b}, {7, 1, i}},
         {{4, 2, b}, {8, 1, i}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString after = c.element.formatted(c.before);
        EXPECT_EQ(StyleRuns::carried(c.before, c.runs, after), c.after);
    }
}

TEST(StyleRuns, SetClearSliceAndNormalise) {
    const QList<StyleRun> runs{{0, 4, b}, {6, 2, b | i}};
    EXPECT_EQ(StyleRuns::withStyle(runs, 2, 6, i, true),
              (QList<StyleRun>{{0, 2, b}, {2, 2, b | i}, {4, 2, i}, {6, 2, b | i}}));
    EXPECT_EQ(StyleRuns::withStyle(runs, 0, 8, b, false), (QList<StyleRun>{{6, 2, i}}));
    EXPECT_EQ(StyleRuns::slice(runs, 3, 4), (QList<StyleRun>{{0, 1, b}, {3, 1, b | i}}));
    // Unsorted, touching, overlapping and empty runs, and one past the end.
    EXPECT_EQ(StyleRuns::normalised({{5, 3, u}, {0, 2, b}, {2, 2, b}, {3, 0, i}, {1, 2, i}}, 6),
              (QList<StyleRun>{{0, 1, b}, {1, 2, b | i}, {3, 1, b}, {5, 1, u}}));
}

TEST(ProductionMarks, ASecondSpeakerNeedsASpeechRightBefore) {
    const QList<ScriptLine> lines{
        cue(u"ANNA"_s, true),                // 0: nothing before it
        {Element::dialogue, u"Go."_s},       // 1
        {Element::action, u"   "_s},         // 2: blank, prints nothing
        cue(u"BEN"_s, true),                 // 3: after ANNA's speech
        {Element::parenthetical, u"(no)"_s}, // 4
        {Element::dialogue, u"Stay."_s},     // 5
        cue(u"CARL"_s, true),                // 6: BEN's speech is already a second one
        {Element::dialogue, u"Me."_s},       // 7
        cue(u"DORA"_s, true),                // 8: after CARL, who is no second speaker
        {Element::dialogue, u"Us."_s},       // 9
        {Element::action, u"Quiet."_s},      // 10
        cue(u"EVE"_s, true),                 // 11: after action
    };
    const QList<qsizetype> partners = ProductionMarks::dualPartners(lines);
    EXPECT_EQ(partners, (QList<qsizetype>{-1, -1, -1, 0, -1, -1, -1, -1, 6, -1, -1, -1}));
    for (qsizetype k = 0; k < lines.size(); ++k)
        EXPECT_EQ(ProductionMarks::dualPartner(lines, k), partners[k]) << k;
    EXPECT_EQ(ProductionMarks::speechEnd(lines, 3), 6);
    EXPECT_EQ(ProductionMarks::possiblePartner(lines, 6), -1);
    EXPECT_EQ(ProductionMarks::possiblePartner(lines, 11), -1);
}

// Automatic numbers go to the printed headings without a number of their own, so a scene put
// in as "2A" leaves the next one 3, and the outline, the margins and the scene list agree.
TEST(ProductionMarks, SceneNumbersCountPrintedHeadingsAndKeepOwnOnes) {
    QList<ScriptLine> lines{{Element::scene, u"int. a"_s},  {Element::scene, u"  "_s},
                            {Element::action, u"x"_s},      {Element::scene, u"int. b"_s},
                            {Element::scene, u"int. b2"_s}, {Element::scene, u"int. c"_s},
                            {Element::scene, u"int. d"_s}};
    lines[1].sceneNumber = u"9"_s; // prints nothing, so no number either
    lines[4].sceneNumber = u" 2A "_s;
    lines[6].sceneNumber = u"\u2028"_s; // only a line break: none of its own
    EXPECT_EQ(ProductionMarks::sceneNumbers(lines),
              (QList<QString>{u"1"_s, {}, {}, u"2"_s, u"2A"_s, u"3"_s, u"4"_s}));
}
