/*
 * Shows a script's reports as tables in tabs and keeps them in step with the writing. A change
 * starts a single-shot timer, and its timeout runs refresh(), which counts the script into
 * m_report and fills the tables from it. Saving and jumping to a scene work from the same
 * m_report, and bring it up to date first when it may lag. Tabs and tables stand in the order of
 * Reports::kinds(), so one index serves for all three. The document and its pages are held by
 * guarded pointers, since neither belongs to the window.
 */
#include "ui/reports_window.h"

#include "base/safe_file.h"
#include "document/script_document.h"
#include "document/script_pages.h"
#include "editor/script_text_view.h"
#include "ui/document_controller.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// How long the writing pauses before the reports are counted again.
constexpr int pauseMs = 400;

} // namespace

// The order matters: the tables must exist before tableOf() is used, and the summary and the timer
// before refresh() runs at the end. Qt::Window gives it a frame of its own although it has a
// parent, which still deletes it.
ReportsWindow::ReportsWindow(ScriptDocument* document, ScriptPages* pages, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_document(document)
    , m_pages(pages) {
    setObjectName(u"reportsWindow"_s);
    // showFor() relies on this: a closed window is gone and cannot be found and raised again.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 520);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"reportTabs"_s);
    m_tabs->setDocumentMode(true);
    for (const Reports::Kind kind : Reports::kinds()) {
        auto* table = new QTableWidget(m_tabs);
        table->setObjectName(u"report:"_s + Reports::name(kind));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setAlternatingRowColors(true);
        table->setWordWrap(false);
        table->verticalHeader()->setVisible(false);
        table->horizontalHeader()->setHighlightSections(false);
        // Appended in step with the tabs; currentKind(), setCurrentKind() and tableOf() depend on
        // the two orders being the same.
        m_tables.append(table);
        m_tabs->addTab(table, Reports::title(kind));
    }

    // A scene chosen in its report is shown in the editor.
    connect(tableOf(Reports::Kind::scenes), &QTableWidget::cellActivated, this,
            [this](int row, int) { goToScene(row); });

    m_summary = new QLabel(this);
    m_summary->setObjectName(u"reportSummary"_s);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* csv = buttons->addButton(tr("Save as &CSV…"), QDialogButtonBox::ActionRole);
    csv->setObjectName(u"saveCsv"_s);
    QPushButton* pdf = buttons->addButton(tr("Save as &PDF…"), QDialogButtonBox::ActionRole);
    pdf->setObjectName(u"savePdf"_s);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    connect(csv, &QPushButton::clicked, this, &ReportsWindow::saveCsv);
    connect(pdf, &QPushButton::clicked, this, &ReportsWindow::savePdf);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // It reads as a dialog and has a Close button: Escape is that button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    auto* foot = new QHBoxLayout;
    foot->addWidget(m_summary, 1);
    foot->addWidget(buttons);
    layout->addLayout(foot);

    m_pause = new QTimer(this);
    // Starting a running timer begins its wait anew, so a burst of changes leads to one count:
    // changes at 0, 200 and 300 ms give a refresh at about 700 ms.
    m_pause->setSingleShot(true);
    m_pause->setInterval(pauseMs);
    connect(m_pause, &QTimer::timeout, this, &ReportsWindow::refresh);
    // The pages follow each change first; the reports follow them once the writing pauses.
    if (m_pages)
        connect(m_pages, &ScriptPages::changed, m_pause, qOverload<>(&QTimer::start));
    else if (m_document)
        connect(m_document, &ScriptDocument::linesChanged, m_pause, qOverload<>(&QTimer::start));
    if (m_document) {
        connect(m_document, &ScriptDocument::scriptChanged, m_pause, qOverload<>(&QTimer::start));
        connect(m_document, &ScriptDocument::displayNameChanged, this,
                [this] { setWindowTitle(tr("Reports — %1").arg(m_document->displayName())); });
        // Without its document the window has nothing to count, so it closes, which also deletes
        // it.
        connect(m_document, &QObject::destroyed, this, &QWidget::close);
        setWindowTitle(tr("Reports — %1").arg(m_document->displayName()));
    }
    // The first count is made at once, so the window does not open with empty tables.
    refresh();
}

// Keeps to one window for each document by searching the open ones. When one is found, `pages` and
// `parent` are not used. Without a document there is no window, and the result is null.
ReportsWindow* ReportsWindow::showFor(ScriptDocument* document, ScriptPages* pages,
                                      QWidget* parent) {
    if (!document)
        return nullptr;
    ReportsWindow* window = nullptr;
    // Every window is listed, those with a parent too; a closed one is gone (deleted on close).
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* reports = qobject_cast<ReportsWindow*>(top);
        if (reports && reports->m_document == document)
            window = reports;
    }
    if (!window) {
        window = new ReportsWindow(document, pages, parent);
        // Over the script it reports on, not wherever the window manager puts a new window
        // (a corner of the screen).
        if (parent) {
            // Centres the new window on the parent's: over a parent of 1200 by 800 at the screen's
            // origin, a window of 860 by 520 starts at about 170, 140. A window that was already
            // open stays where the user put it.
            QRect frame = window->frameGeometry();
            frame.moveCenter(parent->window()->frameGeometry().center());
            window->move(frame.topLeft());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

Reports::Kind ReportsWindow::currentKind() const {
    // With no current tab the index is -1, and value() falls back to the scenes.
    return Reports::kinds().value(m_tabs->currentIndex(), Reports::Kind::scenes);
}

void ReportsWindow::setCurrentKind(Reports::Kind kind) {
    m_tabs->setCurrentIndex(int(Reports::kinds().indexOf(kind)));
}

QTableWidget* ReportsWindow::tableOf(Reports::Kind kind) const {
    // Null for a kind that is not in the list, as value() then gets -1.
    return m_tables.value(Reports::kinds().indexOf(kind));
}

// Counts the script and refills all the tables, not just the one in view, so changing tabs needs
// no work. When the document is gone, the last report stays.
void ReportsWindow::refresh() {
    // A count still waiting would only repeat this one.
    m_pause->stop();
    if (!m_document)
        return;
    const Screenplay& script = m_document->script();
    // The editor's pages are used only when they cover as many paragraphs as the script has lines.
    // With 121 lines and pages broken for 120 they lag behind, and the report is made from the
    // script alone.
    m_report = m_pages && m_pages->breaks().paragraphCount() == script.lines.size()
                   ? Reports::make(script, m_pages->breaks())
                   : Reports::make(script);
    for (const Reports::Kind kind : Reports::kinds())
        fill(kind);
    m_summary->setText(
        m_report.script.pages == 1
            ? tr("Counted on the pages as they print: 1 page.")
            : tr("Counted on the pages as they print: %1 pages.").arg(m_report.script.pages));
}

// Does nothing when the parent window has no editor, when the editor shows another document, or
// when the row is out of range.
void ReportsWindow::goToScene(int row) {
    // The refill replaces the table's items, but `row` is a plain number and is checked against
    // the new scenes below.
    if (m_pause->isActive())
        refresh(); // the rows as the script is now
    QWidget* window = parentWidget();
    ScriptTextView* view = window ? window->findChild<ScriptTextView*>() : nullptr;
    if (!view || view->scriptDocument() != m_document || row < 0 || row >= m_report.scenes.size())
        return;
    // Rows count from 0 and the editor's scenes from 1, so row 0 asks for scene 1. The window
    // comes to the front only when the editor could go there.
    if (!view->goToScene(row + 1))
        return;
    window->raise();
    window->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
}

void ReportsWindow::fill(Reports::Kind kind) {
    QTableWidget* view = tableOf(kind);
    const Reports::Table t = Reports::table(m_report, kind, Reports::Form::reading);
    // Held back until the end, so the table is not repainted for each cell.
    view->setUpdatesEnabled(false);
    view->clearContents();
    view->setColumnCount(int(t.columns.size()));
    view->setRowCount(int(t.rows.size()));
    view->setHorizontalHeaderLabels(t.columns);
    for (int r = 0; r < t.rows.size(); ++r) {
        for (int c = 0; c < t.columns.size(); ++c) {
            // value() gives an empty text when a row is shorter than the header, so a short row
            // leaves blank cells.
            auto* item = new QTableWidgetItem(t.rows[r].value(c));
            if (t.numeric.value(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            view->setItem(r, c, item);
        }
    }
    // The script's report is a list of items: no header row.
    view->horizontalHeader()->setVisible(kind != Reports::Kind::script);
    view->resizeColumnsToContents();
    // A column of names takes what room is left: the characters of each scene, else the first
    // (the character, the location, the script's items), so numbers stay beside their names.
    const int stretch = kind == Reports::Kind::scenes ? view->columnCount() - 1 : 0;
    // Set again on each fill, since the modes go with the columns just laid out. For the scenes,
    // six columns would make column 5 the stretched one; the others can be dragged, until the next
    // fill fits them to their contents again.
    for (int c = 0; c < view->columnCount(); ++c)
        view->horizontalHeader()->setSectionResizeMode(c, c == stretch ? QHeaderView::Stretch
                                                                       : QHeaderView::Interactive);
    view->setUpdatesEnabled(true);
}

// Only the last extension is dropped from the name: "Draft.v2.txt" gives "Draft.v2", then the
// report's title and the new extension.
QString ReportsWindow::proposedPath(const QString& extension) const {
    const Reports::Kind kind = currentKind();
    const QString base = m_document ? m_document->displayName() : QString();
    const QString file =
        tr("%1 – %2").arg(QFileInfo(base).completeBaseName(), Reports::title(kind)) + u'.' +
        extension;
    const QString project = m_document ? m_document->filePath() : QString();
    // Next to the project when it has a file; otherwise just a bare name, with no folder.
    if (!project.isEmpty())
        return QFileInfo(project).absoluteDir().filePath(file);
    return file;
}

void ReportsWindow::saveCsv() {
    save(false);
}

void ReportsWindow::savePdf() {
    save(true);
}

void ReportsWindow::save(bool asPdf) {
    // Fixed before the dialog opens, so the report saved is the one its caption names, even if
    // another tab is chosen meanwhile.
    const Reports::Kind kind = currentKind();
    const QString extension = asPdf ? u"pdf"_s : u"csv"_s;
    const QString caption = asPdf ? tr("Save the %1 Report as PDF").arg(Reports::title(kind))
                                  : tr("Save the %1 Report as CSV").arg(Reports::title(kind));
    const QString filter = asPdf ? tr("PDF documents (*.pdf)") : tr("CSV tables (*.csv)");
    // The answer comes later, and the window may have been closed and deleted by then. The guarded
    // pointer turns null in that case and nothing is written.
    QPointer<ReportsWindow> self(this);
    DocumentController::askSavePathAsync(
        this, caption, proposedPath(extension), filter, extension,
        [self, kind, asPdf](const QString& path) {
            if (!self || path.isEmpty())
                return;
            // What was shown when the dialog opened may have changed while it was open: the
            // report written is the script as it is now.
            self->refresh();
            QByteArray bytes;
            QString failure;
            if (asPdf) {
                // The script's title from its title page, else the document's name.
                QString subtitle = self->m_report.script.title.simplified();
                if (subtitle.isEmpty() && self->m_document)
                    subtitle = self->m_document->displayName();
                const Reports::PdfResult made =
                    Reports::pdf(Reports::table(self->m_report, kind, Reports::Form::reading),
                                 Reports::title(kind), subtitle);
                bytes = made.bytes;
                failure = made.failure;
            } else {
                bytes = Reports::csv(Reports::table(self->m_report, kind));
            }
            // A PDF that could not be made is not written, so a file already at that path stays as
            // it was.
            if (failure.isEmpty()) {
                if (const std::optional<QString> error = SafeFile::write(path, bytes))
                    failure = *error;
            }
            if (failure.isEmpty())
                return;
            // The box is opened without waiting for an answer, so it must delete itself when
            // closed. Its parent is the reports window, which it blocks until then.
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Couldn’t save the report"),
                                        tr("The report couldn’t be saved to “%1”. %2")
                                            .arg(QFileInfo(path).fileName(), failure),
                                        QMessageBox::Ok, self);
            box->setObjectName(u"reportSaveFailure"_s);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        });
}
