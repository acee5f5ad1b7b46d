/*
 * Keeps the style runs of a paragraph consistent while its text is cut, joined, edited or
 * restyled, and checks scene numbers, dual-dialogue marks and the file version. The run functions
 * return new lists and leave their input alone. Most build their result from left to right through
 * one helper that drops empty pieces and merges equal neighbours. Apart from normalising,
 * validating and slicing, they count on runs that are already sorted and do not overlap, so runs
 * of unknown origin have to be validated or normalised first.
 */
#include "model/production.h"

#include "model/text_util.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Appends a run, merging it into the last one when they touch and carry the same styles.
void append(QList<StyleRun>& out, qsizetype start, qsizetype end, quint8 styles) {
    // Callers pass ranges without checking them first: an empty or reversed range, or one without
    // styles, adds nothing. Pieces must arrive in text order, since only the last run is looked at
    // for merging.
    if (end <= start || styles == 0)
        return;
    if (!out.isEmpty()) {
        StyleRun& last = out.last();
        if (last.start + last.length == start && last.styles == styles) {
            last.length += end - start;
            return;
        }
    }
    out.append(StyleRun{start, end - start, styles});
}

bool sortedApart(const QList<StyleRun>& runs) {
    qsizetype end = 0;
    for (const StyleRun& r : runs) {
        // Empty runs pass here and are dropped later by append(). A negative start fails, as `end`
        // begins at 0.
        if (r.length < 0 || r.start < end)
            return false;
        end = r.start + r.length;
    }
    return true;
}

} // namespace

namespace StyleRuns {

bool valid(const QList<StyleRun>& runs, qsizetype length) {
    qsizetype end = 0;
    for (const StyleRun& r : runs) {
        // The length is compared with what remains after the start, because adding start and
        // length could overflow on bad input. The test before it has already made sure that the
        // start is not negative.
        if (r.start < end || r.length <= 0 || r.length > length - r.start || r.styles == 0 ||
            (r.styles & ~TextStyle::all))
            return false;
        end = r.start + r.length;
    }
    return true;
}

QList<StyleRun> normalised(QList<StyleRun> runs, qsizetype length) {
    QList<StyleRun> out;
    if (sortedApart(runs)) {
        out.reserve(runs.size());
        for (const StyleRun& r : std::as_const(runs)) {
            const qsizetype start = std::clamp<qsizetype>(r.start, 0, length);
            // The lower bound is the clamped start, so a run past the text collapses to nothing.
            // For a length of 10, a run 8–14 becomes 8–10 and a run 12–15 becomes 10–10, which is
            // dropped.
            const qsizetype end = std::clamp<qsizetype>(r.start + r.length, start, length);
            append(out, start, end, r.styles & TextStyle::all);
        }
        return out;
    }
    // Overlapping or unsorted: a sweep over where runs start and end, counting for each style
    // how many runs cover the text there.
    struct Event {
        qsizetype at;
        int delta;
        quint8 styles;
    };
    std::vector<Event> events;
    events.reserve(size_t(runs.size()) * 2);
    for (const StyleRun& r : std::as_const(runs)) {
        const qsizetype start = std::clamp<qsizetype>(r.start, 0, length);
        const qsizetype end = std::clamp<qsizetype>(r.start + r.length, start, length);
        const quint8 styles = r.styles & TextStyle::all;
        if (end <= start || styles == 0)
            continue;
        events.push_back({start, 1, styles});
        events.push_back({end, -1, styles});
    }
    // Events at the same position may come in any order, because the loop below applies all of
    // them before it works out the new styles.
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    std::array<int, 3> count{};
    qsizetype from = 0;
    quint8 current = 0;
    for (size_t i = 0; i < events.size();) {
        const qsizetype at = events[i].at;
        // Closes the stretch since the previous event with the styles that held there. Bold on 0–5
        // and italic on 3–8 give bold 0–3, both 3–5 and italic 5–8.
        append(out, from, at, current);
        for (; i < events.size() && events[i].at == at; ++i) {
            for (int bit = 0; bit < 3; ++bit) {
                if (events[i].styles & (1 << bit))
                    count[size_t(bit)] += events[i].delta;
            }
        }
        current = 0;
        for (int bit = 0; bit < 3; ++bit) {
            if (count[size_t(bit)] > 0)
                current |= quint8(1 << bit);
        }
        from = at;
    }
    return out;
}

// A binary search over the run ends, so the runs must be sorted. A run's end is outside it: for a
// run 2–5, unit 4 has its styles and unit 5 does not.
quint8 stylesAt(const QList<StyleRun>& runs, qsizetype at) {
    // The first run that ends after `at`.
    const auto it =
        std::upper_bound(runs.cbegin(), runs.cend(), at,
                         [](qsizetype pos, const StyleRun& r) { return pos < r.start + r.length; });
    return it != runs.cend() && it->start <= at ? it->styles : 0;
}

bool coverAll(const QList<StyleRun>& runs, qsizetype from, qsizetype length, quint8 styles) {
    if (length <= 0)
        return false;
    // Everything from `from` up to `covered` is known to carry the styles. A run starting beyond
    // it leaves a gap and fails; several touching runs can cover the range together, even if their
    // other styles differ.
    qsizetype covered = from;
    const qsizetype end = from + length;
    for (const StyleRun& r : runs) {
        if (r.start + r.length <= covered)
            continue;
        if (r.start > covered || (r.styles & styles) != styles)
            return false;
        covered = r.start + r.length;
        if (covered >= end)
            return true;
    }
    return false;
}

QList<StyleRun> slice(const QList<StyleRun>& runs, qsizetype from, qsizetype length) {
    QList<StyleRun> out;
    const qsizetype end = from + length;
    for (const StyleRun& r : runs) {
        const qsizetype start = std::max(r.start, from);
        const qsizetype stop = std::min(r.start + r.length, end);
        // Runs are clipped but not merged, and keep all their bits. A run 3–9 sliced from 5 for 10
        // units becomes 0–4.
        if (stop > start)
            out.append(StyleRun{start - from, stop - start, r.styles});
    }
    return out;
}

QList<StyleRun> joined(const QList<StyleRun>& first, qsizetype firstLength,
                       const QList<StyleRun>& second) {
    QList<StyleRun> out = first;
    out.reserve(first.size() + second.size());
    // `firstLength` is the length of the first text, not the end of its last run, which may stop
    // earlier. Bold over all of a 4-unit text and bold 0–3 in the second merge into 0–7.
    for (const StyleRun& r : second)
        append(out, r.start + firstLength, r.start + r.length + firstLength, r.styles);
    return out;
}

QList<StyleRun> afterEdit(const QList<StyleRun>& runs, qsizetype at, qsizetype removed,
                          qsizetype inserted, quint8 insertedStyles) {
    QList<StyleRun> out;
    out.reserve(runs.size() + 2);
    const qsizetype removedEnd = at + removed;
    // Text after the edit moves by this much. With bold on 2–8, replacing two units at 4 by three
    // plain ones gives a shift of 1, and the run splits into 2–4 and 7–9. Had the new text been
    // bold, the pieces would merge into 2–9.
    const qsizetype shift = inserted - removed;
    bool placed = false;
    auto place = [&] {
        if (!placed)
            append(out, at, at + inserted, insertedStyles & TextStyle::all);
        placed = true;
    };
    for (const StyleRun& r : runs) {
        const qsizetype end = r.start + r.length;
        // The part before the edit, then the inserted text, then the part after it.
        if (r.start < at)
            append(out, r.start, std::min(end, at), r.styles);
        // The inserted run goes in once, ahead of the first text that follows it, which keeps the
        // output sorted. A run that ends exactly at `at` stays before it.
        if (end > at)
            place();
        if (end > removedEnd)
            append(out, std::max(r.start, removedEnd) + shift, end + shift, r.styles);
    }
    // Needed when no run reaches past the edit, or when there are no runs at all.
    place();
    return out;
}

QList<StyleRun> restyled(const QList<StyleRun>& runs, qsizetype from, qsizetype length,
                         quint8 styles, bool set, qsizetype textLength) {
    from = std::clamp<qsizetype>(from, 0, textLength);
    const qsizetype end = std::clamp<qsizetype>(from + length, from, textLength);
    styles &= TextStyle::all;
    QList<StyleRun> out;
    out.reserve(runs.size() + 2);
    qsizetype covered = from; // inside the range, what the runs so far have dealt with
    // A gap counts as old styles 0: setting turns it into a run of `styles`, while clearing leaves
    // 0, which append() drops.
    auto changed = [&](quint8 old) { return quint8(set ? old | styles : old & ~styles); };
    for (const StyleRun& r : runs) {
        const qsizetype rEnd = r.start + r.length;
        append(out, r.start, std::min(rEnd, from), r.styles);
        const qsizetype start = std::max(r.start, from);
        const qsizetype stop = std::min(rEnd, end);
        if (stop > start) {
            append(out, covered, start, changed(0)); // a gap before this run
            append(out, start, stop, changed(r.styles));
            covered = stop;
        }
        if (rEnd > end) {
            // This run lies wholly past the range, so the rest of the range has to be filled
            // before it is added. Setting bold on 2–10 with runs at 4–6 and 12–14 adds 6–10 here,
            // ahead of 12–14.
            if (r.start >= end && covered < end) {
                append(out, covered, end, changed(0));
                covered = end;
            }
            append(out, std::max(r.start, end), rEnd, r.styles);
        }
    }
    // Fills what is left of the range when no later run did; otherwise `covered` equals `end` and
    // nothing is added.
    append(out, covered, end, changed(0));
    return out;
}

} // namespace StyleRuns

namespace SceneNumber {

bool valid(QStringView number) {
    return number.size() <= maxLength && !containsNewline(number);
}

} // namespace SceneNumber

namespace DualDialogue {

bool canMark(const QList<ScriptLine>& lines, qsizetype cue) {
    if (cue <= 0 || cue >= lines.size() || lines[cue].element != Element::character)
        return false;
    // At least one spoken line is required, so a cue directly after another cue is refused. With a
    // cue at 0, dialogue at 1 and 2 and the new cue at 3, the walk goes from 2 back to 0 and
    // succeeds. If spoken lines reach the top without a cue, `i` ends at -1 and the answer is no.
    qsizetype i = cue - 1;
    if (lines[i].element != Element::dialogue && lines[i].element != Element::parenthetical)
        return false;
    while (i >= 0 &&
           (lines[i].element == Element::dialogue || lines[i].element == Element::parenthetical))
        --i;
    return i >= 0 && lines[i].element == Element::character;
}

} // namespace DualDialogue

qint64 requiredVersion(const Screenplay& screenplay) {
    // This flag belongs to the whole screenplay, so it can settle the answer without a walk over
    // the paragraphs.
    if (screenplay.showSceneNumbers)
        return 2;
    for (const ScriptLine& line : screenplay.lines) {
        if (!line.styles.isEmpty() || line.dualDialogue || !line.sceneNumber.isEmpty())
            return 2;
    }
    return 1;
}
