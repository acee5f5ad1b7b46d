#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>

// What the dual-dialogue marks and scene numbers of a screenplay come to, as the page prints
// them. Paragraphs of blank text print nothing and count for nothing here.
namespace ProductionMarks {

// For each line: the index of the cue whose speech a marked cue is set beside, or -1. A mark
// counts only on a cue whose closest printed paragraph before it ends a speech (dialogue or a
// parenthetical after a cue), and not when that speech is itself the second of a pair.
QList<qsizetype> dualPartners(const QList<ScriptLine>& lines);

// The partner of the marked cue at `cue` (as dualPartners gives it), looking only at the
// speeches right before it.
qsizetype dualPartner(const QList<ScriptLine>& lines, qsizetype cue);

// The partner the cue at `cue` would get if it were marked; -1 when no speech comes right
// before it (or it is no cue).
qsizetype possiblePartner(const QList<ScriptLine>& lines, qsizetype cue);

// One past the last line of the speech that the cue at `cue` starts.
qsizetype speechEnd(const QList<ScriptLine>& lines, qsizetype cue);

// For each line: the number its heading prints, empty for other lines. The n-th printed heading
// is n unless it has a number of its own.
QList<QString> sceneNumbers(const QList<ScriptLine>& lines);

} // namespace ProductionMarks
