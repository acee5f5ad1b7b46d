// Printing through QPrinter to PDF files, read back with poppler's tools and compared with the
// exported PDF line by line.

#include "pdf/script_pdf.h"
#include "pdf_reading.h"
#include "production_script.h"
#include "screenplay_generator.h"
#include "ui/script_print.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Screenplay example() {
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Screenplay::decoded(f.readAll()).value();
}

// The export of `s`, read back.
QList<QList<PdfWord>> exportedWords(const Screenplay& s, const QTemporaryDir& dir) {
    const QString path = dir.filePath(u"export.pdf"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ScriptPDF::render(s).value());
    f.close();
    return readPdfWords(path);
}

// The same words on the same pages at the same places: x within a twentieth of a point, and
// every baseline the same distance from where the export's is (the two PDFs may give the font
// different descents, which moves poppler's boxes, not the text). With several faces, each has
// its own descent: `faces` allows the boxes a point either way, still far less than a line.
void expectSamePages(const QList<QList<PdfWord>>& printed, const QList<QList<PdfWord>>& exported,
                     bool faces = false) {
    ASSERT_EQ(printed.size(), exported.size());
    std::optional<double> shift;
    for (qsizetype p = 0; p < printed.size(); ++p) {
        SCOPED_TRACE(u"page %1"_s.arg(p + 1).toStdString());
        QList<PdfWord> a = printed[p], e = exported[p];
        sortPdfWords(a, true);
        sortPdfWords(e, true);
        ASSERT_EQ(a.size(), e.size());
        ASSERT_FALSE(a.isEmpty());
        for (qsizetype i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(e[i].text.toStdString());
            ASSERT_EQ(a[i].text, e[i].text);
            EXPECT_NEAR(a[i].x, e[i].x, 0.05);
            if (!shift)
                shift = a[i].y - e[i].y;
            EXPECT_NEAR(a[i].y - e[i].y, *shift, faces ? 1.0 : 0.05);
        }
    }
    ASSERT_TRUE(shift);
    EXPECT_LT(std::abs(*shift), 3.0);
}

QString pdfInfo(const QString& path) {
    return runTool(u"pdfinfo '%1'"_s.arg(path));
}

// Where the ink of each page lies, row by row: the dark pixels of each row of the page drawn at
// 144 dpi. Unlike poppler's word boxes it does not depend on the metrics a PDF gives its font.
QList<QList<int>> inkRows(const QString& pdf, const QString& dir) {
    const QString prefix = dir + u"/rows"_s;
    runTool(u"pdftoppm -r 144 -gray -png '%1' '%2'"_s.arg(pdf, prefix));
    QList<QList<int>> pages;
    for (int n = 1;; ++n) {
        QImage image;
        for (int digits = 1; digits <= 3 && image.isNull(); ++digits)
            image.load(prefix + u"-%1.png"_s.arg(n, digits, 10, QChar(u'0')));
        if (image.isNull())
            return pages;
        QList<int> rows(image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                rows[y] += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        pages.append(rows);
    }
}

// How far (in rows) `printed` must move to lie best over `exported`, within ten rows.
int bestShift(const QList<int>& printed, const QList<int>& exported) {
    int best = 0;
    qint64 bestDifference = -1;
    for (int shift = -10; shift <= 10; ++shift) {
        qint64 difference = 0;
        for (qsizetype y = 10; y + 10 < printed.size() && y + 10 < exported.size(); ++y)
            difference += std::abs(printed[y] - exported[y + shift]);
        if (bestDifference < 0 || difference < bestDifference) {
            bestDifference = difference;
            best = shift;
        }
    }
    return best;
}

class Print : public ::testing::Test {
protected:
    // Fonts and printers need the GUI application; one for the whole run.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    QTemporaryDir dir;

    // A printer that prints to a PDF file, set up as File › Print sets it up.
    std::unique_ptr<QPrinter> printer(const QString& name) {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        ScriptPrint::setUp(*p);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(dir.filePath(name));
        return p;
    }
};

} // namespace

// The example (with its title page) and a long generated script, painted straight on a
// QPrinter and printed through the file path: every word where the export has it.
TEST_F(Print, PrintedPagesAreTheExportedPages) {
    for (const Screenplay& s : {example(), ScreenplayGenerator().screenplay(30)}) {
        SCOPED_TRACE(s.titlePage.title.toStdString());
        const ScriptPDF::Pagination pages = ScriptPDF::paginate(s);
        const QList<QList<PdfWord>> exported = exportedWords(s, dir);

        const auto painted = printer(u"painted.pdf"_s);
        ASSERT_TRUE(ScriptPrint::paint(
            *painted, pages, ScriptPrint::sequence(*painted, ScriptPrint::pageCount(pages))));
        expectSamePages(readPdfWords(painted->outputFileName()), exported);
        EXPECT_TRUE(pdfInfo(painted->outputFileName()).contains(u"612 x 792 pts (letter)"_s));

        const auto printed = printer(u"printed.pdf"_s);
        ASSERT_EQ(ScriptPrint::print(*printed, pages), std::nullopt);
        expectSamePages(readPdfWords(printed->outputFileName()), exported);
        const QString info = pdfInfo(printed->outputFileName());
        EXPECT_TRUE(info.contains(u"612 x 792 pts (letter)"_s)) << info.toStdString();
        EXPECT_TRUE(info.contains(u"Creator:         OrlithScripts"_s));
        // Written beside its name and renamed into place, nothing left over.
        EXPECT_FALSE(QFile::exists(dir.filePath(u"printed.pdf.tmp"_s)));
    }
}

// A printer of any resolution puts every character and every baseline where the export has
// them: the font engine's advances at the device's size are rounded (at 72 dpi, 7.1875 pt for
// 7.2), which must not move the characters along a line, and the rows of ink, title page and
// emphasis included, lie over the export's.
TEST_F(Print, EveryLineIsPrintedWhereTheExportPutsItAtAnyResolution) {
    const Screenplay s = productionScript(3, false);
    const ScriptPDF::Pagination pages = ScriptPDF::paginate(s);
    const QList<QList<PdfWord>> exported = exportedWords(s, dir);
    const QList<QList<int>> exportedRows = inkRows(dir.filePath(u"export.pdf"_s), dir.path());
    ASSERT_EQ(exportedRows.size(), ScriptPrint::pageCount(pages));
    for (const int resolution : {72, 300, 1200}) {
        SCOPED_TRACE(resolution);
        const auto printed = printer(u"printed-%1.pdf"_s.arg(resolution));
        printed->setResolution(resolution);
        ASSERT_EQ(ScriptPrint::print(*printed, pages), std::nullopt);
        expectSamePages(readPdfWords(printed->outputFileName()), exported, true);
        const QList<QList<int>> rows = inkRows(printed->outputFileName(), dir.path());
        ASSERT_EQ(rows.size(), exportedRows.size());
        for (qsizetype p = 0; p < rows.size(); ++p)
            EXPECT_EQ(bestShift(rows[p], exportedRows[p]), 0) << "page " << p + 1;
    }
}

// Emphasis of every kind, a dual dialogue and scene numbers: each word where the export has it,
// in the same faces, and the underlines where the export draws them.
TEST_F(Print, EmphasisDualDialogueAndSceneNumbersPrintAsExported) {
    const Screenplay s = productionScript(12, false);
    const ScriptPDF::Pagination pages = ScriptPDF::paginate(s);
    const QList<QList<PdfWord>> exported = exportedWords(s, dir);
    const auto printed = printer(u"styled.pdf"_s);
    ASSERT_EQ(ScriptPrint::print(*printed, pages), std::nullopt);
    expectSamePages(readPdfWords(printed->outputFileName()), exported, true);

    const QString fonts = runTool(u"pdffonts '%1'"_s.arg(printed->outputFileName()));
    for (const QString& face : {u"Bold "_s, u"BoldItalic "_s, u"Italic "_s, u"Regular "_s})
        EXPECT_TRUE(fonts.contains(u"NimbusMonoPS-"_s + face)) << fonts.toStdString();

    // The underlines: dark pixels just under the baseline of the underlined words, none under
    // the plain ones, in the print as in the export (72 dpi, first script page).
    auto underlined = [&](const QString& pdf) {
        const QString png = dir.filePath(u"page"_s);
        runTool(u"pdftoppm -r 72 -gray -f 2 -l 2 -singlefile -png '%1' '%2'"_s.arg(pdf, png));
        const QImage image(png + u".png"_s);
        EXPECT_FALSE(image.isNull());
        QList<bool> marks;
        for (const ScriptPDF::PlacedLine& line : pages.pages[0].lines) {
            for (const ScriptPDF::Underline& u : ScriptPDF::underlines(line)) {
                const int y = int(ScriptPDF::mediaBox.height - u.y);
                const int x = int(u.x + u.width / 2);
                marks.append(qGray(image.pixel(x, y)) < 160 || qGray(image.pixel(x, y - 1)) < 160 ||
                             qGray(image.pixel(x, y + 1)) < 160);
            }
        }
        return marks;
    };
    const QTemporaryDir exportDir;
    QFile f(exportDir.filePath(u"export.pdf"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ScriptPDF::render(s).value());
    f.close();
    const QList<bool> inExport = underlined(f.fileName());
    ASSERT_FALSE(inExport.isEmpty());
    EXPECT_EQ(inExport, QList<bool>(inExport.size(), true));
    EXPECT_EQ(underlined(printed->outputFileName()), inExport);
}

// Pages counted as the PDF counts them, the title page first: "2-3, 5" prints the first two
// script pages and the fourth.
TEST_F(Print, OnlyThePagesOfTheRangeArePrinted) {
    const Screenplay s = ScreenplayGenerator().screenplay(6);
    const ScriptPDF::Pagination pages = ScriptPDF::paginate(s);
    ASSERT_TRUE(pages.titlePage);
    ASSERT_GE(pages.pages.size(), 5);
    const QList<QList<PdfWord>> exported = exportedWords(s, dir);

    const auto p = printer(u"range.pdf"_s);
    QPageRanges ranges;
    ranges.addRange(2, 3);
    ranges.addPage(5);
    p->setPrintRange(QPrinter::PageRange);
    p->setPageRanges(ranges);
    ASSERT_EQ(ScriptPrint::print(*p, pages), std::nullopt);
    expectSamePages(readPdfWords(p->outputFileName()), {exported[1], exported[2], exported[4]});

    // A range the dialog left behind but no longer asks for prints everything.
    const auto all = printer(u"all.pdf"_s);
    all->setPageRanges(ranges);
    all->setPrintRange(QPrinter::AllPages);
    ASSERT_EQ(ScriptPrint::print(*all, pages), std::nullopt);
    expectSamePages(readPdfWords(all->outputFileName()), exported);

    // Last page first, and two copies where the printer makes none (a PDF file): collated,
    // the range twice; uncollated, each page twice.
    const auto reversed = printer(u"reversed.pdf"_s);
    reversed->setPrintRange(QPrinter::PageRange);
    reversed->setPageRanges(ranges);
    reversed->setPageOrder(QPrinter::LastPageFirst);
    reversed->setCopyCount(2);
    ASSERT_FALSE(reversed->supportsMultipleCopies());
    reversed->setCollateCopies(true);
    EXPECT_EQ(ScriptPrint::sequence(*reversed, 7), (QList<int>{5, 3, 2, 5, 3, 2}));
    reversed->setCollateCopies(false);
    EXPECT_EQ(ScriptPrint::sequence(*reversed, 7), (QList<int>{5, 5, 3, 3, 2, 2}));
    EXPECT_EQ(ScriptPrint::sequence(*reversed, 4), (QList<int>{3, 3, 2, 2}));
    ASSERT_EQ(ScriptPrint::print(*reversed, pages), std::nullopt);
    expectSamePages(readPdfWords(reversed->outputFileName()),
                    {exported[4], exported[4], exported[2], exported[2], exported[1], exported[1]});
}

// A file that cannot be written says why, and an existing file stays as it was.
TEST_F(Print, AFailedPrintToFileSaysWhy) {
    const ScriptPDF::Pagination pages = ScriptPDF::paginate(example());
    const auto p = printer(u"no-such-folder/out.pdf"_s);
    EXPECT_EQ(ScriptPrint::print(*p, pages), u"No such file or directory"_s);
}
