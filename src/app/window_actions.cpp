#include "app/window_actions.h"

#include "document/script_document.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "formats/file_formats.h"
#include "model/element.h"
#include "model/production_marks.h"
#include "ui/document_controller.h"
#include "ui/document_window.h"
#include "ui/editor_zoom.h"
#include "ui/find_bar.h"
#include "ui/preferences.h"
#include "ui/recent_projects.h"
#include "ui/reports_window.h"
#include "ui/script_print.h"
#include "ui/spelling_menu.h"
#include "ui/writing_window.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

using Rule = ActionEntry::Rule;
using Scope = ActionEntry::Scope;

constexpr WindowKinds everyWindow = WindowKind::brand | WindowKind::document;

QList<QKeySequence> standard(QKeySequence::StandardKey key) {
    return QKeySequence::keyBindings(key);
}

QList<QKeySequence> own(const char* key) {
    return {QKeySequence(QString::fromLatin1(key))};
}

// The desktop's keys for a standard command, and `key` with them when the desktop has not
// that one (a desktop without the command has none).
QList<QKeySequence> standardWith(QKeySequence::StandardKey standardKey, const char* key) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(standardKey);
    const QKeySequence usual(QString::fromLatin1(key));
    if (!keys.contains(usual))
        keys.prepend(usual);
    return keys;
}

QList<QKeySequence> saveAsKeys() {
    return standardWith(QKeySequence::SaveAs, "Ctrl+Shift+S");
}

// How the menu bar is laid out: the actions by name, "-" for a separator, "menu:" for a
// submenu, and the lists made elsewhere (Open Recent, Spelling) or from other tables (exports,
// elements).
struct MenuEntry {
    const char* name;
    QString title;
    QStringList items;
};

QList<MenuEntry> menuLayout() {
    return {
        {"appMenu", WindowActions::tr("&OrlithScripts"), {u"hide"_s, u"quit"_s}},
        {"fileMenu",
         WindowActions::tr("&File"),
         {u"newScreenplay"_s, u"openProject"_s, u"@openRecent"_s, u"-"_s, u"close"_s, u"save"_s,
          u"saveAs"_s, u"revert"_s, u"@exports"_s, u"-"_s, u"print"_s}},
        {"editMenu",
         WindowActions::tr("&Edit"),
         {u"undo"_s, u"redo"_s, u"cut"_s, u"copy"_s, u"paste"_s, u"selectAll"_s, u"-"_s, u"find"_s,
          u"findNext"_s, u"findPrevious"_s, u"replace"_s, u"-"_s, u"insertNote"_s, u"omitted"_s,
          u"-"_s, u"@spelling"_s, u"-"_s, u"preferences"_s}},
        {"viewMenu",
         WindowActions::tr("&View"),
         {u"zoomIn"_s, u"zoomOut"_s, u"actualSize"_s, u"-"_s, u"pageBreaks"_s,
          u"menu:pageColourMenu"_s, u"-"_s, u"indexCards"_s, u"focusMode"_s, u"fullScreen"_s}},
        {"pageColourMenu", WindowActions::tr("Page Colour"), {u"pageDark"_s, u"pagePaper"_s}},
        {"formatMenu",
         WindowActions::tr("Fo&rmat"),
         {u"@elements"_s, u"menu:outlineMenu"_s, u"-"_s, u"bold"_s, u"italic"_s, u"underline"_s,
          u"-"_s, u"dualDialogue"_s, u"menu:sceneNumbersMenu"_s}},
        // The kinds a screenplay keeps beside what prints.
        {"outlineMenu", WindowActions::tr("Outline and Notes"), {u"@outline"_s}},
        {"sceneNumbersMenu",
         WindowActions::tr("Scene Numbers"),
         {u"showSceneNumbers"_s, u"setSceneNumber"_s}},
        {"goMenu",
         WindowActions::tr("&Go"),
         {u"goToPage"_s, u"goToScene"_s, u"-"_s, u"nextScene"_s, u"previousScene"_s}},
        {"toolsMenu", WindowActions::tr("&Tools"), {u"reports"_s}},
        // The delegate lists the open project windows below these.
        {"windowMenu", WindowActions::tr("&Window"), {u"welcome"_s, u"minimize"_s}},
        {"helpMenu", WindowActions::tr("&Help"), {u"keyboardShortcuts"_s, u"-"_s, u"about"_s}},
    };
}

constexpr const char* topMenus[] = {"appMenu", "fileMenu",  "editMenu",   "viewMenu", "formatMenu",
                                    "goMenu",  "toolsMenu", "windowMenu", "helpMenu"};

// What Set Scene Number… takes: the numbers every format writes back, or nothing.
class SceneNumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return input.isEmpty() || ProductionMarks::portableSceneNumber(input) ? Acceptable
                                                                              : Invalid;
    }
};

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

// A number given out of order with its neighbours is set all the same (a production may want
// it), and the status bar says so.
void warnOfSceneOrder(QWidget* window, ScriptTextView* view) {
    ScriptDocument* document = view->scriptDocument();
    WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr;
    if (!document || !writing)
        return;
    const auto problem = ProductionMarks::sceneNumberOrder(document->script().lines,
                                                           view->textCursor().blockNumber());
    if (!problem)
        return;
    writing->showWarning(
        problem->earlier == problem->later
            ? WindowActions::tr("Two scenes in a row are numbered %1.").arg(problem->earlier)
            : WindowActions::tr("Scene %1 comes before scene %2: the scene numbers are out of "
                                "order.")
                  .arg(problem->earlier, problem->later));
}

} // namespace

QList<ActionEntry> WindowActions::table() {
    const WindowKinds doc = WindowKind::document;
    QList<ActionEntry> t{
        {u"about"_s,
         tr("About OrlithScripts"),
         {},
         doc,
         Rule::always,
         Rule::never,
         Scope::application},
        {u"hide"_s, tr("Hide OrlithScripts"), own("Ctrl+H"), everyWindow, Rule::always, Rule::never,
         Scope::application},
        {u"quit"_s, tr("Quit OrlithScripts"), own("Ctrl+Q"), everyWindow, Rule::always, Rule::never,
         Scope::application},

        {u"newScreenplay"_s, tr("New Screenplay"), standard(QKeySequence::New), everyWindow,
         Rule::always, Rule::never, Scope::application},
        {u"openProject"_s, tr("Open Project…"), standard(QKeySequence::Open), everyWindow,
         Rule::always, Rule::never, Scope::application},
        {u"close"_s, tr("Close"), own("Ctrl+W"), everyWindow},
        {u"save"_s, tr("Save"), standard(QKeySequence::Save), doc, Rule::document},
        // The desktop's Save As (Ctrl+Shift+S).
        {u"saveAs"_s, tr("Save As…"), saveAsKeys(), doc, Rule::document},
        // Only a document read from or saved to a file has a version to go back to.
        {u"revert"_s, tr("Revert to Saved"), {}, doc, Rule::canRevert},
    };
    for (const FileFormat* format : Formats::exports()) {
        // The PDF, the export a writer makes most, has the shortcut.
        t.append({u"export:"_s + format->extension(), format->menuText,
                  format == Formats::forExtension(u"pdf") ? own("Ctrl+E") : QList<QKeySequence>{},
                  doc, Rule::document});
    }
    QList<ActionEntry> rest{
        {u"print"_s, tr("Print…"), standard(QKeySequence::Print), doc, Rule::document},

        // The items name the step they undo ("Undo Change Element"); Ctrl+Y beside
        // Ctrl+Shift+Z for Redo where the desktop has it.
        {u"undo"_s, tr("Undo"), standard(QKeySequence::Undo), doc, Rule::undoStack},
        {u"redo"_s, tr("Redo"), standard(QKeySequence::Redo), doc, Rule::undoStack},
        {u"cut"_s, tr("Cut"), standard(QKeySequence::Cut), doc},
        {u"copy"_s, tr("Copy"), standard(QKeySequence::Copy), doc},
        {u"paste"_s, tr("Paste"), standard(QKeySequence::Paste), doc},
        {u"selectAll"_s, tr("Select All"), standard(QKeySequence::SelectAll), doc},
        {u"find"_s, tr("Find…"), standard(QKeySequence::Find), doc},
        // F3 on its own: the desktop's Find Next is Ctrl+G in places, which is Go to Page here.
        {u"findNext"_s, tr("Find Next"), own("F3"), doc},
        {u"findPrevious"_s, tr("Find Previous"), own("Shift+F3"), doc},
        // Ctrl+R: Ctrl+H, the desktop's Replace in places, hides the application.
        {u"replace"_s, tr("Replace…"), own("Ctrl+R"), doc},

        {u"zoomIn"_s, tr("Zoom In"), {}, doc, Rule::zoomIn},
        {u"zoomOut"_s, tr("Zoom Out"), standard(QKeySequence::ZoomOut), doc, Rule::zoomOut},
        {u"actualSize"_s, tr("Actual Size"), own("Ctrl+0"), doc, Rule::zoomReset},
        {u"pageBreaks"_s, tr("Page Breaks"), {}, doc, Rule::always, Rule::pageBreaks},
        {u"indexCards"_s, tr("Index Cards"), own("Ctrl+Shift+I"), doc, Rule::writing,
         Rule::indexCards},
        {u"pageDark"_s, tr("Dark"), {}, doc, Rule::always, Rule::pageColour, Scope::window, 0},
        {u"pagePaper"_s, tr("Paper"), {}, doc, Rule::always, Rule::pageColour, Scope::window, 1},
        // F9, the key that shows and hides the side pane in the desktop's own applications.
        {u"focusMode"_s, tr("Focus Mode"), own("F9"), doc, Rule::writing, Rule::focusMode},
        {u"fullScreen"_s, tr("Full Screen"), standardWith(QKeySequence::FullScreen, "F11"), doc,
         Rule::always, Rule::fullScreen},
        {u"preferences"_s, tr("Preferences…"), standardWith(QKeySequence::Preferences, "Ctrl+,"),
         doc},
    };
    // Ctrl and the key that has + on it, shifted or not.
    for (ActionEntry& entry : rest) {
        if (entry.name != "zoomIn"_L1)
            continue;
        entry.keys = standard(QKeySequence::ZoomIn);
        if (!entry.keys.contains(QKeySequence(u"Ctrl+="_s)))
            entry.keys.append(QKeySequence(u"Ctrl+="_s));
    }
    t.append(rest);

    // Section, synopsis, note, lyric and page break, after the seven and without their keys.
    const auto every = Element::everyKind();
    for (int tag = int(Element::allCases().size()); tag < int(every.size()); ++tag)
        t.append({u"outline:"_s + every[tag].title(),
                  every[tag].title(),
                  {},
                  doc,
                  Rule::caret,
                  Rule::never,
                  Scope::window,
                  tag});
    const auto elements = Element::allCases();
    for (int tag = 0; tag < int(elements.size()); ++tag)
        t.append({u"element:"_s + elements[tag].title(),
                  elements[tag].title(),
                  {QKeySequence(u"Ctrl+%1"_s.arg(tag + 1))},
                  doc,
                  Rule::always,
                  Rule::never,
                  Scope::window,
                  tag});
    t.append(QList<ActionEntry>{
        {u"bold"_s, tr("Bold"), standard(QKeySequence::Bold), doc, Rule::caret, Rule::style,
         Scope::window, int(TextStyle::bold)},
        {u"italic"_s, tr("Italic"), standard(QKeySequence::Italic), doc, Rule::caret, Rule::style,
         Scope::window, int(TextStyle::italic)},
        {u"underline"_s, tr("Underline"), standard(QKeySequence::Underline), doc, Rule::caret,
         Rule::style, Scope::window, int(TextStyle::underline)},
        {u"dualDialogue"_s, tr("Dual Dialogue"), own("Ctrl+D"), doc, Rule::dualDialogue,
         Rule::isDual},
        // A note at the caret, its placeholder selected so typing replaces it.
        {u"insertNote"_s, tr("Insert Note"), own("Ctrl+Alt+N"), doc, Rule::caret},
        // Omitted text is kept but never printed; the same item restores it.
        {u"omitted"_s, tr("Omitted"), own("Ctrl+Alt+O"), doc, Rule::caret, Rule::style,
         Scope::window, int(TextStyle::omitted)},
        {u"showSceneNumbers"_s,
         tr("Show Scene Numbers"),
         {},
         doc,
         Rule::document,
         Rule::showNumbers},
        {u"setSceneNumber"_s, tr("Set Scene Number…"), {}, doc, Rule::sceneNumber},

        {u"goToPage"_s, tr("Go to Page…"), own("Ctrl+G"), doc, Rule::writing},
        // Ctrl+Shift+G beside Ctrl+G: Find Previous, which has it in places, is Shift+F3 here.
        {u"goToScene"_s, tr("Go to Scene…"), own("Ctrl+Shift+G"), doc, Rule::writing},
        // Ctrl+Down and Ctrl+Up, as word processors move by paragraph; the editor has no other
        // use for them.
        {u"nextScene"_s, tr("Next Scene"), own("Ctrl+Down"), doc, Rule::writing},
        {u"previousScene"_s, tr("Previous Scene"), own("Ctrl+Up"), doc, Rule::writing},

        {u"reports"_s, tr("Reports…"), {}, doc, Rule::document},

        {u"welcome"_s,
         tr("Welcome Screen"),
         {},
         doc,
         Rule::always,
         Rule::never,
         Scope::application},
        {u"minimize"_s, tr("Minimize"), own("Ctrl+M"), doc},
        // F1, as no manual takes it, and the desktop's Ctrl+? for the list of keys.
        {u"keyboardShortcuts"_s,
         tr("Keyboard Shortcuts"),
         {QKeySequence(u"F1"_s), QKeySequence(u"Ctrl+?"_s)},
         doc},
    });
    return t;
}

WindowActions::WindowActions(QWidget* window, WindowKind kind, DocumentController* documents)
    : QObject(window)
    , m_window(window)
    , m_documents(documents)
    , m_kind(kind) {
    setObjectName(u"windowActions"_s);
    if (auto* documentWindow = qobject_cast<DocumentWindow*>(window))
        m_document = documentWindow->document();
    for (const ActionEntry& entry : table()) {
        if (!entry.kinds.testFlag(kind))
            continue;
        m_entries.append(entry);
        QAction* action = make(entry);
        m_actions.insert(entry.name, action);
        if (entry.scope == Scope::window)
            connectWindowCommand(action, entry);
        // Without a menu bar the window still answers to the keys.
        if (kind == WindowKind::brand)
            window->addAction(action);
    }
    if (kind == WindowKind::document) {
        connect(&EditorZoom::instance(), &EditorZoom::changed, this, [this] { updateStates(); });
        if (m_document) {
            connect(m_document, &ScriptDocument::filePathChanged, this, [this] { updateStates(); });
            // The editor may come after the menu bar: the states follow its caret from when it
            // is there.
            connect(m_document, &ScriptDocument::scriptChanged, this, &WindowActions::followEditor);
            connect(m_document, &ScriptDocument::activeElementChanged, this,
                    &WindowActions::followEditor);
            QTimer::singleShot(0, this, &WindowActions::followEditor);
        }
        if (WritingWindow* writing = window->findChild<WritingWindow*>()) {
            writing->editor()->textView()->setShowsPageBreaks(pageBreaksShown());
            writing->setPaperPage(Preferences::instance().pageColour() ==
                                  Preferences::PageColour::paper);
        }
        connect(&Preferences::instance(), &Preferences::pageColourChanged, this,
                [this](Preferences::PageColour colour) {
                    if (WritingWindow* writing =
                            m_window ? m_window->findChild<WritingWindow*>() : nullptr)
                        writing->setPaperPage(colour == Preferences::PageColour::paper);
                    updateStates();
                });
    }
    updateStates();
}

WindowActions* WindowActions::of(const QWidget* window) {
    return window
               ? window->findChild<WindowActions*>(u"windowActions"_s, Qt::FindDirectChildrenOnly)
               : nullptr;
}

ScriptTextView* WindowActions::editorIn(const QWidget* window) {
    const auto* writing = window ? window->findChild<WritingWindow*>() : nullptr;
    return writing ? writing->editor()->textView() : nullptr;
}

void WindowActions::applyElement(const QWidget* window, int tag) {
    const auto elements = Element::allCases();
    if (tag < 0 || tag >= int(elements.size()))
        return;
    if (ScriptTextView* editor = editorIn(window))
        editor->apply(elements[tag]);
}

QList<QAction*> WindowActions::applicationActions() const {
    QList<QAction*> found;
    for (const ActionEntry& entry : m_entries)
        if (entry.scope == Scope::application)
            found.append(m_actions.value(entry.name));
    return found;
}

QAction* WindowActions::make(const ActionEntry& entry) {
    QAction* action = nullptr;
    if (entry.enabled == Rule::undoStack && m_document) {
        QUndoStack* stack = m_document->undoStack();
        action = entry.name == "undo"_L1 ? stack->createUndoAction(this, entry.text)
                                         : stack->createRedoAction(this, entry.text);
    } else {
        action = new QAction(entry.text, this);
    }
    action->setObjectName(entry.name);
    action->setShortcuts(entry.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setCheckable(entry.checked != Rule::never);
    if (entry.data.isValid())
        action->setData(entry.data);
    return action;
}

ScriptTextView* WindowActions::view() const {
    ScriptTextView* v = m_document ? editorIn(m_window) : nullptr;
    return v && v->scriptDocument() == m_document ? v : nullptr;
}

void WindowActions::followEditor() {
    ScriptTextView* v = view();
    if (v && !m_followsEditor) {
        m_followsEditor = true;
        connect(v, &QTextEdit::cursorPositionChanged, this, &WindowActions::updateCaretStates);
        connect(v, &QTextEdit::selectionChanged, this, &WindowActions::updateCaretStates);
    }
    updateCaretStates();
}

bool WindowActions::holds(Rule rule, const ActionEntry& entry) const {
    const EditorZoom& zoom = EditorZoom::instance();
    ScriptTextView* v = nullptr;
    switch (rule) {
    case Rule::caret:
    case Rule::style:
    case Rule::dualDialogue:
    case Rule::isDual:
    case Rule::sceneNumber:
        v = view();
        break;
    default:
        break;
    }
    switch (rule) {
    case Rule::always:
    case Rule::undoStack:
        return true;
    case Rule::never:
        return false;
    case Rule::document:
        return m_document;
    case Rule::canRevert:
        return m_document && m_document->canRevert();
    case Rule::writing:
        return m_window && m_window->findChild<WritingWindow*>();
    case Rule::caret:
        return v;
    case Rule::style: {
        const quint8 style = quint8(entry.data.toInt());
        return v && (v->currentStyles() & style) == style;
    }
    case Rule::dualDialogue:
        return v && (v->isDualDialogue() || v->canMarkDualDialogue());
    case Rule::isDual:
        return v && v->isDualDialogue();
    case Rule::sceneNumber:
        return v && v->sceneNumber();
    case Rule::showNumbers:
        return m_document && m_document->script().showSceneNumbers;
    case Rule::pageBreaks:
        return pageBreaksShown();
    case Rule::indexCards: {
        const auto* writing = m_window ? m_window->findChild<WritingWindow*>() : nullptr;
        return writing && writing->showsIndexCards();
    }
    case Rule::zoomIn:
        return zoom.percent() < EditorZoom::maximum;
    case Rule::zoomOut:
        return zoom.percent() > EditorZoom::minimum;
    case Rule::zoomReset:
        return zoom.percent() != EditorZoom::actual;
    case Rule::fullScreen:
        return m_window && m_window->isFullScreen();
    case Rule::focusMode: {
        const WritingWindow* writing = m_window ? m_window->findChild<WritingWindow*>() : nullptr;
        return writing && writing->focusMode();
    }
    case Rule::pageColour:
        return int(Preferences::instance().pageColour()) == entry.data.toInt();
    }
    return false;
}

namespace {

// The rules that can change with each key typed or caret move; only these are looked at then.
bool followsCaret(Rule rule) {
    switch (rule) {
    case Rule::caret:
    case Rule::style:
    case Rule::dualDialogue:
    case Rule::isDual:
    case Rule::sceneNumber:
    case Rule::showNumbers:
        return true;
    default:
        return false;
    }
}

} // namespace

void WindowActions::updateStates(bool caretOnly) {
    for (const ActionEntry& entry : std::as_const(m_entries)) {
        QAction* action = m_actions.value(entry.name);
        if (!action)
            continue;
        // The undo history keeps its own actions' states.
        if ((entry.enabled != Rule::undoStack || !m_document) &&
            (!caretOnly || followsCaret(entry.enabled)))
            action->setEnabled(holds(entry.enabled, entry));
        if (entry.checked != Rule::never && (!caretOnly || followsCaret(entry.checked)) &&
            action->isChecked() != holds(entry.checked, entry)) {
            const QSignalBlocker blocker(action);
            action->setChecked(!action->isChecked());
        }
    }
}

void WindowActions::connectWindowCommand(QAction* action, const ActionEntry& entry) {
    const QString& name = entry.name;
    QPointer<QWidget> window = m_window;
    QPointer<ScriptDocument> document = m_document;
    QPointer<DocumentController> documents = m_documents;
    auto on = [this, action](std::function<void()> command) {
        connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    };
    auto onBar = [window](void (*act)(FindBar*)) {
        return [window, act] {
            if (FindBar* bar = window ? window->findChild<FindBar*>() : nullptr)
                act(bar);
        };
    };
    auto onWriting = [window](WritingWindow::GoTo target) {
        return [window, target] {
            if (WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr)
                writing->showGoTo(target);
        };
    };

    if (name == "close"_L1) {
        on([window] {
            if (window)
                window->close();
        });
    } else if (name == "save"_L1) {
        on([documents, document] {
            if (documents && document)
                documents->saveDocument(document);
        });
    } else if (name == "saveAs"_L1) {
        on([documents, document] {
            if (documents && document)
                documents->saveDocumentAs(document);
        });
    } else if (name == "revert"_L1) {
        on([documents, document] {
            if (documents && document)
                documents->revertDocument(document);
        });
    } else if (name.startsWith("export:"_L1)) {
        const FileFormat* format = Formats::forExtension(name.section(u':', 1));
        on([document, format] {
            if (document && format)
                document->exportAs(*format);
        });
    } else if (name == "print"_L1) {
        on([document, window] {
            if (document)
                ScriptPrint::showPrintDialog(document, window);
        });
    } else if (name == "reports"_L1) {
        on([document, window] {
            if (!document)
                return;
            ScriptTextView* editor = editorIn(window);
            ReportsWindow::showFor(document, editor ? editor->pages() : nullptr, window);
        });
    } else if (name == "undo"_L1 || name == "redo"_L1) {
        // Without a document of their own the keys go to what has focus.
        if (!document)
            on([undo = name == "undo"_L1] { sendToFocus(undo ? "undo" : "redo"); });
    } else if (name == "cut"_L1) {
        on([] { sendToFocus("cut"); });
    } else if (name == "copy"_L1) {
        on([] { sendToFocus("copy"); });
    } else if (name == "paste"_L1) {
        on([] { sendToFocus("paste"); });
    } else if (name == "selectAll"_L1) {
        on([] { sendToFocus("selectAll"); });
    } else if (name == "find"_L1) {
        on(onBar([](FindBar* bar) { bar->open(false); }));
    } else if (name == "findNext"_L1) {
        on(onBar([](FindBar* bar) { bar->findNext(); }));
    } else if (name == "findPrevious"_L1) {
        on(onBar([](FindBar* bar) { bar->findPrevious(); }));
    } else if (name == "replace"_L1) {
        on(onBar([](FindBar* bar) { bar->open(true); }));
    } else if (name == "zoomIn"_L1) {
        on([] { EditorZoom::instance().zoomIn(); });
    } else if (name == "zoomOut"_L1) {
        on([] { EditorZoom::instance().zoomOut(); });
    } else if (name == "actualSize"_L1) {
        on([] { EditorZoom::instance().reset(); });
    } else if (name == "pageBreaks"_L1) {
        connect(action, &QAction::toggled, this, [](bool show) {
            QSettings().setValue(pageBreaksKey, show);
            // Every writing window shows the pages the same way.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                for (WritingWindow* w : top->findChildren<WritingWindow*>())
                    w->editor()->textView()->setShowsPageBreaks(show);
                if (WindowActions* actions = WindowActions::of(top))
                    actions->updateStates();
            }
        });
    } else if (name == "indexCards"_L1) {
        connect(action, &QAction::triggered, this, [this, window](bool show) {
            if (WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr)
                writing->showIndexCards(show);
            updateStates();
        });
    } else if (name.startsWith("outline:"_L1)) {
        on([this, e = Element::everyKind()[size_t(entry.data.toInt())]] {
            if (ScriptTextView* v = view())
                v->apply(e);
        });
    } else if (name.startsWith("element:"_L1)) {
        on([window, tag = entry.data.toInt()] { applyElement(window, tag); });
    } else if (entry.checked == Rule::style) {
        on([this, style = quint8(entry.data.toInt()), title = entry.text] {
            if (ScriptTextView* v = view())
                v->toggleStyle(style, title);
        });
    } else if (name == "insertNote"_L1) {
        on([this, title = entry.text] {
            if (ScriptTextView* v = view())
                v->insertNote(title);
        });
    } else if (name == "dualDialogue"_L1) {
        on([this, title = entry.text] {
            if (ScriptTextView* v = view())
                v->setDualDialogue(!v->isDualDialogue(), title);
        });
    } else if (name == "showSceneNumbers"_L1) {
        on([document] {
            if (document)
                document->setShowSceneNumbers(!document->script().showSceneNumbers);
        });
    } else if (name == "setSceneNumber"_L1) {
        on([this, window] {
            ScriptTextView* v = view();
            const std::optional<QString> current = v ? v->sceneNumber() : std::nullopt;
            if (!current)
                return;
            QInputDialog dialog(window);
            dialog.setWindowTitle(tr("Set Scene Number"));
            dialog.setLabelText(tr("Scene number: letters, digits, “.” and “-” (empty for the "
                                   "automatic one):"));
            dialog.setTextValue(*current);
            // Only numbers every format writes back can be typed; one read from elsewhere that
            // Fountain cannot hold stays as it is unless it is replaced.
            if (auto* field = dialog.findChild<QLineEdit*>()) {
                field->setMaxLength(int(ProductionMarks::sceneNumberMaxLength));
                field->setValidator(new SceneNumberValidator(field));
            }
            if (dialog.exec() == QDialog::Accepted && (v = view())) {
                v->setSceneNumber(dialog.textValue(), tr("Set Scene Number"));
                warnOfSceneOrder(window, v);
            }
        });
    } else if (name == "goToPage"_L1) {
        on(onWriting(WritingWindow::GoTo::page));
    } else if (name == "goToScene"_L1) {
        on(onWriting(WritingWindow::GoTo::scene));
    } else if (name == "nextScene"_L1 || name == "previousScene"_L1) {
        on([window, next = name == "nextScene"_L1] {
            if (WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr)
                next ? writing->goToNextScene() : writing->goToPreviousScene();
        });
    } else if (name == "focusMode"_L1) {
        on([this, window] {
            if (WritingWindow* writing = window ? window->findChild<WritingWindow*>() : nullptr)
                writing->setFocusMode(!writing->focusMode());
            updateStates();
        });
    } else if (name == "fullScreen"_L1) {
        on([this, window] {
            if (!window)
                return;
            if (window->isFullScreen())
                window->showNormal();
            else
                window->showFullScreen();
            updateStates();
        });
    } else if (name == "pageDark"_L1 || name == "pagePaper"_L1) {
        on([this, paper = name == "pagePaper"_L1] {
            Preferences::instance().setPageColour(paper ? Preferences::PageColour::paper
                                                        : Preferences::PageColour::dark);
            // Choosing the colour already there leaves its item checked.
            updateStates();
        });
    } else if (name == "preferences"_L1) {
        on([window] { PreferencesWindow::showShared(window); });
    } else if (name == "keyboardShortcuts"_L1) {
        on([window] {
            auto* shortcuts = new ShortcutsWindow(shortcutRows(), window);
            shortcuts->setAttribute(Qt::WA_DeleteOnClose);
            shortcuts->show();
        });
    } else if (name == "minimize"_L1) {
        on([window] {
            if (QWidget* active = QApplication::activeWindow())
                active->showMinimized();
            else if (window)
                window->showMinimized();
        });
    }
}

QList<ShortcutsWindow::Row> WindowActions::shortcutRows() {
    const QList<MenuEntry> layout = menuLayout();
    // The top menu an item sits in, through its submenus.
    const auto menuOf = [&layout](const QString& name) -> QString {
        std::function<bool(const MenuEntry&)> holds = [&](const MenuEntry& m) {
            for (const QString& item : m.items) {
                if (item == name || (item == "@elements"_L1 && name.startsWith("element:"_L1)) ||
                    (item == "@exports"_L1 && name.startsWith("export:"_L1)))
                    return true;
                if (item.startsWith("menu:"_L1)) {
                    const QString sub = item.section(u':', 1);
                    for (const MenuEntry& s : layout)
                        if (sub == QLatin1String(s.name) && holds(s))
                            return true;
                }
            }
            return false;
        };
        for (const char* top : topMenus)
            for (const MenuEntry& m : layout)
                if (qstrcmp(m.name, top) == 0 && holds(m))
                    return QString(m.title).remove(u'&');
        return tr("Other");
    };
    QList<ShortcutsWindow::Row> rows;
    QList<ActionEntry> entries = table();
    // Menu by menu, in the menu bar's order; within one, the table's.
    QStringList order;
    for (const char* top : topMenus)
        for (const MenuEntry& m : layout)
            if (qstrcmp(m.name, top) == 0)
                order.append(QString(m.title).remove(u'&'));
    for (const QString& group : std::as_const(order)) {
        for (const ActionEntry& entry : std::as_const(entries)) {
            if (entry.keys.isEmpty() || menuOf(entry.name) != group)
                continue;
            QStringList keys;
            for (const QKeySequence& key : entry.keys) {
                // The desktop's standard keys include those of old Sun keyboards (Undo is F14,
                // Copy F16): they work, but on a writer's keyboard there is no such key.
                if (key.count() == 1 && key[0].key() >= Qt::Key_F13 && key[0].key() <= Qt::Key_F35)
                    continue;
                keys.append(key.toString(QKeySequence::NativeText));
            }
            if (keys.isEmpty())
                continue;
            QString command = entry.text;
            command.remove(u'…');
            rows.append({group, command, keys.join(u", "_s)});
        }
    }
    const QString writing = tr("Writing");
    rows.append({writing, tr("Next element, or take the chosen completion"), u"Tab"_s});
    rows.append({writing, tr("Previous element"), u"Shift+Tab"_s});
    rows.append({writing, tr("New paragraph, or take the chosen completion"), u"Return"_s});
    rows.append({writing, tr("Line break inside the paragraph"), u"Shift+Return"_s});
    rows.append({writing, tr("Choose a completion"), u"Up, Down"_s});
    rows.append({writing, tr("Close the completion list"), u"Esc"_s});
    rows.append({writing, tr("Open a parenthetical (in empty dialogue)"), u"("_s});
    rows.append({writing, tr("Context menu (spelling)"), u"Menu, Shift+F10"_s});
    return rows;
}

void WindowActions::fill(QMenu* menu, const QString& name) {
    const QList<MenuEntry> layout = menuLayout();
    const auto entry = std::find_if(layout.begin(), layout.end(), [&](const MenuEntry& m) {
        return name == QLatin1String(m.name);
    });
    if (entry == layout.end())
        return;
    for (const QString& item : entry->items) {
        if (item == "-"_L1) {
            menu->addSeparator();
        } else if (item == "@openRecent"_L1) {
            addOpenRecentMenu(menu, [self = QPointer(this)](const QString& path) {
                if (self)
                    emit self->openRecentRequested(path);
            });
        } else if (item == "@spelling"_L1) {
            addSpellingMenu(menu);
        } else if (item == "@exports"_L1 || item == "@elements"_L1 || item == "@outline"_L1) {
            const QString prefix = item == "@exports"_L1   ? u"export:"_s
                                   : item == "@outline"_L1 ? u"outline:"_s
                                                           : u"element:"_s;
            for (const ActionEntry& s : std::as_const(m_entries))
                if (s.name.startsWith(prefix))
                    menu->addAction(m_actions.value(s.name));
        } else if (item.startsWith("menu:"_L1)) {
            const QString subName = item.section(u':', 1);
            const auto sub = std::find_if(layout.begin(), layout.end(), [&](const MenuEntry& m) {
                return subName == QLatin1String(m.name);
            });
            QMenu* submenu = menu->addMenu(sub->title);
            submenu->setObjectName(subName);
            submenu->menuAction()->setObjectName(subName);
            m_menus.insert(subName, submenu);
            fill(submenu, subName);
        } else if (QAction* action = m_actions.value(item)) {
            menu->addAction(action);
        }
    }
    // The states follow the caret; they are right again whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this] { updateStates(); });
}

QMenuBar* WindowActions::makeMenuBar() {
    if (m_kind != WindowKind::document || !m_window)
        return nullptr;
    auto* bar = new QMenuBar(m_window);
    const QList<MenuEntry> layout = menuLayout();
    for (const char* name : topMenus) {
        const auto entry = std::find_if(layout.begin(), layout.end(), [name](const MenuEntry& m) {
            return qstrcmp(m.name, name) == 0;
        });
        QMenu* menu = bar->addMenu(entry->title);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        m_menus.insert(menu->objectName(), menu);
        fill(menu, menu->objectName());
    }
    return bar;
}
