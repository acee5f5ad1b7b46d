#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QTreeWidget;

// Help › Keyboard Shortcuts: every key of the application in one list, by menu, with a field
// that keeps only the rows holding what is typed (in the command's name, its menu or its key).
class ShortcutsWindow : public QDialog {
    Q_OBJECT

public:
    struct Row {
        QString group; // the menu, or "Writing" for the editor's own keys
        QString command;
        QString keys; // as the desktop shows them, several joined by ", "
    };

    explicit ShortcutsWindow(const QList<Row>& rows, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QTreeWidget* list() const { return m_list; }
    // The commands shown now, in order.
    QStringList shownCommands() const;

    void filter(const QString& text);

private:
    QLineEdit* m_search;
    QTreeWidget* m_list;
};
