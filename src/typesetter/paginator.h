#pragma once

#include "model/outline.h"
#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Pagination on its own: where every line of a screenplay goes on which page. It knows the page
// geometry and the rules of breaking, and nothing of fonts: text is measured through `Measurer`,
// so the editor and the statistics can share it and tests can run it without any font.
//
// Coordinates are PDF user space: points, origin at the bottom-left corner of the page, y
// growing upwards. A line's position is its baseline origin.
namespace ScriptPDF {

struct Rect {
    double x, y, width, height;
};

inline constexpr Rect mediaBox{0, 0, 612, 792};
inline constexpr Rect body{108, 72, 432, 648};

// One line as the line breaker made it: a range of the text it was given, and its width with
// trailing spaces included.
struct TypesetLine {
    QString text;
    double width = 0;

    friend bool operator==(const TypesetLine&, const TypesetLine&) = default;
};

struct PlacedLine {
    QString text;
    double x = 0;                // where the first glyph starts
    double y = 0;                // baseline
    QList<StyleRun> styles = {}; // emphasis over `text`

    friend bool operator==(const PlacedLine&, const PlacedLine&) = default;
};

struct Page {
    QList<PlacedLine> lines; // in drawing order; a page number comes first

    friend bool operator==(const Page&, const Page&) = default;
};

struct Pagination {
    std::optional<Page> titlePage;
    QList<Page> pages; // body pages, never empty

    friend bool operator==(const Pagination&, const Pagination&) = default;
};

// A paragraph as a measurer broke it. `keys` is empty or holds one key per line: the measurer's
// own handle on what it kept of the line (a renderer draws the line from it, so no text is
// shaped twice). The paginator only carries keys along.
struct MeasuredText {
    QList<TypesetLine> lines;
    QList<int> keys;
};

// A text set as one line, never wrapped: its width and, as above, the measurer's key or -1.
struct MeasuredLine {
    double width = 0;
    int key = -1;
};

class Measurer {
public:
    virtual ~Measurer() = default;

    // Breaks `text` into lines of at most `width` points at word breaks; a word wider than the
    // width is broken between characters. Every line holds at least one character, a line-break
    // character ends the line it stands on, and the lines together give back the text exactly.
    // Empty text gives no lines. Widths are filled only when `widths` asks for them: most lines
    // never need theirs, and a measurer may have to set each line again to find it.
    virtual MeasuredText wrap(const QString& text, double width, bool widths) = 0;

    // The same for several texts of one width, in order. A measurer may do them together when
    // that is cheaper; this one wraps them one by one.
    virtual QList<MeasuredText> wrap(const QStringList& texts, double width, bool widths);

    // `text` set as one line; a line-break character at its end has no width.
    virtual MeasuredLine line(const QString& text) = 0;

    // A key for `text`, a line of a wrapped paragraph, set in the bold and italic faces its
    // `runs` ask for (every face has the same advances, so the line breaks stay). -1 keeps
    // the line as it was measured.
    virtual int styledLine(const QString& text, const QList<StyleRun>& runs) {
        Q_UNUSED(text);
        Q_UNUSED(runs);
        return -1;
    }
};

// The cue a speech split by a page break repeats at the top of the next page: `cue` with
// " (CONT’D)", or `cue` as it stands when one of its extensions already says it continues.
QString continuedCue(const QString& cue);

// Where the two speeches of a dual dialogue are set: two columns of half the body's width,
// and each kind's indent and width inside its column.
struct DualColumns {
    static constexpr double left = 108;
    static constexpr double right = 324;
    static constexpr double width = 216;
    static double indent(Element e);
    static double textWidth(Element e);
};

// One printed paragraph: its kind, its text as printed and its lines at its kind's width.
struct Block {
    Element element;
    QString text;
    MeasuredText measured;
    QList<StyleRun> styles = {}; // emphasis over `text`
    QString sceneNumber = {};    // printed beside a heading's first line
    // In a dual dialogue: 1 for the first speech's paragraphs, 2 for the second's, with their
    // lines at the column's widths.
    int dualColumn = 0;
    MeasuredText dualMeasured = {};
    bool centred = false; // set in the middle of its width (centred action)
    bool newPage = false; // a page break stands before it: it starts a page
};

// Where a line was placed: its body page (an index of Pagination::pages) and its place among
// that page's lines.
struct LinePlace {
    qsizetype page = 0;
    qsizetype line = 0;

    friend bool operator==(const LinePlace&, const LinePlace&) = default;
};

// Where the walk through the body pages stands as a block begins: everything the rest of the
// walk depends on, so a walk can go on from any block as if it had come through all before it;
// but for the blocks inside a dual dialogue set in columns, which is placed as a whole from its
// first block.
struct WalkState {
    double y = body.y + body.height - 12; // the next baseline
    int page = 1;                         // the number of the page being filled
    qsizetype cue = -1;     // the block of the cue a speech here continues; -1 for none
    qsizetype dual = -1;    // inside a dual dialogue set in columns: the block it starts at
    bool pageBreak = false; // a page break block was passed: the next line starts a page

    friend bool operator==(const WalkState&, const WalkState&) = default;
};

// What the walk through the body pages decides, in the order it decides it.
class PageSink {
public:
    virtual ~PageSink() = default;
    // Block `block` is about to be placed from `state`; false ends the walk before it.
    virtual bool blockStarts(qsizetype block, const WalkState& state) {
        Q_UNUSED(block);
        Q_UNUSED(state);
        return true;
    }
    // "(MORE)" at the foot of the page a split speech leaves.
    virtual void more(double x, double y) = 0;
    // A new page, numbered `number` (from 2: the first page is there from the start).
    virtual void pageBegins(int number) = 0;
    // A line of the continued cue at the top of the page after a speech split.
    virtual void cueLine(const TypesetLine& line, int key, double x, double y) = 0;
    // Line `line` of block `block`: of its lines at its column's width (`dualMeasured`) when
    // `inColumn`, else of its own (`measured`).
    virtual void line(qsizetype block, qsizetype line, bool inColumn, double x, double y) = 0;
    // The walk went through the last block and ended in `state`.
    virtual void finished(const WalkState& state) { Q_UNUSED(state); }
};

// The pages with the measurer's key for every placed line, in the same order.
struct PageLayout {
    Pagination pagination;
    QList<int> titleKeys;         // line by line of the title page
    QList<QList<int>> pageKeys;   // page by page, line by line
    QList<LinePlace> blockStarts; // block by block, where its first line went
};

class Paginator {
public:
    explicit Paginator(Measurer& measurer)
        : m_measurer(measurer) {}

    // The paragraphs that print, each wrapped at its kind's width, with their dual columns and,
    // when the screenplay shows them, their scene numbers. Screenplays repeat many short
    // paragraphs (cues above all), so each distinct text of a width is wrapped once.
    // `options` says which notes, sections and synopses print; a page break makes the block
    // after it start a page.
    QList<Block> blocks(const Screenplay& screenplay, const PrintOptions& options = {}) const;

    // Places every line: the title page if there is one, then the body pages. The measurer
    // sets the lines the pages add: the title page, page numbers, "(MORE)" and continued cues.
    PageLayout layOut(const TitlePage& titlePage, const QList<Block>& blocks) const;
    PageLayout layOut(const Screenplay& screenplay) const {
        return layOut(screenplay.titlePage, blocks(screenplay));
    }

    // A paragraph as it prints, with its emphasis, not yet wrapped; its text is empty when it
    // prints nothing. What depends on the paragraphs around it (its dual column, its scene
    // number) is left for the caller.
    static Block blockOf(const ScriptLine& line, const PrintOptions& options = {});
    // For each line: 1 in the first speech of a dual dialogue, 2 in the second, else 0. A line's
    // column depends only on the run of speeches (and blank paragraphs) around it, so the
    // columns of such a run, taken out whole, are those of the run in its screenplay.
    static QList<int> dualColumns(const QList<ScriptLine>& lines);
    // Wraps every block with text and no lines yet, each distinct text of a width once, and
    // gives those in a dual column their lines at the column's width.
    void measure(QList<Block>& blocks) const;
    // Gives a block of a dual column its lines at the column's width once, and takes them from
    // a block that is not in one.
    void measureColumn(Block& block) const;

    // Walks the body pages through `blocks` from block `from` on, in `state` (where a walk
    // from the first block stood as it reached `from`), telling `sink` what goes where. A block
    // without lines (a paragraph that prints nothing) is passed over, and its neighbours are
    // placed as if it were not there.
    void walk(const QList<Block>& blocks, PageSink& sink, qsizetype from = 0,
              WalkState state = {}) const;

    // The width lines of a kind are wrapped at.
    static double textWidth(Element e) { return body.width - e.left() - e.right(); }

private:
    Measurer& m_measurer;
};

} // namespace ScriptPDF
