#include "model/production.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

void PrintTo(const StyleRun& r, std::ostream* os) {
    *os << '[' << r.start << '+' << r.length << ':' << int(r.styles) << ']';
}

namespace {

constexpr quint8 B = TextStyle::bold, I = TextStyle::italic, U = TextStyle::underline;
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
        {"unknown bits go", {{0, 2, quint8(B | 8)}, {2, 2, 16}}, 10, {{0, 2, B}}},
        {"cut to the text", {{-2, 4, B}, {8, 5, I}, {12, 2, U}}, 10, {{0, 2, B}, {8, 2, I}}},
        {"overlaps add their styles",
         {{0, 5, B}, {3, 5, I}},
         10,
         {{0, 3, B}, {3, 2, B | I}, {5, 3, I}}},
        {"unsorted", {{6, 2, U}, {0, 2, B}}, 10, {{0, 2, B}, {6, 2, U}}},
        {"nested same style", {{0, 6, B}, {2, 2, B}}, 10, {{0, 6, B}}},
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

TEST(DualDialogue, OnlyACueRightAfterASpeechCanBeMarked) {
    const auto l = [](Element::Kind e) { return ScriptLine{e, u"x"_s}; };
    constexpr auto S = Element::scene, A = Element::action, C = Element::character,
                   D = Element::dialogue, P = Element::parenthetical;
    const QList<ScriptLine> lines{l(S), l(C), l(P), l(D), l(C), l(D), l(A), l(C),
                                  l(D), l(D), l(C), l(C), l(D), l(P), l(C)};
    QList<qsizetype> markable;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (DualDialogue::canMark(lines, i))
            markable << i;
    }
    // 4 after a speech; 7 after action; 10 after a speech; 11 after a bare cue; 14 after one.
    EXPECT_EQ(markable, (QList<qsizetype>{4, 10, 14}));
    EXPECT_FALSE(DualDialogue::canMark({l(D), l(C)}, 1)); // dialogue without a cue
}

TEST(SceneNumber, ShortAndOnOneLine) {
    EXPECT_TRUE(SceneNumber::valid(u""));
    EXPECT_TRUE(SceneNumber::valid(u"12A"));
    EXPECT_TRUE(SceneNumber::valid(QString(SceneNumber::maxLength, u'9')));
    EXPECT_FALSE(SceneNumber::valid(QString(SceneNumber::maxLength + 1, u'9')));
    EXPECT_FALSE(SceneNumber::valid(u"1\r2"));
}

} // namespace
