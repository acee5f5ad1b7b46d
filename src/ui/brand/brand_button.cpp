/*
 * Paints a push button by hand in the brand colours. The primary flag picks the fill and text
 * colours, opacity() dims the whole drawing by state, and the focus handlers record whether focus
 * came from the keyboard, which paintEvent() needs for its focus ring.
 */
#include "ui/brand/brand_button.h"

#include "theme/brand.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal horizontalPadding = 14;
constexpr qreal leastHeight = 32;
constexpr qreal cornerRadius = 8;
} // namespace

BrandButton::BrandButton(const QString& text, bool primary, QWidget* parent)
    : QPushButton(text, parent)
    , m_primary(primary) {
    setFont(Brand::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void BrandButton::setPrimary(bool primary) {
    if (m_primary == primary)
        return;
    m_primary = primary;
    update();
}

qreal BrandButton::opacity() const {
    // Tested before the pressed state, so a disabled button is drawn at 0.42 even while it is
    // down.
    if (!isEnabled())
        return 0.42;
    if (isDown())
        return 0.72;
    return 1.0;
}

QSize BrandButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    const qreal width = metrics.horizontalAdvance(text()) + 2 * horizontalPadding;
    const qreal height = qMax(leastHeight, metrics.height());
    // Rounded up so that the text keeps its full width: 60.2 plus twice 14 is 88.2, which gives
    // 89.
    return {qCeil(width), qCeil(height)};
}

void BrandButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity());

    // The outline lies inside the edge, so the shape is inset by half its width.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    p.fillPath(path, m_primary ? Brand::accent() : Brand::page());
    p.setPen(QPen(Brand::border(), 1));
    p.drawPath(path);

    p.setFont(font());
    p.setPen(m_primary ? Brand::ink() : QColor(Qt::white));
    p.drawText(QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0),
               Qt::AlignCenter | Qt::TextSingleLine, text());

    if (m_keyboardFocus && hasFocus()) {
        // Keyboard users still need to see where focus is; drawn just inside the outline.
        p.setPen(QPen(Brand::withOpacity(m_primary ? Brand::ink() : Brand::accent(), 0.5), 1));
        // The radius shrinks by the same 1.5 as the inset, from 8 to 6.5, which keeps the ring
        // parallel to the outline at the corners.
        p.drawRoundedRect(shape.adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1.5,
                          cornerRadius - 1.5);
    }
}

void BrandButton::focusInEvent(QFocusEvent* event) {
    // Focus gained by a click or any reason other than Tab and Shift+Tab clears the flag, so no
    // ring is drawn.
    m_keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void BrandButton::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QPushButton::focusOutEvent(event);
}
