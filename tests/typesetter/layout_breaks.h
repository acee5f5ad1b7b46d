#pragma once

// Where the pages of a PDF layout break, read from the layout itself: each body line is known by
// the key its paragraph's measurement gave it, so page numbers, "(MORE)" and continued cues
// are told apart from the text without guessing from positions.

#include "typesetter/page_breaks.h"
#include "typesetter/paginator.h"

#include <QList>

// Gives every line it measures a key of its own, whatever `inner` gives: the layout then names
// each line's measurement even when the real measurer keeps no keys.
class KeyingMeasurer final : public ScriptPDF::Measurer {
public:
    explicit KeyingMeasurer(ScriptPDF::Measurer& inner)
        : m_inner(inner) {}

    using Measurer::wrap;

    ScriptPDF::MeasuredText wrap(const QString& text, double width, bool widths) override {
        ScriptPDF::MeasuredText m = m_inner.wrap(text, width, widths);
        m.keys.clear();
        for (qsizetype k = 0; k < m.lines.size(); ++k)
            m.keys.append(m_next++);
        return m;
    }

    ScriptPDF::MeasuredLine line(const QString& text) override {
        ScriptPDF::MeasuredLine l = m_inner.line(text);
        l.key = m_next++;
        return l;
    }

private:
    ScriptPDF::Measurer& m_inner;
    int m_next = 0;
};

struct LayoutBreaks {
    ScriptPDF::Pagination pagination;
    QList<ScriptPDF::PageBreaks::Break> breaks;
};

// Lays out `screenplay` as the PDF does, with a measurer whose every measurement has keys of
// its own, and finds each page's first body line (as paragraph and line of the screenplay),
// whether "(MORE)" ends the page before it and which cue a continued speech repeats. A
// paragraph of a dual dialogue set in columns has its lines from its column's measurement.
inline LayoutBreaks layoutBreaks(const Screenplay& screenplay, ScriptPDF::Measurer& measurer) {
    using namespace ScriptPDF;
    const Paginator paginator(measurer);
    const QList<Block> blocks = paginator.blocks(screenplay);
    QList<qsizetype> paragraphOf; // of each block
    for (qsizetype i = 0; i < screenplay.lines.size(); ++i) {
        if (!Paginator::blockOf(screenplay.lines[i]).text.isEmpty())
            paragraphOf.append(i);
    }
    const PageLayout layout = paginator.layOut(screenplay.titlePage, blocks);
    LayoutBreaks out{layout.pagination, {}};
    qsizetype b = 0, j = 0;
    // The measurement the lines of block b come from: its column's once its first line is one.
    const auto measuredOf = [&](qsizetype block, int firstKey) -> const MeasuredText& {
        const Block& x = blocks[block];
        const bool inColumn = !x.dualMeasured.keys.isEmpty() && x.dualMeasured.keys[0] == firstKey;
        return inColumn ? x.dualMeasured : x.measured;
    };
    const MeasuredText* measured = nullptr;
    bool more = false; // the page before ends with "(MORE)"
    for (qsizetype p = 0; p < layout.pageKeys.size(); ++p) {
        const QList<PlacedLine>& lines = layout.pagination.pages[p].lines;
        bool first = p > 0;
        bool cue = false;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const int key = layout.pageKeys[p][k];
            if (b < blocks.size() && j == 0)
                measured = &measuredOf(b, key);
            const bool body =
                b < blocks.size() && j < measured->keys.size() && key == measured->keys[j];
            if (!body) {
                cue = cue || (first && lines[k].y != 746);
                more = more || lines[k].text == u"(MORE)";
                continue;
            }
            if (first) {
                PageBreaks::Break br{paragraphOf[b], j, more, -1};
                if (cue) {
                    qsizetype c = b - 1;
                    while (c > 0 && (blocks[c].element == Element::dialogue ||
                                     blocks[c].element == Element::parenthetical))
                        --c;
                    br.cue = paragraphOf[c];
                }
                out.breaks.append(br);
                first = false;
                more = false;
            }
            if (++j == measured->lines.size()) {
                ++b;
                j = 0;
            }
        }
    }
    return out;
}
