#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringView>

// The rules and operations of a paragraph's style runs. Every reader, writer and editing step
// asks here, so they agree on what is valid. Results are in the form ScriptLine::styles keeps:
// sorted, non-empty, apart, with touching runs of the same styles merged. All but the
// per-character ones and carried() cost the number of runs they look at, not the text's length.
namespace StyleRuns {

// Whether `runs` keep ScriptLine::styles' rules for a text of `length` units: each inside the
// text, non-empty, of known non-zero styles, sorted and not overlapping. Adjacent runs of the
// same styles are allowed here (normalised() merges them).
bool valid(const QList<StyleRun>& runs, qsizetype length);

// `runs` in the form ScriptLine::styles keeps: cut to [0, length), empty runs and unknown bits
// dropped, overlapping runs combined (their styles added), adjacent equal runs merged. Runs
// that are already sorted and apart cost one pass; others are sorted first.
QList<StyleRun> normalised(QList<StyleRun> runs, qsizetype length);

// `runs` (in that form, over `text`) with every end that falls between the two halves of a
// surrogate pair moved out to take the whole character; overlaps this makes are combined as
// normalised() does. The same list when no run splits a character, which costs one look at
// each run's ends.
QList<StyleRun> onWholeCharacters(QList<StyleRun> runs, QStringView text);

// The styles at one unit of the text (0 where no run covers it).
quint8 stylesAt(const QList<StyleRun>& runs, qsizetype at);

// Whether every unit of [from, from + length) has all of `styles` (false for an empty range).
bool coverAll(const QList<StyleRun>& runs, qsizetype from, qsizetype length, quint8 styles);

// The runs of [from, from + length), moved to start at 0. `runs` are sorted and apart, as
// ScriptLine::styles keeps them; the cost is the logarithm of their number plus the runs kept.
QList<StyleRun> slice(const QList<StyleRun>& runs, qsizetype from, qsizetype length);

// The runs of two texts joined into one: `second`'s moved by `firstLength`, and merged where
// the two meet.
QList<StyleRun> joined(const QList<StyleRun>& first, qsizetype firstLength,
                       const QList<StyleRun>& second);

// The runs after the text's units [at, at + removed) were replaced by `inserted` units that
// carry `insertedStyles` (0 for plain text). Runs after the edit move with their text.
QList<StyleRun> afterEdit(const QList<StyleRun>& runs, qsizetype at, qsizetype removed,
                          qsizetype inserted, quint8 insertedStyles);

// The runs with `styles` set (or cleared) on [from, from + length) of a text of `textLength`
// units. Bold on a selection is restyled(runs, start, size, TextStyle::bold, true, text size).
QList<StyleRun> restyled(const QList<StyleRun>& runs, qsizetype from, qsizetype length,
                         quint8 styles, bool set, qsizetype textLength);

// The TextStyle bits of each of `length` characters, and the runs of such a list.
QList<quint8> perCharacter(const QList<StyleRun>& runs, qsizetype length);
QList<StyleRun> fromPerCharacter(const QList<quint8>& styles);

// The runs of `before` carried over to `after`, the same paragraph reworded by its element's
// rules (trimmed, upper-cased, put in parentheses): each character of `after` takes the styles
// of the character it came from.
QList<StyleRun> carried(const QString& before, const QList<StyleRun>& runs, const QString& after);

} // namespace StyleRuns
