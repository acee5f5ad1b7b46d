#pragma once

#include <QFlags>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "ui/shortcuts_window.h"

class QAction;
class QMenu;
class QMenuBar;
class DocumentController;
class QWidget;
class ScriptDocument;
class ScriptTextView;

// The kinds of window an action can belong to.
enum class WindowKind : quint8 {
    // The welcome and About windows: no menu bar, only the application's keys.
    brand = 0x1,
    // A project window with its writing window and its menu bar.
    document = 0x2,
};
Q_DECLARE_FLAGS(WindowKinds, WindowKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(WindowKinds)

// One command of the windows: what it is called, its keys, which windows have it, and the rules
// for when it can be chosen and when it shows a check mark.
struct ActionEntry {
    // When an action can be chosen, or shows as checked.
    enum class Rule : quint8 {
        always,
        never,
        document,     // the window shows a document
        canRevert,    // the document has a saved version to go back to
        writing,      // the window has its writing window
        caret,        // an editor of the window's document has the caret
        style,        // the caret's text has the style in `data`
        dualDialogue, // the caret's speech can be, or is, dual dialogue
        isDual,       // the caret's speech is dual dialogue
        sceneNumber,  // the caret is in a scene heading
        showNumbers,  // the document shows its scene numbers
        pageBreaks,   // the writing windows show their page breaks
        indexCards,   // the window shows its index cards
        zoomIn,
        zoomOut,
        zoomReset,
        undoStack,  // the document's undo history decides (text too)
        fullScreen, // the window fills the screen
        focusMode,  // the writing window is in focus mode
        pageColour, // the page colour preferred is the one in `data` (0 dark, 1 paper)
    };
    // Application-wide commands are the delegate's; the rest act on their own window.
    enum class Scope : quint8 { window, application };

    QString name; // the object name: tests and scripts find an item by it
    QString text;
    QList<QKeySequence> keys;
    WindowKinds kinds = WindowKind::document;
    Rule enabled = Rule::always;
    Rule checked = Rule::never; // never: not checkable
    Scope scope = Scope::window;
    QVariant data = {};
};

// The actions of one window, made from the one table of them, and its menu bar. Owned by the
// window; window commands are connected here, application commands are left to the delegate.
class WindowActions : public QObject {
    Q_OBJECT
public:
    WindowActions(QWidget* window, WindowKind kind, DocumentController* documents);

    // Every action of every window, in menu order.
    static QList<ActionEntry> table();
    static WindowActions* of(const QWidget* window);
    // The editor of the writing window in `window`, once it is there.
    static ScriptTextView* editorIn(const QWidget* window);
    // Sets the paragraph at the caret of `window`'s editor to the element at position `tag`.
    static void applyElement(const QWidget* window, int tag);

    QAction* action(const QString& name) const { return m_actions.value(name); }
    QList<QAction*> applicationActions() const;
    // The menu bar of a document window; null for kinds without one. Open Recent reports the
    // path chosen through `openRecentRequested`.
    QMenuBar* makeMenuBar();
    QMenu* menu(const QString& name) const { return m_menus.value(name); }
    // Every command with keys, by menu, for Help › Keyboard Shortcuts, then the editor's own
    // writing keys.
    static QList<ShortcutsWindow::Row> shortcutRows();

    // Recomputes the enabled and checked states from the table's rules; `caretOnly`, only those
    // that follow the caret and the script (cheap enough for every key typed).
    void updateStates(bool caretOnly = false);
    void updateCaretStates() { updateStates(true); }

signals:
    void openRecentRequested(const QString& path);

private:
    QPointer<QWidget> m_window;
    QPointer<ScriptDocument> m_document;
    QPointer<DocumentController> m_documents;
    WindowKind m_kind;
    QList<ActionEntry> m_entries;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    bool m_followsEditor = false;

    QAction* make(const ActionEntry& entry);
    void connectWindowCommand(QAction* action, const ActionEntry& entry);
    bool holds(ActionEntry::Rule rule, const ActionEntry& entry) const;
    ScriptTextView* view() const;
    void fill(QMenu* menu, const QString& name);
    void followEditor();
};
