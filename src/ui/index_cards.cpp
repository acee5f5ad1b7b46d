/*
 * Shows a screenplay's scenes and sections as a wrapping grid of cards and turns gestures on them
 * into edits of the document. sceneCards() derives the cards from the lines, the model holds that
 * list and the delegate paints it, while the view reports drags, keys and clicks as signals that
 * carry a row. The pane answers an edit by deriving the cards afresh, applying one
 * ScriptTransaction and refreshing. Rows and line indexes hold only until the lines change, so
 * whatever must outlast an edit is kept as a ParagraphId.
 */
#include "ui/index_cards.h"

#include "base/text_util.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "model/script_step.h"
#include "theme/brand.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QUndoStack>
#include <QVBoxLayout>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Counted in UTF-16 units after the white space is collapsed. The cut adds no ellipsis; the
// delegate elides by width when it draws.
constexpr int summaryLength = 160;
constexpr int cardPadding = 12;

// Draws one card: the number, the heading in bold, the scene's opening under it.
class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The same size for every card, which the view's setUniformItemSizes(true) relies on.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return IndexCardView::cardSize;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the middle of the one-pixel border on pixel centres, so antialiasing
        // does not smear it over two rows.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool selected = option.state & QStyle::State_Selected;
        QPainterPath outline;
        outline.addRoundedRect(card, 6, 6);
        const bool section = index.data(IndexCardModel::SectionRole).toBool();
        if (section) {
            // A section is a band across the top of a tinted card, broader the higher its
            // level, and it shows no number.
            const int depth = index.data(IndexCardModel::DepthRole).toInt();
            QColor tint = Brand::accent();
            tint.setAlphaF(0.14);
            p->fillPath(outline, Brand::page());
            // The tint is only 14% opaque, so the page colour has to lie under it.
            p->fillPath(outline, tint);
            p->save();
            p->setClipPath(outline);
            // Depth 0 gives a band 10 high, depth 1 gives 8, depth 3 gives 4; from depth 4 on it
            // stays at 3. The clip rounds its corners with the card and is undone by restore(), or
            // it would also cut off the outer half of the border drawn later.
            p->fillRect(QRectF(card.left(), card.top(), card.width(), std::max(3, 10 - 2 * depth)),
                        Brand::accent());
            p->restore();
        } else {
            p->fillPath(outline, Brand::page());
        }
        // The card's colour: a stripe down its left edge.
        if (const QColor colour = Brand::cardColour(index.data(IndexCardModel::ColourRole).toInt());
            colour.isValid()) {
            // Clipped for the same reason as the band, and drawn after it, so on a coloured
            // section the stripe covers the band's left end.
            p->save();
            p->setClipPath(outline);
            p->fillRect(QRectF(card.left(), card.top(), 6, card.height()), colour);
            p->restore();
        }
        p->setPen(QPen(selected ? Brand::accent() : Brand::border(), selected ? 2 : 1));
        p->drawPath(outline);

        const QRectF inner =
            card.adjusted(cardPadding, cardPadding - 2, -cardPadding, -cardPadding);
        QFont numberFont = Brand::monospacedCaptionFont();
        p->setFont(numberFont);
        p->setPen(Brand::accent());
        const QFontMetricsF numberMetrics(numberFont);
        const QString label =
            section ? IndexCards::tr("Section") : index.data(IndexCardModel::NumberRole).toString();
        // The band can be 10 high and the inner area starts 10 below the card's top, so a
        // section's label moves down by 6 to clear it. The same 6 is added to y below; the two
        // must stay equal.
        p->drawText(QRectF(inner.left(), inner.top() + (section ? 6 : 0), inner.width(),
                           numberMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, section ? label.toUpper() : label);
        qreal y = inner.top() + numberMetrics.height() + 4 + (section ? 6 : 0);

        QFont headingFont = section ? Brand::bodyFont() : Brand::captionFont();
        headingFont.setBold(true);
        // The heading takes one or two lines, and y comes back as the place where it ended, so the
        // summary moves up under a short heading and gets only the height that is left.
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
        // Nothing drawn means nothing used: the caller gets the top back and goes on from there.
        if (text.isEmpty() || rect.height() <= 0)
            return rect.top();
        const QFontMetricsF metrics(font);
        // Whole lines only: a height of 50 with a spacing of 15 leaves room for 3, even if
        // `maxLines` is 4.
        const int lines = std::min<int>(maxLines, int(rect.height() / metrics.lineSpacing()));
        if (lines <= 0)
            return rect.top();
        // The layout serves only to find the line breaks. The text itself is drawn with
        // drawText(), so the lines are never given a position.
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
            // True only if text remains beyond the last line that fits. The whole remainder is
            // then elided from this line's start, which puts the ellipsis at the right edge; a
            // text that ends exactly here is drawn in full.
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

// Gives the opening of the first action paragraph in the span that prints anything, starting after
// the heading at `first`; `last` is included. Empty when the span has no such paragraph.
QString summaryOf(const QList<ScriptLine>& lines, qsizetype first, qsizetype last) {
    for (qsizetype i = first + 1; i <= last; ++i) {
        const ScriptLine& line = lines[i];
        if (line.element != Element::action)
            continue;
        // As the page prints it: no note or omitted text on the card.
        const QString text = Outline::printed(line).text.simplified();
        if (!text.isEmpty())
            return text.left(summaryLength);
    }
    return {};
}

} // namespace

// Works in three passes whose order matters: the lines become cards, then each card gets its last
// line, which depends on the cards after it, and then its summary, which searches that span. A
// blank heading makes no card, so its lines belong to the card before; lines ahead of the first
// card belong to none.
QList<SceneCard> sceneCards(const Screenplay& script) {
    const QList<ScriptLine>& lines = script.lines;
    // The synopsis under each heading, as the navigator finds it.
    QHash<qsizetype, qsizetype> synopses;
    // Keyed by the heading's line index, so that the loop below can look up each card's synopsis;
    // -1 stands for none.
    for (const Outline::Entry& entry : Outline::entries(lines))
        if (entry.synopsis >= 0)
            synopses.insert(entry.line, entry.synopsis);
    QList<SceneCard> cards;
    QList<int> levels; // a section's level for each card, 0 for a scene
    int automatic = 0;
    int scenes = 0;
    int sectionDepth = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        const bool section = line.element == Element::section;
        if ((line.element != Element::scene && !section) || Text::isBlank(line.text))
            continue;
        SceneCard card;
        card.first = card.last = i;
        card.section = section;
        if (section) {
            const int level = Outline::levelOf(line);
            card.heading = line.text.simplified();
            // Depth counts from 0 where levels count from 1. `sectionDepth` keeps the level
            // itself, so a scene under a level 2 section gets depth 2, one more than the section's
            // own 1, and a scene before any section gets 0.
            card.depth = level - 1;
            sectionDepth = level;
            levels.append(level);
        } else {
            card.heading = Element(Element::scene).formatted(line.text);
            const QString printed =
                ProductionMarks::sceneNumber(line.sceneNumber.trimmed(), automatic);
            // With scene numbers switched off the card still shows a plain count: 1, 2, 3 over the
            // scenes that have a card, sections not counted.
            card.number = script.showSceneNumbers ? printed : QString::number(++scenes);
            card.depth = sectionDepth;
            levels.append(0);
        }
        card.synopsis = synopses.value(i, -1);
        card.colour = line.colour;
        cards.append(std::move(card));
    }
    // Each card runs to the card that ends it: any card for a scene; for a section, the next
    // section of its level or a higher one.
    for (qsizetype c = 0; c < cards.size(); ++c) {
        // Take a level 1 section, a scene, a level 2 section, a scene and another level 1 section,
        // as rows 0 to 4. Rows 0 and 2 both end at row 4, row 1 ends at row 2 and row 3 at row 4.
        // A section's span therefore contains the spans of the cards under it.
        qsizetype end = c + 1;
        if (levels[c] > 0)
            while (end < cards.size() && !(levels[end] > 0 && levels[end] <= levels[c]))
                ++end;
        // `last` is inclusive: the line before the card that ends this one, or the script's last
        // line.
        cards[c].last = end < cards.size() ? cards[end].first - 1 : lines.size() - 1;
    }
    // A synopsis wins over the opening action. A section without one stays empty instead of
    // borrowing the action of a scene inside it.
    for (SceneCard& card : cards)
        card.summary = card.synopsis >= 0
                           ? lines[card.synopsis].text.simplified().left(summaryLength)
                       : card.section ? QString()
                                      : summaryOf(lines, card.first, card.last);
    return cards;
}

// --- The model ---------------------------------------------------------------------------------

void IndexCardModel::setCards(QList<SceneCard> cards) {
    // Another count resets the model, which makes the view forget its current card;
    // IndexCards::refresh() remembers the card before it calls this. With the same count there is
    // no reset and the view keeps its current row.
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
        // One range spans the first to the last difference: if rows 2 and 5 changed, rows 3 and 4
        // are announced with them.
        last = i;
    }
    // Stored before the signal goes out, because the view reads data() again in answer to it.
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
        return card.section ? IndexCards::tr("Section: %1").arg(card.heading)
                            : IndexCards::tr("Scene %1: %2").arg(card.number, card.heading);
    case Qt::ToolTipRole:
        return card.summary.isEmpty() ? card.heading : card.heading + u"\n"_s + card.summary;
    case NumberRole:
        return card.number;
    case SummaryRole:
        return card.summary;
    // This is the heading's index in the script's lines, not its ParagraphId, so it is out of date
    // as soon as lines are added or removed above it.
    case ParagraphRole:
        return qlonglong(card.first);
    case SectionRole:
        return card.section;
    case DepthRole:
        return card.depth;
    case ColourRole:
        return int(card.colour);
    default:
        return {};
    }
}

// Only the root takes drops, so the model never offers to drop one card onto another. Over a card
// it is the view's dragMoveEvent() that accepts the drag.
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
    // Static movement switches dragging and dropping off in QListView, so the calls that switch
    // them on must come after it.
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

// The card keys are taken before the base class sees them: it would use the arrows to change the
// current card and the digits to search the headings. Without a current card every key goes to the
// base class.
void IndexCardView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->modifiers() == Qt::AltModifier &&
        (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        emit stepRequested(current.row(), event->key() == Qt::Key_Left ? -1 : 1);
        event->accept();
        return;
    }
    // Keys other than digits give a negative or a large number here and fail the range check. The
    // keypad modifier is masked out so that the keypad's digits work too, while Ctrl or Shift with
    // a digit passes through.
    const int digit = event->key() - Qt::Key_0;
    if (current.isValid() && digit >= 0 && digit <= cardColourCount &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        emit colourRequested(current.row(), digit);
        event->accept();
        return;
    }
    if (current.isValid() && event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        emit editRequested(current.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void IndexCardView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for by keyboard belongs to the current card, as the pointer may be resting
    // anywhere.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid()) {
        QListView::contextMenuEvent(event);
        return;
    }
    setCurrentIndex(index);
    // The actions capture the plain row, since a QModelIndex does not outlive a model reset, and
    // one can happen while the menu runs its own event loop.
    const int row = index.row();
    const int current = index.data(IndexCardModel::ColourRole).toInt();
    QMenu menu(this);
    menu.setObjectName(u"CardMenu"_s);
    menu.addAction(IndexCards::tr("Edit Synopsis"), QKeySequence(Qt::Key_F2), this,
                   [this, row] { emit editRequested(row); });
    menu.addSection(IndexCards::tr("Colour"));
    // Runs from 0 up to and including cardColourCount: 0 is the entry for no colour. The shortcuts
    // match the digits that keyPressEvent() handles while the menu is closed.
    for (int colour = 0; colour <= cardColourCount; ++colour) {
        QAction* action = menu.addAction(IndexCards::colourName(colour));
        action->setShortcut(QKeySequence(Qt::Key_0 + colour));
        action->setCheckable(true);
        action->setChecked(colour == current);
        const QColor shown = Brand::cardColour(colour);
        if (shown.isValid()) {
            QPixmap swatch(12, 12);
            swatch.fill(shown);
            action->setIcon(QIcon(swatch));
        }
        connect(action, &QAction::triggered, this,
                [this, row, colour] { emit colourRequested(row, colour); });
    }
    menu.exec(event->globalPos());
    event->accept();
}

void IndexCardView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click edits the card's synopsis; Return is what goes to the scene.
    const QModelIndex index = indexAt(event->position().toPoint());
    // The base class is passed over for a card, because its handler can emit activated(), which
    // would jump to the scene as well as open the field.
    if (event->button() == Qt::LeftButton && index.isValid()) {
        setCurrentIndex(index);
        emit editRequested(index.row());
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

// Compares the tops of the first two cards: if the second has wrapped under the first, only one
// fits across. Fewer than two cards count as one column, so drops on them are judged by height.
bool IndexCardView::oneColumn() const {
    if (model()->rowCount() < 2)
        return true;
    return visualRect(model()->index(1, 0)).top() != visualRect(model()->index(0, 0)).top();
}

// Returns the row the dragged card would stand in front of, from 0 to the row count, where the
// count means the end. Over row 3 the left half gives 3 and the right half 4; in one column the
// upper and lower halves decide. A point on no card gives the end.
int IndexCardView::dropSlot(const QPoint& point) const {
    const QModelIndex target = indexAt(point);
    if (!target.isValid())
        return model()->rowCount();
    const QRect rect = visualRect(target);
    const bool first = oneColumn() ? point.y() < rect.center().y() : point.x() < rect.center().x();
    return first ? target.row() : target.row() + 1;
}

void IndexCardView::dragMoveEvent(QDragMoveEvent* event) {
    // The base class goes first for its scrolling at the edges. It also accepts or ignores the
    // event by its own rules, and the verdict at the end of this method has to be the one that
    // stands.
    QListView::dragMoveEvent(event);
    const int slot = event->source() == this ? dropSlot(event->position().toPoint()) : -1;
    // Moves come in far more often than the slot changes, so the view is repainted only when the
    // bar has to move. A drag from elsewhere has slot -1 and shows no bar.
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

// The bar is painted after the cards so that it lies on top of them.
void IndexCardView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const int count = model()->rowCount();
    if (m_dropSlot < 0 || count == 0)
        return;
    // A bar in the gap where the card would land: above or below a card in one column, left
    // or right of it in a row.
    const bool after = m_dropSlot >= count;
    // The end slot has no card to stand in front of, so the bar goes behind the last one: with 5
    // cards, slot 5 is drawn on the far side of row 4.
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
    // With single selection, the press that starts a drag also makes its card the current one, so
    // this is the card being dragged.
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
    // A plain accept() keeps the ignore action just set, where acceptProposedAction() would put
    // the move back. After a drag that ends as a move, QAbstractItemView removes the dragged rows
    // itself.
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
    connect(m_view, &IndexCardView::stepRequested, this,
            [this](int row, int direction) { stepCard(row, direction); });
    connect(m_view, &IndexCardView::editRequested, this, &IndexCards::editSynopsis);
    connect(m_view, &IndexCardView::colourRequested, this,
            [this](int row, int colour) { setColour(row, colour); });
    connect(m_view, &IndexCardView::cardChosen, this, [this](int row) {
        // Listeners get the heading's index in the script's lines, not the row of the card.
        if (row >= 0 && row < m_model->cards().size())
            emit sceneChosen(int(m_model->cards()[row].first));
    });
    // Typing re-derives the cards once it pauses, and only while they are shown.
    m_pending.setSingleShot(true);
    m_pending.setInterval(150);
    connect(&m_pending, &QTimer::timeout, this, &IndexCards::refresh);
    if (document) {
        // Starting a running timer begins its 150 ms again, so a burst of changes leads to a
        // single refresh after the last of them.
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

// Catches up with the changes that were passed over while the pane was hidden.
void IndexCards::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void IndexCards::refresh() {
    // Edits made through the cards call this directly; a refresh still waiting for the timer would
    // only repeat the work.
    m_pending.stop();
    const int current = m_view->currentIndex().row();
    const qsizetype oldCount = m_model->cards().size();
    // A copy, taken before setCards() replaces the list it comes from. Without a current card the
    // row is -1 and nothing is looked for afterwards.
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
    // If the current row was 4 and rows 1 and 6 both match, row 6 wins, being 2 away and not 3. At
    // equal distance the earlier row stays, since only a smaller distance replaces it.
    for (int row = 0; row < int(count); ++row)
        if (cards[row].heading == chosen->heading && cards[row].summary == chosen->summary &&
            (found < 0 || std::abs(row - current) < std::abs(found - current)))
            found = row;
    // If nothing matches and the count is the same, the view's current row still stands, as the
    // model was not reset; this is the case when the chosen heading itself was edited. With
    // another count the same row is chosen again, if there still is one.
    if (found >= 0 && found != current)
        m_view->setCurrentIndex(m_model->index(found));
    else if (found < 0 && count != oldCount && current < count)
        m_view->setCurrentIndex(m_model->index(current));
}

// Reads the cards last shown against the lines as they are now, so it gives a dependable answer
// only right after refresh(). Returns -1 for a paragraph that heads no card.
int IndexCards::rowOfParagraph(ParagraphId id) const {
    if (!m_document)
        return -1;
    const QList<ScriptLine>& lines = m_document->script().lines;
    const QList<SceneCard>& cards = m_model->cards();
    for (int row = 0; row < int(cards.size()); ++row)
        if (cards[row].first < lines.size() && lines[cards[row].first].id == id)
            return row;
    return -1;
}

// Moves the card's whole span, a section with all its scenes, in front of the card at row
// `before`; the number of cards as `before` means the end of the script. Returns false when
// nothing was moved.
bool IndexCards::moveCard(int row, int before) {
    if (!m_document)
        return false;
    // Saving an open synopsis can add or remove a line, so it has to happen before any line index
    // is taken. It adds no card, so `row` and `before` still fit.
    closeEditor(true);
    // The cards as the lines have them now, not as last shown.
    const QList<SceneCard> cards = sceneCards(m_document->script());
    if (row < 0 || row >= cards.size() || before < 0 || before > cards.size())
        return false;
    const QList<ScriptLine>& lines = m_document->script().lines;
    const qsizetype target = before < cards.size() ? cards[before].first : lines.size();
    const SceneCard& card = cards[row];
    // Inside its own span (a section dropped among its own scenes) it cannot go.
    if (target > card.first && target <= card.last)
        return false;
    const std::optional<ScriptStep> step = ScriptSteps::move(lines, card.first, card.last, target);
    if (!step)
        return false;
    // Taken before apply() shifts the lines. The id tells the moved card apart from another with
    // the same heading and opening, which refresh() alone could choose instead.
    const ParagraphId moved = lines[card.first].id;
    ScriptTransaction transaction;
    transaction.add(*step);
    if (!m_document->apply(transaction, card.section ? tr("Move Section") : tr("Move Scene")))
        return false;
    refresh();
    // The moved card stays chosen at its new place.
    const int now = rowOfParagraph(moved);
    if (now >= 0)
        m_view->setCurrentIndex(m_model->index(now));
    return true;
}

bool IndexCards::stepCard(int row, int direction) {
    if (!m_document)
        return false;
    const QList<SceneCard> cards = sceneCards(m_document->script());
    const int count = int(cards.size());
    if (row < 0 || row >= count || direction == 0)
        return false;
    const SceneCard& card = cards[row];
    // Undoes the depth = level - 1 of sceneCards(); a scene counts as level 0.
    const auto levelOf = [&](int r) { return cards[r].section ? cards[r].depth + 1 : 0; };
    // The first row past the card's span. For a section this skips every card inside it; for a
    // scene it is simply the next row.
    const auto rowAfter = [&](int r) {
        int n = r + 1;
        while (n < count && cards[n].first <= cards[r].last)
            ++n;
        return n;
    };
    if (direction > 0) {
        const int next = rowAfter(row);
        if (next >= count)
            return false;
        // Into the section that follows when it is a higher one (or the card is a scene):
        // right under its heading; past the card beside it otherwise.
        const bool enter = cards[next].section && (!card.section || levelOf(next) < levelOf(row));
        // A scene at row 1 followed by a section at row 2 goes to 3, right under that heading;
        // followed by a scene at row 2 it also goes to 3, past that scene. A section followed by
        // one of its own level goes past all that one contains.
        return moveCard(row, enter ? next + 1 : rowAfter(next));
    }
    if (row == 0)
        return false;
    // One row back is enough for a scene. The first scene of a section thereby lands in front of
    // the section's heading, at the end of what comes before it.
    if (!card.section)
        return moveCard(row, row - 1);
    // A section goes before the section of its level in front of it, or out of the one it
    // is in, to the end of what stands before that.
    int previous = row - 1;
    // With a level 1 section at row 0 and level 2 sections at rows 2 and 4, row 4 stops at 2 and
    // changes places with its neighbour, while row 2 stops at 0 and leaves the level 1 section.
    // The search ends at row 0 whatever card is there.
    while (previous > 0 && !(cards[previous].section && levelOf(previous) <= levelOf(row)))
        --previous;
    return moveCard(row, previous);
}

bool IndexCards::setSynopsis(int row, const QString& typed) {
    if (!m_document)
        return false;
    const QList<SceneCard> cards = sceneCards(m_document->script());
    if (row < 0 || row >= cards.size())
        return false;
    const QList<ScriptLine>& lines = m_document->script().lines;
    const SceneCard& card = cards[row];
    // A synopsis is one paragraph: what was pasted over lines is one line of it.
    const QString text = typed.simplified();
    ScriptTransaction transaction;
    if (card.synopsis >= 0) {
        const ScriptLine& synopsis = lines[card.synopsis];
        // Both sides are compared with their white space collapsed, so closing the field without a
        // real change adds no step to the history.
        if (synopsis.text.simplified() == text)
            return false;
        if (text.isEmpty()) {
            // Emptied: the paragraph goes, from the end of the one before it.
            const ScriptLine& before = lines[card.synopsis - 1];
            // Starting at the end of the paragraph before takes in the break between the two.
            // There is one, because a synopsis stands under its heading.
            transaction.add(ScriptStep::deleteRange({before.id, before.text.size()},
                                                    {synopsis.id, synopsis.text.size()}));
        } else {
            // Only what was changed is replaced, so the emphasis and notes of the rest stay.
            const QString& old = synopsis.text;
            // Finds the common start and end of both texts. From "He runs home" to "He walks home"
            // the prefix is 3 and the suffix 6, the "s" included, so "run" is deleted and "walk"
            // inserted at 3.
            qsizetype prefix = 0;
            while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix])
                ++prefix;
            // The two texts can share the first half of a surrogate pair and differ in the second.
            // Stepping back replaces the whole character instead of splitting it.
            if (prefix > 0 && prefix < old.size() && old[prefix].isLowSurrogate())
                --prefix;
            qsizetype suffix = 0;
            // The limits keep the suffix from running into the prefix. From "aa" to "aaa" the
            // prefix is already 2, so the suffix stays 0 and a single "a" is inserted.
            while (suffix < old.size() - prefix && suffix < text.size() - prefix &&
                   old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
                ++suffix;
            // The same care at the other end: a suffix that begins with the second half of a pair
            // gives that half up.
            if (suffix > 0 && old[old.size() - suffix].isLowSurrogate())
                --suffix;
            // The deletion comes first and starts at `prefix`, so that offset is still right for
            // the insertion. Either step is left out when it would be empty.
            if (old.size() - suffix > prefix)
                transaction.add(ScriptStep::deleteRange({synopsis.id, prefix},
                                                        {synopsis.id, old.size() - suffix}));
            if (text.size() - suffix > prefix)
                transaction.add(ScriptStep::insertText(
                    {synopsis.id, prefix}, text.mid(prefix, text.size() - suffix - prefix)));
        }
    } else {
        if (text.isEmpty())
            return false;
        const ScriptLine& heading = lines[card.first];
        ScriptLine added{Element::synopsis, text};
        added.id = m_document->newParagraphId();
        ScriptSlice slice;
        slice.pieces.append(added);
        // Anchored at the end of the heading's text, so the synopsis comes before whatever already
        // stands under the heading.
        transaction.add(ScriptStep::Insert{{heading.id, heading.text.size()}, slice});
    }
    if (!m_document->apply(transaction, tr("Edit Synopsis")))
        return false;
    refresh();
    return true;
}

// 0 and any number without a name of its own give "None".
QString IndexCards::colourName(int colour) {
    switch (colour) {
    case 1:
        return tr("Red");
    case 2:
        return tr("Orange");
    case 3:
        return tr("Yellow");
    case 4:
        return tr("Green");
    case 5:
        return tr("Blue");
    case 6:
        return tr("Purple");
    default:
        return tr("None");
    }
}

// Colour 0 takes the colour away. The range is checked before the value is narrowed to quint8, and
// choosing the colour the card already has returns false without a step in the history.
bool IndexCards::setColour(int row, int colour) {
    if (!m_document || colour < 0 || colour > cardColourCount)
        return false;
    const QList<SceneCard> cards = sceneCards(m_document->script());
    if (row < 0 || row >= cards.size() || cards[row].colour == colour)
        return false;
    ScriptTransaction transaction;
    transaction.add(
        ScriptStep::SetColour{m_document->script().lines[cards[row].first].id, quint8(colour)});
    if (!m_document->apply(transaction, tr("Card Colour")))
        return false;
    refresh();
    return true;
}

void IndexCards::editSynopsis(int row) {
    closeEditor(true);
    if (!m_document || row < 0 || row >= m_model->cards().size())
        return;
    // card.first and card.synopsis are used below as indexes into the live lines, so the cards
    // have to come from those same lines.
    refresh();
    const SceneCard& card = m_model->cards()[row];
    const QList<ScriptLine>& lines = m_document->script().lines;
    m_editing = lines[card.first].id;
    const QRect rect = m_view->visualRect(m_model->index(row));
    // A child of the viewport, because visualRect() gives the card's place in the viewport's
    // coordinates.
    auto* editor = new QLineEdit(m_view->viewport());
    editor->setObjectName(u"SynopsisEditor"_s);
    editor->setPlaceholderText(tr("Synopsis"));
    editor->setAccessibleName(tr("Synopsis of %1").arg(card.heading));
    editor->setFont(Brand::captionFont());
    // The paragraph's full text, not card.summary: that one is cut to 160 characters, and saving
    // it would lose the rest.
    editor->setText(card.synopsis >= 0 ? lines[card.synopsis].text : QString());
    editor->selectAll();
    // Over the lower part of the card, where the synopsis shows.
    const int height = editor->sizeHint().height();
    editor->setGeometry(rect.left() + 6, rect.bottom() - height - 8, rect.width() - 12, height);
    editor->installEventFilter(this);
    connect(editor, &QLineEdit::returnPressed, this, [this] { closeEditor(true); });
    // Return emits this signal after returnPressed, and hiding the field can emit it through the
    // loss of focus. closeEditor() has cleared m_editor by then, so the text is saved only once.
    connect(editor, &QLineEdit::editingFinished, this, [this, editor] {
        // Leaving the field keeps what was typed, as a rename in a file manager does.
        if (m_editor == editor && !editor->hasFocus())
            closeEditor(true);
    });
    m_editor = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void IndexCards::closeEditor(bool keep) {
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    // Cleared before the field is hidden and the focus moves, since both can lead back into this
    // method; the second call then finds nothing to close.
    m_editor = nullptr;
    const QString text = editor->text();
    const ParagraphId heading = m_editing;
    m_editing = ParagraphId::none;
    editor->removeEventFilter(this);
    editor->hide();
    // Not deleted at once: this often runs inside one of the field's own signals or its event
    // filter, which still need the object.
    editor->deleteLater();
    m_view->setFocus(Qt::OtherFocusReason);
    if (!keep)
        return;
    // The cards may have changed while the field was open: the heading says which card.
    refresh();
    // Gives -1 if the heading no longer makes a card; the typed text is then dropped.
    const int row = rowOfParagraph(heading);
    if (row >= 0)
        setSynopsis(row, text);
}

bool IndexCards::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape closes the field without saving. Returning true ends the key here, so neither the
        // field nor a parent widget acts on it.
        closeEditor(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
