/*
 * Lays out, paints and runs the welcome and About windows, which share one design: an emblem
 * beside a column of texts and buttons, above a footer link. The constructor's `about` flag
 * chooses the wording and whether Escape works, and the buttons run the callbacks given there.
 * Escape clicks the primary button, as does Return unless m_returnAction handles it. The footer
 * link goes through openWebsite(), which checks the address with websiteUrl() and hands it to an
 * opener shared by all windows. Dragging the background with the left button moves the window.
 */
#include "ui/brand/brand_window.h"

#include "theme/brand.h"
#include "theme/brand_accessibility.h"
#include "ui/brand/brand_button.h"
#include "version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

using namespace Qt::StringLiterals;

#ifndef ORLITH_WEBSITE_URL
#define ORLITH_WEBSITE_URL "https://orlithtools.example"
#endif
#ifndef ORLITH_WEBSITE_HOST
#define ORLITH_WEBSITE_HOST "orlithtools.example"
#endif

namespace {

// One opener for the whole process, made on first use. It is returned by reference so that
// setUrlOpener() can replace it.
BrandWindow::UrlOpener& urlOpener() {
    static BrandWindow::UrlOpener opener = [](const QUrl& url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

// The logo turned slightly anticlockwise, casting an accent shadow.
class TiltedLogo : public QWidget {
public:
    static constexpr qreal logoSize = 205;

    explicit TiltedLogo(QWidget* parent)
        : QWidget(parent) {
        // Room for the rotated square: 205 × (cos 6° + sin 6°) < 226.
        setFixedSize(228, 228);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(Brand::withOpacity(Brand::accent(), 0.34));
        shadow->setBlurRadius(25);
        shadow->setOffset(0, 12);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        // The origin goes to the centre before the rotation, so the logo turns about its own
        // middle; drawing from minus half its size then centres it there.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(-6);
        p.drawPixmap(QPointF(-logoSize / 2, -logoSize / 2),
                     Brand::logoPixmap(logoSize, devicePixelRatioF()));
    }
};

// Three thin accent rings with the tilted logo in their middle. Decoration only.
class Emblem : public QWidget {
public:
    explicit Emblem(QWidget* parent)
        : QWidget(parent)
        , m_logo(new TiltedLogo(this)) {
        setObjectName(u"BrandEmblem"_s);
        setFixedWidth(275);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Brand::markDecorative(this);
        Brand::markDecorative(m_logo);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // The logo is in no layout, so it is centred by hand on each resize: in the fixed width of
        // 275, the 228 wide logo stands at x = 23.
        m_logo->move((width() - m_logo->width()) / 2, (height() - m_logo->height()) / 2);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Brand::withOpacity(Brand::accent(), 0.13), 1));
        p.setBrush(Qt::NoBrush);
        const QPointF centre(width() / 2.0, height() / 2.0);
        for (qreal diameter : {174.0, 214.0, 252.0}) {
            const qreal r = diameter / 2 - 0.5; // the line lies inside the circle
            p.drawEllipse(centre, r, r);
        }
    }

private:
    TiltedLogo* m_logo;
};

// "Free and one-off purchase software at " followed by the web site's host name, underlined,
// in the accent colour; the whole text is one link.
class FooterLink : public QAbstractButton {
public:
    FooterLink(const QString& host, QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(u"BrandFooterLink"_s);
        setFont(Brand::captionFont());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        Brand::markLink(this);
        setHost(host);
    }

    // The button's text is the whole sentence, which sizeHint() measures and screen readers get.
    // The host is also kept apart, because paintEvent() draws it in another colour and underlined.
    void setHost(const QString& host) {
        m_host = host;
        setText(lead() + host);
        setAccessibleName(text());
        updateGeometry();
        update();
    }

    // Translated in BrandWindow's context, since this class has no Q_OBJECT and so no context of
    // its own.
    static QString lead() { return BrandWindow::tr("Free and one-off purchase software at "); }

    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        // The two extra pixels of width leave one on each side; paintEvent() starts the text at x
        // = 1 to match.
        return {qCeil(m.horizontalAdvance(text())) + 2, qCeil(m.height()) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetricsF m(font());
        // Centres the line of text vertically: in a height of 20, a font 16 high with an ascent of
        // 12 has its baseline at 2 + 12 = 14.
        const qreal baseline = (height() - m.height()) / 2 + m.ascent();
        p.setFont(font());
        p.setPen(Brand::muted());
        p.drawText(QPointF(1, baseline), lead());
        QFont underlined = font();
        underlined.setUnderline(true);
        p.setFont(underlined);
        p.setPen(Brand::accent());
        p.drawText(QPointF(1 + m.horizontalAdvance(lead()), baseline), m_host);
        if (hasFocus()) {
            p.setPen(QPen(Brand::withOpacity(Brand::accent(), 0.5), 1));
            p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QString m_host;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::border()); }
};

} // namespace

// An empty `primary` leaves a primary button that does nothing when clicked, while an empty
// `secondary` means that no second button is made.
BrandWindow::BrandWindow(bool about, std::function<void()> primary, std::function<void()> secondary,
                         QWidget* parent)
    : QWidget(parent)
    , m_about(about)
    , m_primary(std::move(primary))
    , m_secondary(std::move(secondary))
    , m_website(defaultWebsite())
    , m_websiteHost(defaultWebsiteHost()) {
    setObjectName(about ? u"AboutContent"_s : u"WelcomeContent"_s);
    setFixedSize(width, height);
    setPalette(Brand::darkPalette());
    // paintEvent() covers the whole window itself, so Qt need not fill it first.
    setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(24, 0, 24, 0);
    mainRow->setSpacing(24);
    mainRow->addWidget(new Emblem(this));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(15);
    texts->setContentsMargins(0, 0, 0, 0);

    // The wordmark and the version share the baseline of their text.
    auto* markLine = new QHBoxLayout;
    markLine->setSpacing(10);
    QLabel* mark = Brand::wordmark(28, this);
    auto* version = new QLabel(tr("v%1").arg(QStringLiteral(ORLITH_VERSION_SHORT)), this);
    version->setObjectName(u"BrandVersion"_s);
    version->setFont(Brand::monospacedCaptionFont());
    QPalette versionPalette = version->palette();
    versionPalette.setColor(QPalette::WindowText, Brand::muted());
    version->setPalette(versionPalette);
    // The two labels are aligned by their bottom edges, so the smaller font has to be raised by
    // the difference of the descents: 8 and 3 give a bottom margin of 5. It is never negative,
    // even if the version's font has the deeper descent.
    const int descentGap =
        QFontMetrics(mark->font()).descent() - QFontMetrics(version->font()).descent();
    version->setContentsMargins(0, 0, 0, qMax(0, descentGap));
    markLine->addWidget(mark, 0, Qt::AlignBottom);
    markLine->addWidget(version, 0, Qt::AlignBottom);
    markLine->addStretch(1);
    texts->addLayout(markLine);

    // Marked before it gets its text: the accessibility layer remembers a widget's first role.
    auto* headline = new QLabel(this);
    Brand::markHeading(headline);
    headline->setText(about ? tr("Screenwriting for Linux.") : tr("Write the scene."));
    headline->setObjectName(u"BrandHeadline"_s);
    QFont headlineFont = Brand::font(42, QFont::ExtraBold);
    headlineFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.5);
    headline->setFont(headlineFont);
    headline->setWordWrap(true);
    headline->setAccessibleName(headline->text());
    texts->addWidget(headline);

    auto* subtitle = new QLabel(about ? tr("Works completely offline.\nYour files never leave "
                                           "your computer.")
                                      : tr("Write, format and export screenplays."),
                                this);
    subtitle->setObjectName(u"BrandSubtitle"_s);
    subtitle->setFont(Brand::bodyFont());
    QPalette subtitlePalette = subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, Brand::muted());
    subtitle->setPalette(subtitlePalette);
    texts->addWidget(subtitle);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_primaryButton = new BrandButton(about ? tr("Done") : tr("New Screenplay"), true, this);
    m_primaryButton->setObjectName(u"BrandPrimary"_s);
    connect(m_primaryButton, &QPushButton::clicked, this, [this] {
        if (m_primary)
            m_primary();
    });
    buttons->addWidget(m_primaryButton, 0, Qt::AlignVCenter);
    // Tests the member and not the parameter, which was moved from in the initialiser list and can
    // no longer be relied on.
    if (m_secondary) {
        m_secondaryButton = new BrandButton(tr("Open Project…"), false, this);
        m_secondaryButton->setObjectName(u"BrandSecondary"_s);
        connect(m_secondaryButton, &QPushButton::clicked, this, [this] {
            if (m_secondary)
                m_secondary();
        });
        buttons->addWidget(m_secondaryButton, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    texts->addSpacing(7);
    texts->addLayout(buttons);
    // Kept so that setAccessory() can append below the buttons.
    m_texts = texts;

    auto* textBox = new QWidget(this);
    textBox->setLayout(texts);
    mainRow->addWidget(textBox, 1, Qt::AlignVCenter);
    column->addLayout(mainRow, 1);

    column->addWidget(new Divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(26, 0, 26, 0);
    auto* link = new FooterLink(m_websiteHost, this);
    // FooterLink is local to this file, and setWebsite() casts this pointer back to it without a
    // check, so nothing but a FooterLink may be stored here.
    m_footerLink = link;
    connect(link, &QAbstractButton::clicked, this, [this] { openWebsite(); });
    footer->addWidget(link, 0, Qt::AlignLeft | Qt::AlignVCenter);
    footer->addStretch(1);
    auto* footerBox = new QWidget(this);
    footerBox->setFixedHeight(52);
    footerBox->setLayout(footer);
    column->addWidget(footerBox);

    // Return is the default action of the window, wherever focus is.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The return action is asked first on each key press; the primary button is clicked
            // only when there is none or it returns false.
            if (!m_returnAction || !m_returnAction())
                m_primaryButton->click();
        });
    }
    // The About window is read and put away: Escape is Done, as in any dialog. (The welcome
    // window stays: it is all there is until a screenplay opens.)
    if (about) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, m_primaryButton, &QPushButton::click);
    }
}

// Adds the widget below the buttons and makes it part of this window, which then deletes it with
// its other children. A second call adds another widget and leaves the first in place. Null is
// ignored.
void BrandWindow::setAccessory(QWidget* widget) {
    if (!widget || !m_texts)
        return;
    widget->setParent(this);
    m_texts->addWidget(widget);
}

QString BrandWindow::defaultWebsite() {
    return QString::fromUtf8(ORLITH_WEBSITE_URL);
}
QString BrandWindow::defaultWebsiteHost() {
    return QString::fromUtf8(ORLITH_WEBSITE_HOST);
}

// Gives the parsed address if it is a complete http or https one, otherwise nothing. An address
// without a scheme is read as a plain path with no host, so it is refused too.
std::optional<QUrl> BrandWindow::websiteUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // Only web addresses: a misconfigured setting must not launch a local file or program.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // The host test alone is not enough, as an ftp address also has a host.
    const QString scheme = url.scheme().toLower();
    if (scheme != "https"_L1 && scheme != "http"_L1)
        return std::nullopt;
    return url;
}

// The address is stored unchecked; openWebsite() checks it at each click. The host is only the
// text to show and is not taken from the address.
void BrandWindow::setWebsite(const QString& address, const QString& host) {
    m_website = address;
    m_websiteHost = host;
    static_cast<FooterLink*>(m_footerLink)->setHost(host);
}

// True means that the address was accepted and handed to the opener; false means that nothing was
// opened.
bool BrandWindow::openWebsite() {
    const auto url = websiteUrl(m_website);
    if (!url)
        return false;
    urlOpener()(*url);
    return true;
}

// Takes effect for all windows at once. An empty opener brings back the desktop's own, so the
// stored one can always be called.
void BrandWindow::setUrlOpener(UrlOpener opener) {
    urlOpener() =
        opener ? std::move(opener) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void BrandWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // In this class the plain names `width` and `height` are its own size values, as the
    // constructor uses them, so QWidget's functions must be called by their qualified names.
    QLinearGradient base(QPointF(0, 0), QPointF(this->QWidget::width(), this->QWidget::height()));
    base.setColorAt(0.0, Brand::panel());
    base.setColorAt(0.5, Brand::ink());
    base.setColorAt(1.0, Qt::black);
    p.fillRect(rect(), base);

    // Painted over the base, centred on the middle of the left edge and fading to nothing 410
    // pixels away.
    QRadialGradient glow(QPointF(0, this->QWidget::height() / 2.0), 410);
    glow.setColorAt(0.0, Brand::withOpacity(Brand::accent(), 0.21));
    glow.setColorAt(1.0, Qt::transparent);
    p.fillRect(rect(), glow);
}

void BrandWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Only remembers where the button went down; mouseMoveEvent() decides whether this becomes a
    // drag.
    m_pressedAt = event->globalPosition().toPoint();
}

void BrandWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->globalPosition().toPoint();
    // The move starts with a drag, not with the press: a window manager that is told to move
    // the window takes the keyboard until the move ends, and after a plain click it may wait
    // for a second one, with every key going to it meanwhile.
    if (m_pressedAt && (at - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        // Taking the press position out of the member means the system move is tried only once per
        // press; later moves skip this block.
        const QPoint pressed = *std::exchange(m_pressedAt, std::nullopt);
        // Let the window manager move the window; some platforms refuse, so fall back to
        // moving it ourselves.
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove())
            return;
        // Measured from the press and not from the present position, so the window catches up with
        // the distance already dragged. Pressed at x = 500 with the frame at 300, the offset is
        // 200, and a pointer at 520 puts the window at 320.
        m_dragOffset = pressed - window()->frameGeometry().topLeft();
    }
    // Set only when the system move was not available, so the window is never moved from both
    // sides.
    if (m_dragOffset)
        window()->move(at - *m_dragOffset);
}

void BrandWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Both are cleared, so that moves after the release cannot carry on the old drag.
    m_pressedAt.reset();
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}
