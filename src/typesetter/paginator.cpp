#include "typesetter/paginator.h"

#include "base/text_util.h"
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

using namespace Qt::StringLiterals;

namespace ScriptPDF {

QList<MeasuredText> Measurer::wrap(const QStringList& texts, double width, bool widths) {
    QList<MeasuredText> out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        out.append(wrap(text, width, widths));
    return out;
}

namespace {

constexpr double linePitch = 12;
constexpr double topBaseline = body.y + body.height - linePitch; // 708
constexpr double bottomLimit = body.y;                           // 72
constexpr double pageNumberBaseline = 746;
constexpr double titlePitch = 14;
constexpr double titleBaseline = 475;
constexpr double contactBaseline = 74;
constexpr int contactLineLimit = 18;
constexpr int lookAheadLimit = 42;
constexpr int continuedCueLines = 4;

int keyOf(const MeasuredText& m, qsizetype k) {
    return k < m.keys.size() ? m.keys[k] : -1;
}

bool hasFaces(const QList<StyleRun>& runs) {
    return std::any_of(runs.cbegin(), runs.cend(), [](const StyleRun& r) {
        return r.styles & (TextStyle::bold | TextStyle::italic);
    });
}

// Scene numbers: flush right against the left margin's edge, flush left on the right.
constexpr double sceneNumberRight = 90;
constexpr double sceneNumberLeft = 558;
// A number too long for those places (a heading's own may hold 16 characters) is moved in
// just enough to stay a quarter inch inside the paper, rather than be cut off at its edge.
constexpr double sceneNumberInset = 18;

double leftSceneNumberX(double width) {
    return std::max(sceneNumberRight - width, mediaBox.x + sceneNumberInset);
}
double rightSceneNumberX(double width) {
    const double edge = mediaBox.x + mediaBox.width;
    return sceneNumberLeft + width <= edge
               ? sceneNumberLeft
               : std::max(edge - sceneNumberInset - width, mediaBox.x + sceneNumberInset);
}

// A dual dialogue: the blocks of its first speech, [start, second), and of its second,
// [second, end), with the height of its taller column below its first baseline.
struct Pair {
    qsizetype second = 0;
    qsizetype end = 0;
    double height = 0;

    // What keeps with the pair from right before it (a heading, say), down to the pair's first
    // baseline, when it starts a page.
    double above = 0;

    // Set in columns and kept on one page with what keeps with it; a pair taller than that goes
    // one speech after the other, as if unmarked, so what keeps with it stays with its first
    // lines as with any speech.
    bool inColumns() const { return second < end && above + height <= topBaseline - bottomLimit; }
};

bool startsPair(const QList<Block>& blocks, qsizetype i) {
    return blocks[i].dualColumn == 1 && (i == 0 || blocks[i - 1].dualColumn != 1);
}

Pair pairAt(const QList<Block>& blocks, qsizetype start) {
    Pair p;
    p.second = start;
    while (p.second < blocks.size() && blocks[p.second].dualColumn == 1)
        ++p.second;
    p.end = p.second;
    while (p.end < blocks.size() && blocks[p.end].dualColumn == 2)
        ++p.end;
    const auto column = [&](qsizetype from, qsizetype to) {
        double h = -linePitch;
        bool first = true;
        for (qsizetype k = from; k < to; ++k) {
            const Block& b = blocks[k];
            if (b.dualMeasured.lines.isEmpty())
                continue;
            if (!first)
                h += b.element.gap();
            h += linePitch * double(b.dualMeasured.lines.size());
            first = false;
        }
        return h;
    };
    p.height = std::max(column(start, p.second), column(p.second, p.end));
    // The keep-with-next blocks before the pair, each with the gap of the block below it.
    qsizetype below = start;
    for (qsizetype k = start - 1; k >= 0; --k) {
        const Block& b = blocks[k];
        if (b.measured.lines.isEmpty())
            continue;
        if (!b.element.keepWithNext() || b.dualColumn != 0 ||
            b.measured.lines.size() >= lookAheadLimit)
            break;
        p.above += linePitch * double(b.measured.lines.size()) + blocks[below].element.gap();
        below = k;
    }
    return p;
}

// Whether an extension of a cue ("(CONT'D)", "(cont’d)", "(CONT.)", "(CONTINUED)") says the
// speech goes on.
bool saysItContinues(QStringView extension) {
    QString letters;
    for (const QChar c : extension) {
        if (c.isLetter())
            letters += c.toUpper();
        else if (!(c.isSpace() || c.isPunct() || c == u'`' || c == u'´'))
            return false;
    }
    return letters == u"CONTD" || letters == u"CONT" || letters == u"CONTINUED" ||
           letters == u"CONTINUING";
}

// One walk through the body pages: where the next line goes, and on which page.
class Walk {
public:
    Walk(Measurer& m, const QList<Block>& blocks, PageSink& sink, WalkState state)
        : m_measurer(m)
        , m_blocks(blocks)
        , m_sink(sink)
        , m_state(state) {}

    void run(qsizetype from) {
        for (qsizetype i = from; i < m_blocks.size();) {
            // After a page break the block starts a page of its own, unless it starts one
            // already. The break is a block of its own where every paragraph has one (the
            // editor's pages), else a mark on the block after it.
            const Block& b = m_blocks[i];
            if (b.element == Element::pageBreak) {
                m_state.pageBreak = true;
            } else if (!b.measured.lines.isEmpty()) {
                if ((b.newPage || m_state.pageBreak) && m_state.y != topBaseline) {
                    newPage();
                    m_state.y = topBaseline;
                    m_state.cue = -1;
                }
                m_state.pageBreak = false;
            }
            if (!m_sink.blockStarts(i, m_state))
                return;
            if (startsPair(m_blocks, i)) {
                const Pair pair = pairAt(m_blocks, i);
                if (pair.inColumns()) {
                    if (!layOutPair(i, pair))
                        return;
                    i = pair.end;
                    continue;
                }
            }
            if (!m_blocks[i].measured.lines.isEmpty())
                layOut(i);
            ++i;
        }
        m_sink.finished(m_state);
    }

private:
    struct Needed {
        int lines = 0;
        double gaps = 0; // above the following blocks counted in `lines`
    };

    Needed needed(qsizetype i) const;
    void layOut(qsizetype i);
    // Sets the pair starting at `start` in its two columns; false when the sink ended the walk.
    bool layOutPair(qsizetype start, const Pair& pair);
    void pageBreak(bool speechSplit);
    void newPage() { m_sink.pageBegins(++m_state.page); }

    Measurer& m_measurer;
    const QList<Block>& m_blocks;
    PageSink& m_sink;
    WalkState m_state;
};

// A keep-with-next block needs room for the first lines of the blocks it keeps with and for the
// gaps above them, so the chain fits as a whole or moves as a whole.
Walk::Needed Walk::needed(qsizetype i) const {
    const Block& b = m_blocks[i];
    const int n = int(b.measured.lines.size());
    if (!b.element.keepWithNext())
        return {std::min(n, 2), 0};
    if (n >= lookAheadLimit)
        return {2, 0};
    Needed sum{n, 0};
    for (qsizetype k = i + 1; k < m_blocks.size(); ++k) {
        const Block& next = m_blocks[k];
        if (next.measured.lines.isEmpty())
            continue;
        if (startsPair(m_blocks, k)) {
            const Pair pair = pairAt(m_blocks, k);
            if (pair.inColumns()) {
                // A dual dialogue moves whole: what keeps with it needs room for all of it.
                sum.lines += 1;
                sum.gaps += next.element.gap() + pair.height;
                break;
            }
        }
        const bool keeps = next.element.keepWithNext();
        sum.lines += std::min(int(next.measured.lines.size()), keeps ? 4 : 2);
        sum.gaps += next.element.gap();
        if (!keeps || sum.lines > lookAheadLimit)
            break;
    }
    return sum;
}

void Walk::layOut(qsizetype i) {
    const Block& b = m_blocks[i];
    const Element e = b.element;
    if (e.speech() == Element::Speech::cue)
        m_state.cue = i;
    else if (!e.continuesSpeech())
        m_state.cue = -1;

    double& y = m_state.y;
    double gap = y == topBaseline ? 0 : e.gap();
    const Needed need = needed(i);
    // A block first on its page stays: with the gaps a long chain may need more than a page,
    // and moving would only leave this one blank.
    if (y != topBaseline &&
        y - gap - need.gaps - linePitch * std::max(need.lines - 1, 0) < bottomLimit) {
        newPage();
        gap = 0;
        y = topBaseline;
    }
    y -= gap;

    const qsizetype n = b.measured.lines.size();
    const double x0 = body.x + e.left();
    const double width = Paginator::textWidth(e);
    const double align = e.alignment() == Element::Alignment::right ? 1 : b.centred ? 0.5 : 0;
    // Lines sung are split across pages as spoken ones are.
    const bool speech = (e == Element::dialogue || e == Element::lyric) && m_state.cue >= 0;
    for (qsizetype j = 0; j < n; ++j) {
        if (y < bottomLimit) {
            pageBreak(speech && j > 0);
        } else if (j != n - 1 && y < bottomLimit + linePitch && speech) {
            pageBreak(j > 0);
        }
        // Spaces hanging past the width do not push a flush right line out of its column.
        const double room = std::max(0.0, width - b.measured.lines[j].width);
        m_sink.line(i, j, false, x0 + room * align, y);
        y -= linePitch;
    }
}

bool Walk::layOutPair(qsizetype start, const Pair& pair) {
    double& y = m_state.y;
    const double gap = y == topBaseline ? 0 : m_blocks[start].element.gap();
    if (y != topBaseline && y - gap - pair.height < bottomLimit) {
        newPage();
        y = topBaseline;
    } else {
        y -= gap;
    }
    // The pair is never split, so no line of it breaks the page and no "(MORE)" is set.
    m_state.cue = -1;
    const double top = y;
    double lowest = top;
    for (const auto& [from, to, column] : {std::tuple{start, pair.second, DualColumns::left},
                                           std::tuple{pair.second, pair.end, DualColumns::right}}) {
        y = top;
        bool first = true;
        for (qsizetype k = from; k < to; ++k) {
            if (k != start) {
                WalkState inside = m_state;
                inside.dual = start;
                if (!m_sink.blockStarts(k, inside))
                    return false;
            }
            const Block& b = m_blocks[k];
            const qsizetype n = b.dualMeasured.lines.size();
            if (n == 0)
                continue;
            if (!first)
                y -= b.element.gap();
            first = false;
            for (qsizetype j = 0; j < n; ++j) {
                m_sink.line(k, j, true, column + DualColumns::indent(b.element), y);
                y -= linePitch;
            }
        }
        lowest = std::min(lowest, y);
    }
    y = lowest;
    return true;
}

void Walk::pageBreak(bool speechSplit) {
    if (!speechSplit) {
        newPage();
        m_state.y = topBaseline;
        return;
    }
    const double cueX = body.x + Element(Element::character).left();
    if (m_state.y >= bottomLimit)
        m_sink.more(cueX, m_state.y);
    newPage();
    const MeasuredText cue =
        m_measurer.wrap(continuedCue(m_blocks[m_state.cue].text),
                        body.width - Element(Element::character).left(), false);
    // A cue too long to repeat whole keeps its first lines and says it continues on the last.
    const bool whole = cue.lines.size() <= continuedCueLines;
    const qsizetype count = whole ? cue.lines.size() : continuedCueLines - 1;
    for (qsizetype k = 0; k < count; ++k)
        m_sink.cueLine(cue.lines[k], keyOf(cue, k), cueX, topBaseline - linePitch * double(k));
    double y = topBaseline - linePitch * double(count);
    if (!whole) {
        const QString marker = u"(CONT’D)"_s;
        m_sink.cueLine({marker, 0}, m_measurer.line(marker).key, cueX, y);
        y -= linePitch;
    }
    m_state.y = y;
}

// The pages as the PDF draws them, every line with its measurer's key.
class LayoutSink final : public PageSink {
public:
    LayoutSink(Measurer& m, const QList<Block>& blocks, PageLayout& result)
        : m_measurer(m)
        , m_blocks(blocks)
        , m_result(result) {
        beginPage();
        m_result.blockStarts.resize(blocks.size());
    }

    bool blockStarts(qsizetype block, const WalkState& state) override {
        Q_UNUSED(state);
        // A block that prints nothing starts where the next line will go.
        m_result.blockStarts[block] = {m_result.pagination.pages.size() - 1,
                                       m_result.pagination.pages.last().lines.size()};
        return true;
    }

    void more(double x, double y) override {
        const QString more = u"(MORE)"_s;
        place({more, x, y}, m_measurer.line(more).key);
    }

    void pageBegins(int number) override {
        beginPage();
        const QString text = QString::number(number) + u'.';
        const MeasuredLine w = m_measurer.line(text);
        place({text, body.x + body.width - w.width, pageNumberBaseline}, w.key);
    }

    void cueLine(const TypesetLine& line, int key, double x, double y) override {
        place({line.text, x, y}, key);
    }

    void line(qsizetype block, qsizetype line, bool inColumn, double x, double y) override {
        const Block& b = m_blocks[block];
        const MeasuredText& m = inColumn ? b.dualMeasured : b.measured;
        const QString& text = m.lines[line].text;
        if (line == 0)
            m_at = 0;
        PlacedLine placed{text, x, y};
        int key = keyOf(m, line);
        if (!b.styles.isEmpty()) {
            placed.styles = StyleRuns::slice(b.styles, m_at, text.size());
            if (hasFaces(placed.styles)) {
                const int styled = m_measurer.styledLine(text, placed.styles);
                if (styled >= 0)
                    key = styled;
            }
        }
        m_at += text.size();
        place(std::move(placed), key);
        if (line == 0) {
            m_result.blockStarts[block] = {m_result.pagination.pages.size() - 1,
                                           m_result.pagination.pages.last().lines.size() - 1};
            if (!b.sceneNumber.isEmpty()) {
                const MeasuredLine w = m_measurer.line(b.sceneNumber);
                place({b.sceneNumber, leftSceneNumberX(w.width), y}, w.key);
                place({b.sceneNumber, rightSceneNumberX(w.width), y}, w.key);
            }
        }
    }

private:
    Measurer& m_measurer;
    const QList<Block>& m_blocks;
    PageLayout& m_result;
    qsizetype m_at = 0; // where the line being placed starts in its block's text

    void beginPage() {
        m_result.pagination.pages.append(Page{});
        m_result.pageKeys.append(QList<int>{});
    }

    void place(PlacedLine line, int key) {
        m_result.pagination.pages.last().lines.append(std::move(line));
        m_result.pageKeys.last().append(key);
    }
};

// A field of nothing but blanks prints as if empty: it would only make a page look blank.
bool isBlank(QStringView text) {
    return Text::trimmedWithNewlines(text).isEmpty();
}

// One line of a title page text as set: the measurer's line, its key, its emphasis.
struct TitleLine {
    TypesetLine line;
    int key = -1;
    QList<StyleRun> styles;
};

// `text` wrapped whole at `width`, each line with its share of `runs` (over `text`) and the key
// of its faces.
QList<TitleLine> titleLines(Measurer& measurer, const QString& text, const QList<StyleRun>& runs,
                            double width, bool widths) {
    const MeasuredText m = measurer.wrap(text, width, widths);
    QList<TitleLine> out;
    qsizetype at = 0;
    for (qsizetype k = 0; k < m.lines.size(); ++k) {
        TitleLine l{m.lines[k], keyOf(m, k), {}};
        if (!runs.isEmpty()) {
            l.styles = StyleRuns::slice(runs, at, l.line.text.size());
            if (hasFaces(l.styles)) {
                if (const int styled = measurer.styledLine(l.line.text, l.styles); styled >= 0)
                    l.key = styled;
            }
        }
        at += l.line.text.size();
        out.append(std::move(l));
    }
    return out;
}

// The same, line by line of `text`, leaving out blank lines, which would only open gaps.
QList<TitleLine> titleParagraphs(Measurer& measurer, const QString& text,
                                 const QList<StyleRun>& runs, double width, bool widths) {
    QList<TitleLine> out;
    for (QStringView piece : Text::splitLines(text)) {
        if (isBlank(piece))
            continue; // a blank line of the contact vanishes, as an empty one does
        const qsizetype from = piece.data() - text.constData();
        out += titleLines(measurer, piece.toString(),
                          runs.isEmpty() ? QList<StyleRun>()
                                         : StyleRuns::slice(runs, from, piece.size()),
                          width, widths);
    }
    return out;
}

void titlePage(Measurer& measurer, const TitlePage& page, PageLayout& result) {
    const bool printed = !isBlank(page.title) || !isBlank(page.author) || !isBlank(page.contact) ||
                         !isBlank(page.credit) || !isBlank(page.source) ||
                         !isBlank(page.draftDate) || !isBlank(page.copyright) ||
                         !isBlank(page.notes);
    if (!page.enabled || !printed)
        return;
    Page out;
    auto add = [&](const TitleLine& l, double x, double y) {
        out.lines.append({l.line.text, x, y, l.styles});
        result.titleKeys.append(l.key);
    };
    auto centred = [&](const TitleLine& l, double y) {
        add(l, body.x + (body.width - l.line.width) / 2, y);
    };
    auto styles = [&](TitleField f) -> const QList<StyleRun>& { return page.stylesOf(f); };

    // Title, credit, author and source down the middle, a third of the way down.
    QList<StyleRun> titleRuns;
    QString title = u"UNTITLED SCREENPLAY"_s;
    if (!isBlank(page.title)) {
        title = page.title.toUpper();
        if (!styles(TitleField::title).isEmpty())
            titleRuns = StyleRuns::carried(page.title, styles(TitleField::title), title);
    }
    const QList<TitleLine> titleSet = titleLines(measurer, title, titleRuns, body.width, true);
    for (qsizetype k = 0; k < titleSet.size(); ++k)
        centred(titleSet[k], titleBaseline - titlePitch * double(k));
    double y = titleBaseline - titlePitch * double(titleSet.size());

    const bool author = !isBlank(page.author);
    if (author || !isBlank(page.credit)) {
        QList<TitleLine> credit;
        if (page.credit.isEmpty()) {
            const QString writtenBy = TitlePage::defaultCredit;
            const MeasuredLine w = measurer.line(writtenBy);
            credit.append({{writtenBy, w.width}, w.key, {}});
        } else {
            credit =
                titleLines(measurer, page.credit, styles(TitleField::credit), body.width, true);
        }
        for (qsizetype k = 0; k < credit.size(); ++k)
            centred(credit[k], y - 15 - titlePitch * double(k));
        y -= titlePitch * double(std::max<qsizetype>(credit.size(), 1) - 1);
        if (author) {
            const QList<TitleLine> names =
                titleLines(measurer, page.author, styles(TitleField::author), body.width, true);
            for (qsizetype k = 0; k < names.size(); ++k)
                centred(names[k], y - 33 - titlePitch * double(k));
            y -= 18 + titlePitch * double(names.size());
        }
        y -= 15;
    }
    if (!isBlank(page.source)) {
        // As far below what stands above as the credit is below the title.
        const QList<TitleLine> source =
            titleLines(measurer, page.source, styles(TitleField::source), body.width, true);
        for (qsizetype k = 0; k < source.size(); ++k)
            centred(source[k], y - 15 - titlePitch * double(k));
    }

    // Notes, the contact and the copyright at the lower left, and the draft date at the lower
    // right, each block growing upwards from the bottom, line by line; fields apart by an empty
    // line. The left block leaves the right half to a draft date.
    const bool dated = !isBlank(page.draftDate);
    const double leftWidth = dated ? body.width / 2 - 12 : body.width;
    QList<std::optional<TitleLine>> left; // nothing: the empty line between two fields
    for (const TitleField f : {TitleField::notes, TitleField::contact, TitleField::copyright}) {
        const QList<TitleLine> lines =
            titleParagraphs(measurer, page.text(f), styles(f), leftWidth, false);
        if (lines.isEmpty())
            continue;
        if (!left.isEmpty())
            left.append(std::nullopt);
        for (const TitleLine& l : lines)
            left.append(l);
    }
    const qsizetype kept = std::min<qsizetype>(left.size(), contactLineLimit);
    for (qsizetype m = 0; m < kept; ++m) {
        if (left[m])
            add(*left[m], body.x, contactBaseline + linePitch * double(kept - 1 - m));
    }
    if (dated) {
        const QList<TitleLine> date = titleParagraphs(
            measurer, page.draftDate, styles(TitleField::draftDate), body.width / 2 - 12, true);
        const qsizetype n = std::min<qsizetype>(date.size(), contactLineLimit);
        for (qsizetype m = 0; m < n; ++m) {
            add(date[m], body.x + body.width - date[m].line.width,
                contactBaseline + linePitch * double(n - 1 - m));
        }
    }
    result.pagination.titlePage = std::move(out);
}

} // namespace

QString continuedCue(const QString& cue) {
    QStringView rest = Text::trimmedWithNewlines(cue);
    while (rest.endsWith(u')')) {
        const qsizetype open = rest.lastIndexOf(u'(');
        if (open < 0)
            break;
        if (saysItContinues(rest.sliced(open + 1, rest.size() - open - 2)))
            return cue;
        rest = Text::trimmedWithNewlines(rest.first(open));
    }
    return cue + u" (CONT’D)"_s;
}

double DualColumns::indent(Element e) {
    return e.dualLeft();
}

double DualColumns::textWidth(Element e) {
    return e.dualWidth();
}

Block Paginator::blockOf(const ScriptLine& line, const PrintOptions& options) {
    const Element e = line.element;
    if (e.shown() == Element::Shown::always && !line.centred && e.printedStyles() == 0 &&
        !Outline::hasHidden(line)) {
        Block b{e, e.formatted(line.text), {}};
        if (!line.styles.isEmpty() && !b.text.isEmpty())
            b.styles = StyleRuns::carried(line.text, line.styles, b.text);
        return b;
    }
    if (!Outline::kindPrints(e, options))
        return Block{e, QString(), {}};
    const Outline::Printed printed = Outline::printed(line, options);
    Block b{e, e.formatted(printed.text), {}};
    if (b.text.isEmpty())
        return b;
    if (!printed.styles.isEmpty())
        b.styles = StyleRuns::carried(printed.text, printed.styles, b.text);
    // The kind's own emphasis (a lyric's italics) over all of it.
    if (const quint8 own = e.printedStyles()) {
        b.styles.append({0, b.text.size(), own});
        b.styles = StyleRuns::normalised(std::move(b.styles), b.text.size());
    }
    b.centred = line.centred;
    return b;
}

QList<int> Paginator::dualColumns(const QList<ScriptLine>& lines) {
    QList<int> columns(lines.size(), 0);
    if (std::none_of(lines.cbegin(), lines.cend(),
                     [](const ScriptLine& l) { return l.dualDialogue; }))
        return columns;
    const QList<qsizetype> partners = ProductionMarks::dualPartners(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (partners[i] < 0)
            continue;
        for (qsizetype k = partners[i]; k < i; ++k)
            columns[k] = 1;
        const qsizetype end = ProductionMarks::speechEnd(lines, i); // once, not at every step
        for (qsizetype k = i; k < end; ++k)
            columns[k] = 2;
    }
    return columns;
}

QList<Block> Paginator::blocks(const Screenplay& screenplay, const PrintOptions& options) const {
    const QList<ScriptLine>& lines = screenplay.lines;
    const QList<int> columns = dualColumns(lines);
    const QList<QString> numbers =
        screenplay.showSceneNumbers ? ProductionMarks::sceneNumbers(lines) : QList<QString>();

    QList<Block> blocks;
    blocks.reserve(lines.size());
    bool pageBreak = false; // one stands since the last printed block
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].element == Element::pageBreak && !Outline::omittedWhole(lines[i])) {
            pageBreak = !blocks.isEmpty();
            continue;
        }
        Block b = blockOf(lines[i], options);
        if (b.text.isEmpty())
            continue;
        b.newPage = std::exchange(pageBreak, false);
        if (!numbers.isEmpty())
            b.sceneNumber = numbers[i];
        b.dualColumn = columns[i];
        blocks.append(std::move(b));
    }
    measure(blocks);
    return blocks;
}

void Paginator::measure(QList<Block>& blocks) const {
    // Paragraphs set flush right alone need their lines' widths; they get a width class of
    // their own, marked by a negative width. Each class goes to the measurer in one call, texts
    // in first-seen order.
    auto widthClass = [](const Block& b) {
        return b.element.alignment() == Element::Alignment::right || b.centred
                   ? -textWidth(b.element)
                   : textWidth(b.element);
    };
    auto pending = [](const Block& b) { return !b.text.isEmpty() && b.measured.lines.isEmpty(); };
    QHash<std::pair<QString, double>, MeasuredText> done;
    QList<double> classes;
    QHash<double, QStringList> texts;
    for (const Block& b : std::as_const(blocks)) {
        if (!pending(b))
            continue;
        const double c = widthClass(b);
        if (done.contains({b.text, c}))
            continue;
        done.insert({b.text, c}, MeasuredText{});
        if (!texts.contains(c))
            classes.append(c);
        texts[c].append(b.text);
    }
    for (const double c : std::as_const(classes)) {
        const QStringList& list = texts[c];
        const QList<MeasuredText> wrapped = m_measurer.wrap(list, std::abs(c), c < 0);
        for (qsizetype k = 0; k < list.size(); ++k)
            done[{list[k], c}] = wrapped[k];
    }
    for (Block& b : blocks) {
        if (pending(b))
            b.measured = done[{b.text, widthClass(b)}];
        measureColumn(b);
    }
}

void Paginator::measureColumn(Block& b) const {
    if (b.dualColumn == 0)
        b.dualMeasured = {};
    else if (!b.text.isEmpty() && b.dualMeasured.lines.isEmpty())
        b.dualMeasured = m_measurer.wrap(b.text, DualColumns::textWidth(b.element), false);
}

void Paginator::walk(const QList<Block>& blocks, PageSink& sink, qsizetype from,
                     WalkState state) const {
    Walk(m_measurer, blocks, sink, state).run(from);
}

PageLayout Paginator::layOut(const TitlePage& page, const QList<Block>& blocks) const {
    PageLayout result;
    titlePage(m_measurer, page, result);
    LayoutSink sink(m_measurer, blocks, result);
    walk(blocks, sink);
    return result;
}

} // namespace ScriptPDF
