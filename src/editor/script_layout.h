#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QList>
#include <QTimer>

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

// Where the bands come from and how they look.
class BandSource {
public:
    virtual ~BandSource() = default;
    // The bands of paragraph `block`, by position.
    virtual QList<Band> bands(int block) const = 0;
    // Draws `band` into `rect`, which spans the page; `column` is the text column's extent.
    // `rect` and the column are at the layout's `scale`, and so is what is drawn in them.
    virtual void paint(QPainter* painter, const Band& band, const QRectF& rect, qreal columnLeft,
                       qreal columnRight, qreal scale) const = 0;
};

// Lays out the screenplay text: one column inset in the view, each paragraph with its own
// indents, space before, alignment and minimum line height. An edit lays out only the
// paragraphs it touched; the rest keep their lines and only move, through a sum of heights that
// is updated in logarithmic time. (The general document layout walks every paragraph after the
// edit, which makes typing slow down as a script grows.)
class ScriptLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    explicit ScriptLayout(QTextDocument* document, qreal horizontalInset, qreal verticalInset);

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

    // Bands above lines; the source must outlive the layout or be unset first.
    void setBandSource(const BandSource* source) { m_bands = source; }
    // Lays out again those of paragraphs `blocks` whose bands changed, and repaints.
    void refreshBands(const QList<int>& blocks);
    // The same for every paragraph (bands shown or hidden).
    void refreshAllBands();
    // The bands paragraph `block` was last laid out with.
    static QList<Band> bandsLaidOut(const QTextBlock& block);

    // The insertion point's colour; without one it is the palette's text colour.
    void setCaretColour(const QColor& colour) { m_caretColour = colour; }
    QColor caretColour() const { return m_caretColour; }

protected:
    void documentChanged(int position, int charsRemoved, int charsAdded) override;

private:
    qreal m_horizontalInset;
    qreal m_verticalInset;
    qreal m_scale = 1;
    qreal m_width = -1;
    QList<qreal> m_heights; // per paragraph, space before included
    QList<qreal> m_tree;    // Fenwick tree over m_heights
    qreal m_total = 0;
    QColor m_caretColour;
    const BandSource* m_bands = nullptr;
    // A long script is shown before all of it is laid out: paragraphs not laid out yet count
    // with an estimate from their length (the type is monospaced), and are laid out when shown
    // or, a slice at a time, when the application is idle.
    QTimer m_lazyTimer;
    int m_lazyNext = 0;
    bool m_sizeAnnounced = true;

    qreal columnWidth() const;
    qreal layoutBlock(const QTextBlock& block) const;
    void rebuildTree();
    void addHeight(int index, qreal delta);
    qreal top(int index) const; // of paragraph `index`, in document coordinates
    int indexAt(qreal y) const; // the paragraph at height y
    void relayoutAll();
    qreal estimate(const QTextBlock& block) const;
    QList<Band> bandsOf(const QTextBlock& block) const;
    void refreshBand(const QTextBlock& block, int index);
    void ensureLaidOut(const QTextBlock& block, int index) const;
    void layoutSlice();
    void announceSize();
};
