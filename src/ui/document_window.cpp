/*
 * Puts one document and its content widget in a top-level window. Signals carry the document's
 * name and edited state into the title, while activation and close events go the other way. The
 * document is held by a QPointer and may go first, so the handlers test it before use. From
 * constructor to destructor the window is also the document's prompter, answering through
 * callbacks that run once the user has decided.
 */
#include "ui/document_window.h"

#include "document/script_document.h"
#include "theme/brand.h"
#include "ui/document_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

DocumentWindow::DocumentWindow(ScriptDocument* document, QWidget* content)
    : m_document(document) {
    // The application's palette, on the ink of the writing window, so the menu bar reads as
    // part of it.
    QPalette palette = Brand::darkPalette();
    palette.setColor(QPalette::Window, Brand::ink());
    palette.setColor(QPalette::Highlight, Brand::accent().darker(170));
    setPalette(palette);
    setAutoFillBackground(true);
    if (!content)
        content = new QWidget;
    content->setMinimumSize(minimumContentSize);
    setCentralWidget(content);
    // Without a document there is no prompter or connection, and updateTitle leaves the title
    // alone.
    if (document) {
        document->setPrompter(this);
        connect(document, &ScriptDocument::displayNameChanged, this, &DocumentWindow::updateTitle);
        connect(document, &ScriptDocument::editedChanged, this, &DocumentWindow::updateTitle);
    }
    // The signals report later changes only, so the first title is set here.
    updateTitle();
    fitToContent();
}

// The document can outlive its window, so it must not keep a prompter that is gone.
DocumentWindow::~DocumentWindow() {
    if (m_document)
        m_document->setPrompter(nullptr);
}

ScriptDocument* DocumentWindow::document() const {
    return m_document.data();
}

// Without the null test, asking for nullptr would match a window whose document is already gone.
DocumentWindow* DocumentWindow::of(const ScriptDocument* document) {
    if (!document)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<DocumentWindow*>(widget);
        if (window && window->m_document.data() == document)
            return window;
    }
    return nullptr;
}

void DocumentWindow::askExportPath(const QString& caption, const QString& proposed,
                                   const QString& filter, const QString& extension,
                                   std::function<void(QString)> done) {
    DocumentController::askSavePathAsync(this, caption, proposed, filter, extension,
                                         std::move(done));
}

void DocumentWindow::askPrintOptions(std::function<void(std::optional<PrintOptions>)> done) {
    auto* sheet = new QDialog(this);
    sheet->setObjectName(u"PrintOptionsSheet"_s);
    sheet->setWindowTitle(tr("Export PDF"));
    // The deletion waits for the event loop, so the check boxes still exist when the finished
    // handler reads them.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(tr("This screenplay holds notes or an outline, which the pages "
                                    "leave out unless you choose to print them."),
                                 sheet));
    auto* notes = new QCheckBox(tr("Print &notes"), sheet);
    auto* sections = new QCheckBox(tr("Print &sections"), sheet);
    auto* synopses = new QCheckBox(tr("Print s&ynopses"), sheet);
    for (QCheckBox* box : {notes, sections, synopses})
        layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Continue…"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // Accepting, cancelling and dismissing all end in finished, so one handler covers them;
    // nullopt stands for cancelled.
    connect(
        sheet, &QDialog::finished, sheet,
        [done = std::move(done), notes, sections, synopses](int result) {
            if (result != QDialog::Accepted) {
                done(std::nullopt);
                return;
            }
            done(PrintOptions{notes->isChecked(), sections->isChecked(), synopses->isChecked()});
        });
    // open() returns at once: the answer arrives through `done`, after this method has ended.
    sheet->open();
}

// The window's size includes the menu bar, so its height is added: a bar of 22 gives 1060 by 777
// and a minimum of 790 by 532. The constructor runs this before there is a bar, so it has to run
// again once one is added.
void DocumentWindow::fitToContent() {
    const int bar = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    setMinimumSize(minimumContentSize.width(), minimumContentSize.height() + bar);
    resize(contentSize.width(), contentSize.height() + bar);
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a screen 800 wide, centring a width of 1060 would put the left edge near -130; the
        // max below brings it back to the screen's edge.
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        // A window larger than the screen keeps its title bar within reach.
        move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
    }
}

void DocumentWindow::cascadeFrom(const QWidget* previous) {
    if (!previous)
        return;
    QScreen* screen = previous->screen() ? previous->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect before = previous->frameGeometry();
    // This window is not shown yet: its frame is taken to be as thick as the other's.
    const QSize frame = size() + (before.size() - previous->size());
    // Along a side too short for the window there is no room to step.
    const int roomX = std::max(0, area.width() - frame.width());
    const int roomY = std::max(0, area.height() - frame.height());
    // Offsets count from the available area's corner, so screens that do not begin at 0,0 work
    // too. With room for 860 by 257, a window at 420,128 is followed by one at 448,156; after one
    // at y 240 the next would be at 268, past 257, and starts again at the corner.
    QPoint next =
        before.topLeft() - area.topLeft() +
        QPoint(roomX >= cascadeStep ? cascadeStep : 0, roomY >= cascadeStep ? cascadeStep : 0);
    if (next.x() < 0 || next.y() < 0 || next.x() > roomX || next.y() > roomY)
        next = QPoint();
    move(area.topLeft() + next);
}

QString DocumentWindow::shownName(const QString& name) {
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QChar& c = shown[i];
        const char16_t u = c.unicode();
        // A valid pair is stepped over whole; otherwise its low half would be taken for a lone
        // surrogate on the next turn.
        if (c.isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) { // a byte of a file name that is no character
            c = QChar(QChar::ReplacementCharacter);
            continue;
        }
        // The control pictures lie in the same order as the controls, so a tab, 0x09, becomes
        // U+2409.
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if ((u >= 0x80 && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
                 (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            c = QChar(QChar::ReplacementCharacter);
    }
    return shown;
}

void DocumentWindow::updateTitle() {
    if (!m_document)
        return;
    // "[*]" is where the window shows the edited marker; a "[*]" of the name's own is not.
    setWindowTitle(shownName(m_document->displayName()).replace(u"[*]"_s, u"[\u2217]"_s) +
                   u"[*]"_s);
    // Comes after the title, whose "[*]" is the place where Qt shows the marker.
    setWindowModified(m_document->isEdited());
}

// The request may remove the document, so m_document is not touched after it. A refusal ignores
// the event, which keeps the window open.
void DocumentWindow::closeEvent(QCloseEvent* event) {
    if (!m_closeRequest || !m_document) {
        QMainWindow::closeEvent(event);
        return;
    }
    if (!m_closeRequest()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Gaining and losing activation arrive as the same event type; isActiveWindow() tells them apart.
// Leaving the window autosaves its document.
void DocumentWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_document)
        return;
    if (isActiveWindow()) {
        emit activated();
    } else {
        m_document->autosave();
    }
}
