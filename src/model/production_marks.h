#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// What the dual-dialogue marks and scene numbers of a screenplay come to, as the page prints
// them, and which of them a paragraph may carry. Paragraphs of blank text print nothing and
// count for nothing here. The editor, the importers, the writers and the paginator all ask
// here, so a mark one of them keeps is a mark the others set.
namespace ProductionMarks {

// For each line: the index of the cue whose speech a marked cue is set beside, or -1. A mark
// counts only on a cue whose closest printed paragraph before it ends a speech (dialogue or a
// parenthetical after a cue), and not when that speech is itself the second of a pair.
QList<qsizetype> dualPartners(const QList<ScriptLine>& lines);

// The partner of the marked cue at `cue` (as dualPartners gives it), looking only at the
// speeches right before it.
qsizetype dualPartner(const QList<ScriptLine>& lines, qsizetype cue);

// Whether the cue at `cue` can be marked as the second speaker: a speech comes right before
// it (blank paragraphs aside) and that speech is not itself the second of a pair. Format ›
// Dual Dialogue is enabled, and an import keeps a mark, only where this holds.
bool canMarkDual(const QList<ScriptLine>& lines, qsizetype cue);

// One past the last line of the speech that the cue at `cue` starts.
qsizetype speechEnd(const QList<ScriptLine>& lines, qsizetype cue);

// The number a printed heading goes by: its own number when it has one, else the next automatic
// one, which `automatic` (the automatic numbers given so far) counts. Headings of their own
// number take none, so a scene put in as "2A" leaves the next one 3.
QString sceneNumber(QStringView own, int& automatic);

// A heading's own number is short: "12", "12A", "A12B".
inline constexpr qsizetype sceneNumberMaxLength = 16;

// Whether `number` may be a heading's own number, as the project file and the imports keep it:
// at most sceneNumberMaxLength units and no newline. Empty is valid too: the automatic one.
bool validSceneNumber(QStringView number);

// Whether every format writes `number` back as it is: a valid, non-empty number of letters,
// digits, "." and "-" only (Fountain's "#…#" holds no others). Set Scene Number… takes only
// these.
bool portableSceneNumber(QStringView number);

// For each line: the number its heading prints, as sceneNumber gives it, empty for other lines.
QList<QString> sceneNumbers(const QList<ScriptLine>& lines);

// How two printed scene numbers stand in the order scenes are numbered: by the number they
// hold, a scene put in before one with a letter in front of it ("A12" before "12"), one put in
// after it with anything after it ("12" before "12A" before "12B", "12.9" before "12.10").
// Unordered when either holds no digit.
std::partial_ordering compareSceneNumbers(QStringView a, QStringView b);

// Two printed headings next to each other whose numbers are out of order: the earlier does not
// come before the later (the same number twice counts too).
struct NumberOrderProblem {
    QString earlier;
    QString later;
    friend bool operator==(const NumberOrderProblem&, const NumberOrderProblem&) = default;
};
// The first problem of the heading at `heading` with the printed headings on either side of it.
std::optional<NumberOrderProblem> sceneNumberOrder(const QList<ScriptLine>& lines,
                                                   qsizetype heading);

// The lowest project file version that holds everything `screenplay` uses: 1 when it uses no
// style run, dual-dialogue mark, scene number or printed scene numbers, 3 when its title page
// holds more than a plain title, author and contact (TitlePage::extended) or it uses the outline
// (Outline::usesOutline: a kind past the shot, a level, a centred mark, a note or omitted text),
// else 2.
qint64 requiredVersion(const Screenplay& screenplay);

} // namespace ProductionMarks
