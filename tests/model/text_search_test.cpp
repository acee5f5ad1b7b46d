/*
 * Pins down what TextSearch finds and how its matches feed replacement. Two helpers reduce a
 * search to the matched texts or to their start positions, and tables of text, pattern and options
 * are run through them. The later tests take the next steps: findIn or findAll gives matches,
 * replaced rewrites the text with them, and movedStyles shifts the style runs by the same matches.
 * The last test looks at the folded and keyed forms of a text, together with the origins that lead
 * back from them to the text itself.
 */
#include "model/text_search.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The matched texts of `pattern` in `text`, in order.
QStringList found(const QString& text, const QString& pattern, TextSearch::Options options) {
    QStringList out;
    // The slice comes from the searched text, not from the pattern or a folded form, so expected
    // values keep the spelling of the text: the pattern "STRASSE" gives "Straße" where that is
    // what stands there.
    for (const TextSearch::Match& m : TextSearch(pattern, options).findIn(text))
        out << text.mid(m.start, m.length);
    return out;
}

// Positions tell apart matches whose texts are equal, which found() cannot: in "xx x" a match of
// "x" at 0 and one at 3 look the same there.
QList<qsizetype> starts(const QString& text, const QString& pattern,
                        TextSearch::Options options = {}) {
    QList<qsizetype> out;
    for (const TextSearch::Match& m : TextSearch(pattern, options).findIn(text))
        out << m.start;
    return out;
}

// The first flag is Match Case, the second whole words. Both are off in a default Options, so
// tests that pass {} ignore case and match inside words.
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
    // Folding may change the length, so candidates are also judged by where they end. ß folds to
    // "ss": "STRASSE" finds "Straße", but "s" in "Maß" would cover half a letter and is refused.
    // The unaccented "cafe" is likewise refused where a combining acute follows its e.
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
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, with the trace
        // naming the row.
        EXPECT_EQ(found(c.text, c.pattern, c.options), c.expected);
    }
}

// A letter written whole or as a letter and its marks is the same letter, with or without Match
// Case, and a match covers whole characters of the text it was found in.
TEST(TextSearch, CanonicallyEquivalentSpellingsFindEachOther) {
    const QString composed = u"Café"_s;            // é as one character
    const QString decomposed = u"Cafe\u0301"_s;    // e and a combining acute
    // This is the canonical order, in which a mark below comes before a mark above. The spelling
    // in otherOrder has to be reordered before the two compare equal.
    const QString twoMarks = u"s\u0323\u0307"_s;   // ṩ: s, dot below, dot above
    const QString otherOrder = u"s\u0307\u0323"_s; // the same marks the other way round
    // Pattern and match can differ in length: three Hangul letters find one syllable character. A
    // match may not stop among the marks of a letter either, so "as" with a dot below does not
    // find an s that also has a dot above.
    const struct {
        const char* name;
        QString text;
        QString pattern;
        TextSearch::Options options;
        QStringList expected;
    } cases[] = {
        {"composed finds decomposed",
         u"A "_s + decomposed + u"!"_s,
         composed,
         anyCase,
         {decomposed}},
        {"decomposed finds composed", u"A "_s + composed + u"!"_s, decomposed, anyCase, {composed}},
        {"with Match Case too",
         u"A "_s + decomposed + u" "_s + composed,
         u"Café"_s,
         exactCase,
         {decomposed, composed}},
        {"and case still counts with it", u"CAFE\u0301"_s, u"café"_s, exactCase, {}},
        {"capitals fold through the marks",
         u"CAFE\u0301 cafÉ"_s,
         u"café"_s,
         anyCase,
         {u"CAFE\u0301"_s, u"cafÉ"_s}},
        {"marks in either order",
         u"a"_s + otherOrder + u"b"_s,
         u"a\u1E69b"_s,
         anyCase,
         {u"a"_s + otherOrder + u"b"_s}},
        {"marks in either order, matching case",
         u"x"_s + twoMarks,
         u"x"_s + otherOrder,
         exactCase,
         {u"x"_s + twoMarks}},
        {"the bare letter is not the accented one",
         composed + u" "_s + decomposed,
         u"cafe"_s,
         anyCase,
         {}},
        {"nor is half of its marks", u"a"_s + twoMarks, u"as\u0323"_s, anyCase, {}},
        {"a mark alone finds nothing inside a letter", decomposed, u"\u0301"_s, anyCase, {}},
        {"whole words across the forms", u"cafe\u0301s Café"_s, decomposed, words, {composed}},
        {"the Kelvin sign is a k", u"5 \u212A and k"_s, u"K"_s, anyCase, {u"\u212A"_s, u"k"_s}},
        {"Hangul syllables and their letters",
         u"\uD55C\uAE00"_s,
         u"\u1112\u1161\u11AB"_s,
         exactCase,
         {u"\uD55C"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(c.text, c.pattern, c.options), c.expected);
    }
    // The match is where the letter is in the text: highlights and replacements cover it whole.
    const QList<TextSearch::Match> matches = TextSearch(composed, {}).findIn(u"A cafe\u0301."_s);
    // The numbers are paragraph, start and length. The four-unit pattern gives a length of 5,
    // because e and its accent are two units in this text.
    EXPECT_EQ(matches, (QList<TextSearch::Match>{{0, 2, 5}}));
}

TEST(TextSearch, ReplacementTakesTheCaseOfWhatItReplaces) {
    // A replaced text wholly in capitals gives capitals, except that a single capital such as "I"
    // counts as a capitalised word and gives "We". Capitalised text is followed word by word, and
    // further words stay as typed: "Tobiah" gives "Tobias reed". Capitals can lengthen the
    // replacement, as "straße" becomes "STRASSE".
    const struct {
        QString replaced, replacement, expected;
    } cases[] = {
        {u"TOBIAH"_s, u"tobias"_s, u"TOBIAS"_s},
        {u"TOBIAH'S"_s, u"tobias's"_s, u"TOBIAS'S"_s},
        {u"Tobiah"_s, u"tobias"_s, u"Tobias"_s},
        {u"Tobiah"_s, u"tobias reed"_s, u"Tobias reed"_s},
        {u"Tobiah Reed"_s, u"toby marsh"_s, u"Toby Marsh"_s},
        {u"Tobiah reed"_s, u"toby marsh"_s, u"Toby marsh"_s},
        {u"I"_s, u"we"_s, u"We"_s},
        {u"Éclair"_s, u"éclat"_s, u"Éclat"_s},
        {u"STRASSE"_s, u"straße"_s, u"STRASSE"_s},
        // Anything else as typed.
        {u"tobiah"_s, u"Tobias"_s, u"Tobias"_s},
        {u"tobiah"_s, u"tobias"_s, u"tobias"_s},
        {u"McKay"_s, u"smith"_s, u"smith"_s},
        {u"tobiah Reed"_s, u"x y"_s, u"x y"_s},
        {u"42"_s, u"forty"_s, u"forty"_s},
        {u"Tobiah"_s, u"2nd"_s, u"2nd"_s},
        {u"Tobiah"_s, QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replaced.toStdString() + " -> " + c.replacement.toStdString());
        EXPECT_EQ(TextSearch::inCaseOf(c.replaced, c.replacement), c.expected);
    }
}

TEST(TextSearch, OverlapsAndRejectedCandidatesResumeOneUnitOn) {
    // After the match at 0 the search goes on at 2, and the single a left at 4 is too short for
    // another.
    EXPECT_EQ(starts(u"aaaaa"_s, u"aa"_s), (QList<qsizetype>{0, 2}));
    // The candidates at 0 and 2 touch other letters, so the one at 5 is the first to stand as a
    // word.
    EXPECT_EQ(starts(u"abab ab"_s, u"ab"_s, words), (QList<qsizetype>{5}));
    // The first candidate fails the word test; the one inside it must still be found.
    EXPECT_EQ(starts(u"xx x"_s, u"x"_s, words), (QList<qsizetype>{3}));
}

TEST(TextSearch, FindAllKeepsMatchesInTheirParagraphs) {
    // The last two paragraphs would spell "Anna" if joined directly and "An na" if joined with a
    // space, so the two searches below would show a match running over the boundary.
    const QList<ScriptLine> lines = {{Element::action, u"Anna runs"_s},
                                     {Element::character, u"ANNA"_s},
                                     {Element::dialogue, u"Wait for me, An"_s},
                                     {Element::dialogue, u"na!"_s}};
    const QList<TextSearch::Match> matches = TextSearch(u"anna"_s, {}).findAll(lines);
    // The first number is the index of the line in the list; start and length count within that
    // line.
    EXPECT_EQ(matches, (QList<TextSearch::Match>{{0, 0, 4}, {1, 0, 4}}));
    EXPECT_TRUE(TextSearch(u"An na"_s, {}).findAll(lines).isEmpty());
    EXPECT_TRUE(TextSearch(QString(), {}).findAll(lines).isEmpty());
}

TEST(TextSearch, ReplacedAndMovedStyles) {
    const QString text = u"Bob saw Bob."_s;
    const QList<TextSearch::Match> matches = TextSearch(u"bob"_s, {}).findIn(text);
    QList<TextSearch::Match> ranges;
    EXPECT_EQ(TextSearch::replaced(text, matches, u"Robert"_s, &ranges), u"Robert saw Robert."_s);
    // Ranges are positions in the new text. The second "Bob" stood at 8, and the first replacement
    // is three units longer, so it now starts at 11.
    EXPECT_EQ(ranges, (QList<TextSearch::Match>{{0, 0, 6}, {0, 11, 6}}));
    EXPECT_EQ(TextSearch::replaced(text, matches, QString()), u" saw ."_s);

    // "Bob" bold, "saw" italic: the replacement takes the emphasis of what it replaced.
    const QList<StyleRun> styles = {{0, 3, TextStyle::bold}, {4, 3, TextStyle::italic}};
    // The 6 is the length of the replacement. "saw" moves from 4 to 7, and the second name, which
    // had no style, gains none.
    EXPECT_EQ(TextSearch::movedStyles(styles, matches, 6),
              (QList<StyleRun>{{0, 6, TextStyle::bold}, {7, 3, TextStyle::italic}}));
    // With nothing put in, the bold run shrinks to zero length and is dropped rather than kept
    // empty, and "saw" moves back from 4 to 1.
    EXPECT_EQ(TextSearch::movedStyles(styles, matches, 0),
              (QList<StyleRun>{{1, 3, TextStyle::italic}}));
    EXPECT_TRUE(TextSearch::movedStyles({}, matches, 6).isEmpty());
}

TEST(TextSearch, FoldedKeepsWhereEachUnitCameFrom) {
    QList<qsizetype> origins;
    EXPECT_EQ(TextSearch::folded(u"Aß𝐀"_s, &origins), u"ass𝐀"_s);
    // There is one entry for each folded unit, then a last one holding the length of the source,
    // so the end of a match can be looked up too. Both s units point to ß at 1, and both halves of
    // the surrogate pair point to its start at 2.
    EXPECT_EQ(origins, (QList<qsizetype>{0, 1, 1, 2, 2, 4}));
    EXPECT_EQ(TextSearch::folded(u"ẞİ"_s), u"ssi\u0307"_s);
    // A letter and its marks are one character: every unit of its key comes from its start.
    EXPECT_EQ(TextSearch::key(u"E\u0301a\u0301\u0323"_s, true, &origins), u"Éạ\u0301"_s);
    // The list still held six entries from the call above; key replaces them instead of appending.
    // Three units and the end give four.
    EXPECT_EQ(origins, (QList<qsizetype>{0, 2, 2, 5}));
}
