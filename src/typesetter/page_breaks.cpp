#include "typesetter/page_breaks.h"

#include "base/text_util.h"

#include <algorithm>
#include <limits>

namespace ScriptPDF {
namespace {

using Break = PageBreaks::Break;

// Records the breaks a walk finds and the state at every paragraph it passes. From `settle` on
// it stops at the first paragraph whose state is the one held for it: from there the walk could
// only repeat what it found before (the page numbers aside, which follow from the count). It
// never stops inside a dual dialogue set in columns, whose height depends on all of it.
class BreakSink final : public PageSink {
public:
    BreakSink(QList<WalkState>& states, qsizetype settle, QList<Break>& found)
        : m_states(states)
        , m_settle(settle)
        , m_found(found) {}

    qsizetype stoppedAt = -1;

    bool blockStarts(qsizetype block, const WalkState& state) override {
        const WalkState& held = m_states[block];
        if (block >= m_settle && state.dual < 0 && held.dual < 0 && held.y == state.y &&
            held.cue == state.cue) {
            stoppedAt = block;
            return false;
        }
        m_states[block] = state;
        m_cue = state.cue;
        return true;
    }

    void finished(const WalkState& state) override { m_states.last() = state; }

    void more(double, double) override { m_more = true; }
    void pageBegins(int) override { m_pending = true; }
    void cueLine(const TypesetLine&, int, double, double) override { m_continued = m_cue; }

    void line(qsizetype block, qsizetype line, bool, double, double) override {
        if (!m_pending)
            return;
        m_found.append(Break{block, line, m_more, m_continued});
        m_pending = m_more = false;
        m_continued = -1;
    }

private:
    QList<WalkState>& m_states;
    qsizetype m_settle;
    QList<Break>& m_found;
    qsizetype m_cue = -1;
    bool m_pending = false;
    bool m_more = false;
    qsizetype m_continued = -1;
};

bool isParen(QChar c) {
    return c == u'(' || c == u')';
}

// Replaces `removed` items of `list` from `first` on with `added`.
template <class T>
void splice(QList<T>& list, qsizetype first, qsizetype removed, const QList<T>& added) {
    const qsizetype common = std::min(removed, added.size());
    for (qsizetype k = 0; k < common; ++k)
        list[first + k] = added[k];
    if (removed > common)
        list.remove(first + common, removed - common);
    else if (added.size() > common)
        list.insert(first + common, added.size() - common, added[common]);
    for (qsizetype k = common + 1; k < added.size(); ++k)
        list[first + k] = added[k];
}

bool before(const Break& b, qsizetype paragraph, qsizetype line) {
    return b.paragraph < paragraph || (b.paragraph == paragraph && b.line < line);
}

// Whether a paragraph may belong to a run of speeches that pair up: a speech's or a blank one.
bool inSpeechRun(const Block& b) {
    return b.text.isEmpty() || b.element.inSpeech();
}

} // namespace

PageBreaks::PageBreaks(Measurer& measurer)
    : m_paginator(measurer) {
    m_states.append(WalkState{});
}

void PageBreaks::make(const QList<ScriptLine>& lines, qsizetype first, qsizetype count,
                      QList<Block>& blocks, QList<Span>& spans) const {
    blocks.reserve(count);
    spans.reserve(count);
    for (qsizetype i = first; i < first + count; ++i) {
        const ScriptLine& line = lines[i];
        blocks.append(Paginator::blockOf(line));
        // The printed text is the own text trimmed, and for a parenthetical its own
        // parentheses trimmed too and one pair put around it.
        const QStringView trim = Text::trimmedWithNewlines(line.text);
        qsizetype lead = trim.data() - line.text.data();
        if (line.element == Element::parenthetical)
            lead = Text::trimmedBy(trim, isParen).data() - line.text.data() - 1;
        Span span{trim.isEmpty() ? 0 : lead, line.text.size()};
        const QString& printed = blocks.last().text;
        if (line.element.capitalised() && printed.size() != trim.size()) {
            // Some characters print as more than one: each printed one is known by the own
            // character it comes from.
            span.own.reserve(printed.size() + 1);
            for (qsizetype k = 0; k < trim.size();) {
                const qsizetype width =
                    k + 1 < trim.size() && trim[k].isHighSurrogate() && trim[k + 1].isLowSurrogate()
                        ? 2
                        : 1;
                const qsizetype grown = trim.sliced(k, width).toString().toUpper().size();
                span.own.insert(span.own.size(), grown, lead + k);
                k += width;
            }
            span.own.append(lead + trim.size());
        }
        spans.append(std::move(span));
    }
    m_paginator.measure(blocks);
}

qsizetype PageBreaks::walkFrom(qsizetype from, WalkState start, qsizetype settle,
                               QList<Break>& found) {
    BreakSink sink(m_states, settle, found);
    m_paginator.walk(m_blocks, sink, from, start);
    m_walked = (sink.stoppedAt < 0 ? m_blocks.size() : sink.stoppedAt) - from;
    return sink.stoppedAt;
}

void PageBreaks::reset(const QList<ScriptLine>& lines) {
    m_blocks.clear();
    m_spans.clear();
    make(lines, 0, lines.size(), m_blocks, m_spans);
    const QList<int> columns = Paginator::dualColumns(lines);
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        m_blocks[i].dualColumn = columns[i];
        m_paginator.measureColumn(m_blocks[i]);
    }
    m_states = QList<WalkState>(m_blocks.size() + 1);
    m_breaks.clear();
    walkFrom(0, WalkState{}, std::numeric_limits<qsizetype>::max(), m_breaks);
    m_moved.clear();
    for (const Break& b : std::as_const(m_breaks)) {
        if (m_moved.isEmpty() || m_moved.last() != b.paragraph)
            m_moved.append(b.paragraph);
    }
    m_scenes.clear();
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        if (m_blocks[i].element == Element::scene && !m_blocks[i].text.isEmpty())
            m_scenes.append(i);
    }
}

void PageBreaks::replace(const QList<ScriptLine>& lines, qsizetype first, qsizetype removed,
                         qsizetype added) {
    const qsizetype count = m_blocks.size();
    const qsizetype delta = added - removed;
    if (first < 0 || removed < 0 || added < 0 || first + removed > count ||
        lines.size() != count + delta || removed == count) {
        reset(lines);
        return;
    }
    // A paragraph index from before the change as it is now; -2 for one the change took away.
    const auto moveIndex = [&](qsizetype i) {
        return i < first ? i : i >= first + removed ? i + delta : -2;
    };

    // The paragraphs, and where the walk stood at each: the states up to `first` still hold,
    // those after the change are kept to tell when a new walk is back in step.
    QList<Block> blocks;
    QList<Span> spans;
    make(lines, first, added, blocks, spans);
    splice(m_blocks, first, removed, blocks);
    splice(m_spans, first, removed, spans);

    // Which speeches pair up may change as far as the run of speeches around the change
    // reaches; the walk takes in every paragraph whose column changed.
    qsizetype changedFrom = first;
    qsizetype changedTo = first + added;
    {
        qsizetype lo = first;
        while (lo > 0 && inSpeechRun(m_blocks[lo - 1]))
            --lo;
        qsizetype hi = first + added;
        while (hi < m_blocks.size() && inSpeechRun(m_blocks[hi]))
            ++hi;
        const QList<int> columns = Paginator::dualColumns(lines.mid(lo, hi - lo));
        for (qsizetype k = lo; k < hi; ++k) {
            Block& b = m_blocks[k];
            if (b.dualColumn != columns[k - lo]) {
                changedFrom = std::min(changedFrom, k);
                changedTo = std::max(changedTo, k + 1);
            }
            b.dualColumn = columns[k - lo];
            m_paginator.measureColumn(b);
        }
    }

    // The walk goes back over the paragraphs that keep with the changed ones: they looked
    // ahead into them when they were placed. A dual dialogue is placed whole from its first
    // paragraph, as it is now and as it was.
    qsizetype from = changedFrom;
    for (;;) {
        qsizetype back = from;
        while (back > 0 && back < m_blocks.size() && m_blocks[back].dualColumn != 0 &&
               !(m_blocks[back].dualColumn == 1 && m_blocks[back - 1].dualColumn != 1))
            --back;
        if (m_states[back].dual >= 0)
            back = m_states[back].dual;
        while (back > 0 && (m_blocks[back - 1].measured.lines.isEmpty() ||
                            m_blocks[back - 1].element.keepWithNext()))
            --back;
        if (back == from)
            break;
        from = back;
    }
    WalkState start = m_states[from];

    splice(m_states, first, removed, QList<WalkState>(added));
    for (qsizetype i = first + added; i < m_states.size(); ++i) {
        qsizetype& cue = m_states[i].cue;
        // With as many paragraphs as before only the cues the change took away move, and
        // those are held by the speech right after it.
        if (delta == 0 && (cue < first || cue >= first + removed))
            break;
        if (cue >= 0)
            cue = moveIndex(cue);
        qsizetype& dual = m_states[i].dual;
        if (dual >= 0)
            dual = moveIndex(dual);
    }

    const auto breakAt = [&](qsizetype paragraph) {
        return std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), paragraph,
                                [](const Break& b, qsizetype p) { return b.paragraph < p; }) -
               m_breaks.cbegin();
    };
    const qsizetype kept = breakAt(from);
    start.page = int(kept) + 1;
    // Whether a dual dialogue is set in columns depends on what keeps with it from before, so
    // a change there walks on through the pair.
    qsizetype settle = std::max(first + added, changedTo);
    {
        qsizetype k = settle;
        while (k < m_blocks.size() && m_blocks[k].dualColumn == 0 &&
               (m_blocks[k].measured.lines.isEmpty() || m_blocks[k].element.keepWithNext()))
            ++k;
        if (k < m_blocks.size() && m_blocks[k].dualColumn == 1) {
            while (k < m_blocks.size() && m_blocks[k].dualColumn != 0)
                ++k;
            settle = k;
        }
    }
    QList<Break> found;
    const qsizetype stop = walkFrom(from, start, settle, found);

    // The breaks before the walk stay; those after where it stopped come back, moved.
    const qsizetype tail = stop < 0 ? m_breaks.size() : breakAt(stop - delta);
    const auto moved = [&](Break b) {
        b.paragraph = moveIndex(b.paragraph);
        if (b.cue >= 0)
            b.cue = moveIndex(b.cue);
        return b;
    };
    QList<Break> was;
    for (qsizetype k = kept; k < tail; ++k) {
        const Break b = moved(m_breaks[k]);
        if (b.paragraph >= 0)
            was.append(b);
    }
    if (delta == 0) {
        // Nothing after the walk moves: only the breaks it found are put in place, so an edit
        // in a long script does not copy all of them.
        const qsizetype walked = tail - kept;
        if (found.size() != walked) {
            m_breaks.remove(kept, walked);
            m_breaks.insert(kept, found.size(), Break{});
        }
        std::copy(found.cbegin(), found.cend(), m_breaks.begin() + kept);
        for (auto it = m_breaks.begin() + kept + found.size(); it != m_breaks.end(); ++it)
            *it = moved(*it);
    } else {
        QList<Break> breaks;
        breaks.reserve(kept + found.size() + m_breaks.size() - tail);
        breaks.append(m_breaks.first(kept));
        breaks.append(found);
        for (qsizetype k = tail; k < m_breaks.size(); ++k)
            breaks.append(moved(m_breaks[k]));
        m_breaks = std::move(breaks);
    }

    // Which paragraphs now hold other breaks than before.
    m_moved.clear();
    for (qsizetype i = 0, j = 0; i < was.size() || j < found.size();) {
        const qsizetype p = std::min(i < was.size() ? was[i].paragraph : count + added,
                                     j < found.size() ? found[j].paragraph : count + added);
        qsizetype i2 = i, j2 = j;
        while (i2 < was.size() && was[i2].paragraph == p)
            ++i2;
        while (j2 < found.size() && found[j2].paragraph == p)
            ++j2;
        if (!std::equal(was.cbegin() + i, was.cbegin() + i2, found.cbegin() + j,
                        found.cbegin() + j2))
            m_moved.append(p);
        i = i2;
        j = j2;
    }

    // The scene headings.
    const auto sceneAt = [&](qsizetype p) {
        return std::lower_bound(m_scenes.cbegin(), m_scenes.cend(), p) - m_scenes.cbegin();
    };
    const qsizetype a = sceneAt(first);
    const qsizetype b = sceneAt(first + removed);
    QList<qsizetype> scenes;
    for (qsizetype i = first; i < first + added; ++i) {
        if (m_blocks[i].element == Element::scene && !m_blocks[i].text.isEmpty())
            scenes.append(i);
    }
    for (qsizetype k = b; k < m_scenes.size(); ++k)
        m_scenes[k] += delta;
    splice(m_scenes, a, b - a, scenes);
}

std::pair<qsizetype, qsizetype> PageBreaks::breaksIn(qsizetype paragraph) const {
    const auto [lo, hi] =
        std::equal_range(m_breaks.cbegin(), m_breaks.cend(), Break{paragraph, 0, false, -1},
                         [](const Break& x, const Break& y) { return x.paragraph < y.paragraph; });
    return {lo - m_breaks.cbegin(), hi - m_breaks.cbegin()};
}

int PageBreaks::pageOf(qsizetype paragraph, qsizetype line) const {
    const auto after =
        std::partition_point(m_breaks.cbegin(), m_breaks.cend(),
                             [&](const Break& b) { return before(b, paragraph, line + 1); });
    return int(after - m_breaks.cbegin()) + 1;
}

qsizetype PageBreaks::ownOffset(qsizetype paragraph, qsizetype printed) const {
    const Span& span = m_spans[paragraph];
    const qsizetype own = span.own.isEmpty()
                              ? span.lead + printed
                              : span.own[std::clamp<qsizetype>(printed, 0, span.own.size() - 1)];
    return std::clamp<qsizetype>(own, 0, span.length);
}

qsizetype PageBreaks::offsetOf(qsizetype paragraph, qsizetype line) const {
    const MeasuredText& m = m_blocks[paragraph].measured;
    qsizetype printed = 0;
    for (qsizetype k = 0; k < line && k < m.lines.size(); ++k)
        printed += m.lines[k].text.size();
    return ownOffset(paragraph, printed);
}

qsizetype PageBreaks::lineAt(qsizetype paragraph, qsizetype offset) const {
    const MeasuredText& m = m_blocks[paragraph].measured;
    qsizetype printed = 0;
    for (qsizetype k = 0; k + 1 < m.lines.size(); ++k) {
        printed += m.lines[k].text.size();
        if (offset < ownOffset(paragraph, printed))
            return k;
    }
    return std::max<qsizetype>(0, m.lines.size() - 1);
}

bool PageBreaks::inColumns(qsizetype paragraph) const {
    if (paragraph < 0 || paragraph >= m_blocks.size() || m_blocks[paragraph].dualColumn == 0)
        return false;
    // The walk notes the pair's first paragraph in the state of every other one of it.
    qsizetype start = paragraph;
    while (start > 0 && m_blocks[start - 1].dualColumn != 0 &&
           !(m_blocks[start].dualColumn == 1 && m_blocks[start - 1].dualColumn == 2))
        --start;
    const qsizetype other = start == paragraph ? paragraph + 1 : paragraph;
    return other < m_blocks.size() && m_blocks[other].dualColumn != 0 &&
           m_states[other].dual == start;
}

QList<qsizetype> PageBreaks::lineStarts(qsizetype paragraph) const {
    const Block& b = m_blocks[paragraph];
    const MeasuredText& m = inColumns(paragraph) ? b.dualMeasured : b.measured;
    QList<qsizetype> starts;
    if (m.lines.size() < 2)
        return starts;
    starts.reserve(m.lines.size() - 1);
    qsizetype printed = 0;
    for (qsizetype k = 0; k + 1 < m.lines.size(); ++k) {
        printed += m.lines[k].text.size();
        starts.append(ownOffset(paragraph, printed));
    }
    return starts;
}

int PageBreaks::sceneOf(qsizetype paragraph) const {
    return int(std::upper_bound(m_scenes.cbegin(), m_scenes.cend(), paragraph) - m_scenes.cbegin());
}

} // namespace ScriptPDF
