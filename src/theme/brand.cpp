#include "theme/brand.h"

#include "theme/brand_accessibility.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QRadialGradient>
#include <QStyleFactory>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Draws the icon into a 1024-unit square. The motif: a script page on a dark tile, its scene
// heading in the accent colour, a centred speech below, and an accent ring behind the page.
void paintLogo(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(56, 56, 912, 912);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 206, 206);
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0.0, QColor::fromRgbF(0.13f, 0.17f, 0.23f));
    tileFill.setColorAt(0.55, Brand::panel());
    tileFill.setColorAt(1.0, Brand::ink());
    p.fillPath(tilePath, tileFill);

    // A soft glow of the accent in the upper left of the tile.
    p.save();
    p.setClipPath(tilePath);
    QRadialGradient glow(QPointF(250, 230), 620);
    glow.setColorAt(0.0, Brand::withOpacity(Brand::accent(), 0.30));
    glow.setColorAt(1.0, Qt::transparent);
    p.fillRect(tile, glow);

    // The ring, partly hidden by the page.
    QPen ring(Brand::accent(), 58);
    ring.setCapStyle(Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(345, 655), 200, 200);
    p.restore();

    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14f), 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tilePath);

    // The page with a folded top-right corner.
    const qreal l = 392, t = 214, r = 788, b = 826, fold = 112;
    QPainterPath sheet;
    sheet.moveTo(l + 28, t);
    sheet.lineTo(r - fold, t);
    sheet.lineTo(r, t + fold);
    sheet.lineTo(r, b - 28);
    sheet.quadTo(r, b, r - 28, b);
    sheet.lineTo(l + 28, b);
    sheet.quadTo(l, b, l, b - 28);
    sheet.lineTo(l, t + 28);
    sheet.quadTo(l, t, l + 28, t);
    QLinearGradient paper(QPointF(l, t), QPointF(r, b));
    paper.setColorAt(0.0, QColor::fromRgbF(0.97f, 0.98f, 1.0f));
    paper.setColorAt(1.0, QColor::fromRgbF(0.83f, 0.87f, 0.92f));
    p.fillPath(sheet, paper);

    QPainterPath corner;
    corner.moveTo(r - fold, t);
    corner.lineTo(r - fold, t + fold - 22);
    corner.quadTo(r - fold, t + fold, r - fold + 22, t + fold);
    corner.lineTo(r, t + fold);
    corner.closeSubpath();
    p.fillPath(corner, QColor::fromRgbF(0.66f, 0.72f, 0.80f));

    // The lines of a scene: heading, action, then a cue and its speech in the middle.
    auto bar = [&p](qreal x, qreal y, qreal w, const QColor& c) {
        QPainterPath line;
        line.addRoundedRect(QRectF(x, y, w, 30), 15, 15);
        p.fillPath(line, c);
    };
    const QColor text = QColor::fromRgbF(0.36f, 0.42f, 0.50f);
    bar(444, 300, 214, QColor::fromRgbF(0.10f, 0.55f, 0.80f));
    bar(444, 372, 292, text);
    bar(444, 424, 236, text);
    bar(548, 510, 86, QColor::fromRgbF(0.15f, 0.19f, 0.25f));
    bar(500, 562, 184, text);
    bar(500, 614, 150, text);
    bar(444, 700, 270, text);
    bar(444, 752, 180, text);
}

// Fusion in the dark palette, without the stock icons on dialog buttons (Close, Yes, No):
// drawn dark for a light window, they were a smudge beside the text where a desktop's own
// theme does not replace them.
class DarkStyle : public QProxyStyle {
public:
    DarkStyle()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

namespace Brand {

QColor withOpacity(const QColor& color, qreal opacity) {
    QColor c = color;
    c.setAlphaF(float(color.alphaF() * opacity));
    return c;
}

QImage logoImage(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(pixels / 1024.0, pixels / 1024.0);
    paintLogo(p);
    return image;
}

QList<int> iconSizes() {
    return {16, 24, 32, 48, 64, 128, 256, 512};
}

QIcon appIcon() {
    static const QIcon icon = [] {
        QIcon made;
        for (int px : iconSizes())
            made.addPixmap(QPixmap::fromImage(logoImage(px)));
        made.addPixmap(QPixmap::fromImage(logoImage(1024)));
        return made;
    }();
    return icon;
}

QRectF fitCentered(QSizeF imageSize, qreal size) {
    if (imageSize.isEmpty() || size <= 0)
        return {};
    const QSizeF fitted = imageSize.scaled(QSizeF(size, size), Qt::KeepAspectRatio);
    return {(size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted.width(),
            fitted.height()};
}

QPixmap logoPixmap(qreal size, qreal devicePixelRatio) {
    QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        icon = appIcon();
    const int device = qMax(1, qRound(size * devicePixelRatio));
    // Windows repaint their marks often; scale each icon once per size.
    static QHash<QPair<qint64, int>, QPixmap> cache;
    const QPair<qint64, int> key(icon.cacheKey(), device);
    if (const auto found = cache.constFind(key); found != cache.cend()) {
        QPixmap hit = *found;
        hit.setDevicePixelRatio(devicePixelRatio);
        return hit;
    }
    if (cache.size() > 64)
        cache.clear();
    // Take the largest available rendition so scaling down keeps the artwork sharp.
    QSize best;
    for (const QSize& s : icon.availableSizes())
        if (s.width() * s.height() > best.width() * best.height())
            best = s;
    if (!best.isValid())
        best = QSize(device, device);
    const QImage source = icon.pixmap(best).toImage();

    QPixmap out(device, device);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(fitCentered(source.size(), device), source);
    p.end();
    cache.insert(key, out);
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

namespace {
class LogoMark : public QWidget {
public:
    LogoMark(qreal size, QWidget* parent)
        : QWidget(parent)
        , m_size(size) {
        setFixedSize(qCeil(size), qCeil(size));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, logoPixmap(m_size, devicePixelRatioF()));
    }

private:
    qreal m_size;
};
} // namespace

QWidget* logo(qreal size, QWidget* parent) {
    auto* mark = new LogoMark(size, parent);
    markDecorative(mark);
    return mark;
}

QPalette darkPalette() {
    const QColor text = QColor::fromRgbF(0.91f, 0.92f, 0.94f);
    const QColor disabledText = QColor::fromRgbF(0.50f, 0.54f, 0.60f);
    QPalette p;
    p.setColor(QPalette::Window, panel());
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, ink());
    p.setColor(QPalette::AlternateBase, page());
    p.setColor(QPalette::ToolTipBase, page());
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted());
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, page());
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor::fromRgbF(0.20f, 0.24f, 0.30f));
    p.setColor(QPalette::Midlight, QColor::fromRgbF(0.15f, 0.18f, 0.23f));
    p.setColor(QPalette::Mid, QColor::fromRgbF(0.09f, 0.11f, 0.14f));
    p.setColor(QPalette::Dark, QColor::fromRgbF(0.03f, 0.04f, 0.05f));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x7f, 0xd8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::LinkVisited, accent());
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QString styleSheetColor(const QColor& color) {
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString scrollBarStyleSheet() {
    return uR"(
        QScrollBar:vertical { background: transparent; width: %1px; margin: 2px; }
        QScrollBar::handle:vertical { background: rgba(255, 255, 255, 46); border-radius: 3px;
                                      min-height: 24px; }
        QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 80); }
        QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
        QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
    )"_s.arg(scrollBarWidth);
}

QString wordmarkHtml() {
    const QString first = QCoreApplication::translate("Brand", "Orlith").toHtmlEscaped();
    const QString second = QCoreApplication::translate("Brand", "Scripts").toHtmlEscaped();
    return u"<span style=\"color:#ffffff\">%1</span><span style=\"color:%2\">%3</span>"_s.arg(
        first, accent().name(), second);
}

QLabel* captionLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont());
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

QLabel* wordmark(qreal size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(wordmarkHtml());
    label->setFont(font(size, QFont::Bold));
    label->setAccessibleName(QCoreApplication::translate("Brand", "Orlith") +
                             QCoreApplication::translate("Brand", "Scripts"));
    return label;
}

QFont font(qreal pixelSize, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

void applyApplicationStyle() {
    QApplication::setStyle(new DarkStyle);
    QApplication::setPalette(darkPalette());
    QFont f = QApplication::font();
    f.setPixelSize(qRound(bodySize));
    QApplication::setFont(f);
}

QFont monospacedCaptionFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(qRound(captionSize));
    return f;
}

} // namespace Brand
