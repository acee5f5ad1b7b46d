#pragma once

#include "model/screenplay.h"
#include "typesetter/paginator.h"

#include <QList>

#include <utility>

namespace ScriptPDF {

// Where the body pages of a screenplay break, kept up to date edit by edit for a view that shows
// the pages while they are written. The pages are broken by the paginator's own walk, so they
// break where the PDF does. Each paragraph is wrapped when it comes and again only when it
// changes; after an edit the pages are walked again from the nearest paragraph the edit cannot
// reach back past, and only until the walk is back in step with the pages as they were.
//
// Paragraphs are the screenplay's lines, one for one, those that print nothing included.
class PageBreaks {
public:
    // Where a page after the first begins: its first body line.
    struct Break {
        qsizetype paragraph = 0;
        qsizetype line = 0; // the line in the paragraph, as the measurer wrapped it
        bool more = false;  // "(MORE)" ends the page before
        qsizetype cue = -1; // a speech split here: the paragraph of the cue the page repeats

        friend bool operator==(const Break&, const Break&) = default;
    };

    explicit PageBreaks(Measurer& measurer);

    // Takes all of `lines` afresh.
    void reset(const QList<ScriptLine>& lines);
    // `removed` paragraphs from `first` on became `added` paragraphs; `lines` are all the lines
    // as they are now. A change that does not fit the paragraphs held is taken as a reset.
    void replace(const QList<ScriptLine>& lines, qsizetype first, qsizetype removed,
                 qsizetype added);

    qsizetype paragraphCount() const { return m_blocks.size(); }
    int pageCount() const { return int(m_breaks.size()) + 1; }
    // Page n (from 2 on) begins at breaks()[n - 2].
    const QList<Break>& breaks() const { return m_breaks; }
    // The breaks inside `paragraph`, as a range [first, second) of indices into breaks().
    std::pair<qsizetype, qsizetype> breaksIn(qsizetype paragraph) const;
    // The page (from 1) that holds line `line` of `paragraph`. A paragraph that prints nothing
    // counts on the page of what printed before it.
    int pageOf(qsizetype paragraph, qsizetype line = 0) const;

    // The paragraph as the paginator sees it: its printed text and its lines.
    const Block& block(qsizetype paragraph) const { return m_blocks[paragraph]; }
    // Where line `line` of a paragraph starts in the paragraph's own text (as the screenplay
    // holds it, before it is formatted for print), and the line that holds the character at
    // `offset` of that text.
    qsizetype offsetOf(qsizetype paragraph, qsizetype line) const;
    qsizetype lineAt(qsizetype paragraph, qsizetype offset) const;
    // The length of the paragraph's own text when it was last taken in.
    qsizetype textLength(qsizetype paragraph) const { return m_spans[paragraph].length; }
    // Whether the paragraph is in a dual dialogue set in two columns, and so printed in its
    // column's lines (block().dualMeasured) rather than its own.
    bool inColumns(qsizetype paragraph) const;
    // Where each printed line after the first starts in the paragraph's own text, in order:
    // its lines in its column when it is set in one.
    QList<qsizetype> lineStarts(qsizetype paragraph) const;

    // The scene headings that print, by paragraph, in order.
    const QList<qsizetype>& scenes() const { return m_scenes; }
    // How many of them stand at or before `paragraph` (0: before the first).
    int sceneOf(qsizetype paragraph) const;

    // Walks the pages as they are now from the first paragraph, telling `sink` where every line
    // goes: for whatever needs more of the pages than where they break (the reports' lengths).
    void walk(PageSink& sink) const { m_paginator.walk(m_blocks, sink); }

    // The paragraphs (as they are now) whose breaks the last change made, moved or took away, in
    // order. A reset names every paragraph that holds a break.
    const QList<qsizetype>& moved() const { return m_moved; }
    // How many paragraphs the last change walked through again: the cost of keeping up.
    qsizetype walked() const { return m_walked; }

private:
    // Where a paragraph's printed text lies in its own text.
    struct Span {
        qsizetype lead = 0;   // the own text's offset of the printed text's first character
        qsizetype length = 0; // of the own text
        // For a text that grew when put in capitals (ß prints as SS): the own text's offset
        // of each printed offset, up to the printed text's end. Empty when every character
        // prints as one.
        QList<qsizetype> own = {};
    };

    Paginator m_paginator;
    QList<Block> m_blocks; // one a paragraph
    QList<Span> m_spans;
    QList<WalkState> m_states; // at the start of each paragraph, and after the last
    QList<Break> m_breaks;
    QList<qsizetype> m_scenes;
    QList<qsizetype> m_moved;
    qsizetype m_walked = 0;

    void make(const QList<ScriptLine>& lines, qsizetype first, qsizetype count,
              QList<Block>& blocks, QList<Span>& spans) const;
    // Walks from paragraph `from` on, starting in `start`; from paragraph `settle` on it stops
    // where the walk is back in step with the states held. The breaks it finds go to `found`;
    // returns where it stopped, or -1 when it went to the end.
    qsizetype walkFrom(qsizetype from, WalkState start, qsizetype settle, QList<Break>& found);
    // The offset in a paragraph's own text of offset `printed` in its printed text.
    qsizetype ownOffset(qsizetype paragraph, qsizetype printed) const;
};

} // namespace ScriptPDF
