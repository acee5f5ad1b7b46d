#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "shell_fixture.h"
#include "ui/reports_window.h"
#include "wait.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class ReportsWindowTest : public ShellFixture {
protected:
    void TearDown() override {
        DocumentController::setSavePathPrompt({});
        ShellFixture::TearDown();
    }

    // The project's window with Tools › Reports… chosen in it.
    ReportsWindow* openReports(ScriptDocument*& document) {
        Screenplay script;
        script.lines = {{Element::scene, u"INT. HOUSE, ATTIC - NIGHT"_s},
                        {Element::character, u"ANNA (V.O.)"_s},
                        {Element::dialogue, u"Who is there?"_s},
                        {Element::scene, u"EXT. GARDEN - DAY"_s},
                        {Element::character, u"BEN"_s},
                        {Element::dialogue, u"Me."_s}};
        const QString path = dir.filePath(u"garden.orlithscript"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.encoded());
        file.close();
        document = controller->openDocument(path).value();
        DocumentWindow* window = DocumentWindow::of(document);
        window->show();
        auto* reports = window->findChild<QAction*>(u"reports"_s);
        EXPECT_TRUE(reports && reports->isEnabled());
        if (!reports)
            return nullptr;
        reports->trigger();
        return window->findChild<ReportsWindow*>(u"reportsWindow"_s);
    }

    static QString cell(QTableWidget* table, int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text() : u"(none)"_s;
    }
};

} // namespace

// Tools › Reports… shows the four reports of the script, one window per document, and the
// reports follow the script as it is written.
TEST_F(ReportsWindowTest, ShowsTheReportsAndFollowsTheScript) {
    ScriptDocument* document = nullptr;
    ReportsWindow* window = openReports(document);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Reports — garden"_s);
    QStringList titles;
    for (int i = 0; i < window->tabs()->count(); ++i)
        titles << window->tabs()->tabText(i);
    EXPECT_EQ(titles, (QStringList{u"Scenes"_s, u"Characters"_s, u"Locations"_s, u"Script"_s}));

    QTableWidget* scenes = window->tableOf(Reports::Kind::scenes);
    ASSERT_EQ(scenes->rowCount(), 2);
    EXPECT_EQ(scenes->horizontalHeaderItem(3)->text(), u"Length"_s);
    EXPECT_EQ(cell(scenes, 0, 1), u"INT. HOUSE, ATTIC - NIGHT"_s);
    EXPECT_EQ(cell(scenes, 0, 4), u"ANNA"_s);
    EXPECT_EQ(cell(scenes, 1, 2), u"1"_s);
    QTableWidget* characters = window->tableOf(Reports::Kind::characters);
    ASSERT_EQ(characters->rowCount(), 2);
    EXPECT_EQ(cell(characters, 0, 0), u"ANNA"_s);
    EXPECT_EQ(cell(characters, 0, 7), u"75.0%"_s);
    EXPECT_EQ(window->tableOf(Reports::Kind::locations)->rowCount(), 2);
    QTableWidget* script = window->tableOf(Reports::Kind::script);
    EXPECT_EQ(cell(script, 0, 0), u"Pages"_s);
    EXPECT_EQ(cell(script, 1, 1), u"about 1 min"_s);

    // Chosen again, the same window comes forward.
    DocumentWindow::of(document)->findChild<QAction*>(u"reports"_s)->trigger();
    EXPECT_EQ(DocumentWindow::of(document)->findChildren<ReportsWindow*>().size(), 1);
    // Closed, it is gone; chosen again, it comes back.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(DocumentWindow::of(document)->findChildren<ReportsWindow*>().isEmpty());
    DocumentWindow::of(document)->findChild<QAction*>(u"reports"_s)->trigger();
    window = DocumentWindow::of(document)->findChild<ReportsWindow*>(u"reportsWindow"_s);
    ASSERT_TRUE(window && window->isVisible());
    scenes = window->tableOf(Reports::Kind::scenes);
    characters = window->tableOf(Reports::Kind::characters);

    // A third scene written in the editor appears once the writing pauses.
    ScriptTextView* view = DocumentWindow::of(document)->findChild<ScriptTextView*>();
    ASSERT_TRUE(view);
    QList<ScriptLine> lines = document->script().lines;
    lines.append({Element::scene, u"INT. SHED - LATER"_s});
    lines.append({Element::character, u"BEN"_s});
    lines.append({Element::dialogue, u"Still me."_s});
    view->load(lines, {0, 0}, Element::dialogue);
    ASSERT_TRUE(waitFor([&] { return scenes->rowCount() == 3; }));
    EXPECT_EQ(cell(scenes, 2, 1), u"INT. SHED - LATER"_s);
    // BEN, now with two speeches, comes first.
    EXPECT_EQ(cell(characters, 0, 0), u"BEN"_s);
    EXPECT_EQ(cell(characters, 0, 1), u"2"_s);
    EXPECT_EQ(window->report(), Reports::make(document->script()));

    // A scene chosen in its report is where the editor's caret goes.
    window->goToScene(2);
    EXPECT_EQ(view->textCursor().blockNumber(), 6);
}

// The window comes up over the script it reports on, and Escape puts it away as its Close
// button does, wherever the focus is in it.
TEST_F(ReportsWindowTest, OpensOverItsScriptAndEscapeClosesIt) {
    ScriptDocument* document = nullptr;
    DocumentWindow* owner = nullptr;
    ReportsWindow* window = openReports(document);
    ASSERT_TRUE(window);
    owner = DocumentWindow::of(document);
    const QPoint middle = owner->frameGeometry().center();
    EXPECT_LE((window->frameGeometry().center() - middle).manhattanLength(), 4)
        << "reports at " << window->x() << "," << window->y();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QTableWidget* scenes = window->tableOf(Reports::Kind::scenes);
    scenes->setFocus();
    QTest::keyClick(scenes, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner->findChildren<ReportsWindow*>().isEmpty());
}

// Save as CSV… and Save as PDF… write the report shown where the user says; a place that cannot
// be written is told, and nothing is lost.
TEST_F(ReportsWindowTest, SavesTheReportShownAsCsvAndPdf) {
    ScriptDocument* document = nullptr;
    ReportsWindow* window = openReports(document);
    ASSERT_TRUE(window);
    QString proposed;
    QString answer = dir.filePath(u"scenes"_s);
    DocumentController::setSavePathPrompt(
        [&](QWidget*, const QString&, const QString& path, const QString&) {
            proposed = path;
            return answer;
        });

    window->setCurrentKind(Reports::Kind::locations);
    window->findChild<QPushButton*>(u"saveCsv"_s)->click();
    EXPECT_EQ(proposed, dir.filePath(u"garden – Locations.csv"_s));
    QFile csv(dir.filePath(u"scenes.csv"_s)); // the extension added to the name given
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
              Reports::csv(Reports::table(window->report(), Reports::Kind::locations)));

    window->setCurrentKind(Reports::Kind::characters);
    answer = dir.filePath(u"characters.pdf"_s);
    window->findChild<QPushButton*>(u"savePdf"_s)->click();
    QFile pdf(answer);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));

    answer = dir.filePath(u"no such folder/characters.csv"_s);
    window->findChild<QPushButton*>(u"saveCsv"_s)->click();
    QMessageBox* failure = nullptr;
    ASSERT_TRUE(waitFor([&] {
        failure = window->findChild<QMessageBox*>(u"reportSaveFailure"_s);
        return failure && failure->isVisible();
    }));
    EXPECT_TRUE(failure->text().contains(u"characters.csv"_s)) << failure->text().toStdString();
    failure->close();
}
