#include "ui/scene_navigator.h"

#include "base/text_util.h"
#include "document/script_document.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowPadding = 7;
constexpr int rowGap = 3;
constexpr int numberGap = 8;
constexpr int indentStep = 10; // per section above a row
constexpr int triangleSize = 9;
constexpr int triangleGap = 6;
constexpr int synopsisGap = 2;
constexpr int synopsisLines = 3; // a longer synopsis ends in an ellipsis

QFont headingFont() {
    return Brand::font(11, QFont::Medium);
}
QFont sectionFont() {
    return Brand::font(11, QFont::Bold);
}
QFont synopsisFont() {
    return Brand::font(10);
}

// Where a section row's text starts; left of it is its triangle, which opens and closes it.
int sectionTextLeft(int depth) {
    return rowPadding + depth * indentStep + triangleSize + triangleGap;
}

// Paints one row. A scene: its number in the accent colour, then the heading wrapped to the
// column, and its synopsis under it, muted. A section: a triangle and its text in bold. Rows are
// indented by the sections above them. Sizes come from the text alone, so a row costs nothing
// until it is laid out.
class SceneRowDelegate : public QStyledItemDelegate {
public:
    explicit SceneRowDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = rowWidth();
        const Layout l = layout(index, width);
        int height = qMax(qCeil(l.text.height()), numberMetrics().height());
        if (!l.synopsis.isEmpty())
            height += synopsisGap + int(l.synopsis.size()) * synopsisMetrics().lineSpacing();
        return {width, height + 2 * rowPadding + rowGap};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
        row.setWidth(qMin(row.width(), rowWidth()));
        const Layout l = layout(index, row.width(), false);
        const int indent = l.depth * indentStep;
        const QRect marked = row.adjusted(indent, 0, 0, 0);
        // The caret's scene: a tint of the accent behind it and a bar at its left.
        if (index.data(SceneListModel::CurrentRole).toBool()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Brand::withOpacity(Brand::accent(), 0.16));
            p->drawRoundedRect(QRectF(marked), 5, 5);
            p->setBrush(Brand::accent());
            p->drawRoundedRect(QRectF(marked.left(), marked.top() + 4, 2.5, marked.height() - 8), 1,
                               1);
        }
        // The row the keys act on, while the list has the keyboard.
        if ((option.state & QStyle::State_HasFocus) && m_view->hasFocus()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(Brand::withOpacity(Brand::accent(), 0.7), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(marked).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        const QFontMetrics hm(l.section ? sectionFont() : headingFont());
        const QFontMetrics nm = numberMetrics();
        // The number and the heading's first line share a baseline.
        const int baseline = row.top() + rowPadding + qMax(nm.ascent(), hm.ascent());
        if (l.section) {
            const qreal x = row.left() + rowPadding + indent;
            const qreal middle = baseline - hm.ascent() + hm.height() / 2.0;
            const qreal s = triangleSize;
            QPolygonF triangle;
            if (index.data(SceneListModel::CollapsedRole).toBool())
                triangle << QPointF(x + s * 0.2, middle - s / 2) << QPointF(x + s * 0.9, middle)
                         << QPointF(x + s * 0.2, middle + s / 2);
            else
                triangle << QPointF(x, middle - s * 0.35) << QPointF(x + s, middle - s * 0.35)
                         << QPointF(x + s / 2, middle + s * 0.4);
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Brand::muted());
            p->drawPolygon(triangle);
        } else {
            p->setFont(Brand::monospacedCaptionFont());
            p->setPen(Brand::accent());
            p->drawText(QPoint(row.left() + rowPadding + indent, baseline), l.number);
        }
        // The card's colour: a dot in the row's right margin.
        if (const QColor colour = Brand::cardColour(index.data(SceneListModel::ColourRole).toInt());
            colour.isValid()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(colour);
            p->drawEllipse(QPointF(row.right() - rowPadding / 2.0, baseline - nm.ascent() / 2.0), 3,
                           3);
        }
        const int textLeft = row.left() + l.textLeft;
        p->setFont(l.section ? sectionFont() : headingFont());
        p->setPen(l.unnamed ? Brand::muted() : option.palette.color(QPalette::Text));
        const QRect textRect(textLeft, baseline - hm.ascent(), l.textWidth, row.height());
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, l.heading);
        if (!l.synopsis.isEmpty()) {
            const QFontMetrics sm = synopsisMetrics();
            p->setFont(synopsisFont());
            p->setPen(Brand::muted());
            int y = textRect.top() + qCeil(l.text.height()) + synopsisGap + sm.ascent();
            for (const QString& line : l.synopsis) {
                p->drawText(QPoint(textLeft, y), line);
                y += sm.lineSpacing();
            }
        }
        p->restore();
    }

private:
    QListView* m_view;

    struct Layout {
        bool section = false;
        bool unnamed = false;
        int depth = 0;
        QString number;
        QString heading;
        int textLeft = 0; // from the row's left
        int textWidth = 1;
        QRectF text;          // the heading's, wrapped
        QStringList synopsis; // its lines as shown
    };

    int rowWidth() const {
        // Rows are always measured as if the scroll bar were shown, so a row's height never
        // depends on whether the bar has appeared yet.
        return qMax(1, m_view->width() - 2 * m_view->frameWidth() - Brand::scrollBarWidth);
    }
    static QFontMetrics numberMetrics() { return QFontMetrics(Brand::monospacedCaptionFont()); }
    static QFontMetrics synopsisMetrics() { return QFontMetrics(synopsisFont()); }

    // `measured`: the heading's wrapped size too, which painting needs only above a synopsis.
    static Layout layout(const QModelIndex& index, int width, bool measured = true) {
        // Straight from the row rather than role by role: every row is measured on each
        // layout of the list.
        const SceneEntry& row =
            static_cast<const SceneListModel*>(index.model())->scenes()[index.row()];
        Layout l;
        l.section = row.isSection();
        l.depth = row.depth;
        if (l.section) {
            l.textLeft = sectionTextLeft(row.depth);
        } else {
            l.number = index.data(SceneListModel::NumberRole).toString();
            l.textLeft = rowPadding + row.depth * indentStep +
                         numberMetrics().horizontalAdvance(l.number) + numberGap;
        }
        l.textWidth = qMax(1, width - rowPadding - l.textLeft);
        // A section not named yet still shows where it stands.
        l.unnamed = l.section && row.heading.isEmpty();
        l.heading = l.unnamed ? SceneNavigator::tr("Section") : row.heading;
        if (measured || !row.synopsis.isEmpty())
            l.text = QFontMetricsF(l.section ? sectionFont() : headingFont())
                         .boundingRect(QRectF(0, 0, l.textWidth, 1e6),
                                       Qt::AlignLeft | Qt::TextWordWrap, l.heading);
        if (!row.synopsis.isEmpty())
            l.synopsis = wrapped(row.synopsis, l.textWidth);
        return l;
    }

    // `text` broken into lines of `width` in the synopsis font, at most a few of them, the last
    // one cut short with an ellipsis when more would follow.
    static QStringList wrapped(const QString& text, int width) {
        QTextLayout layout(text, synopsisFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == synopsisLines - 1) {
                // The last line shown takes the rest, elided.
                lines.append(synopsisMetrics().elidedText(text.sliced(line.textStart()),
                                                          Qt::ElideRight, width));
                break;
            }
            lines.append(text.sliced(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    }
};

// A paragraph's text as a row shows it: omitted text and notes left out.
QString shownText(const ScriptLine& line) {
    return Outline::hasHidden(line) ? Outline::printed(line).text : line.text;
}

// Whether paragraph `line` ends the stretch in which a synopsis still belongs to the heading or
// section above it: any other paragraph with text does, and a heading or section begins its own.
bool closesSynopsis(const ScriptLine& line) {
    if (Outline::omittedWhole(line))
        return false;
    if (line.element == Element::section || line.element == Element::scene)
        return true;
    return line.element != Element::note && line.element != Element::synopsis &&
           !Text::isBlank(line.text);
}

// The rows of paragraphs [from, to) of `lines`, appended to `out`. `depth` is that of the
// sections above `from`; a synopsis before the first heading in the range belongs to none.
void appendRows(const QList<ScriptLine>& lines, qsizetype from, qsizetype to, int depth,
                QList<SceneEntry>& out) {
    const QList<Outline::Entry> entries = from == 0 && to == lines.size()
                                              ? Outline::entries(lines)
                                              : Outline::entries(lines.mid(from, to - from));
    bool sectionSeen = false;
    for (const Outline::Entry& e : entries) {
        const ScriptLine& line = lines[from + e.line];
        const bool section = e.element == Element::section;
        sectionSeen = sectionSeen || section;
        const QString text = shownText(line);
        // An empty heading is no scene yet; an empty section already holds the scenes under it.
        if (!section && Text::isBlank(text))
            continue;
        SceneEntry row{from + e.line,
                       Element(e.element).formatted(text),
                       section ? QString() : line.sceneNumber.trimmed(),
                       line.colour,
                       e.element,
                       section || sectionSeen ? e.depth : depth};
        // Under the heading the synopsis runs on as one text.
        if (e.synopsis >= 0)
            row.synopsis = Element(Element::synopsis)
                               .formatted(shownText(lines[from + e.synopsis]))
                               .replace(QChar::LineSeparator, u' ');
        out.append(std::move(row));
    }
}

// The depth of the scenes that follow `row`.
int depthAfter(const SceneEntry& row) {
    return row.isSection() ? row.depth + 1 : row.depth;
}

} // namespace

QList<SceneEntry> sceneList(const QList<ScriptLine>& lines) {
    QList<SceneEntry> rows;
    appendRows(lines, 0, lines.size(), 0, rows);
    return rows;
}

void SceneListModel::setScenes(QList<SceneEntry> scenes) {
    // Rows are compared by what they show; a heading that only moved to another paragraph
    // keeps its row and just learns its new index.
    const qsizetype oldCount = m_scenes.size(), newCount = scenes.size();
    qsizetype prefix = 0;
    const auto same = [](const SceneEntry& a, const SceneEntry& b) {
        return a.heading == b.heading && a.number == b.number && a.colour == b.colour &&
               a.element == b.element && a.depth == b.depth && a.synopsis == b.synopsis;
    };
    while (prefix < oldCount && prefix < newCount && same(m_scenes[prefix], scenes[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           same(m_scenes[oldCount - 1 - suffix], scenes[newCount - 1 - suffix]))
        ++suffix;

    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    const qsizetype changed = qMin(oldMiddle, newMiddle);
    for (qsizetype i = 0; i < prefix; ++i)
        m_scenes[i].paragraph = scenes[i].paragraph;
    for (qsizetype i = 0; i < changed; ++i) {
        m_scenes[prefix + i] = scenes[prefix + i];
        // A section edited in place stays as it was, closed or open.
        bool& collapsed = m_collapsed[prefix + i];
        if (collapsed && !scenes[prefix + i].isSection()) {
            collapsed = false;
            --m_collapsedCount;
        }
    }
    if (changed > 0)
        emit dataChanged(index(int(prefix)), index(int(prefix + changed - 1)));
    if (newMiddle > oldMiddle) {
        const qsizetype first = prefix + changed;
        beginInsertRows({}, int(first), int(first + newMiddle - oldMiddle - 1));
        m_scenes.insert(first, newMiddle - oldMiddle, SceneEntry{});
        m_collapsed.insert(first, newMiddle - oldMiddle, false);
        for (qsizetype i = first; i < first + newMiddle - oldMiddle; ++i)
            m_scenes[i] = scenes[i];
        endInsertRows();
    } else if (oldMiddle > newMiddle) {
        const qsizetype first = prefix + changed;
        beginRemoveRows({}, int(first), int(first + oldMiddle - newMiddle - 1));
        m_scenes.remove(first, oldMiddle - newMiddle);
        m_collapsedCount -= std::count(m_collapsed.cbegin() + first,
                                       m_collapsed.cbegin() + first + oldMiddle - newMiddle, true);
        m_collapsed.remove(first, oldMiddle - newMiddle);
        endRemoveRows();
    }
    // The rows after a change keep their text but may have moved.
    for (qsizetype i = newCount - suffix; i < newCount; ++i)
        m_scenes[i].paragraph = scenes[i].paragraph;
    Q_ASSERT(m_scenes == scenes);
    m_sectionCount = std::count_if(m_scenes.cbegin(), m_scenes.cend(),
                                   [](const SceneEntry& e) { return e.isSection(); });
    m_sceneCount = m_scenes.size() - m_sectionCount;
    renumber();
}

void SceneListModel::renumber() {
    // Without printed numbers and without sections, a row's number is its position and needs
    // no list.
    QList<QString> numbers;
    if (m_showNumbers || m_sectionCount > 0) {
        numbers.reserve(m_scenes.size());
        int automatic = 0;
        for (const SceneEntry& entry : std::as_const(m_scenes)) {
            if (entry.isSection())
                numbers.append(QString());
            else if (m_showNumbers)
                numbers.append(ProductionMarks::sceneNumber(entry.number, automatic));
            else
                numbers.append(QString::number(++automatic));
        }
    }
    if (numbers.isEmpty() && m_numbers.isEmpty())
        return;
    const auto at = [](const QList<QString>& list, qsizetype row) {
        return list.isEmpty() ? QString::number(row + 1) : list[row];
    };
    // A number of its own given or taken moves the automatic ones after it.
    qsizetype first = 0;
    const qsizetype common = std::min(numbers.isEmpty() ? m_scenes.size() : numbers.size(),
                                      m_numbers.isEmpty() ? m_scenes.size() : m_numbers.size());
    while (first < common && at(numbers, first) == at(m_numbers, first))
        ++first;
    qsizetype last = common;
    while (last > first && at(numbers, last - 1) == at(m_numbers, last - 1))
        --last;
    m_numbers = std::move(numbers);
    if (first < last)
        emit dataChanged(index(int(first)), index(int(last - 1)), {NumberRole});
}

void SceneListModel::setShowNumbers(bool show) {
    if (show == m_showNumbers)
        return;
    m_showNumbers = show;
    m_numbers.clear();
    renumber();
    if (!m_scenes.isEmpty())
        emit dataChanged(index(0), index(int(m_scenes.size() - 1)), {NumberRole});
}

void SceneListModel::setCurrentRow(int row) {
    if (row < 0 || row >= m_scenes.size())
        row = -1;
    if (row == m_current)
        return;
    const int old = m_current;
    m_current = row;
    if (old >= 0 && old < m_scenes.size())
        emit dataChanged(index(old), index(old), {CurrentRole});
    if (row >= 0)
        emit dataChanged(index(row), index(row), {CurrentRole});
}

int SceneListModel::sceneRowAfter(int row) const {
    for (qsizetype r = std::max(row + 1, 0); r < m_scenes.size(); ++r)
        if (!m_scenes[r].isSection())
            return int(r);
    return -1;
}

int SceneListModel::sceneRowAtOrBefore(int row) const {
    for (qsizetype r = std::min<qsizetype>(row, m_scenes.size() - 1); r >= 0; --r)
        if (!m_scenes[r].isSection())
            return int(r);
    return -1;
}

int SceneListModel::lastRowUnder(int row) const {
    if (row < 0 || row >= m_scenes.size() || !m_scenes[row].isSection())
        return row;
    const int depth = m_scenes[row].depth;
    qsizetype r = row + 1;
    while (r < m_scenes.size() && !(m_scenes[r].isSection() && m_scenes[r].depth <= depth))
        ++r;
    return int(r - 1);
}

void SceneListModel::setCollapsed(int row, bool collapsed) {
    if (row < 0 || row >= m_scenes.size() || !m_scenes[row].isSection() ||
        m_collapsed[row] == collapsed)
        return;
    m_collapsed[row] = collapsed;
    m_collapsedCount += collapsed ? 1 : -1;
    emit dataChanged(index(row), index(row), {CollapsedRole});
}

bool SceneListModel::isCollapsed(int row) const {
    return row >= 0 && row < m_collapsed.size() && m_collapsed[row];
}

int SceneListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_scenes.size());
}

QVariant SceneListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_scenes.size())
        return {};
    const SceneEntry& entry = m_scenes[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.heading;
    case Qt::AccessibleTextRole:
        if (entry.isSection())
            return tr("Section: %1").arg(entry.heading);
        return entry.synopsis.isEmpty() ? entry.heading : entry.heading + u". "_s + entry.synopsis;
    case ParagraphRole:
        return qlonglong(entry.paragraph);
    case CurrentRole:
        return index.row() == m_current;
    case ColourRole:
        return int(entry.colour);
    case NumberRole:
        if (entry.isSection())
            return QString();
        return index.row() < m_numbers.size() ? m_numbers[index.row()]
                                              : QString::number(index.row() + 1);
    case SectionRole:
        return entry.isSection();
    case DepthRole:
        return entry.depth;
    case SynopsisRole:
        return entry.synopsis;
    case CollapsedRole:
        return isCollapsed(index.row());
    default:
        return {};
    }
}

namespace {

// The list of rows: a click on a section's triangle, or a double click on the section, closes
// or opens it; a click elsewhere jumps. With the keyboard, Left closes a section or goes to the
// one around the row, Right opens it or goes into it, Return jumps.
class OutlineListView : public QListView {
public:
    OutlineListView(SceneNavigator* navigator, QWidget* parent)
        : QListView(parent)
        , m_navigator(navigator) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const int row = triangleRowAt(event->position().toPoint());
        if (row < 0 || event->button() != Qt::LeftButton)
            return QListView::mousePressEvent(event);
        // The press that toggles is no click: its release jumps nowhere.
        m_toggled = true;
        setCurrentIndex(model()->index(row, 0));
        toggle(row);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (std::exchange(m_toggled, false)) {
            event->accept();
            return;
        }
        QListView::mouseReleaseEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() &&
            index.data(SceneListModel::SectionRole).toBool()) {
            // The triangle already took the first click of the two.
            if (triangleRowAt(event->position().toPoint()) >= 0)
                m_toggled = true;
            toggle(index.row());
            event->accept();
            return;
        }
        QListView::mouseDoubleClickEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex current = currentIndex();
        if (!current.isValid() || event->modifiers() & ~Qt::KeypadModifier)
            return QListView::keyPressEvent(event);
        const SceneListModel* rows = m_navigator->model();
        const int row = current.row();
        const bool section = current.data(SceneListModel::SectionRole).toBool();
        const bool closed = rows->isCollapsed(row);
        switch (event->key()) {
        case Qt::Key_Left:
            if (section && !closed) {
                m_navigator->setCollapsed(row, true);
            } else if (const int parent = parentRow(row); parent >= 0) {
                setCurrentIndex(model()->index(parent, 0));
            }
            return event->accept();
        case Qt::Key_Right:
            if (section && closed)
                m_navigator->setCollapsed(row, false);
            else if (section && rows->lastRowUnder(row) > row)
                setCurrentIndex(model()->index(row + 1, 0));
            return event->accept();
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_navigator->activate(row);
            return event->accept();
        default:
            return QListView::keyPressEvent(event);
        }
    }

private:
    SceneNavigator* m_navigator;
    bool m_toggled = false;

    void toggle(int row) {
        m_navigator->setCollapsed(row, !m_navigator->model()->isCollapsed(row));
    }

    // The section row whose triangle is at `pos`, or -1. The triangle takes the whole indent
    // left of the section's text, so it is easy to hit.
    int triangleRowAt(QPoint pos) const {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid() || !index.data(SceneListModel::SectionRole).toBool())
            return -1;
        const int depth = index.data(SceneListModel::DepthRole).toInt();
        const int left = visualRect(index).left();
        return pos.x() < left + sectionTextLeft(depth) - triangleGap / 2 ? index.row() : -1;
    }

    // The section a row stands under, or -1 at the top.
    int parentRow(int row) const {
        const QList<SceneEntry>& rows = m_navigator->model()->scenes();
        const int depth = rows[row].depth;
        for (int r = row - 1; r >= 0; --r)
            if (rows[r].isSection() && rows[r].depth < depth)
                return r;
        return -1;
    }
};

} // namespace

SceneNavigator::SceneNavigator(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_model(new SceneListModel(this))
    , m_list(new OutlineListView(this, this))
    , m_count(new QLabel(this))
    , m_notes(new QListWidget(this))
    , m_noteCount(new QLabel(this))
    , m_placeholder(new QLabel(tr("Scene headings appear here as you write."), this)) {
    setObjectName(u"SceneNavigator"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Scenes"), this);
    title->setFont(Brand::headlineFont());
    header->addWidget(title);
    header->addStretch(1);
    m_count->setObjectName(u"SceneCount"_s);
    m_count->setFont(Brand::monospacedCaptionFont());
    QPalette mutedPalette = m_count->palette();
    mutedPalette.setColor(QPalette::WindowText, Brand::muted());
    m_count->setPalette(mutedPalette);
    header->addWidget(m_count);
    column->addLayout(header);

    m_placeholder->setObjectName(u"ScenePlaceholder"_s);
    m_placeholder->setFont(Brand::captionFont());
    m_placeholder->setPalette(mutedPalette);
    m_placeholder->setWordWrap(true);
    column->addWidget(m_placeholder);

    m_list->setObjectName(u"SceneList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SceneRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Clicks leave the keyboard in the editor; Tab reaches the list for its keys.
    m_list->setFocusPolicy(Qt::TabFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    // Long scripts are laid out in slices between events, so the window never stalls.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(false);
    m_list->setCursor(Qt::PointingHandCursor);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s +
                          Brand::scrollBarStyleSheet());
    column->addWidget(m_list, 1);

    // The notes, beside the scenes: each jumps to its paragraph.
    auto* notesHeader = new QHBoxLayout;
    auto* notesTitle = new QLabel(tr("Notes"), this);
    notesTitle->setFont(Brand::headlineFont());
    notesHeader->addWidget(notesTitle);
    notesHeader->addStretch(1);
    m_noteCount->setObjectName(u"NoteCount"_s);
    m_noteCount->setFont(Brand::monospacedCaptionFont());
    m_noteCount->setPalette(mutedPalette);
    notesHeader->addWidget(m_noteCount);
    column->addLayout(notesHeader);
    m_notes->setObjectName(u"NotesList"_s);
    m_notes->setFrameShape(QFrame::NoFrame);
    m_notes->setFont(Brand::captionFont());
    m_notes->setWordWrap(true);
    m_notes->setSelectionMode(QAbstractItemView::NoSelection);
    m_notes->setFocusPolicy(Qt::NoFocus);
    m_notes->setCursor(Qt::PointingHandCursor);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setStyleSheet(
        u"QListWidget { background: transparent; color: %1; }"_s.arg(Brand::muted().name()) +
        Brand::scrollBarStyleSheet());
    column->addWidget(m_notes);
    connect(m_notes, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit sceneChosen(item->data(Qt::UserRole).toInt()); });

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& i) { activate(i.row()); });
    if (document)
        connect(document, &ScriptDocument::linesChanged, this, &SceneNavigator::linesChanged);
    if (document)
        connect(document, &ScriptDocument::showSceneNumbersChanged, this,
                [this](bool show) { m_model->setShowNumbers(show); });
    refresh();
}

void SceneNavigator::refresh() {
    m_model->setShowNumbers(m_document && m_document->script().showSceneNumbers);
    m_model->setScenes(m_document ? sceneList(m_document->script().lines) : QList<SceneEntry>{});
    showCollapsed();
    showCount();
    showCurrent();
    showNotes();
}

void SceneNavigator::showNotes() {
    const QList<Outline::Note> notes =
        m_document ? Outline::notes(m_document->script().lines) : QList<Outline::Note>{};
    m_notes->clear();
    for (const Outline::Note& note : notes) {
        auto* item = new QListWidgetItem(Text::trimmed(note.text).toString(), m_notes);
        item->setData(Qt::UserRole, int(note.line));
    }
    m_noteCount->setText(QString::number(notes.size()));
    m_notes->setVisible(!notes.isEmpty());
}

void SceneNavigator::linesChanged(qsizetype first, qsizetype removed, qsizetype added) {
    if (!m_document)
        return refresh();
    const QList<ScriptLine>& lines = m_document->script().lines;
    // The notes are looked at again only while there are any, or when the change brings one.
    const auto noted = [](const ScriptLine& l) {
        return l.element == Element::note ||
               std::any_of(l.styles.cbegin(), l.styles.cend(),
                           [](const StyleRun& r) { return r.styles & TextStyle::note; });
    };
    if (m_notes->count() > 0 ||
        std::any_of(lines.cbegin() + std::clamp<qsizetype>(first, 0, lines.size()),
                    lines.cbegin() + std::clamp<qsizetype>(first + added, 0, lines.size()), noted))
        showNotes();
    const QList<SceneEntry>& old = m_model->scenes();
    if (first < 0 || removed < 0 || added < 0 || first + added > lines.size())
        return refresh();
    const qsizetype shift = added - removed;

    // The rows the change can reach: those of the changed paragraphs, the heading or section
    // right above whose synopsis may be among them, and the synopsis right below that may now
    // belong to a heading among them. The paragraphs between are few.
    qsizetype from = first;
    for (qsizetype i = first - 1; i >= 0; --i) {
        if (!closesSynopsis(lines[i]))
            continue;
        if (lines[i].element == Element::section || lines[i].element == Element::scene)
            from = i;
        break;
    }
    qsizetype to = first + added;
    while (to < lines.size() && !closesSynopsis(lines[to]))
        ++to;

    const auto before = [](const SceneEntry& e, qsizetype paragraph) {
        return e.paragraph < paragraph;
    };
    const auto lower = std::lower_bound(old.begin(), old.end(), from, before);
    const auto upper = std::lower_bound(lower, old.end(), to - shift, before);
    const int depth = lower == old.begin() ? 0 : depthAfter(*(lower - 1));
    QList<SceneEntry> changed;
    appendRows(lines, from, to, depth, changed);
    // Most changes (typing in a speech, Replace All over thousands of paragraphs) leave every
    // row as it was: the list stays, with nothing copied.
    if (shift == 0 && std::equal(lower, upper, changed.cbegin(), changed.cend()))
        return;

    // A section put in, taken out or given another level moves the scenes after it, up to the
    // next section, to another depth.
    const int depthBefore = upper == lower ? depth : depthAfter(*(upper - 1));
    const int depthNow = changed.isEmpty() ? depth : depthAfter(changed.last());
    QList<SceneEntry> next;
    next.reserve(old.size() + changed.size());
    for (auto it = old.begin(); it != lower; ++it)
        next.append(*it);
    next.append(changed);
    bool sectionPassed = false;
    for (auto it = upper; it != old.end(); ++it) {
        next.append(*it);
        next.last().paragraph += shift;
        sectionPassed = sectionPassed || it->isSection();
        if (!sectionPassed && depthNow != depthBefore)
            next.last().depth = depthNow;
    }
    m_model->setScenes(std::move(next));
    showCollapsed();
    showCount();
    showCurrent();
}

int SceneNavigator::rowOf(qsizetype paragraph) const {
    const QList<SceneEntry>& scenes = m_model->scenes();
    const auto after =
        std::upper_bound(scenes.begin(), scenes.end(), paragraph,
                         [](qsizetype p, const SceneEntry& e) { return p < e.paragraph; });
    return int(after - scenes.begin()) - 1;
}

void SceneNavigator::setCurrentParagraph(qsizetype paragraph) {
    m_currentParagraph = paragraph;
    showCurrent();
}

void SceneNavigator::showCurrent() {
    // A caret move within the scene costs a search of the rows and nothing more.
    const int row = m_currentParagraph < 0 ? -1 : rowOf(m_currentParagraph);
    // Inside a closed section the section stands for the row: the first row shown above it.
    int shown = row;
    if (m_hiddenRows > 0)
        while (shown >= 0 && m_list->isRowHidden(shown))
            --shown;
    if (row == m_currentRow && shown == m_model->currentRow())
        return;
    m_currentRow = row;
    m_model->setCurrentRow(shown);
    if (shown >= 0)
        m_list->scrollTo(m_model->index(shown), QAbstractItemView::EnsureVisible);
}

void SceneNavigator::showCollapsed() {
    if (m_model->collapsedCount() == 0 && m_hiddenRows == 0)
        return;
    const QList<SceneEntry>& rows = m_model->scenes();
    qsizetype hidden = 0;
    int closedDepth = -1; // the depth of the closed section the rows are under, or -1
    for (int r = 0; r < rows.size(); ++r) {
        const SceneEntry& row = rows[r];
        if (closedDepth >= 0 && row.isSection() && row.depth <= closedDepth)
            closedDepth = -1;
        const bool hide = closedDepth >= 0;
        // Each change lays the list out again: only rows whose state changes are told.
        if (hide != m_list->isRowHidden(r))
            m_list->setRowHidden(r, hide);
        hidden += hide;
        if (!hide && row.isSection() && m_model->isCollapsed(r))
            closedDepth = row.depth;
    }
    m_hiddenRows = hidden;
}

void SceneNavigator::setCollapsed(int row, bool collapsed) {
    if (row < 0 || row >= m_model->rowCount() || !m_model->scenes()[row].isSection())
        return;
    m_model->setCollapsed(row, collapsed);
    showCollapsed();
    // The keys' row, hidden now, gives way to the section.
    if (m_list->currentIndex().isValid() && m_list->isRowHidden(m_list->currentIndex().row()))
        m_list->setCurrentIndex(m_model->index(row));
    showCurrent();
}

void SceneNavigator::showCount() {
    m_count->setText(tr("%1").arg(m_model->sceneCount()));
    m_placeholder->setVisible(m_model->scenes().isEmpty());
}

void SceneNavigator::activate(int row) {
    if (!m_document || row < 0 || row >= m_model->scenes().size())
        return;
    emit sceneChosen(int(m_model->scenes()[row].paragraph));
}
