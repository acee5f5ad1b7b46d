#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringView>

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

// The number a printed heading goes by: its own number when it has one, else the next automatic
// one, which `automatic` (the automatic numbers given so far) counts. Headings of their own
// number take none, so a scene put in as "2A" leaves the next one 3.
QString sceneNumber(QStringView own, int& automatic);

// For each line: the number its heading prints, as sceneNumber gives it, empty for other lines.
QList<QString> sceneNumbers(const QList<ScriptLine>& lines);

} // namespace ProductionMarks
