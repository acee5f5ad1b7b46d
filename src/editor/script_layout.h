#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QList>
#include <QTimer>

#include <optional>

class QTextBlock;
class QTextDocument;

// Room the view keeps above one line of a paragraph for what it draws there across the
// column (a page break). Drawn by the view, it is no part of the text.
struct Band {
    int position = 0; // a character of the line it stands above, in the paragraph
    qreal height = 0; // at actual size: the layout scales it with the zoom
    int tag = 0;      // the source's own

    friend bool operator==(const Band&, const Band&) = default;
};

// Where the bands come from and how they look, and what else of the printed page the text
// follows: where its lines break and the scene numbers in its margins.
class BandSource {
public:
    virtual ~BandSource() = default;
    // Where the printed lines of paragraph `block` (whose text is `length` long) after the
    // first start, in its text; none when the printed paragraph is not known for that text
    // (the layout then breaks the lines at the column's width itself).
    virtual std::optional<QList<int>> lineStarts(int block, int length) const {
        Q_UNUSED(block);
        Q_UNUSED(length);
        return std::nullopt;
    }
    // Where a paragraph printed in a column of a dual dialogue is set: `which` is 1 or 2 (0 for
    // a paragraph printed across the text column), `left` its indent from the text column's
    // left edge and `width` its lines' width, in points of the paper.
    struct Column {
        int which = 0;
        qreal left = 0;
        qreal width = 0;
        friend bool operator==(const Column&, const Column&) = default;
    };
    virtual Column column(int block) const {
        Q_UNUSED(block);
        return {};
    }
    // The number printed in both margins beside the first line of paragraph `block`; empty for
    // none.
    virtual QString marginNumber(int block) const {
        Q_UNUSED(block);
        return {};
    }
    // The bands of paragraph `block`, by position.
    virtual QList<Band> bands(int block) const = 0;
    // Draws `band` into `rect`, which spans the page; `column` is the text column's extent.
    // `rect` and the column are at the layout's `scale`, and so is what is drawn in them.
    virtual void paint(QPainter* painter, const Band& band, const QRectF& rect, qreal columnLeft,
                       qreal columnRight, qreal scale) const = 0;
};

// Lays out the screenplay text as the page prints it: a page of the paper's proportions in the
// editor's font (its text column as many characters wide as the printed one, indents and margins
// likewise), each paragraph with its own indents, space before, alignment and minimum line
// height, and its lines broken where the printed lines break when the source knows them. An edit
// lays out only the paragraphs it touched; the rest keep their lines and only move, through a sum
// of heights that is updated in logarithmic time. (The general document layout walks every
// paragraph after the edit, which makes typing slow down as a script grows.)
class ScriptLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    explicit ScriptLayout(QTextDocument* document, qreal verticalInset);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    static constexpr qreal minimumLineHeight = 16;

    // The zoom: insets, indents, paragraph spacing and line heights are multiplied by `scale`
    // (the document's font is scaled by whoever sets it). 1 at actual size.
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }
    qreal scaled(qreal length) const { return length * m_scale; }

    // A length on paper (points) on screen: the paper's character advance is the font's.
    qreal onScreen(qreal points) const;
    // The page's width, and where its text column starts and how wide it is, on screen.
    qreal pageWidth() const;
    qreal columnLeft() const;
    qreal columnWidth() const;

    // Bands above lines; the source must outlive the layout or be unset first.
    void setBandSource(const BandSource* source) { m_bands = source; }
    const BandSource* bandSource() const { return m_bands; }
    // Lays out again those of paragraphs `blocks` whose bands changed, and repaints.
    void refreshBands(const QList<int>& blocks);
    // The same for every paragraph (bands shown or hidden).
    void refreshAllBands();
    // The bands paragraph `block` was last laid out with.
    static QList<Band> bandsLaidOut(const QTextBlock& block);
    // The column of a dual dialogue paragraph `block` was last laid out in; 0 for none.
    static int columnLaidOut(const QTextBlock& block);

    // The insertion point's colour; without one it is the palette's text colour.
    void setCaretColour(const QColor& colour) { m_caretColour = colour; }
    QColor caretColour() const { return m_caretColour; }
    // The colour of the margins' numbers.
    void setMarginColour(const QColor& colour) { m_marginColour = colour; }

protected:
    void documentChanged(int position, int charsRemoved, int charsAdded) override;

private:
    qreal m_verticalInset;
    qreal m_scale = 1;
    qreal m_width = -1;
    QList<qreal> m_heights; // per paragraph, space before included
    QList<qreal> m_tree;    // Fenwick tree over m_heights
    qreal m_total = 0;
    QColor m_caretColour;
    QColor m_marginColour;
    qreal m_point = 0; // a point on paper on screen, from the document's font
    const BandSource* m_bands = nullptr;
    // A long script is shown before all of it is laid out: paragraphs not laid out yet count
    // with an estimate from their length (the type is monospaced), and are laid out when shown
    // or, a slice at a time, when the application is idle.
    QTimer m_lazyTimer;
    int m_lazyNext = 0;
    bool m_sizeAnnounced = true;

    void updatePoint();
    qreal layoutBlock(const QTextBlock& block) const;
    void rebuildTree();
    void addHeight(int index, qreal delta);
    qreal top(int index) const; // of paragraph `index`, in document coordinates
    int indexAt(qreal y) const; // the paragraph at height y
    void relayoutAll();
    qreal estimate(const QTextBlock& block) const;
    QList<Band> bandsOf(const QTextBlock& block) const;
    std::optional<QList<int>> linesOf(const QTextBlock& block) const;
    BandSource::Column columnOf(const QTextBlock& block) const;
    void settlePair(const QTextBlock& block) const;
    void paintMarginNumber(QPainter* painter, const QTextBlock& block) const;
    void refreshBand(const QTextBlock& block, int index);
    void ensureLaidOut(const QTextBlock& block, int index) const;
    void layoutSlice();
    void announceSize();
};
