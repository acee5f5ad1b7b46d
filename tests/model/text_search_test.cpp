#include "model/text_search.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The matched texts of `pattern` in `text`, in order.
QStringList found(const QString& text, const QString& pattern, TextSearch::Options options) {
    QStringList out;
    for (const TextSearch::Match& m : TextSearch(pattern, options).findIn(text))
        out << text.mid(m.start, m.length);
    return out;
}

QList<qsizetype> starts(const QString& text, const QString& pattern,
                        TextSearch::Options options = {}) {
    QList<qsizetype> out;
    for (const TextSearch::Match& m : TextSearch(pattern, options).findIn(text))
        out << m.start;
    return out;
}

constexpr TextSearch::Options anyCase{false, false};
constexpr TextSearch::Options exactCase{true, false};
constexpr TextSearch::Options words{false, true};
constexpr TextSearch::Options exactWords{true, true};

} // namespace

TEST(TextSearch, MatchesTable) {
    struct Case {
        const char* name;
        QString text;
        QString pattern;
        TextSearch::Options options;
        QStringList expected;
    };
    const QString combiningAcute(QChar(0x301));
    const QList<Case> cases = {
        {"case ignored",
         u"Anna met ANNA and anna."_s,
         u"anna"_s,
         anyCase,
         {u"Anna"_s, u"ANNA"_s, u"anna"_s}},
        {"case matched", u"Anna met ANNA and anna."_s, u"Anna"_s, exactCase, {u"Anna"_s}},
        {"inside words without whole words",
         u"The other theme."_s,
         u"the"_s,
         anyCase,
         {u"The"_s, u"the"_s, u"the"_s}},
        {"whole words", u"The other theme, the end."_s, u"the"_s, words, {u"The"_s, u"the"_s}},
        {"whole words and case", u"The other theme, the end."_s, u"the"_s, exactWords, {u"the"_s}},
        {"whole words by Unicode: an apostrophe inside a word joins it",
         u"Anna's cup. Anna."_s,
         u"anna"_s,
         words,
         {u"Anna"_s}},
        {"whole words around punctuation",
         u"(V.O.) and (V.O.)"_s,
         u"(V.O.)"_s,
         words,
         {u"(V.O.)"_s, u"(V.O.)"_s}},
        {"a pattern of several words",
         u"Cut to: the sea. CUT TO:"_s,
         u"cut to:"_s,
         words,
         {u"Cut to:"_s, u"CUT TO:"_s}},
        {"non-ASCII letters fold",
         u"Éclair, ÉCLAIR, éclair"_s,
         u"éclair"_s,
         anyCase,
         {u"Éclair"_s, u"ÉCLAIR"_s, u"éclair"_s}},
        {"Cyrillic and Greek fold",
         u"ПРИВЕТ привет ΟΔΟΣ οδος"_s,
         u"привет"_s,
         anyCase,
         {u"ПРИВЕТ"_s, u"привет"_s}},
        {"final sigma folds as sigma", u"ΟΔΟΣ οδος"_s, u"οδοσ"_s, anyCase, {u"ΟΔΟΣ"_s, u"οδος"_s}},
        {"sharp s folds to ss both ways",
         u"Straße STRASSE strasse"_s,
         u"STRASSE"_s,
         anyCase,
         {u"Straße"_s, u"STRASSE"_s, u"strasse"_s}},
        {"half of a folded ß is no match", u"Maß"_s, u"s"_s, anyCase, {}},
        {"a ligature folds to its letters",
         u"ﬁne fine"_s,
         u"fine"_s,
         anyCase,
         {u"ﬁne"_s, u"fine"_s}},
        {"case matched outside ASCII", u"Éclair éclair"_s, u"éclair"_s, exactCase, {u"éclair"_s}},
        {"beyond 16 bits",
         u"\U00010400 and \U00010428"_s,
         u"\U00010428"_s,
         anyCase,
         {u"\U00010400"_s, u"\U00010428"_s}},
        {"never splits a letter from its accent",
         u"cafe" + combiningAcute + u" cafe"_s,
         u"cafe"_s,
         anyCase,
         {u"cafe"_s}},
        {"whole words outside ASCII", u"Ölfass öl Öl"_s, u"öl"_s, words, {u"öl"_s, u"Öl"_s}},
        {"overlapping candidates: left to right, none overlapping",
         u"aaaaa"_s,
         u"aa"_s,
         anyCase,
         {u"aa"_s, u"aa"_s}},
        {"empty pattern", u"anything"_s, QString(), anyCase, {}},
        {"empty text", QString(), u"a"_s, anyCase, {}},
        {"pattern longer than the text", u"ab"_s, u"abc"_s, anyCase, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.text, c.pattern, c.options), c.expected);
    }
}

TEST(TextSearch, OverlapsAndRejectedCandidatesResumeOneUnitOn) {
    EXPECT_EQ(starts(u"aaaaa"_s, u"aa"_s), (QList<qsizetype>{0, 2}));
    EXPECT_EQ(starts(u"abab ab"_s, u"ab"_s, words), (QList<qsizetype>{5}));
    // The first candidate fails the word test; the one inside it must still be found.
    EXPECT_EQ(starts(u"xx x"_s, u"x"_s, words), (QList<qsizetype>{3}));
}

TEST(TextSearch, FindAllKeepsMatchesInTheirParagraphs) {
    const QList<ScriptLine> lines = {{Element::action, u"Anna runs"_s},
                                     {Element::character, u"ANNA"_s},
                                     {Element::dialogue, u"Wait for me, An"_s},
                                     {Element::dialogue, u"na!"_s}};
    const QList<TextSearch::Match> matches = TextSearch(u"anna"_s, {}).findAll(lines);
    EXPECT_EQ(matches, (QList<TextSearch::Match>{{0, 0, 4}, {1, 0, 4}}));
    EXPECT_TRUE(TextSearch(u"An na"_s, {}).findAll(lines).isEmpty());
    EXPECT_TRUE(TextSearch(QString(), {}).findAll(lines).isEmpty());
}

TEST(TextSearch, ReplacedAndMovedStyles) {
    const QString text = u"Bob saw Bob."_s;
    const QList<TextSearch::Match> matches = TextSearch(u"bob"_s, {}).findIn(text);
    QList<TextSearch::Match> ranges;
    EXPECT_EQ(TextSearch::replaced(text, matches, u"Robert"_s, &ranges), u"Robert saw Robert."_s);
    EXPECT_EQ(ranges, (QList<TextSearch::Match>{{0, 0, 6}, {0, 11, 6}}));
    EXPECT_EQ(TextSearch::replaced(text, matches, QString()), u" saw ."_s);

    // "Bob" bold, "saw" italic: the replacement takes the emphasis of what it replaced.
    const QList<StyleRun> styles = {{0, 3, TextStyle::bold}, {4, 3, TextStyle::italic}};
    EXPECT_EQ(TextSearch::movedStyles(styles, matches, 6),
              (QList<StyleRun>{{0, 6, TextStyle::bold}, {7, 3, TextStyle::italic}}));
    EXPECT_EQ(TextSearch::movedStyles(styles, matches, 0),
              (QList<StyleRun>{{1, 3, TextStyle::italic}}));
    EXPECT_TRUE(TextSearch::movedStyles({}, matches, 6).isEmpty());
}

TEST(TextSearch, FoldedKeepsWhereEachUnitCameFrom) {
    QList<qsizetype> origins;
    EXPECT_EQ(TextSearch::folded(u"Aß𝐀"_s, &origins), u"ass𝐀"_s);
    EXPECT_EQ(origins, (QList<qsizetype>{0, 1, 1, 2, 2, 4}));
    EXPECT_EQ(TextSearch::folded(u"ẞİ"_s), u"ssi\u0307"_s);
}
