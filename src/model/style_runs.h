#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>

// Pure operations on a paragraph's style runs. Every result is normalised: sorted, non-empty,
// non-overlapping, with adjacent runs of the same styles merged.
namespace StyleRuns {

// The TextStyle bits of each of `length` characters.
QList<quint8> perCharacter(const QList<StyleRun>& runs, qsizetype length);
QList<StyleRun> fromPerCharacter(const QList<quint8>& styles);

// Sorts, clips to `length` (when not negative), drops empty runs and merges neighbours.
QList<StyleRun> normalised(QList<StyleRun> runs, qsizetype length = -1);

// The runs of the range, counted from its start.
QList<StyleRun> slice(const QList<StyleRun>& runs, qsizetype start, qsizetype length);

// `style` (TextStyle bits) set or cleared over the range.
QList<StyleRun> withStyle(const QList<StyleRun>& runs, qsizetype start, qsizetype length,
                          quint8 style, bool on);

// The runs of `before` carried over to `after`, the same paragraph reworded by its element's
// rules (trimmed, upper-cased, put in parentheses): each character of `after` takes the styles
// of the character it came from.
QList<StyleRun> carried(const QString& before, const QList<StyleRun>& runs, const QString& after);

} // namespace StyleRuns
