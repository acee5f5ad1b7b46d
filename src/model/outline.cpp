/*
 * Works out what of a screenplay's paragraphs reaches a print, and gathers its headings and notes
 * for listing. A line prints when its kind passes the print options and the text left after its
 * hidden runs are cut does not format to nothing. The listing functions walk the paragraphs once,
 * in order, and carry a little state from one to the next. Style runs must be sorted, apart and
 * inside their text, because the text is sliced by them directly.
 */
#include "model/outline.h"

#include "base/text_util.h"
#include "model/style_runs.h"

#include <algorithm>

namespace Outline {

bool kindPrints(Element e, const PrintOptions& options) {
    switch (e.shown()) {
    case Element::Shown::always:
        return true;
    case Element::Shown::notes:
        return options.notes;
    case Element::Shown::sections:
        return options.sections;
    case Element::Shown::synopses:
        return options.synopses;
    case Element::Shown::never:
        break;
    }
    return false;
}

Printed printed(const ScriptLine& line, const PrintOptions& options) {
    const quint8 hide = options.notes ? TextStyle::omitted : TextStyle::hidden;
    auto hidden = [&](const StyleRun& r) { return (r.styles & hide) != 0; };
    // With nothing to cut, the text stays as it is and only the runs are masked. Normalising then
    // drops runs that held just the note bit and merges touching runs that the mask made equal.
    if (std::none_of(line.styles.cbegin(), line.styles.cend(), hidden)) {
        Printed out{line.text, line.styles};
        // Notes that print keep their own bit out of the runs the page sees.
        for (StyleRun& r : out.styles)
            r.styles &= TextStyle::emphasis;
        out.styles = StyleRuns::normalised(std::move(out.styles), out.text.size());
        return out;
    }
    Printed out;
    out.text.reserve(line.text.size());
    QList<StyleRun> kept;
    // `at` is the end of the last hidden run, so each keep() copies the visible stretch from
    // there. With "A x B" and the x hidden, the first call copies "A "; the second starts at 3 on
    // a blank, moves to 4 and adds "B", giving "A B".
    qsizetype at = 0;
    auto keep = [&](qsizetype to) {
        if (to <= at)
            return;
        qsizetype from = at;
        // A blank that would stand beside another where hidden text went is dropped.
        if (at > 0 && !out.text.isEmpty() && Text::isBlank(out.text.back()) &&
            Text::isBlank(line.text[from]))
            ++from;
        // Dropping the blank can use up the whole stretch, as with a single blank between two
        // hidden runs.
        if (from >= to)
            return;
        // The slice counts from 0, so adding the output's size puts its runs in place. This has to
        // happen before the text is appended, while that size is still the stretch's start.
        for (const StyleRun& r : StyleRuns::slice(line.styles, from, to - from))
            kept.append(
                {r.start + out.text.size(), r.length, quint8(r.styles & TextStyle::emphasis)});
        out.text += QStringView(line.text).sliced(from, to - from);
    };
    for (const StyleRun& r : line.styles) {
        if (!hidden(r))
            continue;
        keep(r.start);
        at = r.start + r.length;
    }
    keep(line.text.size());
    out.styles = StyleRuns::normalised(std::move(kept), out.text.size());
    return out;
}

bool prints(const ScriptLine& line, const PrintOptions& options) {
    if (!kindPrints(line.element, options))
        return false;
    // Without hidden text the paragraph's own text is what prints, so no cut copy is built.
    if (!hasHidden(line))
        return !Text::trimmedWithNewlines(line.text).isEmpty() &&
               !line.element.formatted(line.text).isEmpty();
    return !line.element.formatted(printed(line, options).text).isEmpty();
}

bool hasHidden(const ScriptLine& line) {
    return std::any_of(line.styles.cbegin(), line.styles.cend(),
                       [](const StyleRun& r) { return r.styles & TextStyle::hidden; });
}

bool omittedWhole(const ScriptLine& line) {
    return !line.text.isEmpty() &&
           StyleRuns::coverAll(line.styles, 0, line.text.size(), TextStyle::omitted);
}

bool usesOutline(const Screenplay& screenplay) {
    return std::any_of(screenplay.lines.cbegin(), screenplay.lines.cend(), [](const ScriptLine& l) {
        // Relies on the declaration order of Element::Kind: section and the kinds after it count
        // as outline material, the ones before it do not.
        return l.element.position() >= Element::section || l.centred || hasHidden(l);
    });
}

int levelOf(const ScriptLine& line) {
    return std::clamp<int>(line.level, 1, 6);
}

QList<Entry> entries(const QList<ScriptLine>& lines) {
    QList<Entry> out;
    int sectionDepth = 0; // the level of the innermost section above
    qsizetype last = -1;  // the entry a synopsis right after it belongs to
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& l = lines[i];
        if (omittedWhole(l))
            continue;
        if (l.element == Element::section) {
            const int level = levelOf(l);
            // Depth comes from the level alone, not from the sections actually open: a level 3
            // section at the very top still gets depth 2.
            out.append({i, l.element, level - 1});
            sectionDepth = level;
            last = out.size() - 1;
        } else if (l.element == Element::scene) {
            out.append({i, l.element, sectionDepth});
            last = out.size() - 1;
        } else if (l.element == Element::synopsis) {
            // Only the first synopsis is taken; a second one finds the field set and is passed
            // over. Blank paragraphs and notes in between do not break the link to the heading.
            if (last >= 0 && out[last].synopsis < 0)
                out[last].synopsis = i;
        } else if (!Text::isBlank(l.text) && l.element != Element::note) {
            last = -1; // a synopsis further down belongs to no heading
        }
    }
    return out;
}

QList<Note> notes(const QList<ScriptLine>& lines) {
    QList<Note> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& l = lines[i];
        if (l.element == Element::note) {
            out.append({i, 0, l.text, true});
            continue;
        }
        for (const StyleRun& r : l.styles) {
            if (!(r.styles & TextStyle::note))
                continue;
            // Touching runs of one note differ only in emphasis: they are one note.
            if (!out.isEmpty() && !out.last().paragraph && out.last().line == i &&
                out.last().offset + out.last().text.size() == r.start) {
                // The offset stays that of the first run: runs 4–7 and 7–10 become one note at 4,
                // six units long.
                out.last().text += QStringView(l.text).sliced(r.start, r.length);
                continue;
            }
            out.append({i, r.start, l.text.sliced(r.start, r.length), false});
        }
    }
    return out;
}

} // namespace Outline
