#include "model/script_stats.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ScriptStats::Speaker;

namespace {

Screenplay script(QList<ScriptLine> lines) {
    Screenplay s;
    s.lines = std::move(lines);
    return s;
}

} // namespace

TEST(ScriptStats, WordsNeedALetterOrDigit) {
    struct Case {
        QString text;
        qsizetype words;
    };
    const QList<Case> cases = {
        {u""_s, 0},
        {u"  \t "_s, 0},
        {u"Hello, world."_s, 2},
        {u"She runs – fast -- and 2 km."_s, 6},
        {u"don't INT./EXT. (V.O.)"_s, 3},
        {u"e\u0301t\u00e9\u00a0\u00e0"_s, 2}, // a no-break space separates
        {u"... !?"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ScriptStats::words(c.text), c.words);
    }
}

TEST(ScriptStats, CueExtensionsAreTheSameCharacter) {
    struct Case {
        QString cue;
        QString name;
    };
    const QList<Case> cases = {
        {u"  anna "_s, u"ANNA"_s},
        {u"ANNA (V.O.)"_s, u"ANNA"_s},
        {u"Anna (O.S.) (CONT’D)"_s, u"ANNA"_s},
        {u"ANNA(CONT'D)"_s, u"ANNA"_s},
        {u"DR. ROSS (INTO PHONE)"_s, u"DR. ROSS"_s},
        {u"MAN #2"_s, u"MAN #2"_s},
        {u"(V.O.)"_s, u"(V.O.)"_s},        // nothing else to call it
        {u"JOSE\u0301"_s, u"JOS\u00c9"_s}, // one spelling for both forms
        {u"ANNA (YOUNG"_s, u"ANNA (YOUNG"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cue.toStdString());
        EXPECT_EQ(ScriptStats::speakerName(c.cue), c.name);
    }
}

TEST(ScriptStats, CountsScenesSpeechesAndEachSpeaker) {
    const Screenplay s = script({
        {Element::scene, u"INT. HOUSE - NIGHT"_s},
        {Element::scene, u"   "_s}, // an empty heading is no scene
        {Element::action, u"Rain."_s},
        {Element::character, u"BEN"_s},
        {Element::dialogue, u"One two."_s},
        {Element::character, u"ANNA"_s},
        {Element::parenthetical, u"quietly now"_s},
        {Element::dialogue, u"One."_s},
        {Element::parenthetical, u"beat"_s},
        {Element::dialogue, u"Two three."_s}, // still the same speech
        {Element::character, u"CARL"_s},      // a cue without dialogue is no speech
        {Element::action, u"Nothing."_s},
        {Element::dialogue, u"Stray words."_s}, // dialogue after action has no speaker
        {Element::scene, u"EXT. ROAD - DAY"_s},
        {Element::character, u"BEN (V.O.)"_s},
        {Element::dialogue, u"Four."_s},
        {Element::character, u"ANNA (CONT’D)"_s},
        {Element::dialogue, u"Five six seven."_s},
        {Element::character, u"DANA"_s},
        {Element::dialogue, u"Eight."_s},
        {Element::transition, u"CUT TO:"_s},
    });
    const ScriptStats::Counts c = ScriptStats::count(s);
    EXPECT_EQ(c.scenes, 2);
    EXPECT_EQ(c.speeches, 5);
    EXPECT_EQ(c.words, 33);
    // ANNA and BEN both speak twice: ANNA has more words. DANA and nobody else once.
    const QList<Speaker> expected = {
        {u"ANNA"_s, 2, 6},
        {u"BEN"_s, 2, 3},
        {u"DANA"_s, 1, 1},
    };
    EXPECT_EQ(c.speakers, expected);
}

TEST(ScriptStats, EqualCountsKeepTheOrderOfFirstSpeech) {
    const Screenplay s = script({
        {Element::character, u"ZOE"_s},
        {Element::dialogue, u""_s}, // a blank line of dialogue says nothing
        {Element::character, u"YURI"_s},
        {Element::dialogue, u"Hi."_s},
        {Element::character, u"ZOE"_s},
        {Element::dialogue, u"Hi."_s},
        {Element::character, u"ADA"_s},
        {Element::dialogue, u"..."_s}, // spoken, if without words
    });
    const ScriptStats::Counts c = ScriptStats::count(s);
    const QList<Speaker> expected = {
        {u"YURI"_s, 1, 1},
        {u"ZOE"_s, 1, 1},
        {u"ADA"_s, 1, 0},
    };
    EXPECT_EQ(c.speakers, expected);
    EXPECT_EQ(c.speeches, 3);
}

// Only what prints counts: sections, synopses, notes and omitted text add no words and no scene,
// and a note inside a speech does not end it.
TEST(ScriptStats, WhatDoesNotPrintIsNotCounted) {
    const auto counted = ScriptStats::count(
        script({{Element::section, u"Act one begins"_s},
                {Element::scene, u"INT. HALL"_s},
                {Element::synopsis, u"Anna waits for news"_s},
                {Element::scene, u"INT. CUT SCENE"_s, {{0, 14, TextStyle::omitted}}},
                {Element::character, u"ANNA"_s},
                {Element::dialogue, u"Where were you?"_s},
                {Element::note, u"louder here"_s},
                {Element::dialogue, u"Tell me. Or not."_s, {{8, 8, TextStyle::note}}}}));
    EXPECT_EQ(counted.scenes, 1);
    EXPECT_EQ(counted.words, 2 + 1 + 3 + 2); // heading, cue, and the two speeches as printed
    EXPECT_EQ(counted.speeches, 1);
    ASSERT_EQ(counted.speakers.size(), 1);
    EXPECT_EQ(counted.speakers[0].words, 5);
}
