/*
 * Builds a searchable list of keyboard shortcuts out of the rows handed to the constructor. The
 * rows become a two-level tree, with group headings on top and command and key pairs below, and
 * the tree is filled just once. Each change of the search field runs the filter, which only hides
 * or shows items already there. The list of shown commands is read back from those same hidden
 * flags, so the tree itself holds the whole state of a search.
 */
#include "ui/shortcuts_window.h"

#include "theme/brand.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ShortcutsWindow::ShortcutsWindow(const QList<Row>& rows, QWidget* parent)
    : QDialog(parent) {
    setObjectName(u"ShortcutsWindow"_s);
    setWindowTitle(tr("Keyboard Shortcuts"));
    setPalette(Brand::darkPalette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(10);
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"ShortcutSearch"_s);
    m_search->setPlaceholderText(tr("Search commands and keys"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Search"));
    column->addWidget(m_search);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(u"ShortcutList"_s);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({tr("Command"), tr("Keys")});
    m_list->setRootIsDecorated(false);
    // The groups can't be folded by the user, so they have to be opened in code once the rows are
    // in.
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The commands whole ("Next element, or take the chosen completion"); the keys take the
    // rest of the width.
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(true);
    QTreeWidgetItem* group = nullptr;
    for (const Row& row : rows) {
        // A heading is started whenever the group differs from the row before, so rows of one
        // group must come together: File, Edit, File would give two File headings.
        if (!group || group->text(0) != row.group) {
            group = new QTreeWidgetItem(m_list, {row.group});
            QFont bold = group->font(0);
            bold.setBold(true);
            group->setFont(0, bold);
            group->setForeground(0, Brand::accent());
            // Enabled but not selectable, so the selection can rest only on a command.
            group->setFlags(Qt::ItemIsEnabled);
            group->setFirstColumnSpanned(true);
        }
        auto* item = new QTreeWidgetItem(group, {row.command, row.keys});
        item->setData(0, Qt::UserRole, row.group);
    }
    m_list->expandAll();
    column->addWidget(m_list, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box reports it as rejected rather than accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    connect(m_search, &QLineEdit::textChanged, this, &ShortcutsWindow::filter);
    // The field has the keys: typing searches at once, Down goes into the list.
    m_search->setFocus();
    // Wide enough for the longest command beside the longest keys, and the scroll bar.
    const QMargins margins = column->contentsMargins();
    // Measured over every row, whatever a search hides later, because the window is sized just
    // this once.
    int command = 0, keys = 0;
    for (const Row& row : rows) {
        command = std::max(command, m_list->fontMetrics().horizontalAdvance(row.command));
        keys = std::max(keys, m_list->fontMetrics().horizontalAdvance(row.keys));
    }
    // Each cell's own padding, twice the style's text margin and a little air.
    const int padding = 2 * m_list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
    const int wanted = command + keys + 2 * padding + m_list->indentation() +
                       m_list->frameWidth() * 2 +
                       m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + margins.left() +
                       margins.right() + 24;
    resize(std::max(560, wanted), 620);
}

// Blanks alone count as no search and show everything. A match on the heading shows its whole
// group: "file" keeps each row under File, even those without the word.
void ShortcutsWindow::filter(const QString& text) {
    const QString needle = text.trimmed();
    for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_list->topLevelItem(g);
        const bool groupMatches =
            !needle.isEmpty() && group->text(0).contains(needle, Qt::CaseInsensitive);
        int shown = 0;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* item = group->child(i);
            const bool matches = needle.isEmpty() || groupMatches ||
                                 item->text(0).contains(needle, Qt::CaseInsensitive) ||
                                 item->text(1).contains(needle, Qt::CaseInsensitive);
            item->setHidden(!matches);
            // A match adds 1, so a group left at 0 hides its heading too.
            shown += matches;
        }
        group->setHidden(shown == 0);
    }
}

QStringList ShortcutsWindow::shownCommands() const {
    QStringList shown;
    for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = m_list->topLevelItem(g);
        if (group->isHidden())
            continue;
        for (int i = 0; i < group->childCount(); ++i)
            if (!group->child(i)->isHidden())
                shown.append(group->child(i)->text(0));
    }
    return shown;
}
