#include "ui/index_cards.h"

#include "base/text_util.h"
#include "model/production_marks.h"
#include "model/script_step.h"
#include "theme/brand.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QUndoStack>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int summaryLength = 160;
constexpr int cardPadding = 12;

// Draws one card: the number, the heading in bold, the scene's opening under it.
class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return IndexCardView::cardSize;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool selected = option.state & QStyle::State_Selected;
        QPainterPath outline;
        outline.addRoundedRect(card, 6, 6);
        p->fillPath(outline, Brand::page());
        p->setPen(QPen(selected ? Brand::accent() : Brand::border(), selected ? 2 : 1));
        p->drawPath(outline);

        const QRectF inner =
            card.adjusted(cardPadding, cardPadding - 2, -cardPadding, -cardPadding);
        QFont numberFont = Brand::monospacedCaptionFont();
        p->setFont(numberFont);
        p->setPen(Brand::accent());
        const QFontMetricsF numberMetrics(numberFont);
        p->drawText(QRectF(inner.left(), inner.top(), inner.width(), numberMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(IndexCardModel::NumberRole).toString());
        qreal y = inner.top() + numberMetrics.height() + 4;

        QFont headingFont = Brand::captionFont();
        headingFont.setBold(true);
        y = drawWrapped(p, headingFont, Brand::scriptText(), index.data().toString(),
                        QRectF(inner.left(), y, inner.width(), inner.bottom() - y), 2);
        y += 6;
        drawWrapped(p, Brand::captionFont(), Brand::muted(),
                    index.data(IndexCardModel::SummaryRole).toString(),
                    QRectF(inner.left(), y, inner.width(), inner.bottom() - y), 4);
        p->restore();
    }

private:
    // Lays `text` out in `rect` over at most `maxLines` lines, the last elided; returns where
    // the text ends.
    static qreal drawWrapped(QPainter* p, const QFont& font, const QColor& colour,
                             const QString& text, const QRectF& rect, int maxLines) {
        if (text.isEmpty() || rect.height() <= 0)
            return rect.top();
        const QFontMetricsF metrics(font);
        const int lines = std::min<int>(maxLines, int(rect.height() / metrics.lineSpacing()));
        if (lines <= 0)
            return rect.top();
        QTextLayout layout(text, font);
        layout.beginLayout();
        qreal y = rect.top();
        p->setFont(font);
        p->setPen(colour);
        for (int n = 0; n < lines; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            const bool last = n + 1 == lines && line.textStart() + line.textLength() < text.size();
            if (last) {
                const QString rest =
                    metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
                p->drawText(QPointF(rect.left(), y + metrics.ascent()), rest);
            } else {
                p->drawText(QPointF(rect.left(), y + metrics.ascent()),
                            text.mid(line.textStart(), line.textLength()).trimmed());
            }
            y += metrics.lineSpacing();
        }
        layout.endLayout();
        return y;
    }
};

QString summaryOf(const QList<ScriptLine>& lines, qsizetype first, qsizetype last) {
    for (qsizetype i = first + 1; i <= last; ++i) {
        const ScriptLine& line = lines[i];
        if (line.element == Element::action && !Text::isBlank(line.text))
            return line.text.simplified().left(summaryLength);
    }
    return {};
}

} // namespace

QList<SceneCard> sceneCards(const Screenplay& script) {
    const QList<ScriptLine>& lines = script.lines;
    QList<SceneCard> cards;
    int automatic = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        if (line.element != Element::scene || Text::isBlank(line.text))
            continue;
        if (!cards.isEmpty())
            cards.last().last = i - 1;
        SceneCard card;
        card.first = card.last = i;
        card.heading = Element(Element::scene).formatted(line.text);
        const QString printed = ProductionMarks::sceneNumber(line.sceneNumber.trimmed(), automatic);
        card.number = script.showSceneNumbers ? printed : QString::number(cards.size() + 1);
        cards.append(std::move(card));
    }
    if (!cards.isEmpty())
        cards.last().last = lines.size() - 1;
    for (SceneCard& card : cards)
        card.summary = summaryOf(lines, card.first, card.last);
    return cards;
}

// --- The model ---------------------------------------------------------------------------------

void IndexCardModel::setCards(QList<SceneCard> cards) {
    if (cards.size() != m_cards.size()) {
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    // Same count: only the cards that show something else are repainted.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i] == m_cards[i])
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    m_cards = std::move(cards);
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
}

int IndexCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant IndexCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const SceneCard& card = m_cards[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return card.heading;
    case Qt::AccessibleTextRole:
        return IndexCards::tr("Scene %1: %2").arg(card.number, card.heading);
    case Qt::ToolTipRole:
        return card.summary.isEmpty() ? card.heading : card.heading + u"\n"_s + card.summary;
    case NumberRole:
        return card.number;
    case SummaryRole:
        return card.summary;
    case ParagraphRole:
        return qlonglong(card.first);
    default:
        return {};
    }
}

Qt::ItemFlags IndexCardModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// --- The view ----------------------------------------------------------------------------------

IndexCardView::IndexCardView(QWidget* parent)
    : QListView(parent) {
    setObjectName(u"IndexCardView"_s);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSpacing(gap / 2);
    setMovement(QListView::Static);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // The view draws its own mark of where a drop goes: the list's own would say left or
    // right of a card even when the cards stand in one column.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new CardDelegate(this));
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QListView { background: transparent; }"_s + Brand::scrollBarStyleSheet());
    connect(this, &QListView::activated, this,
            [this](const QModelIndex& index) { emit cardChosen(index.row()); });
}

void IndexCardView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::AltModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int row = current.row();
        // Left: before the card in front of it; right: after the one behind it.
        const int before = event->key() == Qt::Key_Left ? row - 1 : row + 2;
        if (before >= 0 && before <= model()->rowCount())
            emit moveRequested(row, before);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool IndexCardView::oneColumn() const {
    if (model()->rowCount() < 2)
        return true;
    return visualRect(model()->index(1, 0)).top() != visualRect(model()->index(0, 0)).top();
}

int IndexCardView::dropSlot(const QPoint& point) const {
    const QModelIndex target = indexAt(point);
    if (!target.isValid())
        return model()->rowCount();
    const QRect rect = visualRect(target);
    const bool first = oneColumn() ? point.y() < rect.center().y() : point.x() < rect.center().x();
    return first ? target.row() : target.row() + 1;
}

void IndexCardView::dragMoveEvent(QDragMoveEvent* event) {
    QListView::dragMoveEvent(event);
    const int slot = event->source() == this ? dropSlot(event->position().toPoint()) : -1;
    if (slot != m_dropSlot) {
        m_dropSlot = slot;
        viewport()->update();
    }
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void IndexCardView::dragLeaveEvent(QDragLeaveEvent* event) {
    QListView::dragLeaveEvent(event);
    m_dropSlot = -1;
    viewport()->update();
}

void IndexCardView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const int count = model()->rowCount();
    if (m_dropSlot < 0 || count == 0)
        return;
    // A bar in the gap where the card would land: above or below a card in one column, left
    // or right of it in a row.
    const bool after = m_dropSlot >= count;
    const QRect card = visualRect(model()->index(after ? count - 1 : m_dropSlot, 0));
    const int half = gap / 2;
    QRect bar;
    if (oneColumn()) {
        const int y = after ? card.bottom() + half : card.top() - half;
        bar = QRect(card.left(), y - 1, card.width(), 3);
    } else {
        const int x = after ? card.right() + half : card.left() - half;
        bar = QRect(x - 1, card.top(), 3, card.height());
    }
    QPainter painter(viewport());
    painter.fillRect(bar, Brand::accent());
}

void IndexCardView::dropEvent(QDropEvent* event) {
    const QModelIndex dragged = currentIndex();
    if (event->source() != this || !dragged.isValid()) {
        event->ignore();
        return;
    }
    const int before = dropSlot(event->position().toPoint());
    m_dropSlot = -1;
    viewport()->update();
    // The view moves nothing itself: the document does, and the cards follow it.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    emit moveRequested(dragged.row(), before);
}

// --- The pane ----------------------------------------------------------------------------------

IndexCards::IndexCards(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_model(new IndexCardModel(this))
    , m_view(new IndexCardView(this))
    , m_count(new QLabel(this))
    , m_placeholder(new QLabel(tr("Each scene heading becomes a card here."), this)) {
    setObjectName(u"IndexCards"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Index Cards"), this);
    title->setFont(Brand::headlineFont());
    header->addWidget(title);
    header->addStretch(1);
    m_count->setObjectName(u"CardCount"_s);
    m_count->setFont(Brand::monospacedCaptionFont());
    QPalette muted = m_count->palette();
    muted.setColor(QPalette::WindowText, Brand::muted());
    m_count->setPalette(muted);
    header->addWidget(m_count);
    column->addLayout(header);
    m_placeholder->setFont(Brand::captionFont());
    m_placeholder->setPalette(muted);
    m_placeholder->setWordWrap(true);
    column->addWidget(m_placeholder);
    m_view->setModel(m_model);
    m_view->setAccessibleName(tr("Index cards"));
    column->addWidget(m_view, 1);

    connect(m_view, &IndexCardView::moveRequested, this,
            [this](int row, int before) { moveCard(row, before); });
    connect(m_view, &IndexCardView::cardChosen, this, [this](int row) {
        if (row >= 0 && row < m_model->cards().size())
            emit sceneChosen(int(m_model->cards()[row].first));
    });
    // Typing re-derives the cards once it pauses, and only while they are shown.
    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, &IndexCards::refresh);
    if (document) {
        connect(document, &ScriptDocument::linesChanged, this, [this] {
            if (isVisible())
                m_pending.start();
        });
        connect(document, &ScriptDocument::showSceneNumbersChanged, this, [this] {
            if (isVisible())
                m_pending.start();
        });
    }
}

void IndexCards::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void IndexCards::refresh() {
    m_pending.stop();
    const int current = m_view->currentIndex().row();
    const qsizetype oldCount = m_model->cards().size();
    const std::optional<SceneCard> chosen = current >= 0 && current < oldCount
                                                ? std::optional(m_model->cards()[current])
                                                : std::nullopt;
    m_model->setCards(m_document ? sceneCards(m_document->script()) : QList<SceneCard>{});
    const QList<SceneCard>& cards = m_model->cards();
    const qsizetype count = cards.size();
    m_count->setText(QString::number(count));
    m_placeholder->setVisible(count == 0);
    if (!chosen)
        return;
    // The chosen scene stays chosen wherever it went (a move undone, a scene moved in the
    // editor): the card with its heading and opening nearest its old place.
    int found = -1;
    for (int row = 0; row < int(count); ++row)
        if (cards[row].heading == chosen->heading && cards[row].summary == chosen->summary &&
            (found < 0 || std::abs(row - current) < std::abs(found - current)))
            found = row;
    if (found >= 0 && found != current)
        m_view->setCurrentIndex(m_model->index(found));
    else if (found < 0 && count != oldCount && current < count)
        m_view->setCurrentIndex(m_model->index(current));
}

bool IndexCards::moveCard(int row, int before) {
    if (!m_document)
        return false;
    // The cards as the lines have them now, not as last shown.
    const QList<SceneCard> cards = sceneCards(m_document->script());
    if (row < 0 || row >= cards.size() || before < 0 || before > cards.size())
        return false;
    const QList<ScriptLine>& lines = m_document->script().lines;
    const qsizetype target = before < cards.size() ? cards[before].first : lines.size();
    const std::optional<ScriptStep> step =
        ScriptSteps::move(lines, cards[row].first, cards[row].last, target);
    if (!step)
        return false;
    ScriptTransaction transaction;
    transaction.add(*step);
    if (!m_document->apply(transaction, tr("Move Scene")))
        return false;
    refresh();
    // The moved card stays chosen at its new place.
    const int now = before > row ? before - 1 : before;
    m_view->setCurrentIndex(m_model->index(now));
    return true;
}
