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
    EXPECT_EQ(StyleRuns::restyled(runs, 2, 6, i, true, 8),
              (QList<StyleRun>{{0, 2, b}, {2, 2, b | i}, {4, 2, i}, {6, 2, b | i}}));
    EXPECT_EQ(StyleRuns::restyled(runs, 0, 8, b, false, 8), (QList<StyleRun>{{6, 2, i}}));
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
    // Format › Dual Dialogue and the imports ask the same question.
    EXPECT_TRUE(ProductionMarks::canMarkDual(lines, 3));
    EXPECT_FALSE(ProductionMarks::canMarkDual(lines, 6));
    EXPECT_TRUE(ProductionMarks::canMarkDual(lines, 8));
    EXPECT_FALSE(ProductionMarks::canMarkDual(lines, 11));
}

// Marked cues one after the other pair off two by two, however long the run of them is.
TEST(ProductionMarks, ALongRunOfMarkedCuesPairsOffTwoByTwo) {
    QList<ScriptLine> lines;
    constexpr qsizetype speeches = 300000;
    lines.reserve(speeches * 2);
    for (qsizetype k = 0; k < speeches; ++k) {
        lines.append(cue(u"ANNA"_s, true));
        lines.append({Element::dialogue, u"Go."_s});
    }
    const qsizetype last = (speeches - 1) * 2;
    EXPECT_EQ(ProductionMarks::dualPartner(lines, last), last - 2);
    EXPECT_EQ(ProductionMarks::dualPartner(lines, last - 2), -1);
    EXPECT_FALSE(ProductionMarks::canMarkDual(lines, last - 2));
    const QList<qsizetype> partners = ProductionMarks::dualPartners(lines);
    EXPECT_EQ(partners[last], last - 2);
    EXPECT_EQ(partners[last - 2], -1);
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

namespace {

constexpr quint8 B = b, I = i, U = u;
using Runs = QList<StyleRun>;

TEST(StyleRuns, NormalisedCombinesClipsAndMerges) {
    struct Case {
        const char* name;
        Runs in;
        qsizetype length;
        Runs out;
    };
    const Case cases[] = {
        {"already normal", {{0, 2, B}, {3, 2, I}}, 10, {{0, 2, B}, {3, 2, I}}},
        {"touching equal runs merge",
         {{0, 2, B}, {2, 3, B}, {5, 1, I}},
         10,
         {{0, 5, B}, {5, 1, I}}},
        {"empty and styleless runs go", {{0, 0, B}, {1, 2, 0}, {4, 1, U}}, 10, {{4, 1, U}}},
        {"unknown bits go", {{0, 2, quint8(B | 32)}, {2, 2, 64}}, 10, {{0, 2, B}}},
        {"cut to the text", {{-2, 4, B}, {8, 5, I}, {12, 2, U}}, 10, {{0, 2, B}, {8, 2, I}}},
        {"overlaps add their styles",
         {{0, 5, B}, {3, 5, I}},
         10,
         {{0, 3, B}, {3, 2, B | I}, {5, 3, I}}},
        {"unsorted", {{6, 2, U}, {0, 2, B}}, 10, {{0, 2, B}, {6, 2, U}}},
        {"nested same style", {{0, 6, B}, {2, 2, B}}, 10, {{0, 6, B}}},
        // A note put into omitted text keeps both: every bit is counted, not emphasis alone.
        {"notes and omitted text overlap like emphasis",
         {{4, 2, TextStyle::omitted}, {0, 5, TextStyle::note | B}},
         10,
         {{0, 4, quint8(TextStyle::note | B)},
          {4, 1, quint8(TextStyle::note | B | TextStyle::omitted)},
          {5, 1, TextStyle::omitted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Runs got = StyleRuns::normalised(c.in, c.length);
        EXPECT_EQ(got, c.out);
        EXPECT_TRUE(StyleRuns::valid(got, c.length));
    }
    EXPECT_FALSE(StyleRuns::valid({{0, 2, B}, {1, 2, I}}, 10));
    EXPECT_FALSE(StyleRuns::valid({{0, 11, B}}, 10));
    EXPECT_TRUE(StyleRuns::valid({{0, 2, B}, {2, 2, B}}, 10)); // merged by normalised
}

TEST(StyleRuns, EditsMoveRunsWithTheirText) {
    const Runs runs{{2, 4, B}, {8, 2, I}}; // "ab[cdef]gh[ij]"
    struct Case {
        const char* name;
        qsizetype at, removed, inserted;
        quint8 styles;
        Runs out;
    };
    const Case cases[] = {
        {"plain typed before a run", 0, 0, 2, 0, {{4, 4, B}, {10, 2, I}}},
        {"plain typed inside a run splits it", 4, 0, 1, 0, {{2, 2, B}, {5, 2, B}, {9, 2, I}}},
        {"bold typed inside bold grows it", 4, 0, 3, B, {{2, 7, B}, {11, 2, I}}},
        {"bold typed at a run's end grows it", 6, 0, 1, B, {{2, 5, B}, {9, 2, I}}},
        {"italic typed before an italic run joins it", 8, 0, 1, I, {{2, 4, B}, {8, 3, I}}},
        {"deletion inside a run", 3, 2, 0, 0, {{2, 2, B}, {6, 2, I}}},
        {"deletion across runs", 4, 5, 0, 0, {{2, 2, B}, {4, 1, I}}},
        {"deletion of a whole run", 8, 2, 0, 0, {{2, 4, B}}},
        {"replacement with underlined text", 5, 4, 2, U, {{2, 3, B}, {5, 2, U}, {7, 1, I}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StyleRuns::afterEdit(runs, c.at, c.removed, c.inserted, c.styles), c.out);
    }
}

TEST(StyleRuns, RestyleSlicesAndJoins) {
    const Runs runs{{2, 4, B}, {8, 2, I}};
    EXPECT_EQ(StyleRuns::restyled(runs, 0, 10, B, true, 10), (Runs{{0, 8, B}, {8, 2, B | I}}));
    EXPECT_EQ(StyleRuns::restyled(runs, 3, 2, B, false, 10),
              (Runs{{2, 1, B}, {5, 1, B}, {8, 2, I}}));
    EXPECT_EQ(StyleRuns::restyled(runs, 5, 4, U, true, 10),
              (Runs{{2, 3, B}, {5, 1, B | U}, {6, 2, U}, {8, 1, I | U}, {9, 1, I}}));
    EXPECT_EQ(StyleRuns::restyled(runs, 7, 50, I, true, 10), (Runs{{2, 4, B}, {7, 3, I}}));
    EXPECT_EQ(StyleRuns::restyled({}, 1, 2, U, true, 10), (Runs{{1, 2, U}}));

    EXPECT_EQ(StyleRuns::slice(runs, 4, 5), (Runs{{0, 2, B}, {4, 1, I}}));
    EXPECT_EQ(StyleRuns::joined({{0, 2, B}}, 2, {{0, 1, B}, {3, 1, U}}),
              (Runs{{0, 3, B}, {5, 1, U}}));

    EXPECT_EQ(StyleRuns::stylesAt(runs, 1), 0);
    EXPECT_EQ(StyleRuns::stylesAt(runs, 2), B);
    EXPECT_EQ(StyleRuns::stylesAt(runs, 5), B);
    EXPECT_EQ(StyleRuns::stylesAt(runs, 6), 0);
    EXPECT_EQ(StyleRuns::stylesAt(runs, 9), I);
    EXPECT_TRUE(StyleRuns::coverAll({{0, 2, B}, {2, 3, B | I}}, 1, 4, B));
    EXPECT_FALSE(StyleRuns::coverAll({{0, 2, B}, {3, 3, B}}, 1, 4, B));
    EXPECT_FALSE(StyleRuns::coverAll(runs, 2, 4, I));
    EXPECT_FALSE(StyleRuns::coverAll(runs, 2, 0, B));
}

// Pieces cut anywhere (in a gap, inside a run, at a run's end, past the last one) carry each
// unit's styles, and only those, for the typesetter's lines and the editor's.
TEST(StyleRuns, SlicesOfAManyRunParagraph) {
    Runs runs;
    for (qsizetype k = 0; k < 60; ++k)
        runs.append({5 * k + k % 3, 1 + k % 3, quint8(1 + k % 7)});
    const qsizetype length = 5 * 60 + 10;
    ASSERT_TRUE(StyleRuns::valid(runs, length));
    const QList<quint8> each = StyleRuns::perCharacter(runs, length);
    for (const qsizetype width : {1, 3, 7, 61, 400}) {
        for (qsizetype from = 0; from < length; from += width) {
            const qsizetype size = std::min(width, length - from);
            const Runs piece = StyleRuns::slice(runs, from, size);
            SCOPED_TRACE(testing::Message() << "from " << from << ", " << size << " units");
            ASSERT_TRUE(StyleRuns::valid(piece, size));
            EXPECT_EQ(StyleRuns::perCharacter(piece, size), each.mid(from, size));
        }
    }
    EXPECT_EQ(StyleRuns::slice(runs, length, 5), Runs{});
    EXPECT_EQ(StyleRuns::slice(runs, 3, 0), Runs{});
    EXPECT_TRUE(StyleRuns::coverAll(runs, 6, 2, 2));
    EXPECT_FALSE(StyleRuns::coverAll(runs, 6, 3, 2));
}

TEST(ProductionMarks, OnlyACueRightAfterASpeechCanBeMarked) {
    const auto l = [](Element::Kind e) { return ScriptLine{e, u"x"_s}; };
    constexpr auto S = Element::scene, A = Element::action, C = Element::character,
                   D = Element::dialogue, P = Element::parenthetical;
    const QList<ScriptLine> lines{l(S), l(C), l(P), l(D), l(C), l(D), l(A), l(C),
                                  l(D), l(D), l(C), l(C), l(D), l(P), l(C)};
    QList<qsizetype> markable;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (ProductionMarks::canMarkDual(lines, i))
            markable << i;
    }
    // 4 after a speech; 7 after action; 10 after a speech; 11 after a bare cue; 14 after one.
    EXPECT_EQ(markable, (QList<qsizetype>{4, 10, 14}));
    EXPECT_FALSE(ProductionMarks::canMarkDual({l(D), l(C)}, 1)); // dialogue without a cue
}

TEST(ProductionMarks, SceneNumbersAreShortAndOnOneLine) {
    EXPECT_TRUE(ProductionMarks::validSceneNumber(u""));
    EXPECT_TRUE(ProductionMarks::validSceneNumber(u"12A"));
    EXPECT_TRUE(
        ProductionMarks::validSceneNumber(QString(ProductionMarks::sceneNumberMaxLength, u'9')));
    EXPECT_FALSE(ProductionMarks::validSceneNumber(
        QString(ProductionMarks::sceneNumberMaxLength + 1, u'9')));
    EXPECT_FALSE(ProductionMarks::validSceneNumber(u"1\r2"));
    // What every format writes back, and so what Set Scene Number… takes.
    for (const QString& n : {u"12"_s, u"12A"_s, u"A-12.1"_s, u"Ⅻ"_s})
        EXPECT_TRUE(ProductionMarks::portableSceneNumber(n)) << n.toStdString();
    for (const QString& n : {u""_s, u"12 A"_s, u"#12"_s, u"1/2"_s, QString(17, u'9')})
        EXPECT_FALSE(ProductionMarks::portableSceneNumber(n)) << n.toStdString();
}

} // namespace

// A number given to one heading among automatic ones: out of order with a neighbour when the
// earlier of the two does not come before the later.
TEST(ProductionMarks, SceneNumbersOutOfOrderWithTheirNeighbours) {
    struct Case {
        QList<QString> own; // of three headings
        qsizetype given;    // the heading whose number was just set
        std::optional<ProductionMarks::NumberOrderProblem> expected;
    };
    using P = ProductionMarks::NumberOrderProblem;
    const QList<Case> cases = {
        {{{}, u"2A"_s, {}}, 1, P{u"2A"_s, u"2"_s}}, // 1, 2A, 2
        {{{}, u"1A"_s, {}}, 1, std::nullopt},       // 1, 1A, 2
        {{{}, u"A2"_s, {}}, 1, std::nullopt},       // 1, A2, 2: put in before scene 2
        {{{}, u"5"_s, {}}, 1, P{u"5"_s, u"2"_s}},
        {{u"3"_s, {}, {}}, 0, P{u"3"_s, u"1"_s}},
        {{{}, u"1"_s, {}}, 1, P{u"1"_s, u"1"_s}}, // the same number twice
        {{{}, u"x"_s, {}}, 1, std::nullopt},      // no digit: no order to keep
        {{{}, {}, u"2"_s}, 2, P{u"2"_s, u"2"_s}},
        {{u"2.9"_s, u"2.10"_s, u"3"_s}, 1, std::nullopt},
        {{u"2.10"_s, u"2.9"_s, u"3"_s}, 1, P{u"2.10"_s, u"2.9"_s}},
        {{u"1"_s, u"1b"_s, u"1C"_s}, 1, std::nullopt}, // letters in either case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own.join(u',').toStdString());
        QList<ScriptLine> lines;
        for (const QString& own : c.own) {
            lines.append({Element::scene, u"INT. ROOM"_s});
            lines.last().sceneNumber = own;
            lines.append({Element::action, u"Rain."_s}); // between the headings: not counted
        }
        EXPECT_EQ(ProductionMarks::sceneNumberOrder(lines, 2 * c.given), c.expected);
    }
    EXPECT_EQ(ProductionMarks::sceneNumberOrder({{Element::action, u"x"_s}}, 0), std::nullopt);
    EXPECT_EQ(ProductionMarks::compareSceneNumbers(u"A12", u"B12"), std::partial_ordering::less);
    EXPECT_EQ(ProductionMarks::compareSceneNumbers(u"12B", u"12a"), std::partial_ordering::greater);
}
