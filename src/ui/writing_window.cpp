/*
 * Builds the main writing window around a script document: a toolbar, a scene navigator, the page
 * with its editor, index cards and a status bar, stacked in one constructor. Control runs from the
 * widgets into the document or the text view, and the document's signals come back to the show…
 * methods, which copy its state into the controls. Title page edits gather in m_page and reach the
 * script when the sheet reports Done. The constructor's order matters, because later steps use the
 * editor, page column and status labels made by earlier ones. Focus mode, zoom, the paper page and
 * the index cards all act on that same set of widgets.
 */
#include "ui/writing_window.h"

#include "document/script_document.h"
#include "document/script_pages.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "editor/view_modes.h"
#include "formats/file_formats.h"
#include "theme/brand.h"
#include "ui/alert_box.h"
#include "ui/brand/brand_button.h"
#include "ui/editor_zoom.h"
#include "ui/find_bar.h"
#include "ui/index_cards.h"
#include "ui/info_bar.h"
#include "ui/scene_navigator.h"
#include "ui/title_page_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Shared by the page's fill, the editor's mask and the outline in PageFrame; the three curves fit
// each other because they start from this one value.
constexpr qreal pageRadius = 12;
constexpr int pagePadding = 20;

// A widget that only paints: a fill, a gradient, a line.
class Painted : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRect&)>;
    Painted(Painter painter, QWidget* parent)
        : QWidget(parent)
        , m_painter(std::move(painter)) {}

protected:
    // The painter gets the whole widget rectangle and not the exposed part, so a gradient keeps
    // its place when only a strip is repainted.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_painter(p, rect());
    }

private:
    Painter m_painter;
};

// Spreads the colours evenly from the left edge to the right. Both callers pass three, which makes
// the step 1 / (3 - 1) = 0.5 and puts the stops at 0, 0.5 and 1. The list should hold at least two
// colours, since the step divides by one less than their number.
QLinearGradient horizontalGradient(const QRect& r, std::initializer_list<QColor> colours) {
    QLinearGradient g(r.topLeft(), r.topRight());
    const qreal step = 1.0 / (qsizetype(colours.size()) - 1);
    qreal at = 0;
    for (const QColor& c : colours) {
        g.setColorAt(at, c);
        at += step;
    }
    return g;
}

// The logo as a plain button: no bezel, no background.
class LogoButton : public QAbstractButton {
public:
    explicit LogoButton(QWidget* parent)
        : QAbstractButton(parent) {
        setObjectName(u"LogoButton"_s);
        setFixedSize(42, 42);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(WritingWindow::tr("About OrlithScripts"));
        setToolTip(WritingWindow::tr("About OrlithScripts"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The opacity stays set on the painter, so while the button is held down the focus ring
        // below is dimmed along with the logo.
        if (isDown())
            p.setOpacity(0.72);
        // The pixel ratio is read at every paint, so the logo is asked for at the density of the
        // screen the window is on at that moment.
        p.drawPixmap(0, 0, Brand::logoPixmap(42, devicePixelRatioF()));
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Brand::accent(), 1.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
        }
    }
};

// The page the user writes on: `page` in a rounded rectangle, the editor inside it clipped to
// the shape, and an outline on top that lets clicks through.
class PageFrame : public QWidget {
public:
    // Takes over `content` by making it a child, and creates the outline after it so that the
    // outline starts out on top. There is no layout; resizeEvent places both by hand.
    PageFrame(QWidget* content, QWidget* parent)
        : QWidget(parent)
        , m_content(content) {
        setObjectName(u"PageColumn"_s);
        content->setParent(this);
        m_outline = new Painted(
            [](QPainter& p, const QRect& r) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Brand::border(), 1));
                p.setBrush(Qt::NoBrush);
                // A pen one unit wide is centred on its path, so the half-unit inset keeps the
                // line inside the widget. The radius shrinks by the same half to stay concentric
                // with the fill.
                p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), pageRadius - 0.5,
                                  pageRadius - 0.5);
            },
            this);
        m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), pageRadius, pageRadius);
        p.fillPath(shape, m_paper ? QColor(Qt::white) : Brand::page());
    }

public:
    // Changes the fill behind the editor and nothing in the text; WritingWindow::setPaperPage
    // tells the view modes about the same choice.
    void setPaper(bool paper) {
        m_paper = paper;
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_content->setGeometry(rect());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), pageRadius, pageRadius);
        // The editor is a rectangular child and would cover the rounded corners painted
        // underneath, so it is cut to the same shape. A region has whole-pixel edges; the smooth
        // outline is drawn over them.
        m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        m_outline->setGeometry(rect());
        // Other children, such as the go-to bar, share this parent, so creation order alone does
        // not keep the outline on top. It may lie over them because it takes no mouse events and
        // paints just the border.
        m_outline->raise();
    }

private:
    QWidget* m_content;
    QWidget* m_outline;
    bool m_paper = false;
};

// Fills the rest of the main area and centres the page column in it: at most 630 wide, 20 in
// from every edge, the full height.
class EditorArea : public QWidget {
public:
    // Takes over `page` as a child and places it in resizeEvent, without a layout. The Expanding
    // policy is what lets the area take the room left in the main row.
    EditorArea(QWidget* page, QWidget* parent)
        : QWidget(parent)
        , m_page(page) {
        page->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Just the padding, so the window can become narrower than the page's preferred width;
    // resizeEvent then shrinks the page.
    QSize minimumSizeHint() const override { return {2 * pagePadding, 2 * pagePadding}; }
    QSize sizeHint() const override { return {m_width + 2 * pagePadding, 400}; }
    // The page's widest, which the zoom scales.
    void setPageWidth(int width) {
        m_width = width;
        updateGeometry();
        // updateGeometry only asks the layout to look again, and when the area's own size stays
        // the same no resize event follows. The handler is therefore called directly; it ignores
        // its argument, so null will do.
        resizeEvent(nullptr);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QRect inner = rect().adjusted(pagePadding, pagePadding, -pagePadding, -pagePadding);
        // With m_width at 630 and an area 1000 wide, the inner width is 960 and the page starts at
        // 20 + (960 - 630) / 2 = 185. In an area 400 wide the page takes the whole inner 360 and
        // starts at 20. Below 40 the inner width is negative and is held at 0.
        const int width = qMin(m_width, qMax(0, inner.width()));
        m_page->setGeometry(inner.left() + (inner.width() - width) / 2, inner.top(), width,
                            qMax(0, inner.height()));
    }

private:
    QWidget* m_page;
    // A starting value; applyZoom replaces it through setPageWidth before the window's constructor
    // ends.
    int m_width = WritingWindow::pageMaximumWidth;
};

// The picker's chevron: the styled drop-down has no arrow of its own.
class PickerBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The box paints itself first and the chevron goes on top. Its centre is 14 from the right
    // edge, inside the 22 that the style sheet gives the drop-down.
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Brand::muted(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c(width() - 14, height() / 2.0);
        p.drawPolyline(
            QPolygonF({c + QPointF(-3.5, -1.5), c + QPointF(0, 2), c + QPointF(3.5, -1.5)}));
    }
};

// A one-line caption that shortens itself with "…" to the room it is given, instead of
// widening the window.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The whole text is kept apart because text() holds the shortened form after eliding. A later,
    // wider size can then show more of it, and the tool tip shows it in full.
    void setFullText(const QString& text) {
        m_full = text;
        setToolTip(text);
        elide();
    }
    // A minimum width of zero lets the layout squeeze the label below the length of its text; the
    // height stays QLabel's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    QString m_full;
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }
};

} // namespace

// `document` may be null: the steps here that call into it or connect to its signals test it
// first. State is read once at the end, after the widgets and connections exist.
WritingWindow::WritingWindow(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document) {
    setObjectName(u"WritingWindow"_s);
    setMinimumSize(minimumContentSize);
    // Always dark, with the accent as the tint of every control inside.
    QPalette palette = Brand::darkPalette();
    palette.setColor(QPalette::Window, Brand::ink());
    palette.setColor(QPalette::Highlight, Brand::accent());
    palette.setColor(QPalette::HighlightedText, Brand::ink());
    setPalette(palette);
    setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Toolbar.
    m_toolbar = new Painted(
        [](QPainter& p, const QRect& r) {
            p.fillRect(r, horizontalGradient(r, {Brand::withOpacity(Brand::accent(), 0.1),
                                                 Brand::panel(), Brand::ink()}));
        },
        this);
    m_toolbar->setObjectName(u"Toolbar"_s);
    m_toolbar->setFixedHeight(toolbarHeight);
    auto* tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(20, 0, 20, 0);
    tools->setSpacing(11);
    m_logoButton = new LogoButton(m_toolbar);
    // The cast gives connect the base class that declares clicked(); LogoButton itself is known in
    // this file alone.
    connect(static_cast<QAbstractButton*>(m_logoButton), &QAbstractButton::clicked, this,
            &WritingWindow::aboutRequested);
    tools->addWidget(m_logoButton, 0, Qt::AlignVCenter);
    tools->addWidget(Brand::wordmark(23, m_toolbar), 0, Qt::AlignVCenter);
    tools->addStretch(1);

    auto* pickerLabel = new QLabel(tr("Element"), m_toolbar);
    m_picker = new PickerBox(m_toolbar);
    m_picker->setObjectName(u"ElementPicker"_s);
    m_picker->setAccessibleName(tr("Element"));
    pickerLabel->setBuddy(m_picker);
    // The seven kinds that print, then the outline's and the notes', so the box always names
    // the paragraph the caret is in.
    for (Element element : Element::everyKind())
        m_picker->addItem(element.title()); // element titles are shown as they are
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_picker->setFocusPolicy(Qt::TabFocus);
    // activated comes from the user's choice and not from setCurrentIndex, so showActiveElement
    // can move the picker without applying an element to the text.
    connect(m_picker, &QComboBox::activated, this, &WritingWindow::choose);
    // The right padding of 26 keeps the item's text clear of the 22-wide drop-down, where
    // PickerBox draws its chevron in place of the arrow image switched off here.
    m_picker->setStyleSheet(uR"(
        QComboBox { background: %1; color: white; border: 1px solid %2; border-radius: 6px;
                    padding: 4px 26px 4px 9px; min-height: 20px; }
        QComboBox:focus { border-color: %3; }
        QComboBox::drop-down { border: none; width: 22px; }
        QComboBox::down-arrow { image: none; }
        QComboBox QAbstractItemView { background: %1; color: white; border: 1px solid %2;
                                      selection-background-color: %3; selection-color: %4;
                                      outline: none; }
    )"_s.arg(Brand::page().name(), Brand::styleSheetColor(Brand::border()), Brand::accent().name(),
             Brand::ink().name()));
    tools->addWidget(pickerLabel, 0, Qt::AlignVCenter);
    tools->addWidget(m_picker, 0, Qt::AlignVCenter);

    m_titleButton = new BrandButton(tr("Title Page"), false, m_toolbar);
    m_titleButton->setObjectName(u"TitlePageButton"_s);
    m_titleButton->setFocusPolicy(Qt::TabFocus);
    connect(m_titleButton, &QPushButton::clicked, this, [this] {
        if (!m_document)
            return;
        // showTitleSheet fills the sheet from m_page, so the working copy has to be taken from the
        // script before the document is told to show the title page.
        m_page = m_document->script().titlePage;
        m_document->setShowTitle(true);
    });
    tools->addWidget(m_titleButton, 0, Qt::AlignVCenter);

    // One entry supplies both the button's text and the format it exports. The click handler keeps
    // the pointer, so the entry must exist and outlive the window.
    const FileFormat* pdf = Formats::forExtension(u"pdf");
    m_exportButton = new BrandButton(pdf->menuText, true, m_toolbar);
    m_exportButton->setObjectName(u"ExportButton"_s);
    m_exportButton->setFocusPolicy(Qt::TabFocus);
    connect(m_exportButton, &QPushButton::clicked, this, [this, pdf] {
        if (m_document)
            m_document->exportAs(*pdf);
    });
    tools->addWidget(m_exportButton, 0, Qt::AlignVCenter);
    stack->addWidget(m_toolbar);

    // The rule under the toolbar.
    auto* rule = new Painted(
        [](QPainter& p, const QRect& r) {
            p.fillRect(r, horizontalGradient(r, {Brand::withOpacity(Brand::accent(), 0.54),
                                                 Brand::border(), QColor(Qt::transparent)}));
        },
        this);
    rule->setObjectName(u"ToolbarRule"_s);
    // Kept as a member so that setFocusMode can hide the rule together with the toolbar; the line
    // beside the navigator is kept for the same reason.
    m_toolbarRule = rule;
    rule->setFixedHeight(1);
    stack->addWidget(rule);

    // Main area: navigator, a line, the page.
    auto* main = new QHBoxLayout;
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    m_navigator = new SceneNavigator(document, this);
    m_navigator->setFixedWidth(navigatorWidth);
    QPalette navigatorPalette = m_navigator->palette();
    navigatorPalette.setColor(QPalette::Window, Brand::panel());
    m_navigator->setPalette(navigatorPalette);
    // Without auto-fill a child widget does not paint its palette's Window colour, and the
    // window's background would show instead of the panel colour.
    m_navigator->setAutoFillBackground(true);
    main->addWidget(m_navigator);
    auto* line =
        new Painted([](QPainter& p, const QRect& r) { p.fillRect(r, Brand::border()); }, this);
    line->setFixedWidth(1);
    m_navigatorLine = line;
    main->addWidget(line);

    // Created without a parent: PageFrame adopts the editor, and EditorArea then adopts the frame,
    // so the whole chain ends up owned by this window.
    m_editor = new ScriptEditor(document);
    // The page colour behind the editor is the paper; the editor paints none of its own.
    if (QTextEdit* text = m_editor->textView()) {
        QPalette paper = text->palette();
        paper.setColor(QPalette::Base, Qt::transparent);
        text->setPalette(paper);
        // The viewport is the widget the text is painted on, so its own fill has to go as well as
        // the Base colour for the frame's page colour to show through.
        text->viewport()->setAutoFillBackground(false);
        text->setFrameShape(QFrame::NoFrame);
        text->verticalScrollBar()->setStyleSheet(Brand::scrollBarStyleSheet());
    }
    auto* frame = new PageFrame(m_editor, nullptr);
    m_pageColumn = frame;
    m_editorArea = new EditorArea(frame, this);
    main->addWidget(m_editorArea, 1);
    m_cards = new IndexCards(document, this);
    m_cards->setMinimumWidth(IndexCardView::cardSize.width() + 2 * 15 + 20);
    QPalette cardsPalette = m_cards->palette();
    cardsPalette.setColor(QPalette::Window, Brand::panel());
    m_cards->setPalette(cardsPalette);
    m_cards->setAutoFillBackground(true);
    // The cards start hidden and leave their stretch unused; showIndexCards changes the page
    // area's stretch when they appear.
    m_cards->hide();
    // Beside the cards the page keeps its width where the window has room; they take the rest.
    main->addWidget(m_cards, 1);
    m_mainRow = main;
    stack->addLayout(main, 1);
    // The view is the connection's context, so the connection ends with it. The guarded pointer
    // turns null if the document goes first, and a paragraph number is used only while the view
    // still shows the document it belongs to. Unlike a choice in the navigator, a chosen card also
    // hands the keys to the text.
    connect(m_cards, &IndexCards::sceneChosen, m_editor->textView(),
            [view = m_editor->textView(),
             document = QPointer<ScriptDocument>(document)](int paragraph) {
                if (document && view->scriptDocument() == document) {
                    view->jump(paragraph);
                    view->setFocus();
                }
            });
    // A chosen scene is shown by the editor while it shows this document.
    connect(m_navigator, &SceneNavigator::sceneChosen, m_editor->textView(),
            [view = m_editor->textView(),
             document = QPointer<ScriptDocument>(document)](int paragraph) {
                if (document && view->scriptDocument() == document)
                    view->jump(paragraph);
            });
    // The navigator marks the caret's scene and keeps it in view.
    connect(m_editor->textView(), &QTextEdit::cursorPositionChanged, this,
            &WritingWindow::followCaret);
    m_findBar = new FindBar(document, m_editor->textView(), this);
    stack->insertWidget(stack->indexOf(rule) + 1, m_findBar);
    // What came back after a crash, whole, until the writer dismisses it.
    m_infoBar = new InfoBar(this);
    m_infoBar->setVisible(document && !document->recoveryNote().isEmpty());
    if (document)
        m_infoBar->setText(document->recoveryNote());
    // Inserted at the same index as the find bar just before, which pushes that one down: from the
    // top come the rule, the information bar, the find bar and the main row.
    stack->insertWidget(stack->indexOf(rule) + 1, m_infoBar);
    connect(&EditorZoom::instance(), &EditorZoom::changed, this, &WritingWindow::applyZoom);

    // Status bar.
    m_statusBar =
        new Painted([](QPainter& p, const QRect& r) { p.fillRect(r, Brand::panel()); }, this);
    m_statusBar->setObjectName(u"StatusBar"_s);
    m_statusBar->setFixedHeight(statusBarHeight);
    auto* status = new QHBoxLayout(m_statusBar);
    status->setContentsMargins(20, 0, 20, 0);
    m_statusElement = Brand::captionLabel(QString(), Brand::accent(), m_statusBar);
    m_statusElement->setObjectName(u"StatusElement"_s);
    status->addWidget(m_statusElement, 0, Qt::AlignVCenter);
    status->addSpacing(24);
    m_statusPages = Brand::captionLabel(QString(), Brand::muted(), m_statusBar);
    m_statusPages->setObjectName(u"StatusPages"_s);
    status->addWidget(m_statusPages, 0, Qt::AlignVCenter);
    // What an import left out follows the element, said once and out of the way: it stands in
    // the hint's place until the writer's first change.
    auto* note = new ElidedLabel(m_statusBar);
    note->setFont(Brand::captionFont());
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, Brand::muted());
    note->setPalette(notePalette);
    note->setObjectName(u"StatusNote"_s);
    // The label's size hint changes each time it shortens its text, so the layout must not follow
    // it. Width is shared by stretch instead, four parts for the note to one for the gap after it.
    note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusNote = note;
    status->addSpacing(24);
    status->addWidget(m_statusNote, 4, Qt::AlignVCenter);
    status->addStretch(1);
    m_statusWarning = Brand::captionLabel(QString(), Brand::misspelt(), m_statusBar);
    m_statusWarning->setObjectName(u"StatusWarning"_s);
    m_statusWarning->hide();
    status->addWidget(m_statusWarning, 0, Qt::AlignVCenter);
    m_warningTimer = new QTimer(this);
    m_warningTimer->setObjectName(u"WarningTimer"_s);
    m_warningTimer->setSingleShot(true);
    m_warningTimer->setInterval(12000);
    connect(m_warningTimer, &QTimer::timeout, this, [this] {
        m_statusWarning->hide();
        // The warning took the hint's place; the hint comes back unless the import note is
        // standing there.
        m_statusHint->setVisible(!m_statusNote->isVisible());
    });
    m_statusZoom = Brand::captionLabel(QString(), Brand::muted(), m_statusBar);
    m_statusZoom->setObjectName(u"StatusZoom"_s);
    m_statusZoom->hide();
    status->addWidget(m_statusZoom, 0, Qt::AlignVCenter);
    status->addSpacing(16);
    m_statusHint = Brand::captionLabel(tr("Tab changes element · Return continues"), Brand::muted(),
                                       m_statusBar);
    m_statusHint->setObjectName(u"StatusHint"_s);
    status->addWidget(m_statusHint, 0, Qt::AlignVCenter);
    // Hidden unless there is an import note. When there is one, the connection to scriptChanged
    // lasts until the first change, where endImportNote removes it.
    m_statusNote->hide();
    if (document && !document->importNote().isEmpty()) {
        note->setFullText(document->importNote());
        m_statusNote->show();
        m_statusHint->hide();
        connect(document, &ScriptDocument::scriptChanged, this, &WritingWindow::endImportNote);
    }
    // What an export could not hold is said whole, in the information bar, until dismissed: a
    // list of changed scene numbers does not fit a status bar. A message already there stays.
    if (document) {
        // An empty text means there is nothing to tell. Otherwise a message still on show is kept
        // and the new one follows after a blank line; one the writer has dismissed is not brought
        // back, because the bar's text counts only while it is visible.
        connect(document, &ScriptDocument::exported, this,
                [this](const QString&, const QString& text) {
                    if (text.isEmpty())
                        return;
                    const QString shown = m_infoBar->isVisible() ? m_infoBar->text() : QString();
                    m_infoBar->setText(shown.isEmpty() ? text : shown + u"\n\n"_s + text);
                    m_infoBar->show();
                });
    }
    stack->addWidget(m_statusBar);

    // The sheet and the alert belong to the window but are windows of their own, so the
    // window's accent tint does not reach them.
    m_sheet = new TitlePageSheet(this);
    // Each edit replaces the whole working copy, so Done can store m_page without asking the sheet
    // again.
    connect(m_sheet, &TitlePageSheet::pageEdited, this, [this](const TitlePage& p) { m_page = p; });
    connect(m_sheet, &TitlePageSheet::doneChosen, this, [this] {
        if (!m_document)
            return;
        // The page is stored before the sheet is told to close, so whoever reacts to the closing
        // finds the new title page in the script.
        m_document->setTitlePage(m_page);
        m_document->setShowTitle(false);
    });
    // Cancel leaves the script alone. The dropped edits remain in m_page until the Title Page
    // button copies the script's page over them.
    connect(m_sheet, &TitlePageSheet::cancelChosen, this, [this] {
        if (m_document)
            m_document->setShowTitle(false);
    });

    m_alert = new AlertBox(this);
    m_alert->setObjectName(u"ExportAlert"_s);
    m_alert->setWindowTitle(tr("Couldn’t export PDF"));
    m_alert->setText(tr("Couldn’t export PDF"));
    m_alert->setWindowModality(Qt::WindowModal);
    m_alert->setPalette(Brand::darkPalette());
    m_alert->setIconPixmap(Brand::logoPixmap(64, devicePixelRatioF()));
    // Any way the alert goes away clears the problem.
    connect(m_alert, &QDialog::finished, this, [this] {
        if (m_document)
            m_document->setProblem(std::nullopt);
    });

    if (document) {
        connect(document, &ScriptDocument::activeElementChanged, this,
                &WritingWindow::showActiveElement);
        connect(document, &ScriptDocument::showTitleChanged, this, &WritingWindow::showTitleSheet);
        connect(document, &ScriptDocument::problemChanged, this, &WritingWindow::showProblem);
    }
    // The shared zoom reports changes only, so the current value is applied here by hand. It must
    // follow the creation of the editor area, which applyZoom resizes.
    applyZoom(EditorZoom::instance().percent());
    makeGoToBar();
    connect(m_editor->textView(), &ScriptTextView::pagesChanged, this,
            &WritingWindow::showPosition);
    // The signals connected above report later changes; these calls bring the controls up to the
    // state the document already has, including a title sheet or a problem that was pending before
    // the window existed.
    showActiveElement();
    showPosition();
    if (document && document->showTitle())
        showTitleSheet(true);
    if (document && document->problem())
        showProblem();
}

WritingWindow::~WritingWindow() = default;

// The picker was filled in the order of Element::everyKind(), so its index is also an index into
// that list. An index outside the list, such as the -1 of an empty choice, applies nothing.
void WritingWindow::choose(int pickerIndex) {
    const auto elements = Element::everyKind();
    if (m_document && pickerIndex >= 0 && pickerIndex < int(elements.size())) {
        m_editor->textView()->apply(elements[pickerIndex]);
    }
    // The picker always shows what the document publishes, whatever became of the choice.
    showActiveElement();
}

void WritingWindow::showActiveElement() {
    // Without a document the picker and the status bar fall back to the scene element. position()
    // serves directly as the picker's index, which holds as long as the picker keeps the order of
    // everyKind().
    const Element active = m_document ? m_document->activeElement() : Element(Element::scene);
    if (m_picker->currentIndex() != active.position()) {
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(active.position());
    }
    m_statusElement->setText(active.title());
}

// Runs when the view reports new pages and once from the constructor. The view composes the text,
// and an unchanged one leaves the label alone.
void WritingWindow::showPosition() {
    const QString text = m_editor->textView()->positionText();
    if (m_statusPages->text() != text)
        m_statusPages->setText(text);
}

namespace {

// Escape closes the go-to field and gives the page back the keys.
class GoToEscape : public QObject {
public:
    // A child of the bar, so it goes when the bar does. `back` is the widget that gets the focus
    // after Escape.
    GoToEscape(QWidget* bar, QWidget* back)
        : QObject(bar)
        , m_bar(bar)
        , m_back(back) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // The bar is hidden before the focus moves, so the focus-out that follows finds it
            // invisible and does nothing more. Returning true keeps Escape from reaching anything
            // else.
            m_bar->hide();
            m_back->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Also closes the bar when the focus leaves the field for a widget outside it. The
        // application already names the new focus widget when this event arrives, so a move within
        // the bar can be told apart.
        if (event->type() == QEvent::FocusOut && watched != m_bar && m_bar->isVisible() &&
            !m_bar->isAncestorOf(QApplication::focusWidget()))
            m_bar->hide();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_bar;
    QWidget* m_back;
};

} // namespace

// The bar floats over the page as a child of its column, outside any layout, which is why showGoTo
// and finishGoTo size and place it by hand. It needs the page column and the editor to exist.
void WritingWindow::makeGoToBar() {
    m_goToBar = new QFrame(m_pageColumn);
    m_goToBar->setObjectName(u"GoToBar"_s);
    m_goToBar->setStyleSheet(uR"(
        QFrame#GoToBar { background: %1; border: 1px solid %2; border-radius: 8px; }
        QLineEdit { background: %3; color: white; border: 1px solid %2; border-radius: 5px;
                    padding: 2px 6px; selection-background-color: %4; selection-color: %5; }
        QLineEdit:focus { border-color: %4; }
    )"_s.arg(Brand::panel().name(), u"rgba(255, 255, 255, 31)"_s, Brand::page().name(),
             Brand::accent().name(), Brand::ink().name()));
    auto* row = new QHBoxLayout(m_goToBar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_goToLabel = Brand::captionLabel(QString(), Brand::accent(), m_goToBar);
    m_goToField = new QLineEdit(m_goToBar);
    m_goToField->setObjectName(u"GoToField"_s);
    m_goToField->setFixedWidth(64);
    // QLineEdit withholds returnPressed while the validator does not accept the text, so Return on
    // an empty field or on 0 does not reach finishGoTo.
    m_goToField->setValidator(new QIntValidator(1, 999999, m_goToField));
    m_goToLabel->setBuddy(m_goToField);
    m_goToCount = Brand::captionLabel(QString(), Brand::muted(), m_goToBar);
    m_goToCount->setObjectName(u"GoToCount"_s);
    row->addWidget(m_goToLabel);
    row->addWidget(m_goToField);
    row->addWidget(m_goToCount);
    connect(m_goToField, &QLineEdit::returnPressed, this, &WritingWindow::finishGoTo);
    // A new number: the count again in place of what the last one said.
    connect(m_goToField, &QLineEdit::textEdited, this, &WritingWindow::showGoToCount);
    auto* escape = new GoToEscape(m_goToBar, m_editor->textView());
    m_goToField->installEventFilter(escape);
    m_goToBar->hide();
}

// m_goTo is set first because the count depends on it. The label and count get their texts before
// adjustSize, so the bar is measured with its final contents and then centred, 14 below the top of
// the page.
void WritingWindow::showGoTo(GoTo target) {
    m_goTo = target;
    m_goToLabel->setText(target == GoTo::page ? tr("Go to page") : tr("Go to scene"));
    showGoToCount();
    m_goToField->setAccessibleName(m_goToLabel->text());
    m_goToField->clear();
    m_goToBar->adjustSize();
    m_goToBar->move((m_pageColumn->width() - m_goToBar->width()) / 2, 14);
    m_goToBar->raise();
    m_goToBar->show();
    m_goToField->setFocus(Qt::OtherFocusReason);
}

// Counts whatever the bar is set to, pages or scenes. Without pages from the view it is 0, which
// finishGoTo treats as nowhere to go.
int WritingWindow::goToCount() const {
    const ScriptPages* pages = m_editor->textView()->pages();
    return !pages ? 0 : m_goTo == GoTo::page ? pages->pageCount() : pages->sceneCount();
}

void WritingWindow::showGoToCount() {
    m_goToCount->setText(tr("of %1").arg(goToCount()));
}

void WritingWindow::finishGoTo() {
    bool number = false;
    const int n = m_goToField->text().toInt(&number);
    if (!number)
        return;
    ScriptTextView* view = m_editor->textView();
    const int count = goToCount();
    // With 8 pages, 5 goes to page 5 and closes the bar. 12 is cut to 8: the view goes to page 8,
    // but since 12 > 8 the bar stays and names the count. With a count of 0 the target is 0, no
    // jump is tried, and it beeps.
    const int target = std::min(n, count);
    const bool gone =
        target >= 1 && (m_goTo == GoTo::page ? view->goToPage(target) : view->goToScene(target));
    if (gone && n <= count) {
        m_goToBar->hide();
        view->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Past the end: at the last one, if any, and the field says how many there are and stays
    // for another number.
    if (m_goTo == GoTo::page)
        m_goToCount->setText(count == 1 ? tr("The script has one page.")
                                        : tr("The script has %n pages.", nullptr, count));
    else
        m_goToCount->setText(count == 0   ? tr("The script has no scenes.")
                             : count == 1 ? tr("The script has one scene.")
                                          : tr("The script has %n scenes.", nullptr, count));
    // The message is wider or narrower than the count it replaces, so the bar is measured and
    // centred again at its present height on the page.
    m_goToBar->adjustSize();
    m_goToBar->move((m_pageColumn->width() - m_goToBar->width()) / 2, m_goToBar->y());
    // If the jump gave the text the focus, the event filter has already hidden the bar, so it is
    // shown again before the field takes the focus back. Selecting the number lets the next one
    // typed replace it.
    m_goToBar->show();
    m_goToBar->raise();
    m_goToField->setFocus(Qt::OtherFocusReason);
    m_goToField->selectAll();
    if (!gone)
        QApplication::beep();
}

void WritingWindow::applyZoom(int percent) {
    ScriptTextView* view = m_editor->textView();
    // The view takes a factor, so 150 percent becomes 1.5. It is set before the page width is
    // read, because that width has to be the one at the new zoom.
    view->setZoom(percent / 100.0);
    // The page as wide as the paper at the zoom, with room for the scroll bar beside it.
    static_cast<EditorArea*>(m_editorArea)
        ->setPageWidth(view->pageWidth() + view->verticalScrollBar()->sizeHint().width());
    // The zoom is named in the status bar only when it differs from EditorZoom::actual.
    if (m_statusZoom) {
        m_statusZoom->setText(tr("Zoom %1 %").arg(percent));
        m_statusZoom->setVisible(percent != EditorZoom::actual);
    }
}

// The text's block number serves as the paragraph number. It means something to the navigator only
// while the view shows this window's document, so otherwise the mark stays where it was.
void WritingWindow::followCaret() {
    ScriptTextView* view = m_editor->textView();
    if (m_document && view->scriptDocument() == m_document)
        m_navigator->setCurrentParagraph(view->textCursor().blockNumber());
}

bool WritingWindow::goToNextScene() {
    ScriptTextView* view = m_editor->textView();
    // The navigator's rows hold sections too; these keys go from scene to scene.
    const SceneListModel* rows = m_navigator->model();
    // The caret's paragraph is turned into a navigator row, and the search goes on from there. A
    // negative row means no scene follows: the caret stays, and false tells the caller so.
    const int row = rows->sceneRowAfter(m_navigator->rowOf(view->textCursor().blockNumber()));
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    view->jump(int(rows->scenes()[row].paragraph));
    return true;
}

bool WritingWindow::goToPreviousScene() {
    ScriptTextView* view = m_editor->textView();
    const SceneListModel* rows = m_navigator->model();
    const QTextCursor caret = view->textCursor();
    // With headings at paragraphs 10 and 20, a caret in paragraph 25 goes to 20, and so does one
    // in the middle of heading 20. From the very start of heading 20 it goes to 10.
    int row = rows->sceneRowAtOrBefore(m_navigator->rowOf(caret.blockNumber()));
    // Inside a scene: back to its heading; at the start of its heading: the one before.
    if (row >= 0 && rows->scenes()[row].paragraph == caret.blockNumber() &&
        caret.positionInBlock() == 0)
        row = rows->sceneRowAtOrBefore(row - 1);
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    view->jump(int(rows->scenes()[row].paragraph));
    return true;
}

// A repeated call must do nothing: a second "on" would find the cards already hidden and forget
// that they have to come back.
void WritingWindow::setFocusMode(bool on) {
    if (on == m_focusMode)
        return;
    m_focusMode = on;
    // Nothing but the page: the cards go too, and come back with the rest.
    if (on) {
        // Recorded before the cards are hidden, since showsIndexCards reads their present state.
        m_cardsBeforeFocus = showsIndexCards();
        showIndexCards(false);
    }
    for (QWidget* w :
         {m_toolbar, m_toolbarRule, static_cast<QWidget*>(m_navigator), m_navigatorLine})
        w->setVisible(!on);
    ViewModes::of(m_editor->textView())->setFocusMode(on);
    if (!on && m_cardsBeforeFocus)
        showIndexCards(true);
    // Comes last because bringing the cards back gives them the focus; after either switch the
    // writer is to be in the text.
    m_editor->textView()->setFocus(Qt::OtherFocusReason);
}

// Two places hold the look of the page: the frame paints the fill, and the view modes are told for
// the text view. Both must get the same value.
void WritingWindow::setPaperPage(bool paper) {
    m_paper = paper;
    static_cast<PageFrame*>(m_pageColumn)->setPaper(paper);
    ViewModes::of(m_editor->textView())->setPaper(paper);
}

// Takes the hint's place for the timer's 12 seconds. Starting a running timer restarts it, so a
// second warning 5 seconds after the first stays its full time and goes at 17. The tool tip
// repeats the text.
void WritingWindow::showWarning(const QString& text) {
    m_statusWarning->setText(text);
    m_statusWarning->setToolTip(text);
    m_statusWarning->show();
    m_statusHint->hide();
    m_warningTimer->start();
}

// A sheet already open is not filled again, which would put m_page over what is in its controls.
// Closing uses hide(), which does not go through the sheet's reject().
void WritingWindow::showTitleSheet(bool show) {
    if (show) {
        if (!m_sheet->isVisible()) {
            m_sheet->setPage(m_page);
            m_sheet->open();
        }
    } else if (m_sheet->isVisible()) {
        m_sheet->hide();
    }
}

void WritingWindow::endImportNote() {
    if (m_document)
        disconnect(m_document, &ScriptDocument::scriptChanged, this, &WritingWindow::endImportNote);
    m_statusNote->hide();
    // A warning may be holding the hint's place; then the hint stays hidden and the warning's
    // timer brings it back.
    m_statusHint->setVisible(!m_statusWarning->isVisible());
}

void WritingWindow::showProblem() {
    if (!m_document)
        return;
    const std::optional<QString>& problem = m_document->problem();
    // No problem any more: an alert still open is closed, and its finished signal clears the
    // document's problem as it would after a click.
    if (!problem) {
        if (m_alert->isVisible())
            m_alert->accept();
        return;
    }
    m_alert->setWindowTitle(m_document->problemTitle());
    m_alert->setText(m_document->problemTitle());
    m_alert->setInformativeText(*problem); // shown as it is, never translated nor marked up
    // An alert that is already open just takes the new texts; opening it is needed only when it is
    // not on screen.
    if (!m_alert->isVisible())
        m_alert->open();
}

// isHidden tells whether the cards themselves were hidden. isVisible would also be false while the
// window is not yet shown, and the cards would then be taken for closed.
bool WritingWindow::showsIndexCards() const {
    return m_cards && !m_cards->isHidden();
}

// Asking for the present state returns early, so the focus does not move. Otherwise the focus goes
// to the cards when they open and back to the text when they close.
void WritingWindow::showIndexCards(bool show) {
    if (!m_cards || show == showsIndexCards())
        return;
    // At stretch 0 the page area keeps to its size hint, the page width plus 40 of padding, and
    // the cards take the spare width. Back at 1, it fills the row again.
    m_mainRow->setStretchFactor(m_editorArea, show ? 0 : 1);
    m_cards->setVisible(show);
    if (show)
        m_cards->view()->setFocus();
    else if (m_editor->textView())
        m_editor->textView()->setFocus();
}
