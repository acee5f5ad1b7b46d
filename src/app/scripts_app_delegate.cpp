#include "app/scripts_app_delegate.h"

#include "app/termination.h"
#include "app/window_actions.h"
#include "document/script_document.h"
#include "theme/brand.h"
#include "ui/brand/brand_window.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/recent_projects.h"
#include "ui/writing_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

ScriptsAppDelegate* runningDelegate = nullptr;

} // namespace

ScriptsAppDelegate::ScriptsAppDelegate(DocumentController* documents, QObject* parent)
    : QObject(parent)
    , m_documents(documents) {
    runningDelegate = this;
    if (documents) {
        // Every document window shows a writing window; its logo asks for the About window.
        documents->setContentFactory([this](ScriptDocument* document) -> QWidget* {
            auto* content = new WritingWindow(document);
            connect(content, &WritingWindow::aboutRequested, this, &ScriptsAppDelegate::showAbout);
            return content;
        });
        connect(documents, &DocumentController::windowCreated, this,
                &ScriptsAppDelegate::installOn);
        connect(documents, &DocumentController::documentRemoved, this,
                &ScriptsAppDelegate::queueLastWindowCheck);
        RecentProjects::instance()->follow(documents);
        // Logging out or shutting down ends the program by signal: nothing typed is lost.
        saveAndQuitOnTermination();
    }
}

ScriptsAppDelegate::~ScriptsAppDelegate() {
    if (runningDelegate == this)
        runningDelegate = nullptr;
}

ScriptsAppDelegate* ScriptsAppDelegate::instance() {
    return runningDelegate;
}

void ScriptsAppDelegate::applicationDidFinishLaunching(const QStringList& files) {
    // Files given at launch count as opening already, so the welcome window does not flash up
    // while they load.
    m_opening += int(files.size());
    if ((!m_documents || m_documents->documents().isEmpty()) && m_opening == 0)
        showWelcome();
    openBatch(files);
}

void ScriptsAppDelegate::openFiles(const QStringList& files) {
    m_opening += int(files.size());
    openBatch(files);
}

// The files of one request open one after the other from the event loop; what fails is told
// once, when the last of them has been tried, so a long list of bad paths is one message and
// not a dialog for each.
void ScriptsAppDelegate::openBatch(const QStringList& files) {
    if (files.isEmpty())
        return;
    auto batch = std::make_shared<OpenBatch>();
    batch->left = int(files.size());
    for (const QString& path : files)
        QTimer::singleShot(0, this, [this, path, batch] { openOne(path, *batch); });
}

void ScriptsAppDelegate::openOne(const QString& path, OpenBatch& batch) {
    --m_opening;
    --batch.left;
    if (!m_documents)
        return;
    const Result<ScriptDocument*> opened = m_documents->openDocument(path, true);
    if (!opened.ok())
        batch.failures.append(opened.error());
    if (batch.left == 0 && !batch.failures.isEmpty()) {
        const FileError error = summary(batch.failures);
        batch.failures.clear();
        if (m_presentError)
            m_presentError(error);
        else
            m_documents->presentError(error);
    }
    if (opened.ok() && opened.value())
        hideWelcome();
    else if (m_opening == 0 && m_documents && m_documents->documents().isEmpty())
        showWelcome();
}

FileError ScriptsAppDelegate::summary(const QList<FileError>& failures) {
    if (failures.size() == 1)
        return failures.constFirst();
    // Each message names its file; the first few are shown whole.
    constexpr qsizetype shown = 5;
    QStringList lines{tr("%n files could not be opened:", nullptr, int(failures.size()))};
    for (qsizetype i = 0; i < failures.size() && i < shown; ++i)
        lines << u"• "_s + failures[i].message;
    if (failures.size() > shown)
        lines << tr("… and %n more.", nullptr, int(failures.size() - shown));
    return FileError{failures.constFirst().code, lines.join(u'\n')};
}

void ScriptsAppDelegate::reopen() {
    // Bring forward what is there; only with nothing at all does the welcome window come back.
    QWidget* front = QApplication::activeWindow();
    if (!front || !front->isVisible() || front->isMinimized()) {
        front = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible() && !w->isMinimized()) {
                front = w;
                break;
            }
    }
    if (!front && m_documents) {
        for (ScriptDocument* document : m_documents->documents())
            if (DocumentWindow* window = DocumentWindow::of(document);
                window && window->isVisible()) {
                window->showNormal();
                front = window;
            }
    }
    if (front) {
        front->raise();
        front->activateWindow();
        return;
    }
    if (!m_documents || m_documents->documents().isEmpty())
        showWelcome();
}

void ScriptsAppDelegate::handleRequest(const QStringList& files) {
    if (files.isEmpty())
        reopen();
    else
        openFiles(files);
}

std::unique_ptr<BrandWindow> ScriptsAppDelegate::makeBrandWindow(bool about) {
    QPointer<ScriptsAppDelegate> self(this);
    std::unique_ptr<BrandWindow> window;
    if (about) {
        window = std::make_unique<BrandWindow>(true, [self] {
            if (self && self->m_about)
                self->m_about->close();
        });
        window->setWindowTitle(tr("About OrlithScripts"));
    } else {
        window = std::make_unique<BrandWindow>(
            false,
            [self] {
                if (self && self->m_documents)
                    self->m_documents->newDocument();
            },
            [self] {
                if (self && self->m_documents)
                    self->m_documents->openDocument();
            });
        window->setWindowTitle(tr("OrlithScripts"));
        addRecentList(window.get());
    }
    // Titled and closable, neither resizable nor minimisable.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(BrandWindow::width, BrandWindow::height);
    window->setWindowIcon(Brand::appIcon());
    // New, Open, Close, Hide and Quit, as on the project windows.
    connectApplicationActions(new WindowActions(window.get(), WindowKind::brand, m_documents));
    window->installEventFilter(this);
    return window;
}

void ScriptsAppDelegate::addRecentList(BrandWindow* welcome) {
    QWidget* list = makeRecentList(welcome, [this](const QString& path) { openRecent(path); });
    welcome->setAccessory(list);
    // Return opens the latest project, or the one chosen in the list.
    welcome->setReturnAction([list] { return openFromRecentList(list); });
}

void ScriptsAppDelegate::openRecent(const QString& path) {
    if (!QFileInfo::exists(path)) {
        const FileError error{FileError::fileReadUnknown, RecentProjects::missingMessage(path)};
        if (m_presentError)
            m_presentError(error);
        else if (m_documents)
            m_documents->presentError(error);
        return;
    }
    // First in the list again, even when it only comes forward.
    RecentProjects::instance()->add(path);
    openFiles({path});
}

void ScriptsAppDelegate::connectApplicationActions(WindowActions* actions) {
    for (QAction* action : actions->applicationActions()) {
        const QString name = action->objectName();
        connect(action, &QAction::triggered, this, [this, name] {
            if (name == "about"_L1)
                showAbout();
            else if (name == "hide"_L1)
                hide();
            else if (name == "quit"_L1)
                quit();
            else if (name == "welcome"_L1)
                showWelcome();
            else if (name == "newScreenplay"_L1 && m_documents)
                m_documents->newDocument();
            else if (name == "openProject"_L1 && m_documents)
                m_documents->openDocument();
        });
    }
    connect(actions, &WindowActions::openRecentRequested, this, &ScriptsAppDelegate::openRecent);
}

void ScriptsAppDelegate::listWindows(QMenu* windowMenu, QWidget* front) {
    const QList<QAction*> items = windowMenu->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
        windowMenu->removeAction(items[i]);
        items[i]->deleteLater();
    }
    if (!m_documents || m_documents->documents().isEmpty())
        return;
    windowMenu->addSeparator();
    for (ScriptDocument* open : m_documents->documents()) {
        DocumentWindow* window = DocumentWindow::of(open);
        if (!window)
            continue;
        // A file name's "&" is not a mnemonic.
        QAction* item = windowMenu->addAction(
            DocumentWindow::shownName(open->displayName()).replace(u'&', "&&"_L1));
        item->setCheckable(true);
        item->setChecked(window == front);
        QPointer<DocumentWindow> target(window);
        connect(item, &QAction::triggered, windowMenu, [target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            target->raise();
            target->activateWindow();
        });
    }
}

void ScriptsAppDelegate::present(QWidget* window, bool centre) {
    if (centre) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    // Hidden (minimised) with the rest of the application, it comes back as it was.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void ScriptsAppDelegate::showWelcome() {
    if (m_welcome)
        return present(m_welcome.get(), false);
    m_welcome = makeBrandWindow(false);
    present(m_welcome.get(), true);
}

void ScriptsAppDelegate::hideWelcome() {
    if (m_welcome)
        m_welcome->hide();
}

void ScriptsAppDelegate::showAbout() {
    if (m_about)
        return present(m_about.get(), false);
    m_about = makeBrandWindow(true);
    present(m_about.get(), true);
}

void ScriptsAppDelegate::format(QAction* item, QWidget* window) {
    if (!item || !m_documents)
        return;
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    if (!ok)
        return;
    if (!window)
        window = DocumentWindow::of(m_documents->currentDocument());
    WindowActions::applyElement(window, tag);
}

void ScriptsAppDelegate::hide() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            w->showMinimized();
}

void ScriptsAppDelegate::quit() {
    // Set first: closing the documents hides their windows, which must not bring the welcome
    // window back on the way out.
    m_quitting = true;
    if (m_documents && !m_documents->closeAll()) {
        m_quitting = false;
        return;
    }
    if (m_welcome)
        m_welcome->hide();
    if (m_about)
        m_about->hide();
    QCoreApplication::quit();
}

void ScriptsAppDelegate::installOn(DocumentWindow* window) {
    if (!window)
        return;
    auto* actions = new WindowActions(window, WindowKind::document, m_documents);
    connectApplicationActions(actions);
    window->setMenuBar(actions->makeMenuBar());
    // Below its own items, the Window menu lists the open project windows, as a desktop's
    // window menu does; filled in each time the menu opens.
    if (QMenu* windowMenu = actions->menu(u"windowMenu"_s)) {
        QPointer<QWidget> front(window);
        connect(windowMenu, &QMenu::aboutToShow, windowMenu,
                [this, windowMenu, front] { listWindows(windowMenu, front); });
    }
    window->installEventFilter(this);
}

bool ScriptsAppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && qobject_cast<DocumentWindow*>(watched)) {
        // Any project window that appears takes the welcome window's place.
        hideWelcome();
    } else if (event->type() == QEvent::Close && m_welcome && watched == m_welcome.get()) {
        // Closing the welcome window with no project open ends the application.
        if (!m_quitting && (!m_documents || m_documents->documents().isEmpty()))
            QTimer::singleShot(0, this, [this] { quit(); });
    } else if (event->type() == QEvent::Close && m_about && watched == m_about.get()) {
        queueLastWindowCheck();
    } else if (event->type() == QEvent::Hide && qobject_cast<DocumentWindow*>(watched)) {
        queueLastWindowCheck();
    }
    return QObject::eventFilter(watched, event);
}

bool ScriptsAppDelegate::anyWindowVisible() const {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && w->isVisible())
            return true;
    return false;
}

void ScriptsAppDelegate::queueLastWindowCheck() {
    if (m_lastWindowCheckQueued)
        return;
    m_lastWindowCheckQueued = true;
    QTimer::singleShot(0, this, &ScriptsAppDelegate::lastWindowCheck);
}

void ScriptsAppDelegate::lastWindowCheck() {
    m_lastWindowCheckQueued = false;
    // With no Dock to click, the welcome window stands in for the application once its last
    // window has gone.
    if (!m_quitting && m_opening == 0 && !anyWindowVisible())
        showWelcome();
}
