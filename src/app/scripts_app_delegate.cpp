#include "app/scripts_app_delegate.h"

#include "app/termination.h"
#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "model/element.h"
#include "model/production_marks.h"
#include "theme/brand.h"
#include "ui/brand/brand_window.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/editor_zoom.h"
#include "ui/find_bar.h"
#include "ui/recent_projects.h"
#include "ui/script_print.h"
#include "ui/spelling_menu.h"
#include "ui/writing_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

ScriptsAppDelegate* runningDelegate = nullptr;

// Each item has an object name, so tests and scripts find it by name rather than by position.
QAction* addItem(QMenu* menu, const char* name, const QString& title, const QKeySequence& key,
                 QObject* context, std::function<void()> action) {
    QAction* item = menu->addAction(title);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(item, &QAction::triggered, context,
                     [action = std::move(action)] { action(); });
    return item;
}

// The desktop's own keys where it has them (Ctrl+S, and Ctrl+Y beside Ctrl+Shift+Z for Redo).
QAction* addItem(QMenu* menu, const char* name, const QString& title, QKeySequence::StandardKey key,
                 QObject* context, std::function<void()> action) {
    QAction* item = addItem(menu, name, title, QKeySequence(), context, std::move(action));
    item->setShortcuts(key);
    return item;
}

// File › Print…: the document's pages through the system's print dialog.
void addPrintItem(QMenu* file, QObject* context, ScriptDocument* document, QWidget* window) {
    QPointer<ScriptDocument> target(document);
    QPointer<QWidget> over(window);
    file->addSeparator();
    QAction* print = addItem(file, "print", ScriptsAppDelegate::tr("Print…"), QKeySequence::Print,
                             context, [target, over] {
                                 if (target)
                                     ScriptPrint::showPrintDialog(target, over);
                             });
    print->setEnabled(document != nullptr);
}

// What Set Scene Number… takes: the numbers every format writes back, or nothing.
class SceneNumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return input.isEmpty() || ProductionMarks::portableSceneNumber(input) ? Acceptable
                                                                              : Invalid;
    }
};

QMenu* addMenu(QMenuBar* bar, const char* name, const QString& title) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The editor of the writing window in `window`, once it is there.
ScriptTextView* editorIn(QWidget* window) {
    const auto* writing = window ? window->findChild<WritingWindow*>() : nullptr;
    return writing ? writing->editor()->textView() : nullptr;
}

// The production items of the Format menu: emphasis, dual dialogue and scene numbers. Each
// acts on the editor of the menu's window at its caret; their states follow the caret.
void addProductionItems(QMenu* menu, QWidget* window, QPointer<ScriptDocument> document,
                        QObject* context) {
    const auto view = [document, front = QPointer<QWidget>(window)]() -> ScriptTextView* {
        ScriptTextView* v = document ? editorIn(front) : nullptr;
        return v && v->scriptDocument() == document ? v : nullptr;
    };
    menu->addSeparator();
    struct Emphasis {
        const char* name;
        QString title;
        QKeySequence::StandardKey key;
        quint8 style;
    };
    const QList<Emphasis> emphases{
        {"bold", ScriptsAppDelegate::tr("Bold"), QKeySequence::Bold, TextStyle::bold},
        {"italic", ScriptsAppDelegate::tr("Italic"), QKeySequence::Italic, TextStyle::italic},
        {"underline", ScriptsAppDelegate::tr("Underline"), QKeySequence::Underline,
         TextStyle::underline}};
    QList<std::pair<QAction*, quint8>> styleItems;
    for (const Emphasis& e : emphases) {
        QAction* item = addItem(menu, e.name, e.title, e.key, context,
                                [view, style = e.style, title = e.title] {
                                    if (ScriptTextView* v = view())
                                        v->toggleStyle(style, title);
                                });
        item->setCheckable(true);
        styleItems.append({item, e.style});
    }
    menu->addSeparator();
    QAction* dual = addItem(menu, "dualDialogue", ScriptsAppDelegate::tr("Dual Dialogue"),
                            QKeySequence(u"Ctrl+D"_s), context, [view] {
                                if (ScriptTextView* v = view())
                                    v->setDualDialogue(!v->isDualDialogue(),
                                                       ScriptsAppDelegate::tr("Dual Dialogue"));
                            });
    dual->setCheckable(true);

    QMenu* numbers = menu->addMenu(ScriptsAppDelegate::tr("Scene Numbers"));
    numbers->setObjectName(u"sceneNumbersMenu"_s);
    numbers->menuAction()->setObjectName(u"sceneNumbersMenu"_s);
    QAction* show =
        addItem(numbers, "showSceneNumbers", ScriptsAppDelegate::tr("Show Scene Numbers"),
                QKeySequence(), context, [document] {
                    if (document)
                        document->setShowSceneNumbers(!document->script().showSceneNumbers);
                });
    show->setCheckable(true);
    QPointer<QWidget> parent(window);
    QAction* set = addItem(
        numbers, "setSceneNumber", ScriptsAppDelegate::tr("Set Scene Number…"), QKeySequence(),
        context, [view, parent] {
            ScriptTextView* v = view();
            const std::optional<QString> current = v ? v->sceneNumber() : std::nullopt;
            if (!current)
                return;
            QInputDialog dialog(parent);
            dialog.setWindowTitle(ScriptsAppDelegate::tr("Set Scene Number"));
            dialog.setLabelText(ScriptsAppDelegate::tr("Scene number: letters, digits, “.” and "
                                                       "“-” (empty for the automatic one):"));
            dialog.setTextValue(*current);
            // Only numbers every format writes back can be typed; one read from elsewhere that
            // Fountain cannot hold stays as it is unless it is replaced.
            if (auto* field = dialog.findChild<QLineEdit*>()) {
                field->setMaxLength(int(ProductionMarks::sceneNumberMaxLength));
                field->setValidator(new SceneNumberValidator(field));
            }
            if (dialog.exec() == QDialog::Accepted && (v = view()))
                v->setSceneNumber(dialog.textValue(), ScriptsAppDelegate::tr("Set Scene Number"));
        });

    auto update = [view, document, styleItems, dual, show, set] {
        ScriptTextView* v = view();
        const quint8 styles = v ? v->currentStyles() : 0;
        for (const auto& [item, style] : styleItems) {
            item->setEnabled(v);
            item->setChecked((styles & style) == style && v);
        }
        dual->setEnabled(v && (v->isDualDialogue() || v->canMarkDualDialogue()));
        dual->setChecked(v && v->isDualDialogue());
        show->setEnabled(document);
        show->setChecked(document && document->script().showSceneNumbers);
        set->setEnabled(v && v->sceneNumber());
    };
    QObject::connect(menu, &QMenu::aboutToShow, menu, update);
    QObject::connect(numbers, &QMenu::aboutToShow, numbers, update);
    if (!document) {
        update();
        return;
    }
    // The editor may come after the menu bar: the states follow its caret from when it is there.
    auto follow = [view, menu, update] {
        ScriptTextView* v = view();
        if (v && !menu->property("followsEditor").toBool()) {
            menu->setProperty("followsEditor", true);
            QObject::connect(v, &QTextEdit::cursorPositionChanged, menu, update);
            QObject::connect(v, &QTextEdit::selectionChanged, menu, update);
        }
        update();
    };
    QObject::connect(document, &ScriptDocument::scriptChanged, menu, follow);
    QObject::connect(document, &ScriptDocument::activeElementChanged, menu, follow);
    QTimer::singleShot(0, menu, follow);
    follow();
}

// Sends an editing command to whatever has keyboard focus, as a menu item without a target
// does; widgets without that command ignore it.
void sendToFocus(const char* command) {
    if (QWidget* focus = QApplication::focusWidget())
        QMetaObject::invokeMethod(focus, command);
}

// Whether the writing windows show where the pages break; on unless turned off.
const QString pageBreaksKey = u"view/pageBreaks"_s;

bool pageBreaksShown() {
    return QSettings().value(pageBreaksKey, true).toBool();
}

// View › Page Breaks, for every writing window at once.
void addPageBreaksItem(QMenu* viewMenu, QWidget* window, QObject* context) {
    WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr;
    viewMenu->addSeparator();
    QAction* breaks = addItem(viewMenu, "pageBreaks", ScriptsAppDelegate::tr("Page Breaks"),
                              QKeySequence(), context, [] {});
    breaks->setCheckable(true);
    breaks->setChecked(pageBreaksShown());
    if (writing)
        writing->editor()->textView()->setShowsPageBreaks(breaks->isChecked());
    QObject::connect(breaks, &QAction::toggled, context, [](bool show) {
        QSettings().setValue(pageBreaksKey, show);
        // Every writing window shows the pages the same way.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (WritingWindow* w : top->findChildren<WritingWindow*>())
                w->editor()->textView()->setShowsPageBreaks(show);
            for (QAction* other : top->findChildren<QAction*>(pageBreaksKey.section(u'/', 1))) {
                const QSignalBlocker blocker(other);
                other->setChecked(show);
            }
        }
    });
}

// The Go menu (Go to Page…, Go to Scene…) of a writing window.
void addGoMenu(QMenuBar* bar, QWidget* window, QObject* context) {
    QPointer<WritingWindow> writing = window ? window->findChild<WritingWindow*>() : nullptr;
    QMenu* go = addMenu(bar, "goMenu", ScriptsAppDelegate::tr("&Go"));
    addItem(go, "goToPage", ScriptsAppDelegate::tr("Go to Page…"), QKeySequence(u"Ctrl+G"_s),
            context, [writing] {
                if (writing)
                    writing->showGoTo(WritingWindow::GoTo::page);
            });
    addItem(go, "goToScene", ScriptsAppDelegate::tr("Go to Scene…"), QKeySequence(), context,
            [writing] {
                if (writing)
                    writing->showGoTo(WritingWindow::GoTo::scene);
            });
    if (!writing) {
        for (QAction* item : go->actions())
            item->setEnabled(false);
    }
}

// Edit › Find… and its companions act on the find bar of the window the menu belongs to.
void addFindItems(QMenu* edit, QPointer<QWidget> front, QObject* context) {
    auto onBar = [front](void (*act)(FindBar*)) {
        return [front, act] {
            if (FindBar* bar = front ? front->findChild<FindBar*>() : nullptr)
                act(bar);
        };
    };
    edit->addSeparator();
    addItem(edit, "find", ScriptsAppDelegate::tr("Find…"), QKeySequence::Find, context,
            onBar([](FindBar* bar) { bar->open(false); }));
    // F3 on its own: the desktop's Find Next is Ctrl+G in places, which is Go to Page here.
    addItem(edit, "findNext", ScriptsAppDelegate::tr("Find Next"), QKeySequence(u"F3"_s), context,
            onBar([](FindBar* bar) { bar->findNext(); }));
    addItem(edit, "findPrevious", ScriptsAppDelegate::tr("Find Previous"),
            QKeySequence(u"Shift+F3"_s), context, onBar([](FindBar* bar) { bar->findPrevious(); }));
    // Ctrl+R: Ctrl+H, the desktop's Replace in places, hides the application.
    addItem(edit, "replace", ScriptsAppDelegate::tr("Replace…"), QKeySequence(u"Ctrl+R"_s), context,
            onBar([](FindBar* bar) { bar->open(true); }));
}

// View › Zoom In, Zoom Out and Actual Size: the writer's zoom, for every writing window.
void addZoomItems(QMenu* view, QObject* context) {
    EditorZoom& zoom = EditorZoom::instance();
    QAction* in = addItem(view, "zoomIn", ScriptsAppDelegate::tr("Zoom In"), QKeySequence(),
                          context, [] { EditorZoom::instance().zoomIn(); });
    // Ctrl and the key that has + on it, shifted or not.
    QList<QKeySequence> inKeys = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!inKeys.contains(QKeySequence(u"Ctrl+="_s)))
        inKeys.append(QKeySequence(u"Ctrl+="_s));
    in->setShortcuts(inKeys);
    QAction* out =
        addItem(view, "zoomOut", ScriptsAppDelegate::tr("Zoom Out"), QKeySequence::ZoomOut, context,
                [] { EditorZoom::instance().zoomOut(); });
    QAction* actual =
        addItem(view, "actualSize", ScriptsAppDelegate::tr("Actual Size"),
                QKeySequence(u"Ctrl+0"_s), context, [] { EditorZoom::instance().reset(); });
    auto update = [in, out, actual](int percent) {
        in->setEnabled(percent < EditorZoom::maximum);
        out->setEnabled(percent > EditorZoom::minimum);
        actual->setEnabled(percent != EditorZoom::actual);
    };
    update(zoom.percent());
    QObject::connect(&zoom, &EditorZoom::changed, view, update);
}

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
    addGlobalShortcuts(window.get());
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

void ScriptsAppDelegate::addGlobalShortcuts(QWidget* window) {
    auto add = [this, window](const QKeySequence& key, std::function<void()> action) {
        auto* item = new QAction(window);
        item->setShortcut(key);
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
        window->addAction(item);
    };
    add(QKeySequence(QKeySequence::New), [this] {
        if (m_documents)
            m_documents->newDocument();
    });
    add(QKeySequence(QKeySequence::Open), [this] {
        if (m_documents)
            m_documents->openDocument();
    });
    add(QKeySequence(u"Ctrl+Q"_s), [this] { quit(); });
    // Close and Hide, as on the project windows: this window has no menu bar to hold them.
    QPointer<QWidget> front(window);
    add(QKeySequence(u"Ctrl+W"_s), [front] {
        if (front)
            front->close();
    });
    add(QKeySequence(u"Ctrl+H"_s), [this] { hide(); });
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
    const auto elements = Element::allCases();
    if (!ok || tag < 0 || tag >= int(elements.size()))
        return;
    if (!window)
        window = DocumentWindow::of(m_documents->currentDocument());
    if (ScriptTextView* editor = editorIn(window))
        editor->apply(elements[tag]);
}

void ScriptsAppDelegate::exportAs(const FileFormat& format) {
    if (!m_documents)
        return;
    if (ScriptDocument* document = m_documents->currentDocument())
        document->exportAs(format);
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

QMenuBar* ScriptsAppDelegate::makeMenuBar(QWidget* window) {
    auto* bar = new QMenuBar(window);
    auto* documentWindow = qobject_cast<DocumentWindow*>(window);
    QPointer<ScriptDocument> document = documentWindow ? documentWindow->document() : nullptr;
    QPointer<DocumentController> documents = m_documents;
    QPointer<QWidget> front(window);

    QMenu* app = addMenu(bar, "appMenu", tr("&OrlithScripts"));
    addItem(app, "about", tr("About OrlithScripts"), QKeySequence(), this, [this] { showAbout(); });
    app->addSeparator();
    addItem(app, "hide", tr("Hide OrlithScripts"), QKeySequence(u"Ctrl+H"_s), this,
            [this] { hide(); });
    addItem(app, "quit", tr("Quit OrlithScripts"), QKeySequence(u"Ctrl+Q"_s), this,
            [this] { quit(); });

    QMenu* file = addMenu(bar, "fileMenu", tr("&File"));
    addItem(file, "newScreenplay", tr("New Screenplay"), QKeySequence::New, this, [documents] {
        if (documents)
            documents->newDocument();
    });
    addItem(file, "openProject", tr("Open Project…"), QKeySequence::Open, this, [documents] {
        if (documents)
            documents->openDocument();
    });
    addOpenRecentMenu(file, [this](const QString& path) { openRecent(path); });
    file->addSeparator();
    addItem(file, "close", tr("Close"), QKeySequence(u"Ctrl+W"_s), this, [front] {
        if (front)
            front->close();
    });
    addItem(file, "save", tr("Save"), QKeySequence::Save, this, [documents, document] {
        if (documents && document)
            documents->saveDocument(document);
    });
    addItem(file, "saveAs", tr("Save As…"), QKeySequence(u"Ctrl+Alt+Shift+S"_s), this,
            [documents, document] {
                if (documents && document)
                    documents->saveDocumentAs(document);
            });
    QAction* revert =
        addItem(file, "revert", tr("Revert to Saved"), QKeySequence(), this, [documents, document] {
            if (documents && document)
                documents->revertDocument(document);
        });
    // Only a document read from or saved to a file has a version to go back to.
    revert->setEnabled(document && document->canRevert());
    if (document) {
        connect(document, &ScriptDocument::filePathChanged, revert,
                [revert, document] { revert->setEnabled(document && document->canRevert()); });
    }
    for (const FileFormat* format : Formats::exports()) {
        // The PDF, the export a writer makes most, has the shortcut.
        const QKeySequence shortcut =
            format == Formats::forExtension(u"pdf") ? QKeySequence(u"Ctrl+E"_s) : QKeySequence();
        const QByteArray name = "export:" + format->extension().toLatin1();
        addItem(file, name.constData(), format->menuText, shortcut, this,
                [this, format] { exportAs(*format); });
    }
    addPrintItem(file, this, document, window);

    QMenu* edit = addMenu(bar, "editMenu", tr("&Edit"));
    if (document) {
        // The items name the step they undo ("Undo Change Element").
        QAction* undo = document->undoStack()->createUndoAction(edit, tr("Undo"));
        QAction* redo = document->undoStack()->createRedoAction(edit, tr("Redo"));
        undo->setObjectName(u"undo"_s);
        redo->setObjectName(u"redo"_s);
        undo->setShortcuts(QKeySequence::Undo);
        redo->setShortcuts(QKeySequence::Redo);
        for (QAction* a : {undo, redo}) {
            a->setShortcutContext(Qt::WindowShortcut);
            edit->addAction(a);
        }
    } else {
        addItem(edit, "undo", tr("Undo"), QKeySequence::Undo, this, [] { sendToFocus("undo"); });
        addItem(edit, "redo", tr("Redo"), QKeySequence::Redo, this, [] { sendToFocus("redo"); });
    }
    addItem(edit, "cut", tr("Cut"), QKeySequence::Cut, this, [] { sendToFocus("cut"); });
    addItem(edit, "copy", tr("Copy"), QKeySequence::Copy, this, [] { sendToFocus("copy"); });
    addItem(edit, "paste", tr("Paste"), QKeySequence::Paste, this, [] { sendToFocus("paste"); });
    addItem(edit, "selectAll", tr("Select All"), QKeySequence::SelectAll, this,
            [] { sendToFocus("selectAll"); });
    addFindItems(edit, front, this);
    edit->addSeparator();
    addSpellingMenu(edit);

    QMenu* viewMenu = addMenu(bar, "viewMenu", tr("&View"));
    addZoomItems(viewMenu, this);
    addPageBreaksItem(viewMenu, window, this);

    QMenu* formatMenu = addMenu(bar, "formatMenu", tr("Fo&rmat"));
    const auto elements = Element::allCases();
    for (int tag = 0; tag < int(elements.size()); ++tag) {
        QAction* item = formatMenu->addAction(elements[tag].title());
        item->setObjectName(u"element:"_s + elements[tag].title());
        item->setData(tag);
        item->setShortcut(QKeySequence(u"Ctrl+%1"_s.arg(tag + 1)));
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, [this, item, front] { format(item, front); });
    }
    addProductionItems(formatMenu, window, document, this);

    addGoMenu(bar, window, this);

    QMenu* windowMenu = addMenu(bar, "windowMenu", tr("&Window"));
    addItem(windowMenu, "welcome", tr("Welcome Screen"), QKeySequence(), this,
            [this] { showWelcome(); });
    addItem(windowMenu, "minimize", tr("Minimize"), QKeySequence(u"Ctrl+M"_s), this, [front] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
        else if (front)
            front->showMinimized();
    });
    // Below the two items, the open project windows, as a desktop's window menu lists them;
    // filled in each time the menu opens.
    connect(windowMenu, &QMenu::aboutToShow, windowMenu, [windowMenu, documents, front] {
        const QList<QAction*> items = windowMenu->actions();
        for (qsizetype i = 2; i < items.size(); ++i) {
            windowMenu->removeAction(items[i]);
            items[i]->deleteLater();
        }
        if (!documents || documents->documents().isEmpty())
            return;
        windowMenu->addSeparator();
        for (ScriptDocument* open : documents->documents()) {
            DocumentWindow* window = DocumentWindow::of(open);
            if (!window)
                continue;
            // A file name's "&" is not a mnemonic.
            QAction* item = windowMenu->addAction(
                DocumentWindow::shownName(open->displayName()).replace(u'&', "&&"_L1));
            item->setCheckable(true);
            item->setChecked(window == front);
            QPointer<DocumentWindow> target(window);
            QObject::connect(item, &QAction::triggered, windowMenu, [target] {
                if (!target)
                    return;
                if (target->isMinimized())
                    target->showNormal();
                target->raise();
                target->activateWindow();
            });
        }
    });
    return bar;
}

void ScriptsAppDelegate::installOn(DocumentWindow* window) {
    if (!window)
        return;
    window->setMenuBar(makeMenuBar(window));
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
