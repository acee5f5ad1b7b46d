/*
 * Builds a warning dialog from labels in a grid and keeps its size fixed to its content. The
 * setters and showEvent() call fit(), which takes the layout's least width, widens it for the
 * window title and then asks for the height the wrapped message needs at that width.
 */
#include "ui/alert_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

AlertBox::AlertBox(QWidget* parent)
    : QDialog(parent)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_message(new QLabel)
    , m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok)) {
    const auto interaction = Qt::TextInteractionFlags(
        style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this));
    m_icon->setObjectName(u"AlertIcon"_s);
    m_icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_title->setObjectName(u"AlertTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setTextInteractionFlags(interaction);
    m_title->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_message->setObjectName(u"AlertMessage"_s);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(interaction);
    m_message->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(0, 7, 0, 7);
    m_message->setMinimumWidth(300);
    QSizePolicy wrapping(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // This policy replaces the label's own, so it must carry the height-for-width flag itself;
    // fit() gets the message's wrapped height through it.
    wrapping.setHeightForWidth(true);
    m_message->setSizePolicy(wrapping);
    m_buttons->setObjectName(u"AlertButtons"_s);
    m_buttons->setCenterButtons(
        style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // Icon, a small gap, then the title over the message; the buttons across the bottom.
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addItem(new QSpacerItem(7, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);
    grid->addWidget(m_title, 0, 2);
    grid->addWidget(m_message, 1, 2);
    // Added last, when the grid already has its three columns, so that the buttons span them all.
    grid->addWidget(m_buttons, 3, 0, 1, grid->columnCount());
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    m_icon->hide();
}

QString AlertBox::text() const {
    return m_title->text();
}

void AlertBox::setText(const QString& text) {
    m_title->setText(text);
    fit();
}

QString AlertBox::informativeText() const {
    return m_message->text();
}

void AlertBox::setInformativeText(const QString& text) {
    m_message->setText(text);
    fit();
}

void AlertBox::setIconPixmap(const QPixmap& pixmap) {
    m_icon->setPixmap(pixmap);
    m_icon->setVisible(!pixmap.isNull());
    fit();
}

QPushButton* AlertBox::okButton() const {
    return m_buttons->button(QDialogButtonBox::Ok);
}

void AlertBox::showEvent(QShowEvent* event) {
    // A change of window title does not call fit(), so the size is worked out again before the
    // dialog appears.
    fit();
    QDialog::showEvent(event);
}

void AlertBox::fit() {
    QLayout* grid = layout();
    // Brings the layout up to date with the new texts before its sizes are read.
    grid->activate();
    int width = grid->totalMinimumSize().width();
    const QFontMetrics caption(QApplication::font("QMdiSubWindowTitleBar"));
    // The caption sets a lower limit: a layout needing 380 pixels under a 360 pixel caption
    // becomes 410 wide.
    width = qMax(width, caption.horizontalAdvance(windowTitle()) + 50);
    const int height = grid->hasHeightForWidth() ? grid->totalHeightForWidth(width)
                                                 : grid->totalMinimumSize().height();
    setFixedSize(width, height);
}
