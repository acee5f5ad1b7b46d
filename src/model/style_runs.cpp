#include "model/style_runs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

namespace {

// Appends a run, merging it into the last one when they touch and carry the same styles.
void append(QList<StyleRun>& out, qsizetype start, qsizetype end, quint8 styles) {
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
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at < b.at; });
    // One count for each bit of TextStyle::all.
    constexpr int bits = std::bit_width(unsigned(TextStyle::all));
    std::array<int, bits> count{};
    qsizetype from = 0;
    quint8 current = 0;
    for (size_t i = 0; i < events.size();) {
        const qsizetype at = events[i].at;
        append(out, from, at, current);
        for (; i < events.size() && events[i].at == at; ++i) {
            for (int bit = 0; bit < bits; ++bit) {
                if (events[i].styles & (1 << bit))
                    count[size_t(bit)] += events[i].delta;
            }
        }
        current = 0;
        for (int bit = 0; bit < bits; ++bit) {
            if (count[size_t(bit)] > 0)
                current |= quint8(1 << bit);
        }
        from = at;
    }
    return out;
}

QList<StyleRun> onWholeCharacters(QList<StyleRun> runs, QStringView text) {
    // Between a high and a low surrogate: the only places where a run cannot end.
    const auto splits = [&](qsizetype at) {
        return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() &&
               text[at].isLowSurrogate();
    };
    bool widened = false;
    for (StyleRun& r : runs) {
        const qsizetype end = r.start + r.length;
        if (splits(r.start)) {
            --r.start;
            ++r.length;
            widened = true;
        }
        if (splits(end)) {
            ++r.length;
            widened = true;
        }
    }
    return widened ? normalised(std::move(runs), text.size()) : runs;
}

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
    qsizetype covered = from;
    const qsizetype end = from + length;
    auto it =
        std::upper_bound(runs.cbegin(), runs.cend(), from,
                         [](qsizetype pos, const StyleRun& r) { return pos < r.start + r.length; });
    for (; it != runs.cend(); ++it) {
        const StyleRun& r = *it;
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
    // The runs are sorted and apart, so their ends are sorted too: the first run that ends
    // after `from` is found by halving, and the walk stops at the first run past the range. A
    // paragraph cut into many lines costs each line only its own runs.
    auto it =
        std::upper_bound(runs.cbegin(), runs.cend(), from,
                         [](qsizetype pos, const StyleRun& r) { return pos < r.start + r.length; });
    for (; it != runs.cend() && it->start < end; ++it) {
        const StyleRun& r = *it;
        const qsizetype start = std::max(r.start, from);
        const qsizetype stop = std::min(r.start + r.length, end);
        if (stop > start)
            out.append(StyleRun{start - from, stop - start, r.styles});
    }
    return out;
}

QList<StyleRun> joined(const QList<StyleRun>& first, qsizetype firstLength,
                       const QList<StyleRun>& second) {
    QList<StyleRun> out = first;
    out.reserve(first.size() + second.size());
    for (const StyleRun& r : second)
        append(out, r.start + firstLength, r.start + r.length + firstLength, r.styles);
    return out;
}

QList<StyleRun> afterEdit(const QList<StyleRun>& runs, qsizetype at, qsizetype removed,
                          qsizetype inserted, quint8 insertedStyles) {
    QList<StyleRun> out;
    out.reserve(runs.size() + 2);
    const qsizetype removedEnd = at + removed;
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
        if (end > at)
            place();
        if (end > removedEnd)
            append(out, std::max(r.start, removedEnd) + shift, end + shift, r.styles);
    }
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
            if (r.start >= end && covered < end) {
                append(out, covered, end, changed(0));
                covered = end;
            }
            append(out, std::max(r.start, end), rEnd, r.styles);
        }
    }
    append(out, covered, end, changed(0));
    return out;
}

QList<quint8> perCharacter(const QList<StyleRun>& runs, qsizetype length) {
    QList<quint8> result(std::max<qsizetype>(0, length), 0);
    for (const StyleRun& run : runs) {
        const qsizetype from = std::clamp<qsizetype>(run.start, 0, result.size());
        const qsizetype to = std::clamp<qsizetype>(run.start + run.length, from, result.size());
        for (qsizetype i = from; i < to; ++i)
            result[i] |= run.styles & TextStyle::all;
    }
    return result;
}

QList<StyleRun> fromPerCharacter(const QList<quint8>& styles) {
    QList<StyleRun> result;
    for (qsizetype i = 0; i < styles.size(); ++i) {
        const quint8 s = styles[i] & TextStyle::all;
        if (s == 0)
            continue;
        if (!result.isEmpty() && result.last().styles == s &&
            result.last().start + result.last().length == i)
            ++result.last().length;
        else
            result.append(StyleRun{i, 1, s});
    }
    return result;
}

QList<StyleRun> carried(const QString& before, const QList<StyleRun>& runs, const QString& after) {
    if (runs.isEmpty())
        return {};
    const QList<quint8> old = perCharacter(runs, before.size());
    if (before == after)
        return fromPerCharacter(old);
    // Walks both texts together: what the rules take away (spaces, parentheses) is skipped in
    // the old text, what they add in the new one; a character that maps to several (ß to SS)
    // gives its styles to all of them.
    auto same = [](QChar a, QChar b) { return a == b || a.toUpper() == b.toUpper(); };
    auto dropped = [](QChar c) { return c.isSpace() || c == u'(' || c == u')'; };
    QList<quint8> result(after.size(), 0);
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < after.size()) {
        if (i >= before.size()) {
            result[j] = old.isEmpty() ? 0 : old.last();
            ++j;
        } else if (same(before[i], after[j])) {
            result[j++] = old[i++];
        } else if (dropped(before[i])) {
            ++i;
        } else if (dropped(after[j])) {
            // Added by the rules: takes the styles of its neighbour in the old text.
            result[j++] = old[i];
        } else if (QString(before[i]).toUpper().size() > 1) {
            const qsizetype width = QString(before[i]).toUpper().size();
            for (qsizetype k = 0; k < width && j < after.size(); ++k)
                result[j++] = old[i];
            ++i;
        } else {
            result[j++] = old[i++];
        }
    }
    return fromPerCharacter(result);
}

} // namespace StyleRuns
