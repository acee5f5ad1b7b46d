#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QLabel;
class QWidget;

// The application's fixed dark palette and marks. The same values whatever the desktop theme.
namespace Brand {

inline QColor ink() {
    return QColor::fromRgbF(0.043f, 0.052f, 0.069f);
}
inline QColor panel() {
    return QColor::fromRgbF(0.078f, 0.096f, 0.127f);
}
inline QColor page() {
    return QColor::fromRgbF(0.102f, 0.124f, 0.159f);
}
// The editor's caret and scene headings; `accent` is the same colour for everything else.
inline QColor accentNS() {
    return QColor::fromRgbF(0.34f, 0.83f, 1.0f, 1.0f);
}
inline QColor accent() {
    return accentNS();
}
// An index card's colour, 1 to 6 (ScriptLine::colour): red, orange, yellow, green, blue,
// purple, each clear on the dark window and on paper. Invalid for none.
inline QColor cardColour(int colour) {
    static constexpr QRgb colours[] = {0xe5656e, 0xe8954f, 0xe0c04f, 0x72c26a, 0x5b9ef0, 0xb27ae6};
    return colour >= 1 && colour <= 6 ? QColor(colours[colour - 1]) : QColor();
}
// The editor's text in every element but the scene heading.
inline QColor scriptText() {
    return QColor::fromRgbF(0.91f, 0.91f, 0.91f, 1.0f);
}
inline QColor muted() {
    return QColor::fromRgbF(0.66f, 0.72f, 0.79f);
}
// The wavy line under a misspelt word: a muted red that reads on the dark page.
inline QColor misspelt() {
    return QColor::fromRgbF(0.90f, 0.42f, 0.42f);
}
inline QColor border() {
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.12f);
}

// `color` at the given opacity (multiplied into its own alpha).
QColor withOpacity(const QColor& color, qreal opacity);
// `color` as a style sheet writes it, alpha included: "rgba(255, 255, 255, 31)".
QString styleSheetColor(const QColor& color);

// The application icon's artwork, painted square at `pixels` × `pixels`.
QImage logoImage(int pixels);
// The application icon at the usual desktop sizes. Made once.
QIcon appIcon();
// The sizes the icon is installed at.
QList<int> iconSizes();

// Where an image of `imageSize` lands when scaled to fit a `size` × `size` square, centred,
// aspect ratio kept.
QRectF fitCentered(QSizeF imageSize, qreal size);
// The running application's icon (falls back to the artwork), fitted into a square of `size`
// logical pixels for a screen of `devicePixelRatio`. The pixmap is `size` × `size`, transparent
// where the icon does not reach.
QPixmap logoPixmap(qreal size, qreal devicePixelRatio = 1.0);
// A decorative square view of the logo: no focus, no accessible name.
QWidget* logo(qreal size, QWidget* parent = nullptr);

// The wordmark's rich text: "Orlith" in white directly followed by "Scripts" in `accent`.
QString wordmarkHtml();
// The two-coloured bold wordmark at `size` pixels in the application font.
QLabel* wordmark(qreal size, QWidget* parent = nullptr);
// A small label in the caption font and `colour`, as status bars and bars over the page use.
QLabel* captionLabel(const QString& text, const QColor& colour, QWidget* parent = nullptr);

// The dark palette every window of the application uses, whatever the desktop theme. Its
// highlight is the desktop's usual blue; the writing window puts `accent` in its place.
QPalette darkPalette();

// A scroll bar's width and the style sheet of the quiet scroll bars in the writing window: a
// thin light handle on no track, without arrows.
constexpr int scrollBarWidth = 10;
QString scrollBarStyleSheet();

// Fusion with the dark palette and the body text size for the whole application.
void applyApplicationStyle();

// The application font at a pixel size and weight.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);

// The text styles the windows use, in logical pixels.
constexpr qreal bodySize = 13;
constexpr qreal captionSize = 11;
constexpr qreal headlineSize = 13;
constexpr qreal title2Size = 17;
inline QFont bodyFont() {
    return font(bodySize);
}
inline QFont captionFont() {
    return font(captionSize);
}
inline QFont headlineFont() {
    return font(headlineSize, QFont::Bold);
}
// The caption size with digits of one width, for counts and versions.
QFont monospacedCaptionFont();

} // namespace Brand
