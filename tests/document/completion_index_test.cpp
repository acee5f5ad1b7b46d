#include "document/completion_index.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ScriptLine line(Element element, const QString& text) {
    return ScriptLine{element, text};
}

QList<ScriptLine> script() {
    return {
        line(Element::scene, u"INT. KITCHEN - NIGHT"_s),
        line(Element::character, u"ANNA"_s),
        line(Element::dialogue, u"Tea?"_s),
        line(Element::character, u"TOM"_s),
        line(Element::dialogue, u"Please."_s),
        line(Element::character, u"ANNA (V.O.)"_s),
        line(Element::dialogue, u"Later."_s),
        line(Element::scene, u"ext. harbour wall - dawn"_s),
        line(Element::character, u"anna (cont'd)"_s),
        line(Element::character, u"TOBY"_s),
        line(Element::character, u"TOM"_s),
        line(Element::character, u"ANNABEL"_s),
        line(Element::scene, u"INT. KITCHEN - DAY"_s),
        line(Element::scene, u"INT./EXT. CAR - MOVING"_s),
        line(Element::transition, u"WIPE TO:"_s),
        line(Element::transition, u"CUT TO:"_s),
        line(Element::action, u"INT. NOT A HEADING - NIGHT"_s),
        line(Element::scene, u"INT. LIGHTHOUSE - LAMP ROOM - NIGHT"_s),
        line(Element::dialogue, u"ANNA (O.S.)"_s),
    };
}

QStringList texts(const QList<CompletionIndex::Candidate>& candidates) {
    QStringList result;
    for (const auto& c : candidates)
        result.append(c.text);
    return result;
}

} // namespace

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(CompletionIndexTest, OffersWhatCompletesTheTextBeforeTheCaret) {
    CompletionIndex index;
    index.reset(script());
    struct Case {
        Element element;
        QString before;
        QStringList expected;
        qsizetype start; // where the candidates start in the paragraph
    };
    const QString contd = u"(CONT’D)"_s;
    const Case cases[] = {
        // Names, most used first; the extensions do not count as names of their own.
        {Element::character, u""_s, {u"ANNA"_s, u"TOM"_s, u"ANNABEL"_s, u"TOBY"_s}, 0},
        {Element::character, u"to"_s, {u"TOM"_s, u"TOBY"_s}, 0},
        {Element::character, u"  an"_s, {u"ANNA"_s, u"ANNABEL"_s}, 2},
        // A name typed in full comes first, before the longer ones; alone, it is no completion.
        {Element::character, u"ANNA"_s, {u"ANNA"_s, u"ANNABEL"_s}, 0},
        {Element::character, u"annab"_s, {u"ANNABEL"_s}, 0},
        {Element::character, u"TOM"_s, {}, 0},
        {Element::character, u"X"_s, {}, 0},
        // After the name and a space: the extensions, used ones first.
        {Element::character,
         u"ANNA "_s,
         {u"(V.O.)"_s, u"(CONT'D)"_s, u"(O.S.)"_s, u"(O.C.)"_s, contd},
         5},
        {Element::character, u"Anna (v"_s, {u"(V.O.)"_s}, 5},
        {Element::character,
         u"TOM ("_s,
         {u"(V.O.)"_s, u"(CONT'D)"_s, u"(O.S.)"_s, u"(O.C.)"_s, contd},
         4},
        {Element::character, u"TOM (CONT"_s, {u"(CONT'D)"_s, contd}, 4},
        // One already given is not offered again.
        {Element::character,
         u"ANNA (V.O.) "_s,
         {u"(CONT'D)"_s, u"(O.S.)"_s, u"(O.C.)"_s, contd},
         12},
        {Element::character, u"ANNA (V.O.)"_s, {}, 0},
        // Headings: the prefixes, then the locations, then the times of day.
        {Element::scene,
         u""_s,
         {u"INT. "_s, u"EXT. "_s, u"INT./EXT. "_s, u"EST. "_s, u"I/E. "_s},
         0},
        {Element::scene, u"i"_s, {u"INT. "_s, u"INT./EXT. "_s, u"I/E. "_s}, 0},
        {Element::scene, u"int."_s, {u"INT. "_s, u"INT./EXT. "_s}, 0},
        {Element::scene,
         u"INT. "_s,
         {u"KITCHEN"_s, u"CAR"_s, u"HARBOUR WALL"_s, u"LIGHTHOUSE - LAMP ROOM"_s},
         5},
        {Element::scene, u"int. k"_s, {u"KITCHEN"_s}, 5},
        {Element::scene, u"I/E.  h"_s, {u"HARBOUR WALL"_s}, 6},
        {Element::scene,
         u"INT. KITCHEN - "_s,
         {u"NIGHT"_s, u"DAY"_s, u"DAWN"_s, u"MOVING"_s, u"MORNING"_s, u"EVENING"_s, u"CONTINUOUS"_s,
          u"LATER"_s},
         15},
        {Element::scene,
         u"INT. KITCHEN - m"_s,
         {u"MOVING"_s, u"MORNING"_s, u"MOMENTS LATER"_s},
         15},
        {Element::scene, u"KITCHEN"_s, {}, 0},
        {Element::scene, u"INT. KITCHEN - NIGHT"_s, {}, 0},
        // After a dash, the locations that go on from what was typed before the times.
        {Element::scene,
         u"EXT. LIGHTHOUSE - "_s,
         {u"LIGHTHOUSE - LAMP ROOM"_s, u"NIGHT"_s, u"DAY"_s, u"DAWN"_s, u"MOVING"_s, u"MORNING"_s,
          u"EVENING"_s, u"CONTINUOUS"_s},
         -1},
        {Element::scene, u"EXT. LIGHTHOUSE - L"_s, {u"LIGHTHOUSE - LAMP ROOM"_s, u"LATER"_s}, -1},
        // Transitions: the usual ones and those used.
        {Element::transition,
         u""_s,
         {u"CUT TO:"_s, u"WIPE TO:"_s, u"FADE IN:"_s, u"FADE OUT."_s, u"DISSOLVE TO:"_s,
          u"SMASH CUT TO:"_s, u"MATCH CUT TO:"_s, u"FADE TO BLACK."_s},
         0},
        {Element::transition, u"fade"_s, {u"FADE IN:"_s, u"FADE OUT."_s, u"FADE TO BLACK."_s}, 0},
        // Nothing for the other kinds.
        {Element::action, u"AN"_s, {}, 0},
        {Element::dialogue, u"AN"_s, {}, 0},
        {Element::parenthetical, u"("_s, {}, 0},
        {Element::shot, u""_s, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.element.rawValue() + u": '"_s + c.before + u"'"_s).toStdString());
        const auto candidates = index.candidates(c.element, c.before);
        EXPECT_EQ(texts(candidates), c.expected);
        for (const auto& candidate : candidates) {
            // -1: a location from after the prefix, a time from after the last dash
            const qsizetype start = c.start >= 0 ? c.start
                                    : candidate.text.startsWith(u"LIGHTHOUSE")
                                        ? 5
                                        : c.before.lastIndexOf(u" - ") + 3;
            EXPECT_EQ(candidate.start, start);
            // A heading's prefix and its location leave the paragraph open for more; the
            // location goes on with the dash before the time of day.
            const bool scene = c.element == Element::scene;
            const bool prefix = scene && candidate.text.endsWith(u' ');
            const bool time = scene && !prefix && c.before.contains(u" - ") &&
                              !candidate.text.startsWith(u"LIGHTHOUSE");
            const bool location = scene && !prefix && !time;
            EXPECT_EQ(candidate.endsParagraph, !prefix && !location);
            EXPECT_EQ(candidate.then, location ? u" - "_s : QString());
        }
    }
}

// The kinds the element table says complete are the ones the index has words for: the list
// opens for those and no other.
TEST(CompletionIndexTest, OffersWordsForTheKindsThatComplete) {
    CompletionIndex index;
    index.reset(script());
    for (Element e : Element::allCases())
        EXPECT_EQ(!index.candidates(e, u"").isEmpty(), e.completes()) << e.rawValue().toStdString();
}

TEST(CompletionIndexTest, TheParagraphBeingTypedDoesNotCountAsUsed) {
    QList<ScriptLine> lines = script();
    lines.append(line(Element::character, u"TOB"_s));
    CompletionIndex index;
    index.reset(lines);
    const qsizetype typing = lines.size() - 1;
    EXPECT_EQ(texts(index.candidates(Element::character, u"T", typing)),
              (QStringList{u"TOM"_s, u"TOBY"_s}));
    EXPECT_EQ(texts(index.candidates(Element::character, u"T")),
              (QStringList{u"TOM"_s, u"TOB"_s, u"TOBY"_s}));
    // A used extension counts one less, but a built-in one stays on offer.
    lines.last() = line(Element::character, u"TOBY (V.O.)"_s);
    index.reset(lines);
    EXPECT_EQ(texts(index.candidates(Element::character, u"TOBY (", typing)).first(2),
              (QStringList{u"(V.O.)"_s, u"(CONT'D)"_s}));
    EXPECT_EQ(index.uses(CompletionIndex::Kind::extension, u"(V.O.)"_s), 2);
}

TEST(CompletionIndexTest, NeverOffersMoreThanTheLimit) {
    QList<ScriptLine> lines;
    for (int i = 0; i < 30; ++i)
        lines.append(line(Element::character, u"EXTRA %1"_s.arg(i, 2, 10, QChar(u'0'))));
    CompletionIndex index;
    index.reset(lines);
    EXPECT_EQ(index.candidates(Element::character, u"EX").size(),
              CompletionIndex::maximumCandidates);
    EXPECT_EQ(index.candidates(Element::character, u"EXTRA 2", -1, 3).size(), 3);
}

// Following changes one at a time gives the same counts as reading the whole script afresh.
TEST(CompletionIndexTest, FollowingChangesMatchesAFreshIndex) {
    const QList<ScriptLine> pool = script();
    QList<ScriptLine> lines = pool;
    CompletionIndex followed;
    followed.reset(lines);
    QRandomGenerator random(11);
    const QList<QPair<Element, QString>> probes = {
        {Element::character, u""_s},
        {Element::character, u"ANNA "_s},
        {Element::scene, u""_s},
        {Element::scene, u"INT. "_s},
        {Element::scene, u"INT. KITCHEN - "_s},
        {Element::transition, u""_s},
    };
    for (int step = 0; step < 400; ++step) {
        const qsizetype first = random.bounded(int(lines.size()) + 1);
        const qsizetype removed =
            random.bounded(int(std::min<qsizetype>(3, lines.size() - first)) + 1);
        QList<ScriptLine> added;
        const int count = int(random.bounded(4));
        for (int i = 0; i < count; ++i) {
            ScriptLine l = pool[random.bounded(int(pool.size()))];
            if (random.bounded(3) == 0)
                l.element = Element::allCases()[random.bounded(7)];
            added.append(l);
        }
        lines.remove(first, removed);
        for (int i = 0; i < count; ++i)
            lines.insert(first + i, added[i]);
        followed.linesChanged(lines, first, removed, count);
        CompletionIndex fresh;
        fresh.reset(lines);
        ASSERT_EQ(followed.lineCount(), lines.size());
        for (const auto& [element, before] : probes) {
            ASSERT_EQ(texts(followed.candidates(element, before, 10, 100)),
                      texts(fresh.candidates(element, before, 10, 100)))
                << "step " << step << " " << before.toStdString();
        }
    }
}

TEST(CompletionIndexTest, AChangeThatDoesNotFitTakesTheScriptAfresh) {
    QList<ScriptLine> lines = script();
    CompletionIndex index;
    index.reset(lines);
    // Lines replaced behind the index's back, then a change that cannot be the whole story.
    lines = {line(Element::character, u"ZED"_s), line(Element::character, u"ZOE"_s)};
    index.linesChanged(lines, 0, 1, 1);
    EXPECT_EQ(texts(index.candidates(Element::character, u"")), (QStringList{u"ZED"_s, u"ZOE"_s}));
    EXPECT_EQ(index.uses(CompletionIndex::Kind::name, u"ANNA"_s), 0);
}
