#include "ui/scene_navigator.h"

#include "base/text_util.h"
#include "document/script_document.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "theme/brand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int rowPadding = 7;
constexpr int rowGap = 3;
constexpr int numberGap = 8;

QFont headingFont() {
    return Brand::font(11, QFont::Medium);
}

// Paints one row: the scene number in the accent colour, then the heading, wrapped to the
// column. Sizes come from the text alone, so a row costs nothing until it is laid out.
class SceneRowDelegate : public QStyledItemDelegate {
public:
    explicit SceneRowDelegate(QListView* view)
        : QStyledItemDelegate(view)
        , m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = rowWidth();
        const QRectF text = headingRect(index, width);
        const int height = qMax(qCeil(text.height()), numberMetrics().height());
        return {width, height + 2 * rowPadding + rowGap};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        p->save();
        QRect row = option.rect.adjusted(0, 0, 0, -rowGap);
        row.setWidth(qMin(row.width(), rowWidth()));
        // The caret's scene: a tint of the accent behind it and a bar at its left.
        if (index.data(SceneListModel::CurrentRole).toBool()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(Brand::withOpacity(Brand::accent(), 0.16));
            p->drawRoundedRect(QRectF(row), 5, 5);
            p->setBrush(Brand::accent());
            p->drawRoundedRect(QRectF(row.left(), row.top() + 4, 2.5, row.height() - 8), 1, 1);
        }
        const QString number = numberText(index);
        const QFontMetrics nm = numberMetrics();
        const QFontMetrics hm(headingFont());
        // The number and the heading's first line share a baseline.
        const int baseline = row.top() + rowPadding + qMax(nm.ascent(), hm.ascent());
        p->setFont(Brand::monospacedCaptionFont());
        p->setPen(Brand::accent());
        p->drawText(QPoint(row.left() + rowPadding, baseline), number);
        // The card's colour: a dot in the row's right margin.
        if (const QColor colour = Brand::cardColour(index.data(SceneListModel::ColourRole).toInt());
            colour.isValid()) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(colour);
            p->drawEllipse(QPointF(row.right() - rowPadding / 2.0, baseline - nm.ascent() / 2.0), 3,
                           3);
        }

        const int textLeft = row.left() + rowPadding + nm.horizontalAdvance(number) + numberGap;
        const int textWidth = qMax(1, row.right() - rowPadding - textLeft);
        p->setFont(headingFont());
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(textLeft, baseline - hm.ascent(), textWidth, row.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
    }

private:
    QListView* m_view;

    int rowWidth() const {
        // Rows are always measured as if the scroll bar were shown, so a row's height never
        // depends on whether the bar has appeared yet.
        return qMax(1, m_view->width() - 2 * m_view->frameWidth() - Brand::scrollBarWidth);
    }
    static QFontMetrics numberMetrics() { return QFontMetrics(Brand::monospacedCaptionFont()); }
    static QString numberText(const QModelIndex& index) {
        return index.data(SceneListModel::NumberRole).toString();
    }
    QRectF headingRect(const QModelIndex& index, int width) const {
        const QString number = numberText(index);
        const int textWidth =
            qMax(1, width - 2 * rowPadding - numberMetrics().horizontalAdvance(number) - numberGap);
        return QFontMetricsF(headingFont())
            .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::AlignLeft | Qt::TextWordWrap,
                          index.data(Qt::DisplayRole).toString());
    }
};

} // namespace

namespace {

// The entry of paragraph `i` when it is a heading that shows: omitted text is no scene, and a
// heading's notes are no part of it.
std::optional<SceneEntry> entryOf(const ScriptLine& line, qsizetype i) {
    if (line.element != Element::scene)
        return std::nullopt;
    const QString text = Outline::hasHidden(line) ? Outline::printed(line).text : line.text;
    if (Text::isBlank(text))
        return std::nullopt;
    return SceneEntry{i, Element(Element::scene).formatted(text), line.sceneNumber.trimmed(),
                      line.colour};
}

} // namespace

QList<SceneEntry> sceneList(const QList<ScriptLine>& lines) {
    QList<SceneEntry> scenes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<SceneEntry> entry = entryOf(lines[i], i))
            scenes.append(std::move(*entry));
    }
    return scenes;
}

void SceneListModel::setScenes(QList<SceneEntry> scenes) {
    // Rows are compared by what they show; a heading that only moved to another paragraph
    // keeps its row and just learns its new index.
    const qsizetype oldCount = m_scenes.size(), newCount = scenes.size();
    qsizetype prefix = 0;
    const auto same = [](const SceneEntry& a, const SceneEntry& b) {
        return a.heading == b.heading && a.number == b.number && a.colour == b.colour;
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
    for (qsizetype i = 0; i < changed; ++i)
        m_scenes[prefix + i] = scenes[prefix + i];
    if (changed > 0)
        emit dataChanged(index(int(prefix)), index(int(prefix + changed - 1)));
    if (newMiddle > oldMiddle) {
        const qsizetype first = prefix + changed;
        beginInsertRows({}, int(first), int(first + newMiddle - oldMiddle - 1));
        m_scenes.insert(first, newMiddle - oldMiddle, SceneEntry{});
        for (qsizetype i = first; i < first + newMiddle - oldMiddle; ++i)
            m_scenes[i] = scenes[i];
        endInsertRows();
    } else if (oldMiddle > newMiddle) {
        const qsizetype first = prefix + changed;
        beginRemoveRows({}, int(first), int(first + oldMiddle - newMiddle - 1));
        m_scenes.remove(first, oldMiddle - newMiddle);
        endRemoveRows();
    }
    // The rows after a change keep their text but may have moved.
    for (qsizetype i = newCount - suffix; i < newCount; ++i)
        m_scenes[i].paragraph = scenes[i].paragraph;
    Q_ASSERT(m_scenes == scenes);
    renumber();
}

void SceneListModel::renumber() {
    if (!m_showNumbers) {
        m_numbers.clear();
        return;
    }
    QList<QString> numbers;
    numbers.reserve(m_scenes.size());
    int automatic = 0;
    for (const SceneEntry& entry : std::as_const(m_scenes))
        numbers.append(ProductionMarks::sceneNumber(entry.number, automatic));
    // A number of its own given or taken moves the automatic ones after it.
    qsizetype first = 0;
    const qsizetype common = std::min(numbers.size(), m_numbers.size());
    while (first < common && numbers[first] == m_numbers[first])
        ++first;
    qsizetype last = common;
    while (last > first && numbers[last - 1] == m_numbers[last - 1])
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

int SceneListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_scenes.size());
}

QVariant SceneListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_scenes.size())
        return {};
    const SceneEntry& entry = m_scenes[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.heading;
    case ParagraphRole:
        return qlonglong(entry.paragraph);
    case CurrentRole:
        return index.row() == m_current;
    case ColourRole:
        return int(entry.colour);
    case NumberRole:
        return index.row() < m_numbers.size() ? m_numbers[index.row()]
                                              : QString::number(index.row() + 1);
    default:
        return {};
    }
}

SceneNavigator::SceneNavigator(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_model(new SceneListModel(this))
    , m_list(new QListView(this))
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
    m_list->setFocusPolicy(Qt::NoFocus);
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
    const auto before = [](const SceneEntry& e, qsizetype paragraph) {
        return e.paragraph < paragraph;
    };
    const auto lower = std::lower_bound(old.begin(), old.end(), first, before);
    const auto upper = std::lower_bound(lower, old.end(), first + removed, before);

    QList<SceneEntry> changed;
    for (qsizetype i = first; i < first + added; ++i)
        if (std::optional<SceneEntry> entry = entryOf(lines[i], i))
            changed.append(std::move(*entry));
    // Most changes (typing in a speech, Replace All over thousands of paragraphs) leave every
    // heading as it was: the list stays, with nothing copied.
    if (removed == added && std::equal(lower, upper, changed.cbegin(), changed.cend()))
        return;

    QList<SceneEntry> next;
    next.reserve(old.size() + added);
    for (auto it = old.begin(); it != lower; ++it)
        next.append(*it);
    next.append(changed);
    const qsizetype shift = added - removed;
    for (auto it = upper; it != old.end(); ++it)
        next.append({it->paragraph + shift, it->heading, it->number, it->colour});
    m_model->setScenes(std::move(next));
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
    // A caret move within the scene costs a search of the headings and nothing more.
    const int row = m_currentParagraph < 0 ? -1 : rowOf(m_currentParagraph);
    if (row == m_currentRow && row == m_model->currentRow())
        return;
    m_currentRow = row;
    m_model->setCurrentRow(row);
    if (row >= 0)
        m_list->scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
}

void SceneNavigator::showCount() {
    const qsizetype count = m_model->scenes().size();
    m_count->setText(tr("%1").arg(count));
    m_placeholder->setVisible(count == 0);
}

void SceneNavigator::activate(int row) {
    if (!m_document || row < 0 || row >= m_model->scenes().size())
        return;
    emit sceneChosen(int(m_model->scenes()[row].paragraph));
}
