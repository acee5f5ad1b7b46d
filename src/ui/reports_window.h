#pragma once

#include "reports/script_reports.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class ScriptDocument;
class ScriptPages;

// Tools › Reports…: a window of its own beside the document's with the scene, character,
// location and script reports, each a tab, counted on the pages the editor keeps broken as the
// PDF breaks them. It follows the script as it is written, and saves the report shown as CSV or
// as a PDF table.
class ReportsWindow : public QWidget {
    Q_OBJECT

public:
    // `pages`, when given, are the document's pages as the editor keeps them; without them the
    // window paginates the script itself.
    ReportsWindow(ScriptDocument* document, ScriptPages* pages, QWidget* parent = nullptr);

    // The reports window of `document`, made and shown over `parent` the first time, raised
    // after that.
    static ReportsWindow* showFor(ScriptDocument* document, ScriptPages* pages, QWidget* parent);

    const Reports::Report& report() const { return m_report; }
    Reports::Kind currentKind() const;
    void setCurrentKind(Reports::Kind kind);
    QTabWidget* tabs() const { return m_tabs; }
    QTableWidget* tableOf(Reports::Kind kind) const;

    // Counts the script again now rather than when the writing pauses.
    void refresh();
    // Ask where to, then write the report shown; a failure is told in a message box.
    void saveCsv();
    void savePdf();
    // Shows the scene of row `row` of the scene report in the document's editor.
    void goToScene(int row);

private:
    QPointer<ScriptDocument> m_document;
    QPointer<ScriptPages> m_pages;
    Reports::Report m_report;
    QTabWidget* m_tabs = nullptr;
    QList<QTableWidget*> m_tables;
    QLabel* m_summary = nullptr;
    QTimer* m_pause = nullptr;

    void fill(Reports::Kind kind);
    void save(bool asPdf);
    QString proposedPath(const QString& extension) const;
};
