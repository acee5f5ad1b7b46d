#include "pdf/paginator.h"

#include "model/production_marks.h"
#include "model/style_runs.h"
#include "model/text_util.h"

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

int keyOf(const MeasuredText& m, qsizetype k) {
    return k < m.keys.size() ? m.keys[k] : -1;
}

bool hasFaces(const QList<StyleRun>& runs) {
    return std::any_of(runs.cbegin(), runs.cend(), [](const StyleRun& r) {
        return r.styles & (TextStyle::bold | TextStyle::italic);
    });
}

// The lines of the taller column of the dual dialogue starting at `i`, the gaps inside it
// counted as lines; 0 when it has no second speech.
int dualLines(const QList<Block>& blocks, qsizetype i) {
    int columns[3] = {0, 0, 0};
    for (qsizetype k = i; k < blocks.size() && blocks[k].dualColumn != 0; ++k) {
        const int column = blocks[k].dualColumn;
        if (k > i && column == 1 && blocks[k - 1].dualColumn == 2)
            break; // the next pair
        if (columns[column] > 0)
            columns[column] += int(blocks[k].element.gap() / linePitch);
        columns[column] += int(blocks[k].dualMeasured.lines.size());
    }
    return columns[2] > 0 ? std::max(columns[1], columns[2]) : 0;
}

// Scene numbers: flush right against the left margin's edge, flush left on the right.
constexpr double sceneNumberRight = 90;
constexpr double sceneNumberLeft = 558;

// One run of the paginator over a screenplay: where the next line goes, and the page count.
class Run {
public:
    explicit Run(Measurer& m)
        : m_measurer(m) {}

    PageLayout result;

    void titlePage(const TitlePage& page);

    void bodyPages(const QList<Block>& blocks) {
        beginPage();
        m_counter = 1;
        m_y = topBaseline;
        for (qsizetype i = 0; i < blocks.size();) {
            if (blocks[i].dualColumn == 1) {
                bool placed = false;
                const qsizetype next = layOutDual(blocks, i, placed);
                if (!placed) {
                    // Taller than a page: one speech after the other.
                    for (; i < next; ++i)
                        layOut(blocks, i);
                }
                i = next;
                continue;
            }
            layOut(blocks, i);
            ++i;
        }
    }

private:
    struct Needed {
        int lines = 0;
        double gaps = 0; // above the following blocks counted in `lines`
    };

    Needed needed(const QList<Block>& blocks, qsizetype i) const;
    void layOut(const QList<Block>& blocks, qsizetype i);
    // Lays out the dual dialogue starting at `i` and gives the index after it; not `placed`
    // when the pair is taller than a page (or has no second speech) and is to be set one
    // speech after the other.
    qsizetype layOutDual(const QList<Block>& blocks, qsizetype i, bool& placed);
    void placeLines(const Block& b, const MeasuredText& measured, double x0, double width,
                    bool breaks);
    void pageBreak(bool speechSplit);
    void newPage();

    void placeUnwrapped(const QString& text, double x, double y) {
        place({text, x, y}, m_measurer.line(text).key);
    }

    void beginPage() {
        result.pagination.pages.append(Page{});
        result.pageKeys.append(QList<int>{});
    }

    void place(PlacedLine line, int key) {
        result.pagination.pages.last().lines.append(std::move(line));
        result.pageKeys.last().append(key);
    }

    Measurer& m_measurer;
    int m_counter = 0;
    double m_y = topBaseline;
    std::optional<QString> m_cue;
};

void Run::titlePage(const TitlePage& page) {
    if (!page.enabled || (page.title.isEmpty() && page.author.isEmpty() && page.contact.isEmpty()))
        return;
    Page out;
    auto add = [&](const QString& text, double x, double y, int key) {
        out.lines.append({text, x, y});
        result.titleKeys.append(key);
    };
    auto centred = [&](const QString& text, double width, double y, int key) {
        add(text, body.x + (body.width - width) / 2, y, key);
    };

    const QString title = page.title.isEmpty() ? u"UNTITLED SCREENPLAY"_s : page.title.toUpper();
    const MeasuredText titleLines = m_measurer.wrap(title, body.width, true);
    for (qsizetype k = 0; k < titleLines.lines.size(); ++k) {
        const TypesetLine& l = titleLines.lines[k];
        centred(l.text, l.width, titleBaseline - titlePitch * double(k), keyOf(titleLines, k));
    }
    const double y = titleBaseline - titlePitch * double(titleLines.lines.size());

    if (!page.author.isEmpty()) {
        const QString writtenBy = u"Written by"_s;
        const MeasuredLine w = m_measurer.line(writtenBy);
        centred(writtenBy, w.width, y - 15, w.key);
        const MeasuredText author = m_measurer.wrap(page.author, body.width, true);
        for (qsizetype k = 0; k < author.lines.size(); ++k) {
            centred(author.lines[k].text, author.lines[k].width, y - 33 - titlePitch * double(k),
                    keyOf(author, k));
        }
    }

    // The contact block grows upwards from the bottom, paragraph by paragraph.
    MeasuredText contact;
    for (QStringView piece : Text::splitLines(page.contact)) {
        const MeasuredText part = m_measurer.wrap(piece.toString(), body.width, false);
        for (qsizetype k = 0; k < part.lines.size(); ++k) {
            contact.lines.append(part.lines[k]);
            contact.keys.append(keyOf(part, k));
        }
    }
    const qsizetype kept = std::min<qsizetype>(contact.lines.size(), contactLineLimit);
    for (qsizetype m = 0; m < kept; ++m) {
        add(contact.lines[m].text, body.x, contactBaseline + linePitch * double(kept - 1 - m),
            contact.keys[m]);
    }
    result.pagination.titlePage = std::move(out);
}

// A keep-with-next block needs room for the first lines of the blocks it keeps with and for the
// gaps above them, so the chain fits as a whole or moves as a whole.
Run::Needed Run::needed(const QList<Block>& blocks, qsizetype i) const {
    const Block& b = blocks[i];
    const int n = int(b.measured.lines.size());
    if (!b.element.keepWithNext())
        return {std::min(n, 2), 0};
    if (n >= lookAheadLimit)
        return {2, 0};
    Needed sum{n, 0};
    for (qsizetype k = i + 1; k < blocks.size(); ++k) {
        if (blocks[k].dualColumn == 1) {
            // A dual dialogue moves whole: what keeps with it needs room for all of it.
            sum.lines += dualLines(blocks, k);
            sum.gaps += blocks[k].element.gap();
            break;
        }
        const bool keeps = blocks[k].element.keepWithNext();
        sum.lines += std::min(int(blocks[k].measured.lines.size()), keeps ? 4 : 2);
        sum.gaps += blocks[k].element.gap();
        if (!keeps || sum.lines > lookAheadLimit)
            break;
    }
    return sum;
}

void Run::layOut(const QList<Block>& blocks, qsizetype i) {
    const Block& b = blocks[i];
    const Element e = b.element;
    if (e == Element::character)
        m_cue = b.text;
    else if (e != Element::dialogue && e != Element::parenthetical)
        m_cue.reset();

    double gap = m_y == topBaseline ? 0 : e.gap();
    const Needed need = needed(blocks, i);
    // A block first on its page stays: with the gaps a long chain may need more than a page,
    // and moving would only leave this one blank.
    if (m_y != topBaseline &&
        m_y - gap - need.gaps - linePitch * std::max(need.lines - 1, 0) < bottomLimit) {
        newPage();
        gap = 0;
        m_y = topBaseline;
    }
    m_y -= gap;

    placeLines(b, b.measured, body.x + e.left(), Paginator::textWidth(e), true);
}

// The lines of one block from the current baseline on; with `breaks`, across pages.
void Run::placeLines(const Block& b, const MeasuredText& measured, double x0, double width,
                     bool breaks) {
    const Element e = b.element;
    const qsizetype n = measured.lines.size();
    const double align = e == Element::transition ? 1 : 0;
    qsizetype at = 0; // where the line starts in the block's text
    for (qsizetype j = 0; j < n; ++j) {
        const bool speech = e == Element::dialogue && m_cue.has_value();
        if (breaks && m_y < bottomLimit) {
            pageBreak(speech && j > 0);
        } else if (breaks && j != n - 1 && m_y < bottomLimit + linePitch && speech) {
            pageBreak(j > 0);
        }
        const TypesetLine& line = measured.lines[j];
        PlacedLine placed{line.text, x0 + (width - line.width) * align, m_y};
        int key = keyOf(measured, j);
        if (!b.styles.isEmpty()) {
            placed.styles = StyleRuns::slice(b.styles, at, line.text.size());
            if (hasFaces(placed.styles)) {
                const int styled = m_measurer.styledLine(line.text, placed.styles);
                if (styled >= 0)
                    key = styled;
            }
        }
        at += line.text.size();
        place(std::move(placed), key);
        if (j == 0) {
            result.blockStarts.append({result.pagination.pages.size() - 1,
                                       result.pagination.pages.last().lines.size() - 1});
        }
        if (j == 0 && !b.sceneNumber.isEmpty()) {
            const MeasuredLine w = m_measurer.line(b.sceneNumber);
            place({b.sceneNumber, sceneNumberRight - w.width, m_y}, w.key);
            place({b.sceneNumber, sceneNumberLeft, m_y}, w.key);
        }
        m_y -= linePitch;
    }
}

qsizetype Run::layOutDual(const QList<Block>& blocks, qsizetype i, bool& placed) {
    qsizetype second = i;
    while (second < blocks.size() && blocks[second].dualColumn == 1)
        ++second;
    qsizetype end = second;
    while (end < blocks.size() && blocks[end].dualColumn == 2)
        ++end;
    placed = false;
    if (end == second)
        return end;
    // Each column's height below the first baseline.
    auto height = [&](qsizetype from, qsizetype to) {
        double h = 0;
        for (qsizetype k = from; k < to; ++k) {
            if (k > from)
                h += blocks[k].element.gap();
            h += linePitch * double(blocks[k].dualMeasured.lines.size());
        }
        return h - linePitch;
    };
    const double tallest = std::max(height(i, second), height(second, end));
    if (tallest > topBaseline - bottomLimit)
        return end;
    placed = true;
    const double gap = m_y == topBaseline ? 0 : blocks[i].element.gap();
    if (m_y != topBaseline && m_y - gap - tallest < bottomLimit) {
        newPage();
        m_y = topBaseline;
    } else {
        m_y -= gap;
    }
    // The pair is never split, so no line of it breaks the page and no "(MORE)" is set.
    m_cue.reset();
    const double top = m_y;
    double lowest = top;
    for (const auto& [from, to, column] :
         {std::tuple{i, second, DualColumns::left}, std::tuple{second, end, DualColumns::right}}) {
        m_y = top;
        for (qsizetype k = from; k < to; ++k) {
            const Block& b = blocks[k];
            if (k > from)
                m_y -= b.element.gap();
            placeLines(b, b.dualMeasured, column + DualColumns::indent(b.element),
                       DualColumns::textWidth(b.element), false);
        }
        lowest = std::min(lowest, m_y);
    }
    m_y = lowest;
    return end;
}

void Run::pageBreak(bool speechSplit) {
    if (!speechSplit) {
        newPage();
        m_y = topBaseline;
        return;
    }
    const double cueX = body.x + Element(Element::character).left();
    if (m_y >= bottomLimit)
        placeUnwrapped(u"(MORE)"_s, cueX, m_y);
    newPage();
    const MeasuredText cue = m_measurer.wrap(
        *m_cue + u" (CONT’D)"_s, body.width - Element(Element::character).left(), false);
    const qsizetype count = std::min<qsizetype>(cue.lines.size(), 2);
    for (qsizetype k = 0; k < count; ++k)
        place({cue.lines[k].text, cueX, topBaseline - linePitch * double(k)}, keyOf(cue, k));
    m_y = topBaseline - linePitch * double(count);
}

void Run::newPage() {
    beginPage();
    ++m_counter;
    if (m_counter >= 2) {
        const QString number = QString::number(m_counter) + u'.';
        const MeasuredLine w = m_measurer.line(number);
        place({number, body.x + body.width - w.width, pageNumberBaseline}, w.key);
    }
}

} // namespace

double DualColumns::indent(Element e) {
    switch (e) {
    case Element::character:
        return 54;
    case Element::parenthetical:
        return 27;
    default:
        return 9;
    }
}

double DualColumns::textWidth(Element e) {
    switch (e) {
    case Element::character:
    case Element::parenthetical:
        return 162;
    default:
        return 198;
    }
}

QList<Block> Paginator::blocks(const Screenplay& screenplay) const {
    const QList<ScriptLine>& lines = screenplay.lines;
    // Which speeches pair up, and the printed scene numbers, when any line asks for them.
    QList<int> columns;
    if (std::any_of(lines.cbegin(), lines.cend(),
                    [](const ScriptLine& l) { return l.dualDialogue; })) {
        columns.resize(lines.size(), 0);
        const QList<qsizetype> partners = ProductionMarks::dualPartners(lines);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (partners[i] < 0)
                continue;
            for (qsizetype k = partners[i]; k < i; ++k)
                columns[k] = 1;
            for (qsizetype k = i; k < ProductionMarks::speechEnd(lines, i); ++k)
                columns[k] = 2;
        }
    }
    const QList<QString> numbers =
        screenplay.showSceneNumbers ? ProductionMarks::sceneNumbers(lines) : QList<QString>();

    QList<Block> blocks;
    blocks.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        QString text = line.element.formatted(line.text);
        if (text.isEmpty())
            continue;
        Block b{line.element, std::move(text), {}};
        if (!line.styles.isEmpty())
            b.styles = StyleRuns::carried(line.text, line.styles, b.text);
        if (!numbers.isEmpty())
            b.sceneNumber = numbers[i];
        if (!columns.isEmpty())
            b.dualColumn = columns[i];
        blocks.append(std::move(b));
    }
    for (Block& b : blocks) {
        if (b.dualColumn)
            b.dualMeasured = m_measurer.wrap(b.text, DualColumns::textWidth(b.element), false);
    }

    // Transitions alone need their lines' widths; they get a width class of their own, marked
    // by a negative width. Each class goes to the measurer in one call, texts in first-seen order.
    auto widthClass = [](Element e) {
        return e == Element::transition ? -textWidth(e) : textWidth(e);
    };
    QHash<std::pair<QString, double>, MeasuredText> done;
    QList<double> classes;
    QHash<double, QStringList> texts;
    for (const Block& b : std::as_const(blocks)) {
        const double c = widthClass(b.element);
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
    for (Block& b : blocks)
        b.measured = done[{b.text, widthClass(b.element)}];
    return blocks;
}

PageLayout Paginator::layOut(const TitlePage& titlePage, const QList<Block>& blocks) const {
    Run run(m_measurer);
    run.titlePage(titlePage);
    run.bodyPages(blocks);
    return std::move(run.result);
}

} // namespace ScriptPDF
