/*
 * Builds a one-row bar: a wrapping label that takes the spare width, with a Dismiss button at its
 * right. A click hides the bar before dismissed() goes out, so a directly connected slot finds it
 * already hidden. setText() only changes the words; showing the bar again is left to the caller.
 */
#include "ui/info_bar.h"

#include "theme/brand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;

InfoBar::InfoBar(QWidget* parent)
    : QFrame(parent) {
    setObjectName(u"InfoBar"_s);
    setAccessibleName(tr("Information"));
    // The selector matches the object name set above, which keeps the tint and the bottom line off
    // the label and the button; renaming the object without the selector would lose both.
    setStyleSheet(u"#InfoBar { background: %1; border-bottom: 1px solid %2; }"_s.arg(
        Brand::styleSheetColor(Brand::withOpacity(Brand::accent(), 0.16)),
        Brand::styleSheetColor(Brand::withOpacity(Brand::accent(), 0.5))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 12, 8);
    row->setSpacing(12);
    m_label = new QLabel(this);
    m_label->setObjectName(u"InfoBarText"_s);
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText); // names from files are never markup
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setFont(Brand::captionFont());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    m_dismiss = new QToolButton(this);
    m_dismiss->setObjectName(u"InfoBarDismiss"_s);
    m_dismiss->setText(tr("Dismiss"));
    m_dismiss->setToolTip(tr("Dismiss this message"));
    // Tab reaches the button, but a mouse click leaves the keyboard focus where it was.
    m_dismiss->setFocusPolicy(Qt::TabFocus);
    m_dismiss->setStyleSheet(u"QToolButton { color: white; border: 1px solid %1; border-radius: "
                             u"5px; padding: 2px 10px; }"
                             "QToolButton:hover, QToolButton:focus { border-color: %2; }"_s.arg(
                                 Brand::styleSheetColor(Brand::border()), Brand::accent().name()));
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        hide();
        emit dismissed();
    });
}

void InfoBar::setText(const QString& text) {
    m_label->setText(text);
}

QString InfoBar::text() const {
    return m_label->text();
}
