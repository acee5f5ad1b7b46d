#include "editor/script_layout.h"
#include "editor/block_data.h"
#include "typesetter/typesetting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <limits>
#include <optional>

namespace {

// The bands a paragraph was laid out with, and where each one's top came to be in the
// paragraph's layout. Kept with the block, so it moves with it when paragraphs come and go.
// Also the printed lines it was laid out with, when it had them.
class BandData : public QTextBlockUserData {
public:
    QList<Band> bands;
    QList<qreal> tops;
    std::optional<QList<int>> lines;
    BandSource::Column column;
    qreal height = 0; // as laid out, space before included
};

BandData* bandData(const QTextBlock& block) {
    return static_cast<BandData*>(BlockData::part(block, BlockData::pageBands));
}

// The column of a dual dialogue a paragraph was laid out in; 0 for none.
int laidOutColumn(const QTextBlock& block) {
    const BandData* data = block.isValid() ? bandData(block) : nullptr;
    return data && block.layout()->lineCount() > 0 ? data->column.which : 0;
}

// The bands standing above the first line of `block` (a page's rule above a dual dialogue), as
// laid out, at `scale`.
qreal bandsAboveFirstLine(const QTextBlock& block, qreal scale) {
    const BandData* data = bandData(block);
    if (!data || block.layout()->lineCount() == 0)
        return 0;
    const QTextLine line = block.layout()->lineAt(0);
    qreal sum = 0;
    for (const Band& band : data->bands) {
        if (band.position < line.textStart() + line.textLength())
            sum += band.height * scale;
    }
    return sum;
}

// Whether `block` and the one before it belong to the same dual dialogue, by their columns.
bool samePair(int before, int column) {
    return before != 0 && column != 0 && !(before == 2 && column == 1);
}

// Where the text may break between lines, for a paragraph holding a word far longer than a
// line, and nothing otherwise. Breaking at word boundaries, the text layout measures the whole
// of the word after a line's start before it gives up and breaks the word anywhere: for a word
// of many lines that is done again on each of them, which grows with the square of the word's
// length (and of its style runs).
class LongWords {
public:
    LongWords(const QString& text, int reach) {
        int stretch = 0;
        bool long_ = false;
        for (const QChar c : text) {
            stretch = c.isSpace() ? 0 : stretch + 1;
            if (stretch > reach) {
                long_ = true;
                break;
            }
        }
        if (!long_)
            return;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
            m_breaks.append(int(at));
    }

    bool isEmpty() const { return m_breaks.isEmpty(); }

    // The first break opportunity after `start`, moving forward only (lines come in order).
    int nextBreak(int start) {
        while (m_next < m_breaks.size() && m_breaks[m_next] <= start)
            ++m_next;
        return m_next < m_breaks.size() ? m_breaks[m_next] : std::numeric_limits<int>::max();
    }

private:
    QList<int> m_breaks;
    qsizetype m_next = 0;
};

// The length from which a paragraph keeps its glyphs between layouts.
constexpr qsizetype keptGlyphs = 2000;

} // namespace

ScriptLayout::ScriptLayout(QTextDocument* document, qreal verticalInset)
    : QAbstractTextDocumentLayout(document)
    , m_verticalInset(verticalInset) {
    m_lazyTimer.setInterval(0);
    connect(&m_lazyTimer, &QTimer::timeout, this, &ScriptLayout::layoutSlice);
}

void ScriptLayout::setScale(qreal scale) {
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    m_width = -1;
    // Every paragraph is shaped again in the document's new font and laid out lazily, as after
    // a load.
    QTextDocument* text = document();
    text->markContentsDirty(0, text->characterCount());
}

void ScriptLayout::updatePoint() {
    m_point = QFontMetricsF(document()->defaultFont()).horizontalAdvance(u'M') / ScriptPDF::advance;
}

qreal ScriptLayout::onScreen(qreal points) const {
    if (m_point <= 0)
        const_cast<ScriptLayout*>(this)->updatePoint();
    return points * m_point;
}

qreal ScriptLayout::pageWidth() const {
    return onScreen(ScriptPDF::mediaBox.width);
}

qreal ScriptLayout::columnLeft() const {
    return onScreen(ScriptPDF::body.x - ScriptPDF::mediaBox.x);
}

qreal ScriptLayout::columnWidth() const {
    return std::max<qreal>(1, onScreen(ScriptPDF::body.width));
}

namespace {

// Lays `line` out to hold the characters [start, end) of `text`. The text layout counts a
// line's glyphs without the spaces that hang at its end, and makes a line shorter only where
// its width runs out, which the slack given keeps clear of; a glyph that is not one character
// is made up for by asking again.
void layOutExactly(QTextLine& line, const QString& text, int start, int end, qreal width) {
    const int wanted = end - start;
    int glyphs = wanted;
    while (glyphs > 0 && text[start + glyphs - 1].isSpace())
        --glyphs;
    if (glyphs == 0)
        glyphs = wanted;
    line.setNumColumns(glyphs, width);
    for (int tries = 0; tries < 4 && line.textLength() != wanted; ++tries) {
        glyphs += wanted - line.textLength();
        if (glyphs < 1)
            break;
        line.setNumColumns(glyphs, width);
    }
    if (line.textLength() < wanted) // wider glyphs than the font's: the characters count
        line.setNumColumns(glyphs, width * 8);
}

} // namespace

qreal ScriptLayout::layoutBlock(const QTextBlock& block) const {
    QTextLayout* layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(format.alignment());
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);

    // A speech of a dual dialogue takes its column's indent and width.
    const BandSource::Column column = columnOf(block);
    const qreal left = column.which ? onScreen(column.left) : onScreen(format.leftMargin());
    const qreal available =
        std::max<qreal>(1, column.which ? onScreen(column.width)
                                        : columnWidth() - left - onScreen(format.rightMargin()));
    const qreal minimum = format.lineHeightType() == QTextBlockFormat::MinimumHeight
                              ? scaled(format.lineHeight())
                              : 0;
    qreal y = 0;
    const QList<Band> bands = bandsOf(block);
    QList<qreal> tops;
    qsizetype nextBand = 0;
    // A word is long when the layout would measure a good many lines' worth to find its end.
    const QString text = block.text();
    const qreal advance =
        std::max<qreal>(1, QFontMetricsF(document()->defaultFont()).horizontalAdvance(u'M'));
    const int reach = std::max(256, 4 * int(available / advance));
    LongWords words(text, reach);
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    // Without its glyphs kept, the layout shapes the whole paragraph again for every caret
    // position asked and every line drawn, as each blink of the caret does: nothing for a
    // paragraph of a few lines, a steady cost for one of thousands. Long ones keep them.
    layout->setCacheEnabled(text.size() > keptGlyphs);
    // The printed lines, when known: each line holds exactly the characters its printed line
    // does, set flush left and moved over by hand when the paragraph is flush right.
    const std::optional<QList<int>> printed = linesOf(block);
    const bool right = format.alignment() & Qt::AlignRight;
    const bool centred = format.alignment() & Qt::AlignHCenter;
    if (printed) {
        anywhere.setAlignment(Qt::AlignLeft);
        layout->setTextOption(anywhere);
    }
    const qreal slack = available + 2 * advance;
    const QFontMetricsF plain(document()->defaultFont());
    int lineIndex = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid();
         line = layout->createLine(), ++lineIndex) {
        if (printed) {
            const int start = line.textStart();
            const int end = lineIndex < printed->size() ? std::max(start, printed->at(lineIndex))
                                                        : int(text.size());
            if (end > start)
                layOutExactly(line, text, start, end, slack);
            else
                line.setLineWidth(slack);
            for (; nextBand < bands.size() && bands[nextBand].position < start + line.textLength();
                 ++nextBand) {
                tops.append(y);
                y += scaled(bands[nextBand].height);
            }
            // Every line as tall as a plain one, its baseline where a plain one's is: a bold or
            // italic face a pixel taller must not move the lines below it off the printed
            // rhythm (a dual dialogue's columns stay level).
            const qreal height = std::max(plain.height(), minimum);
            // Moved over as the paper moves it: by the line's width with the spaces it ends in.
            const qreal width =
                right || centred
                    ? line.cursorToX(line.textStart() + line.textLength()) - line.cursorToX(start)
                    : 0;
            const qreal room = std::max<qreal>(0, available - width);
            const qreal x = right ? left + room : centred ? left + room / 2 : left;
            line.setPosition(QPointF(x, y + height - plain.descent() - line.ascent()));
            y += height;
            continue;
        }
        const int start = line.textStart();
        const int wordBreak = words.isEmpty() ? start : words.nextBreak(start);
        bool broken = false; // laid out breaking anywhere
        if (wordBreak - start > reach) {
            // The first word is long: a line broken anywhere shows whether it fits. When it
            // does not, breaking at word boundaries would break it anywhere all the same.
            layout->setTextOption(anywhere);
            line.setLineWidth(available);
            int wordEnd = std::min<int>(wordBreak, int(text.size()));
            while (wordEnd > start && text[wordEnd - 1].isSpace())
                --wordEnd;
            broken = line.textStart() + line.textLength() < wordEnd;
            layout->setTextOption(option);
        }
        if (!broken)
            line.setLineWidth(available);
        // A band inside the line ends the line there: what comes before it stays on the page
        // above, as it prints, however much more the view's line could hold.
        if (nextBand < bands.size() && bands[nextBand].position > line.textStart() &&
            bands[nextBand].position < line.textStart() + line.textLength()) {
            if (broken)
                layout->setTextOption(anywhere);
            line.setNumColumns(bands[nextBand].position - line.textStart(), available);
            layout->setTextOption(option);
        }
        // The bands of characters on this line stand above it.
        const int end = line.textStart() + line.textLength();
        for (; nextBand < bands.size() && bands[nextBand].position < end; ++nextBand) {
            tops.append(y);
            y += scaled(bands[nextBand].height);
        }
        const qreal height = std::max(line.height(), minimum);
        // A taller line keeps its glyphs at the bottom, over the baseline grid of its height.
        line.setPosition(QPointF(left, y + height - line.height()));
        y += height;
    }
    layout->endLayout();
    // A band past the last line (the text changed under it) stands below it until refreshed.
    for (; nextBand < bands.size(); ++nextBand) {
        tops.append(y);
        y += scaled(bands[nextBand].height);
    }
    if (bands.isEmpty() && !printed && !column.which) {
        BlockData::setPart(block, BlockData::pageBands, nullptr);
    } else {
        BandData* data = bandData(block);
        if (!data) {
            data = new BandData;
            BlockData::setPart(block, BlockData::pageBands, data);
        }
        data->bands = bands;
        data->tops = tops;
        data->lines = printed;
        data->column = column;
        data->height = scaled(format.topMargin()) + y + scaled(format.bottomMargin());
    }
    return scaled(format.topMargin()) + y + scaled(format.bottomMargin());
}

int ScriptLayout::columnLaidOut(const QTextBlock& block) {
    const BandData* data = block.isValid() ? bandData(block) : nullptr;
    return data ? data->column.which : 0;
}

QList<Band> ScriptLayout::bandsLaidOut(const QTextBlock& block) {
    const BandData* data = bandData(block);
    return data ? data->bands : QList<Band>{};
}

QList<Band> ScriptLayout::bandsOf(const QTextBlock& block) const {
    return m_bands ? m_bands->bands(block.blockNumber()) : QList<Band>{};
}

BandSource::Column ScriptLayout::columnOf(const QTextBlock& block) const {
    return m_bands ? m_bands->column(block.blockNumber()) : BandSource::Column{};
}

std::optional<QList<int>> ScriptLayout::linesOf(const QTextBlock& block) const {
    if (!m_bands)
        return std::nullopt;
    return m_bands->lineStarts(block.blockNumber(), block.length() - 1);
}

void ScriptLayout::refreshBand(const QTextBlock& block, int index) {
    if (index < 0 || index >= m_heights.size())
        return;
    if (block.layout()->lineCount() == 0) {
        addHeight(index, estimate(block) - m_heights[index]);
        return;
    }
    const BandData* data = bandData(block);
    const QList<Band> now = bandsOf(block);
    const std::optional<QList<int>> lines = linesOf(block);
    const BandSource::Column column = columnOf(block);
    if (data ? data->bands == now && data->lines == lines && data->column == column
             : now.isEmpty() && !lines && !column.which)
        return;
    addHeight(index, layoutBlock(block) - m_heights[index]);
    if (column.which)
        settlePair(block);
}

void ScriptLayout::refreshBands(const QList<int>& blocks) {
    if (m_heights.isEmpty())
        return;
    const QSizeF oldSize = documentSize();
    for (const int index : blocks) {
        const QTextBlock block = document()->findBlockByNumber(index);
        if (block.isValid())
            refreshBand(block, index);
    }
    if (documentSize() != oldSize)
        emit documentSizeChanged(documentSize());
    emit update(QRectF(QPointF(), documentSize()));
}

void ScriptLayout::refreshAllBands() {
    if (m_heights.isEmpty())
        return;
    const QSizeF oldSize = documentSize();
    int index = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++index)
        refreshBand(block, index);
    if (documentSize() != oldSize)
        emit documentSizeChanged(documentSize());
    emit update(QRectF(QPointF(), documentSize()));
}

void ScriptLayout::rebuildTree() {
    const qsizetype n = m_heights.size();
    m_tree = m_heights;
    for (qsizetype i = 1; i <= n; ++i) {
        const qsizetype parent = i + (i & -i);
        if (parent <= n)
            m_tree[parent - 1] += m_tree[i - 1];
    }
    m_total = 0;
    for (qreal h : m_heights)
        m_total += h;
}

void ScriptLayout::addHeight(int index, qreal delta) {
    m_heights[index] += delta;
    m_total += delta;
    for (qsizetype i = index + 1; i <= m_tree.size(); i += i & -i)
        m_tree[i - 1] += delta;
}

qreal ScriptLayout::top(int index) const {
    qreal sum = 0;
    for (qsizetype i = std::min<qsizetype>(index, m_tree.size()); i > 0; i -= i & -i)
        sum += m_tree[i - 1];
    return scaled(m_verticalInset) + sum;
}

int ScriptLayout::indexAt(qreal y) const {
    y -= scaled(m_verticalInset);
    const qsizetype n = m_tree.size();
    if (n == 0)
        return 0;
    qsizetype position = 0;
    qsizetype step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (position + step <= n && m_tree[position + step - 1] <= y) {
            position += step;
            y -= m_tree[position - 1];
        }
    }
    return int(std::min<qsizetype>(position, n - 1));
}

qreal ScriptLayout::estimate(const QTextBlock& block) const {
    // The second speech of a dual dialogue stands beside the first: see settlePair.
    if (columnOf(block).which == 2)
        return 0;
    const QTextBlockFormat format = block.blockFormat();
    const QFontMetricsF metrics(document()->defaultFont());
    qreal lines = 1;
    if (const std::optional<QList<int>> printed = linesOf(block)) {
        lines = qreal(printed->size() + 1);
    } else {
        const qreal advance = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('M')));
        const qreal available = std::max<qreal>(
            1, columnWidth() - onScreen(format.leftMargin() + format.rightMargin()));
        const qreal perLine = std::max<qreal>(1, std::floor(available / advance));
        lines = std::max<qreal>(1, std::ceil((block.length() - 1) / perLine));
    }
    const qreal minimum = format.lineHeightType() == QTextBlockFormat::MinimumHeight
                              ? scaled(format.lineHeight())
                              : 0;
    qreal bands = 0;
    for (const Band& band : bandsOf(block))
        bands += band.height;
    return scaled(format.topMargin() + format.bottomMargin() + bands) +
           lines * std::max(metrics.height(), minimum);
}

void ScriptLayout::relayoutAll() {
    m_width = columnWidth();
    m_heights.clear();
    m_heights.reserve(document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.layout()->clearLayout();
        m_heights.append(estimate(block));
    }
    rebuildTree();
    m_lazyNext = 0;
    m_lazyTimer.start();
}

void ScriptLayout::ensureLaidOut(const QTextBlock& block, int index) const {
    if (block.layout()->lineCount() > 0)
        return;
    auto* self = const_cast<ScriptLayout*>(this);
    const QSizeF before = documentSize();
    self->addHeight(index, layoutBlock(block) - m_heights[index]);
    if (laidOutColumn(block))
        settlePair(block);
    if (documentSize() == before)
        return;
    // Announced once the current paint or query is over.
    if (self->m_sizeAnnounced) {
        self->m_sizeAnnounced = false;
        QTimer::singleShot(0, self, &ScriptLayout::announceSize);
    }
}

void ScriptLayout::announceSize() {
    m_sizeAnnounced = true;
    emit documentSizeChanged(documentSize());
    emit update(QRectF(QPointF(), documentSize()));
}

void ScriptLayout::layoutSlice() {
    constexpr int slice = 100; // a few milliseconds, so typing meanwhile stays quick
    QTextBlock block = document()->findBlockByNumber(m_lazyNext);
    int done = 0;
    for (; block.isValid() && done < slice; block = block.next(), ++m_lazyNext, ++done)
        ensureLaidOut(block, m_lazyNext);
    if (!block.isValid())
        m_lazyTimer.stop();
}

void ScriptLayout::documentChanged(int position, int charsRemoved, int charsAdded) {
    Q_UNUSED(charsRemoved);
    const QSizeF oldSize = documentSize();
    QTextDocument* text = document();
    const int count = text->blockCount();
    int first = 0;
    updatePoint();
    if (m_width != columnWidth() || m_heights.isEmpty()) {
        relayoutAll();
    } else {
        const int end = std::max(0, text->characterCount() - 1);
        QTextBlock from = text->findBlock(std::clamp(position, 0, end));
        QTextBlock to = text->findBlock(std::clamp(position + charsAdded, 0, end));
        if (!from.isValid())
            from = text->begin();
        if (!to.isValid())
            to = text->lastBlock();
        first = from.blockNumber();
        const int last = std::max(first, to.blockNumber());
        const int delta = count - int(m_heights.size());
        const int oldLast = last - delta;
        // A large change (a load, a long paste) is laid out when shown, like a new script.
        const bool large = last - first > 64;
        // So is a long paragraph: a change to it usually moves its page breaks too, and it
        // is laid out once, with them, when next asked for instead of twice.
        // Until then it keeps the height it had, when it had one.
        bool deferred = large;
        // So is a paragraph whose printed lines are on their way (the pages follow the text):
        // it is laid out once they have come, not once before them at the column's width.
        auto height = [&](const QTextBlock& block, std::optional<qreal> before = std::nullopt) {
            if (!large && block.length() <= keptGlyphs && (!m_bands || linesOf(block)))
                return layoutBlock(block);
            deferred = true;
            block.layout()->clearLayout();
            return large || !before ? estimate(block) : *before;
        };
        if (delta != 0 || oldLast < first) {
            // Paragraphs came or went: the heights of those around them stay, shifted.
            QList<qreal> heights;
            heights.reserve(count);
            heights.append(m_heights.mid(0, first));
            QTextBlock block = from;
            for (int i = first; i <= last && block.isValid(); ++i, block = block.next())
                heights.append(height(block));
            heights.append(m_heights.mid(std::max(oldLast + 1, first)));
            if (heights.size() != count) {
                relayoutAll();
            } else {
                m_heights = std::move(heights);
                rebuildTree();
            }
        } else {
            QTextBlock block = from;
            for (int i = first; i <= last && block.isValid(); ++i, block = block.next())
                addHeight(i, height(block, m_heights[i]) - m_heights[i]);
        }
        if (deferred) {
            m_lazyNext = std::min(m_lazyNext, first);
            m_lazyTimer.start();
        }
        if (!large) {
            QTextBlock block = from;
            for (int i = first; i <= last && block.isValid(); ++i, block = block.next()) {
                if (laidOutColumn(block))
                    settlePair(block);
            }
        }
    }
    const QSizeF size = documentSize();
    if (size != oldSize)
        emit documentSizeChanged(size);
    // A paragraph of a second speech stands beside the first: the pair is drawn again whole.
    int drawnFrom = first;
    for (QTextBlock b = text->findBlockByNumber(first);
         b.isValid() && samePair(columnOf(b.previous()).which, columnOf(b).which); b = b.previous())
        drawnFrom = b.previous().blockNumber();
    emit update(QRectF(0, top(drawnFrom) - 1, size.width(), size.height() + 1e6));
}

QSizeF ScriptLayout::documentSize() const {
    return QSizeF(pageWidth(), 2 * scaled(m_verticalInset) + m_total);
}

QRectF ScriptLayout::frameBoundingRect(QTextFrame*) const {
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF ScriptLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid())
        return {};
    const int index = block.blockNumber();
    if (index >= m_heights.size())
        return {};
    ensureLaidOut(block, index);
    QTextLayout* layout = block.layout();
    const qreal before = scaled(block.blockFormat().topMargin());
    if (laidOutColumn(block) == 2) {
        // Beside the first speech: its first paragraph level with the pair's first, each one
        // after it below the one before.
        QTextBlock first = block;
        while (laidOutColumn(first.previous()) == 2)
            first = first.previous();
        QTextBlock start = first;
        while (laidOutColumn(start.previous()) == 1)
            start = start.previous();
        if (start != first) {
            qreal y = top(start.blockNumber()) + scaled(start.blockFormat().topMargin()) +
                      bandsAboveFirstLine(start, m_scale);
            for (QTextBlock b = first; b != block; b = b.next()) {
                ensureLaidOut(b, b.blockNumber());
                const BandData* data = bandData(b);
                y += (data ? data->height : 0) - scaled(b.blockFormat().topMargin()) +
                     scaled(b.next().blockFormat().topMargin());
            }
            layout->setPosition(QPointF(columnLeft(), y));
            const BandData* data = bandData(block);
            return QRectF(layout->position(),
                          QSizeF(columnWidth(), (data ? data->height : 0) - before));
        }
    }
    layout->setPosition(QPointF(columnLeft(), top(index) + before));
    return QRectF(layout->position(), QSizeF(columnWidth(), m_heights[index] - before));
}

// A dual dialogue set in columns stands as tall as its taller speech. The first speech's
// paragraphs count with their own heights; of the second's, the last counts with what that
// speech stands taller than the first, and the others with none. Lays out what of the pair is
// not laid out yet.
void ScriptLayout::settlePair(const QTextBlock& block) const {
    auto* self = const_cast<ScriptLayout*>(this);
    const auto which = [&](const QTextBlock& b) { return b.isValid() ? columnOf(b).which : 0; };
    QTextBlock start = block;
    while (samePair(which(start.previous()), which(start)))
        start = start.previous();
    if (which(start) != 1)
        return;
    qreal first = 0, second = 0;
    QTextBlock last;
    bool inSecond = false;
    for (QTextBlock b = start; b.isValid(); b = b.next()) {
        const int column = which(b);
        if (b != start && !samePair(which(b.previous()), column))
            break;
        const int index = b.blockNumber();
        const BandData* data = bandData(b);
        if (b.layout()->lineCount() == 0 || !data || !(data->column == columnOf(b)))
            layoutBlock(b);
        data = bandData(b);
        const qreal height = data ? data->height : m_heights[index];
        if (column == 1) {
            self->addHeight(index, height - m_heights[index]);
            first += height;
        } else {
            if (!inSecond)
                second += scaled(start.blockFormat().topMargin()) +
                          bandsAboveFirstLine(start, m_scale) - scaled(b.blockFormat().topMargin());
            inSecond = true;
            second += height;
            if (last.isValid())
                self->addHeight(last.blockNumber(), -m_heights[last.blockNumber()]);
            last = b;
        }
    }
    if (last.isValid())
        self->addHeight(last.blockNumber(),
                        std::max<qreal>(0, second - first) - m_heights[last.blockNumber()]);
}

int ScriptLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    if (m_heights.isEmpty())
        return 0;
    QTextBlock block = document()->findBlockByNumber(indexAt(point.y()));
    if (!block.isValid())
        return -1;
    QRectF rect = blockBoundingRect(block);
    if (laidOutColumn(block)) {
        // In a dual dialogue: the paragraph of the column the point is over, at its height.
        const int column =
            point.x() >= columnLeft() + onScreen(ScriptPDF::DualColumns::right - ScriptPDF::body.x)
                ? 2
                : 1;
        QTextBlock b = block;
        while (samePair(laidOutColumn(b.previous()), laidOutColumn(b)))
            b = b.previous();
        QTextBlock chosen;
        for (; b.isValid(); b = b.next()) {
            if (laidOutColumn(b) == column) {
                const QRectF r = blockBoundingRect(b);
                if (!chosen.isValid() || r.top() - scaled(b.blockFormat().topMargin()) <= point.y())
                    chosen = b;
            }
            if (!samePair(laidOutColumn(b), laidOutColumn(b.next())))
                break;
        }
        if (chosen.isValid()) {
            block = chosen;
            rect = blockBoundingRect(block);
        }
    }
    if (accuracy == Qt::ExactHit && !rect.contains(point))
        return -1;
    QTextLayout* layout = block.layout();
    const QPointF local = point - layout->position();
    QTextLine hit;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        hit = line;
        if (local.y() < line.y() + line.height())
            break;
    }
    if (!hit.isValid())
        return block.position();
    return block.position() + hit.xToCursor(local.x());
}

namespace {

// The insertion point, one pixel wide over the line's glyphs, painted in `colour`. (The text
// layout's own cursor inverts what lies below it on raster surfaces, whatever the pen says: on
// the dark page that is a pale cream.)
void drawCaret(QPainter* painter, const QTextLayout* layout, int position, const QColor& colour) {
    if (!layout->preeditAreaText().isEmpty() && position >= layout->preeditAreaPosition())
        position += int(layout->preeditAreaText().size());
    const QTextLine line = layout->lineForTextPosition(position);
    if (!line.isValid())
        return;
    const QPointF at = layout->position() + QPointF(line.cursorToX(position), line.y());
    painter->fillRect(QRectF(at, QSizeF(1, line.ascent() + line.descent())), colour);
}

} // namespace

void ScriptLayout::draw(QPainter* painter, const PaintContext& context) {
    if (m_heights.isEmpty())
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(), documentSize());
    const QColor textColour = context.palette.color(QPalette::Text);
    QTextBlock from = document()->findBlockByNumber(indexAt(clip.top()));
    // A dual dialogue the clip shows a part of is drawn from its first paragraph: its second
    // speech stands beside the first.
    while (samePair(laidOutColumn(from.previous()), laidOutColumn(from)))
        from = from.previous();
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingRect(block);
        if (rect.top() - scaled(block.blockFormat().topMargin()) > clip.bottom()) {
            if (laidOutColumn(block) == 0)
                break;
            continue; // the second speech may still stand in view
        }
        QTextLayout* layout = block.layout();
        const int start = block.position();
        const int length = block.length();

        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int from = std::max(selection.cursor.selectionStart() - start, 0);
            const int to = std::min(selection.cursor.selectionEnd() - start, length);
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from;
            range.length = to - from;
            range.format = selection.format;
            selections.append(range);
        }
        painter->setPen(textColour);
        layout->draw(painter, QPointF(), selections, clip);
        paintMarginNumber(painter, block);
        if (const BandData* data = bandData(block); data && m_bands) {
            const QPointF origin = layout->position();
            for (qsizetype k = 0; k < data->bands.size(); ++k) {
                const Band& band = data->bands[k];
                const QRectF rect(0, origin.y() + data->tops[k], documentSize().width(),
                                  scaled(band.height));
                if (rect.intersects(clip)) {
                    const qreal left = columnLeft();
                    m_bands->paint(painter, band, rect, left, left + columnWidth(), m_scale);
                    painter->setPen(textColour);
                }
            }
        }

        const int cursor = context.cursorPosition;
        if (cursor >= start && cursor < start + length)
            drawCaret(painter, layout, cursor - start,
                      m_caretColour.isValid() ? m_caretColour : textColour);
    }
}

// A heading's number where the page prints it: flush right a quarter inch before the text
// column, and flush left a quarter inch after it, moved in when too long for the paper.
void ScriptLayout::paintMarginNumber(QPainter* painter, const QTextBlock& block) const {
    if (!m_bands)
        return;
    const QString number = m_bands->marginNumber(block.blockNumber());
    const QTextLayout* layout = block.layout();
    if (number.isEmpty() || layout->lineCount() == 0)
        return;
    const QTextLine line = layout->lineAt(0);
    const QFont font = document()->defaultFont();
    const qreal width = QFontMetricsF(font).horizontalAdvance(number);
    const qreal paper = pageWidth();
    const qreal inset = onScreen(18);
    const qreal leftX = std::max(onScreen(90) - width, inset);
    qreal rightX = onScreen(558);
    if (rightX + width > paper)
        rightX = std::max(paper - inset - width, inset);
    const qreal baseline = layout->position().y() + line.y() + line.ascent();
    painter->save();
    painter->setFont(font);
    painter->setPen(m_marginColour.isValid() ? m_marginColour : painter->pen().color());
    painter->drawText(QPointF(leftX, baseline), number);
    painter->drawText(QPointF(rightX, baseline), number);
    painter->restore();
}
