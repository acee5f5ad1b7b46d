#pragma once

// The screenplays the pagination tests break pages with: keep-with-next chains that fit or move
// at the foot of a page, long chains, speeches that split or just fit, dual dialogues that fit,
// move whole or are taller than a page, and printed scene numbers. For tests that must break
// pages exactly as the PDF does.

#include "model/screenplay.h"

#include <QList>
#include <QString>

namespace PaginationCases {

// Words of four letters: a line of width w holds floor((w / 7.2 + 1) / 5) of them.
inline QString words(int count, QChar letter = u'a') {
    QString s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += u' ';
        s += QString(4, letter);
    }
    return s;
}

// Texts that wrap to exactly `lines` lines at each element's width.
inline QString actionLines(int lines) {
    return words(12 * lines);
}
inline QString speechLines(int lines) {
    return words(7 * lines);
}
// Dialogue of exactly `lines` lines in a dual dialogue's column.
inline QString columnLines(int lines) {
    return words(5 * lines);
}

// An action of `lines` sentences that each fill a line to its last cell and end in two spaces,
// which hang past the width: exactly `lines` lines.
inline QString sentenceLines(int lines) {
    return QString(words(11) + QStringLiteral(" fish.  ")).repeated(lines);
}

// A filler action that leaves the next baseline at `y` on page 1 (before any gap).
inline ScriptLine fillTo(double y) {
    return {Element::action, actionLines(int((708 - y) / 12))};
}

struct Case {
    const char* name;
    QList<ScriptLine> lines;
    bool sceneNumbers = false;
};

// Two speeches set side by side: the first of `left` lines of dialogue, the second of `right`,
// with a blank paragraph between them, which prints nothing.
inline QList<ScriptLine> pair(int left, int right) {
    ScriptLine second{Element::character, QStringLiteral("teo")};
    second.dualDialogue = true;
    return {{Element::character, QStringLiteral("mara")},
            {Element::dialogue, columnLines(left)},
            {Element::dialogue, QString()},
            second,
            {Element::parenthetical, QStringLiteral("low")},
            {Element::dialogue, columnLines(right)}};
}

inline QList<Case> all() {
    using E = Element;
    const ScriptLine heading{E::scene, QStringLiteral("int. lamp room - night")};
    const ScriptLine cue{E::character, QStringLiteral("mara")};
    QList<Case> cases = {
        // Keep with next: the chain with the gaps above its blocks fits, or moves as a whole.
        {"heading moves", {fillTo(108), heading, {E::action, actionLines(3)}}},
        {"heading fits", {fillTo(120), heading, {E::action, actionLines(3)}}},
        {"chain fits", {fillTo(132), heading, cue, {E::dialogue, speechLines(3)}}},
        {"chain moves", {fillTo(120), heading, cue, {E::dialogue, speechLines(3)}}},
        {"shot moves",
         {fillTo(108),
          {E::shot, QStringLiteral("close on the lens")},
          {E::action, actionLines(2)}}},
        {"long shot starts",
         {fillTo(192), {E::shot, words(12 * 42, u'S')}, {E::action, QStringLiteral("After.")}}},
        {"shorter shot moves",
         {fillTo(192), {E::shot, words(12 * 41, u'S')}, {E::action, QStringLiteral("After.")}}},
        // Speeches: split with "(MORE)" and the continued cue, or ending in the last slot.
        {"speech splits", {fillTo(108), cue, {E::dialogue, speechLines(3)}}},
        {"speech of one line fits", {fillTo(96), cue, {E::dialogue, speechLines(1)}}},
        {"speech of two lines fits", {fillTo(108), cue, {E::dialogue, speechLines(2)}}},
        {"long cue continues on three lines",
         {{E::character, words(7, u'N') + u' ' + words(7, u'M') + u' ' + words(4, u'K')},
          {E::dialogue, speechLines(60)}}},
        {"cue that already says it continues",
         {fillTo(108),
          {E::character, QStringLiteral("mara (cont'd)")},
          {E::dialogue, speechLines(3)}}},
        {"sentences ending in two spaces fill their lines",
         {{E::action, sentenceLines(53)}, cue, {E::dialogue, speechLines(3)}}},
        {"parenthetical keeps the cue",
         {fillTo(132),
          cue,
          {E::parenthetical, QStringLiteral("low")},
          {E::dialogue, speechLines(6)}}},
        {"action clears the cue",
         {fillTo(144),
          cue,
          {E::dialogue, QStringLiteral("Hm.")},
          {E::action, QStringLiteral("She turns.")},
          {E::dialogue, speechLines(6)}}},
        {"long parenthetical runs on",
         {fillTo(144),
          cue,
          {E::parenthetical, QStringLiteral("(") + words(5 * 45) + QStringLiteral(")")}}},
    };
    // Dual dialogues: the pair is kept on one page, and what keeps with it needs room for all
    // of it; a pair taller than a page is set one speech after the other, splitting as speeches
    // do.
    const auto with = [](QList<ScriptLine> before, const QList<ScriptLine>& after) {
        before.append(after);
        before.append({Element::action, QStringLiteral("They stop.")});
        return before;
    };
    cases.append({"pair fits", with({fillTo(120)}, pair(3, 2))});
    cases.append({"pair moves whole", with({fillTo(108)}, pair(3, 2))});
    cases.append({"heading moves with the pair", with({fillTo(144), heading}, pair(2, 3))});
    cases.append({"pair taller than a page", with({fillTo(400), heading}, pair(70, 40))});
    cases.append({"pair that fits a page only without its heading",
                  with({fillTo(400), heading}, pair(52, 3))});
    cases.append({"scene numbers shown",
                  {fillTo(108), heading, {E::action, actionLines(3)}, heading},
                  true});
    // A chain longer than a page, first on its page or not.
    for (const bool filled : {false, true}) {
        Case c{filled ? "long chain after a filler" : "long chain", {}};
        if (filled)
            c.lines.append(fillTo(400));
        for (int i = 0; i < 45; ++i)
            c.lines.append({E::shot, QStringLiteral("angle %1").arg(i)});
        c.lines.append({E::action, actionLines(2)});
        cases.append(c);
    }
    return cases;
}

} // namespace PaginationCases
