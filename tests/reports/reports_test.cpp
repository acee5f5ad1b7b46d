#include "reports/script_reports.h"

#include "fake_measurer.h"
#include "model/script_stats.h"
#include "pdf/script_pdf.h"
#include "pdf_reading.h"
#include "screenplay_generator.h"
#include "typesetter/page_breaks.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// `count` lines of one word each, as one paragraph.
QString linesOf(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << u"line"_s;
    return words.join(u'\n');
}

// Two pages counted by hand, a line being 12 points, 54 lines to a page and an eighth 6.75
// lines (every paragraph but dialogue has a blank line before it, except at the top of a page):
//   page 1, line 0   1 INT. HOUSE - DAY          10 lines of action at 2–11
//   line 13          2 EXT. GARDEN - NIGHT       ANNA (V.O.) at 15, her line 16; BEN 18, 19
//   line 21          7 INT. HOUSE - NIGHT        40 lines of action from 23: 31 on page 1,
//   page 2, line 0                               9 at the top of page 2
//   line 10          3 EXT. GARDEN - DAY         ANNA at 12, her line at 13, foot at 14
// Scene 1 is 13 lines (2 eighths), scene 2 is 8 (1), scene 3 is 33 + 10 = 43 (6.4: 6), and
// scene 4 is 4 lines, less than an eighth, so the least: 1.
Screenplay handCounted() {
    Screenplay s;
    s.titlePage.title = u"Garden Hours"_s;
    s.lines = {
        {Element::scene, u"int. house - day"_s},
        {Element::action, linesOf(10)},
        {Element::scene, u"EXT. GARDEN - NIGHT"_s},
        {Element::character, u"ANNA (V.O.)"_s},
        {Element::dialogue, u"Hello there."_s},
        {Element::character, u"BEN"_s},
        {Element::dialogue, u"Hi."_s},
        {Element::scene, u"INT. HOUSE - NIGHT"_s},
        {Element::action, linesOf(40)},
        {Element::scene, u"EXT. GARDEN - DAY"_s},
        {Element::character, u"anna"_s},
        {Element::dialogue, u"Bye now, Ben."_s},
    };
    s.lines[7].sceneNumber = u"7"_s;
    return s;
}

Reports::Report reportWith(FakeMeasurer& measurer, const Screenplay& s) {
    ScriptPDF::PageBreaks pages(measurer);
    pages.reset(s.lines);
    return Reports::make(s, pages);
}

} // namespace

TEST(Reports, ScenesOfTheHandCountedScript) {
    FakeMeasurer measurer;
    const Reports::Report r = reportWith(measurer, handCounted());
    const QList<Reports::SceneRow> expected = {
        {u"1"_s, u"INT. HOUSE - DAY"_s, 1, 2, {}, 0},
        {u"2"_s, u"EXT. GARDEN - NIGHT"_s, 1, 1, {u"ANNA"_s, u"BEN"_s}, 2},
        {u"7"_s, u"INT. HOUSE - NIGHT"_s, 1, 6, {}, 7},
        {u"3"_s, u"EXT. GARDEN - DAY"_s, 2, 1, {u"ANNA"_s}, 9},
    };
    EXPECT_EQ(r.scenes, expected);
}

TEST(Reports, CharactersLocationsAndScriptOfTheHandCountedScript) {
    FakeMeasurer measurer;
    const Screenplay s = handCounted();
    const Reports::Report r = reportWith(measurer, s);

    // ANNA speaks 2 + 3 words in scenes 2 and 4, on pages 1 and 2; BEN 1 word in scene 2.
    ASSERT_EQ(r.characters.size(), 2);
    const Reports::CharacterRow anna{u"ANNA"_s, 2, 5, 2, 2, 1, 2, u"2"_s, u"3"_s, 5.0 / 6};
    const Reports::CharacterRow ben{u"BEN"_s, 1, 1, 1, 1, 1, 1, u"2"_s, u"2"_s, 1.0 / 6};
    EXPECT_EQ(r.characters[0], anna);
    EXPECT_EQ(r.characters[1], ben);

    // The house has 2 + 6 eighths over both pages, the garden 1 + 1; more eighths first.
    ASSERT_EQ(r.locations.size(), 2);
    EXPECT_EQ(r.locations[0],
              (Reports::LocationRow{u"HOUSE"_s, true, false, {u"DAY"_s, u"NIGHT"_s}, 2, 8, 2}));
    EXPECT_EQ(r.locations[1],
              (Reports::LocationRow{u"GARDEN"_s, false, true, {u"NIGHT"_s, u"DAY"_s}, 2, 2, 2}));

    const ScriptStats::Counts counts = ScriptStats::count(s);
    EXPECT_EQ(r.script, (Reports::ScriptRow{u"Garden Hours"_s, 2, 2, 4, counts.words, 3, 2}));
}

// The data the CSV is made from: the columns in plain words, the numbers as numbers.
TEST(Reports, TablesNameTheirColumnsAndKeepNumbersPlain) {
    FakeMeasurer measurer;
    const Reports::Report r = reportWith(measurer, handCounted());
    const Reports::Table scenes = Reports::table(r, Reports::Kind::scenes);
    EXPECT_EQ(scenes.columns,
              (QStringList{u"Scene"_s, u"Heading"_s, u"Page"_s, u"Eighths"_s, u"Characters"_s}));
    EXPECT_EQ(scenes.rows[1],
              (QStringList{u"2"_s, u"EXT. GARDEN - NIGHT"_s, u"1"_s, u"1"_s, u"ANNA, BEN"_s}));
    const Reports::Table characters = Reports::table(r, Reports::Kind::characters);
    EXPECT_EQ(characters.columns.first(3),
              (QStringList{u"Character"_s, u"Speeches"_s, u"Words"_s}));
    EXPECT_EQ(characters.rows[0], (QStringList{u"ANNA"_s, u"2"_s, u"5"_s, u"2"_s, u"2"_s, u"1"_s,
                                               u"2"_s, u"2"_s, u"3"_s, u"83.3"_s}));
    const Reports::Table script = Reports::table(r, Reports::Kind::script);
    EXPECT_EQ(script.rows.size(), 1);
    EXPECT_EQ(script.columns.size(), script.rows[0].size());
    // For reading, lengths are in pages and eighths.
    const Reports::Table reading = Reports::table(r, Reports::Kind::scenes, Reports::Form::reading);
    EXPECT_EQ(reading.rows[2][3], u"6/8"_s);
    for (const Reports::Kind kind : Reports::kinds()) {
        for (const Reports::Form form : {Reports::Form::data, Reports::Form::reading}) {
            const Reports::Table t = Reports::table(r, kind, form);
            EXPECT_EQ(t.numeric.size(), t.columns.size()) << Reports::name(kind).toStdString();
            for (const QStringList& row : t.rows)
                EXPECT_EQ(row.size(), t.columns.size()) << Reports::name(kind).toStdString();
        }
    }
}

TEST(Reports, HeadingsSplitIntoPrefixPlaceAndTime) {
    const struct {
        QString text;
        Reports::Heading heading;
    } cases[] = {
        {u"INT. HOUSE - KITCHEN - NIGHT"_s,
         {u"INT."_s, u"HOUSE - KITCHEN"_s, u"NIGHT"_s, true, false}},
        {u"  ext. beach  "_s, {u"EXT."_s, u"BEACH"_s, {}, false, true}},
        {u"INT./EXT. CAR - MOVING - DAY"_s,
         {u"INT./EXT."_s, u"CAR - MOVING"_s, u"DAY"_s, true, true}},
        {u"I/E. VAN - DAWN"_s, {u"I/E."_s, u"VAN"_s, u"DAWN"_s, true, true}},
        {u"EST. HARBOUR - DAY"_s, {u"EST."_s, u"HARBOUR"_s, u"DAY"_s, false, true}},
        // No prefix: the place and time alone; "INTERIOR" is a word, not the prefix.
        {u"KITCHEN - LATER"_s, {{}, u"KITCHEN"_s, u"LATER"_s, false, false}},
        {u"INTERIOR HALL"_s, {{}, u"INTERIOR HALL"_s, {}, false, false}},
        // A dash without spaces is part of the place.
        {u"INT. SEVEN-ELEVEN"_s, {u"INT."_s, u"SEVEN-ELEVEN"_s, {}, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reports::parseHeading(c.text), c.heading) << c.text.toStdString();
}

TEST(Reports, LengthsAreWrittenInPagesAndEighths) {
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {1, "1/8"}, {7, "7/8"}, {8, "1"}, {11, "1 3/8"}, {24, "3"},
    };
    for (const auto& [eighths, text] : cases)
        EXPECT_EQ(Reports::lengthText(eighths), QString::fromUtf8(text)) << eighths;
}

// RFC 4180: a cell is quoted only when it holds a comma, a quote or a line break, a quote in it
// is doubled, and every row ends in CRLF. Nothing else about a cell changes, not even a leading
// "=", which a spreadsheet might take for a formula: the heading is the writer's text.
TEST(Reports, CsvQuotesOnlyWhatNeedsIt) {
    Reports::Table t;
    t.columns = {u"Scene"_s, u"Heading"_s};
    t.rows = {
        {u"1"_s, u"INT. HOUSE, KITCHEN - DAY"_s},
        {u"2"_s, u"EXT. \"THE ROCK\" - NIGHT"_s},
        {u"3"_s, u"first\nsecond"_s},
        {u"4"_s, u"=SUM(A1)"_s},
        {u"5"_s, u"CAFÉ – DAY"_s},
        {u"6"_s, QString()},
        {u"7"_s, u"carriage\rreturn"_s},
    };
    const QByteArray expected = "Scene,Heading\r\n"
                                "1,\"INT. HOUSE, KITCHEN - DAY\"\r\n"
                                "2,\"EXT. \"\"THE ROCK\"\" - NIGHT\"\r\n"
                                "3,\"first\nsecond\"\r\n"
                                "4,=SUM(A1)\r\n"
                                "5,CAF\xc3\x89 \xe2\x80\x93 DAY\r\n"
                                "6,\r\n"
                                "7,\"carriage\rreturn\"\r\n";
    EXPECT_EQ(Reports::csv(t), expected);
}

TEST(Reports, KindsGoByTheirNames) {
    for (const Reports::Kind kind : Reports::kinds())
        EXPECT_EQ(Reports::kindNamed(Reports::name(kind)), kind);
    for (const QString& wrong : {u""_s, u"Scenes"_s, u"scene"_s, u" script"_s})
        EXPECT_EQ(Reports::kindNamed(wrong), std::nullopt) << wrong.toStdString();
}

// The pages the editor keeps up to date, edit by edit, give the reports a fresh pagination
// gives: lengths come from the walk over them as they are now.
TEST(Reports, PagesKeptUpToDateGiveTheSameReports) {
    FakeMeasurer measurer;
    Screenplay s = ScreenplayGenerator().screenplay(12);
    ScriptPDF::PageBreaks kept(measurer);
    kept.reset(s.lines);
    // Lines put in early move every page after them; lines taken out move them back.
    s.lines.insert(3, 30, ScriptLine{Element::action, u"A gull screams."_s});
    kept.replace(s.lines, 3, 0, 30);
    s.lines.remove(40, 12);
    kept.replace(s.lines, 40, 12, 0);
    s.lines[60].text += u" And then some more words that run the line on."_s;
    kept.replace(s.lines, 60, 1, 1);
    EXPECT_EQ(Reports::make(s, kept), reportWith(measurer, s));
}

// Counted with the document's font, the reports agree with the PDF: each heading is printed on
// the page its scene gives, the script has the PDF's body pages, and the speeches and words are
// those of the statistics.
TEST(Reports, AgreeWithThePdfAndTheStatistics) {
    const Screenplay s = ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(15));
    const Reports::Report r = Reports::make(s);
    const Result<QByteArray> bytes = ScriptPDF::render(s);
    ASSERT_TRUE(bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"script.pdf"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.value());
    }
    const QList<QList<PdfWord>> pages = readPdfWords(path);
    const qsizetype title = s.titlePage.enabled ? 1 : 0;
    ASSERT_EQ(r.script.pages, pages.size() - title);
    EXPECT_EQ(r.script.pages, ScriptPDF::paginate(s).pages.size());
    ASSERT_GT(r.scenes.size(), 10);
    for (const Reports::SceneRow& scene : r.scenes) {
        QString printed;
        for (const PdfWord& word : pages[scene.page - 1 + title])
            printed += word.text + u' ';
        // The heading's first words (a long heading wraps, and the wrap is the PDF's business).
        const QString start = scene.heading.section(u' ', 0, 2);
        EXPECT_TRUE(printed.contains(start))
            << scene.number.toStdString() << " " << scene.heading.toStdString() << " on page "
            << scene.page;
    }
    // A full page's scenes share its eight eighths, give or take the rounding of each.
    int eighths = 0;
    for (const Reports::SceneRow& scene : r.scenes)
        eighths += scene.eighths;
    EXPECT_LE(eighths, r.script.pages * 8 + r.scenes.size() / 2);
    EXPECT_GE(eighths, (r.script.pages - 1) * 8 - r.scenes.size() / 2);

    const ScriptStats::Counts counts = ScriptStats::count(s);
    ASSERT_EQ(r.characters.size(), counts.speakers.size());
    double share = 0;
    for (qsizetype i = 0; i < counts.speakers.size(); ++i) {
        EXPECT_EQ(r.characters[i].name, counts.speakers[i].name);
        EXPECT_EQ(r.characters[i].speeches, counts.speakers[i].speeches);
        EXPECT_EQ(r.characters[i].words, counts.speakers[i].words);
        EXPECT_LE(r.characters[i].pages, r.script.pages);
        EXPECT_LE(r.characters[i].firstPage, r.characters[i].lastPage);
        share += r.characters[i].share;
    }
    EXPECT_NEAR(share, 1.0, 1e-9);
    qsizetype located = 0;
    for (const Reports::LocationRow& l : r.locations)
        located += l.scenes;
    EXPECT_EQ(located, r.scenes.size());
}

// The PDF of a report is a table on as many pages as it needs, each with the header row.
TEST(Reports, PdfTablesRepeatTheirHeaderOnEveryPage) {
    const Screenplay s = ScreenplayGenerator().screenplay(60);
    const Reports::Report r = Reports::make(s);
    const Reports::Table t = Reports::table(r, Reports::Kind::scenes, Reports::Form::reading);
    const Reports::PdfResult made = Reports::pdf(t, u"Scenes"_s, u"The Long Tide"_s);
    ASSERT_TRUE(made.failure.isEmpty()) << made.failure.toStdString();
    ASSERT_TRUE(made.bytes.startsWith("%PDF-"));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"scenes.pdf"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(made.bytes);
    }
    const QList<QList<PdfWord>> pages = readPdfWords(path);
    ASSERT_GT(pages.size(), 1);
    QString all;
    for (const QList<PdfWord>& page : pages) {
        QStringList words;
        for (const PdfWord& w : page)
            words << w.text;
        EXPECT_TRUE(words.contains(u"Heading"_s) && words.contains(u"Characters"_s));
        all += words.join(u' ') + u' ';
    }
    EXPECT_TRUE(all.contains(u"The Long Tide"_s));
    // Every scene is there once, its heading's first word beside its number.
    for (const Reports::SceneRow& scene : r.scenes)
        EXPECT_TRUE(all.contains(scene.heading.section(u' ', 0, 1))) << scene.heading.toStdString();
}
