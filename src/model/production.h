#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QStringView>

// Rules for the production elements of a screenplay: style runs, the dual-dialogue mark and
// scene numbers. Every reader, writer and editing step asks here, so they agree on what is
// valid. All of them cost the number of runs (or paragraphs) they look at, never its square.

namespace StyleRuns {

// Whether `runs` keep ScriptLine::styles' rules for a text of `length` units: each inside the
// text, non-empty, of known non-zero styles, sorted and not overlapping. Adjacent runs of the
// same styles are allowed here (normalised() merges them).
bool valid(const QList<StyleRun>& runs, qsizetype length);

// `runs` in the form ScriptLine::styles keeps: cut to [0, length), empty runs and unknown bits
// dropped, overlapping runs combined (their styles added), adjacent equal runs merged. Runs
// that are already sorted and apart cost one pass; others are sorted first.
QList<StyleRun> normalised(QList<StyleRun> runs, qsizetype length);

// The styles at one unit of the text (0 where no run covers it).
quint8 stylesAt(const QList<StyleRun>& runs, qsizetype at);

// Whether every unit of [from, from + length) has all of `styles` (false for an empty range).
bool coverAll(const QList<StyleRun>& runs, qsizetype from, qsizetype length, quint8 styles);

// The runs of [from, from + length), moved to start at 0.
QList<StyleRun> slice(const QList<StyleRun>& runs, qsizetype from, qsizetype length);

// The runs of two texts joined into one: `second`'s moved by `firstLength`, and merged where
// the two meet.
QList<StyleRun> joined(const QList<StyleRun>& first, qsizetype firstLength,
                       const QList<StyleRun>& second);

// The runs after the text's units [at, at + removed) were replaced by `inserted` units that
// carry `insertedStyles` (0 for plain text). Runs after the edit move with their text.
QList<StyleRun> afterEdit(const QList<StyleRun>& runs, qsizetype at, qsizetype removed,
                          qsizetype inserted, quint8 insertedStyles);

// The runs with `styles` set (or cleared) on [from, from + length) of a text of `length`
// units. Bold on a selection is restyled(runs, start, size, TextStyle::bold, true, text size).
QList<StyleRun> restyled(const QList<StyleRun>& runs, qsizetype from, qsizetype length,
                         quint8 styles, bool set, qsizetype textLength);

} // namespace StyleRuns

namespace SceneNumber {

// A heading's own number is short: "12", "12A", "A12B".
inline constexpr qsizetype maxLength = 16;

// Whether `number` may be a heading's own number: at most maxLength units and no newline. An
// empty number is valid too: it means the automatic one.
bool valid(QStringView number);

} // namespace SceneNumber

namespace DualDialogue {

// Whether the cue at `cue` has a speech right before it, so that it can be marked as the second
// speaker: the paragraph before is dialogue or a parenthetical, and the speech it belongs to
// opens with a cue. Walks back over that one speech only.
bool canMark(const QList<ScriptLine>& lines, qsizetype cue);

} // namespace DualDialogue

// The lowest project file version that holds everything `screenplay` uses: 1 when it uses no
// style run, dual-dialogue mark, scene number or printed scene numbers, else 2.
qint64 requiredVersion(const Screenplay& screenplay);
