#include "gui_main.h"

#include "brand.h"
#include "document_controller.h"
#include "document_window.h"
#include "script_document.h"
#include "script_editor.h"
#include "script_text_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QPalette>
#include <QStyleFactory>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, Brand::ink());
    p.setColor(QPalette::WindowText, QColor::fromRgbF(0.91f, 0.91f, 0.91f));
    p.setColor(QPalette::Base, Brand::page());
    p.setColor(QPalette::AlternateBase, Brand::panel());
    p.setColor(QPalette::Text, QColor::fromRgbF(0.91f, 0.91f, 0.91f));
    p.setColor(QPalette::Button, Brand::panel());
    p.setColor(QPalette::ButtonText, QColor::fromRgbF(0.91f, 0.91f, 0.91f));
    p.setColor(QPalette::Highlight, Brand::accent().darker(160));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Brand::panel());
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, Brand::muted());
    p.setColor(QPalette::Disabled, QPalette::Text, Brand::muted());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, Brand::muted());
    p.setColor(QPalette::Disabled, QPalette::WindowText, Brand::muted());
    return p;
}

QString tr(const char* text) {
    return QCoreApplication::translate("Shell", text);
}

// File and Edit menus on every document window.
void installMenus(DocumentController* controller, DocumentWindow* window) {
    ScriptDocument* document = window->document();
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(tr("File"));
    file->addAction(tr("New Screenplay"), QKeySequence(u"Ctrl+N"_s), controller,
                    [controller] { controller->newDocument(); });
    file->addAction(tr("Open Project…"), QKeySequence(u"Ctrl+O"_s), controller,
                    [controller] { controller->openDocument(); });
    file->addSeparator();
    file->addAction(tr("Close"), QKeySequence(u"Ctrl+W"_s), window, [window] { window->close(); });
    file->addAction(tr("Save"), QKeySequence(u"Ctrl+S"_s), document,
                    [controller, document] { controller->saveDocument(document); });
    file->addAction(tr("Save As…"), QKeySequence(u"Ctrl+Alt+Shift+S"_s), document,
                    [controller, document] { controller->saveDocumentAs(document); });
    file->addAction(tr("Revert to Saved"), document,
                    [controller, document] { controller->revertDocument(document); });
    file->addAction(tr("Export PDF…"), QKeySequence(u"Ctrl+E"_s), document,
                    [document] { document->exportPDF(); });
    file->addSeparator();
    file->addAction(tr("Quit OrlithScripts"), QKeySequence(u"Ctrl+Q"_s), controller, [controller] {
        if (controller->closeAll())
            QApplication::quit();
    });

    QMenu* edit = bar->addMenu(tr("Edit"));
    QAction* undo = edit->addAction(tr("Undo"), QKeySequence(u"Ctrl+Z"_s), document,
                                    [document] { document->undoStack()->undo(); });
    QAction* redo = edit->addAction(tr("Redo"), QKeySequence(u"Ctrl+Shift+Z"_s), document,
                                    [document] { document->undoStack()->redo(); });
    // The editor handles the keys itself; the menu shows them and serves clicks.
    undo->setShortcutContext(Qt::WidgetShortcut);
    redo->setShortcutContext(Qt::WidgetShortcut);
    auto updateUndo = [document, undo, redo] {
        QUndoStack* stack = document->undoStack();
        undo->setEnabled(stack->canUndo());
        redo->setEnabled(stack->canRedo());
        undo->setText(stack->canUndo() ? tr("Undo %1").arg(stack->undoText()) : tr("Undo"));
        redo->setText(stack->canRedo() ? tr("Redo %1").arg(stack->redoText()) : tr("Redo"));
    };
    QObject::connect(document->undoStack(), &QUndoStack::indexChanged, undo, updateUndo);
    QObject::connect(document->undoStack(), &QUndoStack::cleanChanged, undo, updateUndo);
    updateUndo();
}

} // namespace

int runGui(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"OrlithScripts"_s);
    QApplication::setOrganizationName(u"OrlithTools"_s);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setPalette(darkPalette());
    // Windows close through the controller; the application ends with the last one.
    QApplication::setQuitOnLastWindowClosed(true);

    DocumentController controller;
    controller.setContentFactory(
        [](ScriptDocument* document) -> QWidget* { return new ScriptEditor(document); });
    QObject::connect(&controller, &DocumentController::windowCreated, &controller,
                     [&controller](DocumentWindow* window) { installMenus(&controller, window); });

    const QList<ScriptDocument*> recovered = controller.reopenRecovered();
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& path : arguments) {
        auto opened = controller.openDocument(path);
        if (!opened)
            controller.presentError(opened.error());
    }
    if (controller.documents().isEmpty())
        controller.newDocument();
    if (controller.documents().isEmpty())
        return 0;
    return QApplication::exec();
}
