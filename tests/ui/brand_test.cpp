/*
 * Checks the brand colours, the wordmark and logo helpers, the look and opacity of BrandButton,
 * and BrandWindow in its welcome and About forms. The tests build real widgets, drive them with
 * synthetic mouse and key events, and read the outcome from properties, grabbed pixels, or
 * callbacks that bump a counter or record a URL. Two pieces of state outlive the widgets: the
 * application's window icon and the URL opener of BrandWindow. The tests that replace them restore
 * the icon and clear the opener at their end, since later tests share the process.
 */
#include "theme/brand.h"
#include "ui/brand/brand_button.h"
#include "ui/brand/brand_window.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BrandTest : public ::testing::Test {
protected:
    // Runs before each test body, because Qt needs a QApplication before the first widget is
    // constructed.
    void SetUp() override { testApp(); }
};

TEST_F(BrandTest, PaletteValues) {
    EXPECT_EQ(Brand::accent(), Brand::accentNS());
    EXPECT_EQ(Brand::accent(), QColor::fromRgbF(0.34f, 0.83f, 1.0f));
    // The border is translucent white. Alpha is stored as an integer, so 0.12 comes back only
    // approximately.
    EXPECT_NEAR(Brand::border().alphaF(), 0.12, 0.001);
    // rgb() reports an opaque alpha byte whatever the colour's own alpha, so the mask leaves red,
    // green and blue alone.
    EXPECT_EQ(Brand::border().rgb() & 0xffffff, 0xffffffu);
}

TEST_F(BrandTest, WordmarkIsTwoRunsWithoutSpace) {
    // The label is made without a parent, so the test owns it and deletes it below.
    QLabel* mark = Brand::wordmark(23);
    const QString html = mark->text();
    // One span closes right where the next opens, which shows that no space slips in between the
    // two runs.
    EXPECT_TRUE(html.contains(u">Orlith</span><span"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"color:%1\">Scripts<"_s.arg(Brand::accent().name())));
    EXPECT_TRUE(html.contains(u"color:#ffffff\">Orlith<"_s));
    EXPECT_EQ(mark->font().pixelSize(), 23);
    EXPECT_EQ(mark->font().weight(), QFont::Bold);
    delete mark;
}

TEST_F(BrandTest, LogoFitsNonSquareIconsCentred) {
    struct Case {
        QSizeF image;
        qreal size;
        QRectF expected;
    };
    // The longer side is scaled to the square and the shorter one is centred. For 200 by 100 in 42
    // the scale is 0.21, so the height is 21 and the top is (42 - 21) / 2 = 10.5. An image without
    // width gives an empty rectangle, not a division by zero.
    const Case cases[] = {
        {{100, 100}, 42, {0, 0, 42, 42}},
        {{200, 100}, 42, {0, 10.5, 42, 21}},
        {{50, 100}, 40, {10, 0, 20, 40}},
        {{0, 100}, 40, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Brand::fitCentered(c.image, c.size), c.expected) << c.image.width();

    // A wide application icon keeps its proportions inside the square mark.
    const QIcon saved = QApplication::windowIcon();
    // At 40 pixels this icon is halved to 40 by 20, a red band from row 10 to row 30. Rows 5 and
    // 34 therefore stay transparent, while column 1 is red because the band spans the full width.
    QImage wide(80, 40, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(wide)));
    const QImage mark = Brand::logoPixmap(40).toImage();
    // The icon belongs to the whole application, so it goes back before the ASSERT, which would
    // leave the test on failure.
    QApplication::setWindowIcon(saved);
    ASSERT_EQ(mark.size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(mark.pixel(20, 5)), 0);  // above the band
    EXPECT_EQ(qAlpha(mark.pixel(20, 34)), 0); // below it
    EXPECT_EQ(mark.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(mark.pixel(1, 20), qRgb(255, 0, 0));
}

TEST_F(BrandTest, LogoIsDecorative) {
    QWidget* mark = Brand::logo(42);
    EXPECT_EQ(mark->size(), QSize(42, 42));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(mark);
    ASSERT_TRUE(a);
    // Screen readers are to pass over the logo: it is reported as invisible and has no name to
    // read out.
    EXPECT_TRUE(a->state().invisible);
    EXPECT_TRUE(a->text(QAccessible::Name).isEmpty());
    delete mark;
}

TEST_F(BrandTest, ButtonOpacityFollowsState) {
    BrandButton button(u"Go"_s, true);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.opacity(), 1.0);
    // setDown() gives the pressed state without a mouse event, so no click is involved.
    button.setDown(true);
    EXPECT_EQ(button.opacity(), 0.72);
    // Released first, so that the 0.42 comes from being disabled alone.
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.opacity(), 0.42);

    // A disabled button does not react to a click.
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0);
    // The same click on the enabled button is counted, so the zero above comes from the disabled
    // state and not from a click that missed.
    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(BrandTest, ButtonMetricsAndColours) {
    BrandButton primary(u"Export PDF…"_s, true);
    BrandButton quiet(u"Title Page"_s, false);
    for (BrandButton* b : {&primary, &quiet}) {
        EXPECT_GE(b->sizeHint().height(), 32);
        EXPECT_EQ(b->font().pixelSize(), 12);
        EXPECT_EQ(b->font().weight(), QFont::DemiBold);
        // The width is the text plus 28, that is 14 on either side, with one pixel of slack for
        // rounding.
        const int text = QFontMetrics(b->font()).horizontalAdvance(b->text());
        EXPECT_NEAR(b->sizeHint().width(), text + 28, 1);
        b->resize(b->sizeHint());
    }
    // The middle of the left padding shows the fill colour.
    const QImage p = primary.grab().toImage();
    const QImage q = quiet.grab().toImage();
    // Column 7 is halfway into the 14 pixels of left padding, clear of both the text and the
    // rounded corners.
    const QPoint probe(7, p.height() / 2);
    EXPECT_EQ(QColor(p.pixel(probe)).name(), Brand::accent().name());
    EXPECT_EQ(QColor(q.pixel(probe)).name(), Brand::page().name());
    // Pressed: the fill is drawn at 0.72 over what lies behind the button (the corner pixel,
    // outside the rounded shape, shows that).
    primary.setDown(true);
    const QImage pressed = primary.grab().toImage();
    const QColor behind = pressed.pixel(0, 0);
    const QColor seen = pressed.pixel(probe);
    // Ordinary blending: for red, 0.72 * 0.34 = 0.245 plus 0.28 times the red behind. The
    // tolerance of 0.02 is about five steps of an 8-bit channel.
    EXPECT_NEAR(seen.redF(), 0.72 * Brand::accent().redF() + 0.28 * behind.redF(), 0.02);
    EXPECT_NEAR(seen.greenF(), 0.72 * Brand::accent().greenF() + 0.28 * behind.greenF(), 0.02);
}

TEST_F(BrandTest, WelcomeAndAboutContent) {
    // Both windows below capture these by reference, so they are declared first and outlive them.
    int primaryRuns = 0, secondaryRuns = 0;
    BrandWindow welcome(
        false, [&] { ++primaryRuns; }, [&] { ++secondaryRuns; });
    EXPECT_EQ(welcome.size(), QSize(750, 386));
    // Equal minimum and maximum sizes mean the user can't resize the window.
    EXPECT_EQ(welcome.minimumSize(), welcome.maximumSize());
    ASSERT_TRUE(welcome.secondaryButton());
    EXPECT_EQ(welcome.primaryButton()->text(), u"New Screenplay"_s);
    EXPECT_TRUE(welcome.primaryButton()->primary());
    EXPECT_EQ(welcome.secondaryButton()->text(), u"Open Project…"_s);
    EXPECT_FALSE(welcome.secondaryButton()->primary());
    auto* headline = welcome.findChild<QLabel*>(u"BrandHeadline"_s);
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->text(), u"Write the scene."_s);
    EXPECT_EQ(headline->font().pixelSize(), 42);
    EXPECT_EQ(headline->font().letterSpacing(), -1.5);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(headline)->role(), QAccessible::Heading);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(welcome.footerLink())->role(),
              QAccessible::Link);
    EXPECT_EQ(welcome.findChild<QLabel*>(u"BrandSubtitle"_s)->text(),
              u"Write, format and export screenplays."_s);
    EXPECT_EQ(welcome.findChild<QLabel*>(u"BrandVersion"_s)->text(), u"v1.0"_s);

    welcome.show();
    QApplication::setActiveWindow(&welcome);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&welcome));
    QTest::mouseClick(welcome.secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(secondaryRuns, 1);
    // Return is the default action wherever focus is.
    QTest::keyClick(&welcome, Qt::Key_Return);
    EXPECT_EQ(primaryRuns, 1);
    // Escape does not start a screenplay, nor put the welcome window away.
    QTest::keyClick(&welcome, Qt::Key_Escape);
    // Still 1, from Return alone. The About window below adds to the same counter, so its Escape
    // must bring it to 2.
    EXPECT_EQ(primaryRuns, 1);
    saveGrab(&welcome, u"welcome"_s);

    // With no second callback there is no secondary button, and the accessor returns null.
    BrandWindow about(true, [&] { ++primaryRuns; });
    EXPECT_FALSE(about.secondaryButton());
    EXPECT_EQ(about.primaryButton()->text(), u"Done"_s);
    EXPECT_EQ(about.findChild<QLabel*>(u"BrandHeadline"_s)->text(), u"Screenwriting for Linux."_s);
    EXPECT_EQ(about.findChild<QLabel*>(u"BrandSubtitle"_s)->text(),
              u"Works completely offline.\nYour files never leave your computer."_s);
    saveGrab(&about, u"about"_s);
    // Escape puts the About window away, as Done does.
    about.show();
    QApplication::setActiveWindow(&about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_EQ(primaryRuns, 2);
}

TEST_F(BrandTest, WelcomeWithoutSecondaryShowsPrimaryAlone) {
    BrandWindow welcome(false, [] {});
    EXPECT_FALSE(welcome.secondaryButton());
    // The search covers all descendants, so a second button that was merely hidden would be
    // counted too.
    EXPECT_EQ(welcome.findChildren<BrandButton*>().size(), 1);
}

// Dragging the background moves the window; a click, or a hand that shakes a pixel or two,
// leaves it where it is (a window manager asked to move it on every press keeps the keyboard
// after a quick click).
TEST_F(BrandTest, WindowMovesByDraggingItsBackground) {
    BrandWindow window(false, [] {});
    window.move(100, 100);
    window.show();
    // Read back after show(), since the platform may not put the window exactly where move()
    // asked.
    const QPoint start = window.pos();
    // On the background below the logo, where the pointer is on the screen.
    const QPoint pressed = window.mapToGlobal(QPoint(40, 300));
    // Offsets are measured from the press point on the screen. The local position is worked out
    // anew for each event, because the window may have moved under the pointer since the last one.
    // A move names no changed button, only those held down. sendEvent() returns after delivery, so
    // the position can be checked at once.
    const auto send = [&](QEvent::Type type, QPoint offset, Qt::MouseButtons buttons) {
        const QPoint global = pressed + offset;
        QMouseEvent event(type, QPointF(window.mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    };
    // Half the platform's drag distance is below the threshold: with a distance of 10 the pointer
    // moves 5.
    const int shake = QApplication::startDragDistance() / 2;
    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {shake, 0}, Qt::LeftButton);
    EXPECT_EQ(window.pos(), start);
    send(QEvent::MouseButtonRelease, {shake, 0}, Qt::NoButton);
    EXPECT_EQ(window.pos(), start);

    send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 0}, Qt::LeftButton);
    send(QEvent::MouseMove, {30, 20}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {30, 20}, Qt::NoButton);
    // The window follows the total distance from the press, not the sum of the offsets: (30, 20),
    // not (60, 20). The pixels spent on reaching the threshold are not lost either.
    EXPECT_EQ(window.pos(), start + QPoint(30, 20));
}

TEST_F(BrandTest, WebsiteOpensOnlyParsableAddresses) {
    struct Case {
        QString address;
        bool opens;
    };
    const Case cases[] = {
        {u"https://orlithtools.example"_s, true},
        {u"https://orlithtools.example/apps?x=1"_s, true},
        {u"not a url"_s, false},
        {u""_s, false},
        {u"https://"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"https://exa mple.com"_s, false},
    };
    QList<QUrl> opened;
    // Takes the place of the real opener, so that no browser starts and the addresses can be
    // inspected.
    BrandWindow::setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    BrandWindow window(true, [] {});
    EXPECT_EQ(window.website(), BrandWindow::defaultWebsite());
    for (const Case& c : cases) {
        opened.clear();
        window.setWebsite(c.address, u"host"_s);
        EXPECT_EQ(window.openWebsite(), c.opens) << c.address.toStdString();
        // A refused address must not reach the opener at all, besides making openWebsite() return
        // false.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address.toStdString();
    }
    // The footer link is what opens it.
    window.setWebsite(u"https://orlithtools.example"_s, u"orlithtools.example"_s);
    opened.clear();
    window.show();
    QTest::mouseClick(window.footerLink(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front(), QUrl(u"https://orlithtools.example"_s));
    // The opener is set on the class, not on this window, and refers to the local list, so it is
    // cleared before the list goes away.
    BrandWindow::setUrlOpener({});
}

} // namespace
