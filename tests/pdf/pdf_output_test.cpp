// Renders real PDFs and reads them back with poppler's tools, to prove the drawing puts every
// line where the pagination says.

#include "pdf/script_pdf.h"
#include "pdf_reading.h"
#include "production_script.h"
#include "screenplay_generator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString saved(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(u"out.pdf"_s);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

void expectDrawnAsPaginated(const Screenplay& screenplay) {
    const auto pdf = ScriptPDF::render(screenplay);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    expectPdfMatches(saved(dir, pdf.value()), ScriptPDF::paginate(screenplay));
}

Screenplay example() {
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Screenplay::decoded(f.readAll()).value();
}

// The drawing of the first page, as cairo writes it: its first stream, inflated.
QByteArray firstPageContent(const QByteArray& pdf) {
    const QByteArray open = "/Filter /FlateDecode\n>>\nstream\n";
    const qsizetype start = pdf.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = pdf.indexOf("endstream", from);
    // qUncompress wants the inflated size in front; an ample one does.
    QByteArray zipped = QByteArray::fromHex("00100000") + pdf.mid(from, end - from);
    return qUncompress(zipped);
}

QString contactLines(int n) {
    QStringList lines;
    for (int k = 1; k <= n; ++k)
        lines << u"contact line %1"_s.arg(k);
    return lines.join(u'\n');
}

} // namespace

TEST(PdfOutput, ExampleIsDrawnWhereItIsPaginated) {
    const Screenplay s = example();
    const auto p = ScriptPDF::paginate(s);
    // The example shows every kind of line: title page, split speech, page numbers.
    ASSERT_TRUE(p.titlePage);
    ASSERT_GE(p.pages.size(), 3);
    bool more = false;
    for (const auto& page : p.pages) {
        for (const auto& line : page.lines)
            more = more || line.text == u"(MORE)"_s;
    }
    EXPECT_TRUE(more);
    expectDrawnAsPaginated(s);
}

TEST(PdfOutput, EveryElementAcrossPages) {
    Screenplay s;
    s.titlePage = TitlePage{u"Night Ferry"_s, u"A. Writer"_s, u"a@example.org\n555 0100"_s};
    s.lines.clear();
    for (int i = 0; i < 40; ++i) {
        s.lines.append({Element::scene, u"int. ferry deck %1 - night"_s.arg(i)});
        s.lines.append({Element::action, u"Gulls. Spray. A rope groans against the rail as the "
                                         u"ferry leans into the swell."_s});
        s.lines.append({Element::character, u"pilot"_s});
        s.lines.append({Element::parenthetical, u"shouting"_s});
        s.lines.append({Element::dialogue, u"Hold her steady! Steady, I said, or we will be "
                                           u"sleeping with the herring tonight."_s});
        s.lines.append({Element::shot, u"the compass"_s});
        s.lines.append({Element::transition, u"cut to:"_s});
    }
    expectDrawnAsPaginated(s);
}

TEST(PdfOutput, DocumentInfoCarriesTitleAndAuthorAsTyped) {
    Screenplay s;
    s.titlePage = TitlePage{u"Straße ’n Tide"_s, u"Ingrid Nyström"_s, u""_s, false};
    const auto pdf = ScriptPDF::render(s);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QString path = saved(dir, pdf.value());
    const QString info = runTool(u"pdfinfo '%1'"_s.arg(path));
    EXPECT_TRUE(info.contains(u"Title:           Straße ’n Tide\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"Author:          Ingrid Nyström\n"_s)) << info.toStdString();
    // Disabled title page, one empty paragraph: a single blank page.
    EXPECT_TRUE(info.contains(u"Pages:           1\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"612 x 792 pts"_s));
    EXPECT_TRUE(readPdfWords(path).value(0).isEmpty());

    // A title and authors of several lines, as a Fountain title page gives them, on one line.
    s.titlePage = TitlePage{u"The Salt Road\n  Part One"_s, u"Ines Varga\nTomas Brand"_s, {}};
    const auto lined = ScriptPDF::render(s);
    ASSERT_TRUE(lined.ok());
    const QString linedInfo = runTool(u"pdfinfo '%1'"_s.arg(saved(dir, lined.value())));
    EXPECT_TRUE(linedInfo.contains(u"Title:           The Salt Road Part One\n"_s))
        << linedInfo.toStdString();
    EXPECT_TRUE(linedInfo.contains(u"Author:          Ines Varga, Tomas Brand\n"_s))
        << linedInfo.toStdString();
}

// Noncharacters are text the editor keeps: the pages print them, and only the bookmarks and the
// document properties, where cairo refuses them, show U+FFFD instead, as the export says.
TEST(PdfOutput, NoncharactersInHeadingsNumbersAndTitlePagePrint) {
    const QString nonCharacters[] = {u"\uFDD0"_s, u"\uFFFE"_s, u"\uFFFF"_s, u"\U0001FFFF"_s,
                                     u"\U0010FFFF"_s};
    for (const QString& c : nonCharacters) {
        SCOPED_TRACE(QString::number(c.toUcs4().value(0), 16).toStdString());
        Screenplay s;
        s.titlePage = TitlePage{u"Tide "_s + c, u"Ada "_s + c, QString(), true};
        s.lines = {{Element::scene, u"INT. HOUSE "_s + c, {}, false, u"4"_s + c},
                   {Element::action, u"Rain falls."_s}};
        s.showSceneNumbers = true;
        QStringList changed;
        const auto pdf = ScriptPDF::render(s, &changed);
        ASSERT_TRUE(pdf.ok()) << pdf.error().message.toStdString();
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(changed.value(0).startsWith(u"4 characters"_s))
            << changed.value(0).toStdString();
        QTemporaryDir dir;
        const QString path = saved(dir, pdf.value());
        // Title page and heading as printed (the character itself has no glyph to read back).
        const QString text = runTool(u"pdftotext '%1' -"_s.arg(path));
        EXPECT_TRUE(text.contains(u"TIDE"_s) && text.contains(u"Written by"_s) &&
                    text.contains(u"INT. HOUSE"_s) && text.contains(u"Rain falls."_s))
            << text.toStdString();
        const QList<PdfBookmark> outline = readPdfOutline(path);
        ASSERT_EQ(outline.size(), 1);
        EXPECT_EQ(outline[0].title, u"4\uFFFD  INT. HOUSE \uFFFD"_s);
        const QString info = runTool(u"pdfinfo '%1'"_s.arg(path));
        EXPECT_TRUE(info.contains(u"Title:           Tide \uFFFD\n"_s)) << info.toStdString();
    }
    // A script without them has nothing to say.
    QStringList changed{u"stale"_s};
    ASSERT_TRUE(ScriptPDF::render(example(), &changed).ok());
    EXPECT_EQ(changed, QStringList());
}

TEST(PdfOutput, FontIsEmbeddedAsASubset) {
    const auto pdf = ScriptPDF::render(example());
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QString path = saved(dir, pdf.value());
    const QStringList rows = runTool(u"pdffonts '%1'"_s.arg(path)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3); // two heading rows, then one row a font
    static const QRegularExpression embeddedSubset(u"^[A-Z]{6}\\+\\S+ .* yes +yes +yes "_s);
    for (const QString& row : rows.sliced(2))
        EXPECT_TRUE(embeddedSubset.match(row).hasMatch()) << row.toStdString();
}

namespace {

// Emphasis of every kind, a dual dialogue and scene numbers, over a few pages.
Screenplay production() {
    return productionScript(30);
}

} // namespace

TEST(PdfOutput, ProductionElementsAreDrawnWhereTheyArePaginated) {
    const Screenplay s = production();
    const auto pdf = ScriptPDF::render(s);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QString path = saved(dir, pdf.value());
    expectPdfMatches(path, ScriptPDF::paginate(s));
    if (const QByteArray out = qgetenv("ORLITH_KEEP_PDF"); !out.isEmpty()) {
        QFile keep(QString::fromLocal8Bit(out));
        if (keep.open(QIODevice::WriteOnly))
            keep.write(pdf.value());
    }

    // Each face of the one Courier, embedded as a subset.
    const QStringList rows = runTool(u"pdffonts '%1'"_s.arg(path)).split(u'\n', Qt::SkipEmptyParts);
    QStringList faces;
    static const QRegularExpression embeddedSubset(u"^[A-Z]{6}\\+(\\S+) .* yes +yes +yes "_s);
    for (const QString& row : rows.sliced(2)) {
        const auto match = embeddedSubset.match(row);
        EXPECT_TRUE(match.hasMatch()) << row.toStdString();
        faces.append(match.captured(1));
    }
    faces.sort();
    EXPECT_EQ(faces, (QStringList{u"NimbusMonoPS-Bold"_s, u"NimbusMonoPS-BoldItalic"_s,
                                  u"NimbusMonoPS-Italic"_s, u"NimbusMonoPS-Regular"_s}));
}

// Pango's own shaping sets the faces' glyphs where the shortcut does.
TEST(PdfOutput, ProductionElementsWithoutTheShortcut) {
    ScriptPDF::setFixedPitchShortcut(false);
    const Screenplay s = production();
    const auto pdf = ScriptPDF::render(s);
    ScriptPDF::setFixedPitchShortcut(true);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    expectPdfMatches(saved(dir, pdf.value()), ScriptPDF::paginate(s));
}

// Emphasis changes no line break and no position: the pages are those of the plain text.
TEST(PdfOutput, EmphasisMovesNothing) {
    Screenplay styled = production();
    Screenplay plain = styled;
    for (ScriptLine& l : plain.lines)
        l.styles.clear();
    ScriptPDF::Pagination a = ScriptPDF::paginate(styled);
    const ScriptPDF::Pagination b = ScriptPDF::paginate(plain);
    for (auto& page : a.pages) {
        for (auto& line : page.lines)
            line.styles.clear();
    }
    EXPECT_EQ(a, b);
}

// One bookmark per printed scene heading, numbered as the headings are, each going to the top
// of its heading's line: a heading moved to the next page, one of its own number, one with a
// dash beyond ASCII, an empty one (which is no scene).
TEST(PdfOutput, OutlineHasEveryScene) {
    Screenplay s;
    s.titlePage = {u"Outline"_s, u"Ines"_s, {}, true};
    s.lines = {
        {Element::scene, u"int. house – night"_s},
        {Element::action, u"Rain. "_s.repeated(490)},
        {Element::scene, u"ext. road – day"_s},       // at the foot of the page: moves on with its
        {Element::action, u"A car. "_s.repeated(30)}, //  action
        {Element::scene, u"  "_s},
        {Element::scene, u"int. car (moving)"_s, {}, false, u"2A"_s},
        {Element::action, u"She drives."_s},
        {Element::scene, u"ext. sea \\ (shore)"_s},
    };
    const ScriptPDF::Pagination p = ScriptPDF::paginate(s);
    const auto pdf = ScriptPDF::render(s);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QList<PdfBookmark> outline = readPdfOutline(saved(dir, pdf.value()));

    const QStringList titles = {u"1  INT. HOUSE – NIGHT"_s, u"2  EXT. ROAD – DAY"_s,
                                u"2A  INT. CAR (MOVING)"_s, u"3  EXT. SEA \\ (SHORE)"_s};
    ASSERT_EQ(outline.size(), titles.size());
    for (qsizetype k = 0; k < titles.size(); ++k) {
        SCOPED_TRACE(titles[k].toStdString());
        EXPECT_EQ(outline[k].title, titles[k]);
        // Page 1 is the title page; the heading is the line just below the bookmark's top.
        ASSERT_GE(outline[k].page, 2);
        ASSERT_LE(outline[k].page, p.pages.size() + 1);
        const QList<ScriptPDF::PlacedLine>& lines = p.pages[outline[k].page - 2].lines;
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return std::abs(l.y + 12 - outline[k].y) < 0.01;
        });
        ASSERT_NE(line, lines.end());
        EXPECT_EQ(line->text, titles[k].sliced(titles[k].indexOf(u"  ") + 2));
        EXPECT_EQ(line->x, ScriptPDF::body.x);
        EXPECT_EQ(outline[k].x, 0);
    }
    EXPECT_EQ(outline[0].page, 2);
    EXPECT_EQ(outline[0].y, 720);
    EXPECT_EQ(outline[1].page, 3) << "the fixture should push the second scene to page 2";
}

// A feature-length script: as many bookmarks as scenes, in order, each on its heading's line.
TEST(PdfOutput, OutlineOfALongScript) {
    const Screenplay s = ScreenplayGenerator().screenplay(120);
    const ScriptPDF::Pagination p = ScriptPDF::paginate(s);
    const auto pdf = ScriptPDF::render(s);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QList<PdfBookmark> outline = readPdfOutline(saved(dir, pdf.value()));
    QStringList headings;
    for (const ScriptLine& line : s.lines)
        if (line.element == Element::scene)
            headings << line.element.formatted(line.text);
    ASSERT_EQ(outline.size(), headings.size());
    for (qsizetype k = 0; k < outline.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(outline[k].title, u"%1  %2"_s.arg(k + 1).arg(headings[k]));
        if (k > 0) {
            ASSERT_TRUE(
                outline[k].page > outline[k - 1].page ||
                (outline[k].page == outline[k - 1].page && outline[k].y < outline[k - 1].y));
        }
        const QList<ScriptPDF::PlacedLine>& lines = p.pages[outline[k].page - 2].lines;
        ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
            return l.y + 12 == outline[k].y && headings[k].startsWith(l.text);
        }));
    }
}

// A title page of a title, an author and a contact alone prints exactly as it did before the
// page held anything else: the drawing of each page below is what the release before wrote.
TEST(PdfOutput, PlainTitlePagesPrintAsBefore) {
    struct Case {
        const char* name;
        TitlePage page;
        const char* drawing;
    };
    const Case cases[] = {
        {"plain",
         TitlePage{u"The Lighthouse Keeper"_s, u"Ines Varga"_s, u"ines@example.org\n555 0100"_s,
                   true},
         R"(1 0 0 -1 0 792 cm
q
0 0 0 rg /a0 gs
BT
12 0 0 -12 248.397949 317 Tm
/f-0-0 1 Tf
(THE LIGHTHOUSE KEEPER)Tj
3.30009 -2.416667 Td
(Written by)Tj
0 -1.5 Td
(Ines Varga)Tj
-14.999919 -28.5 Td
(ines@example.org)Tj
0 -1 Td
(555 0100)Tj
ET
Q
)"},
        {"long",
         TitlePage{u"The Extraordinarily Long and Winding Title of a Screenplay That Surely Wraps "
                   "Onto More Lines"_s,
                   u"Ines Varga & Tomas Brand"_s, contactLines(21), true},
         R"(1 0 0 -1 0 792 cm
q
0 0 0 rg /a0 gs
BT
12 0 0 -12 111.594238 317 Tm
/f-0-0 1 Tf
(THE EXTRAORDINARILY LONG AND WINDING TITLE OF A SCREENPLAY)Tj
7.800212 -1.166667 Td
(THAT SURELY WRAPS ONTO MORE LINES)Tj
6.900187 -2.416667 Td
(Written by)Tj
-4.200114 -1.5 Td
(Ines Varga & Tomas Brand)Tj
-10.799805 -11.333333 Td
(contact line 1)Tj
0 -1 Td
(contact line 2)Tj
0 -1 Td
(contact line 3)Tj
0 -1 Td
(contact line 4)Tj
0 -1 Td
(contact line 5)Tj
0 -1 Td
(contact line 6)Tj
0 -1 Td
(contact line 7)Tj
0 -1 Td
(contact line 8)Tj
0 -1 Td
(contact line 9)Tj
0 -1 Td
(contact line 10)Tj
0 -1 Td
(contact line 11)Tj
0 -1 Td
(contact line 12)Tj
0 -1 Td
(contact line 13)Tj
0 -1 Td
(contact line 14)Tj
0 -1 Td
(contact line 15)Tj
0 -1 Td
(contact line 16)Tj
0 -1 Td
(contact line 17)Tj
0 -1 Td
(contact line 18)Tj
ET
Q
)"},
        {"nl", TitlePage{u"Two\nLines"_s, u"A\nB"_s, u"x"_s, true},
         R"(1 0 0 -1 0 792 cm
q
0 0 0 rg /a0 gs
BT
12 0 0 -12 313.199707 317 Tm
/f-0-0 1 Tf
(TWO)Tj
-0.600016 -1.166667 Td
(LINES)Tj
-1.500041 -2.416667 Td
(Written by)Tj
2.700073 -1.5 Td
(A)Tj
0 -1.166667 Td
(B)Tj
-17.699992 -27.166667 Td
(x)Tj
ET
Q
)"},
        {"blank", TitlePage{u"   "_s, u""_s, u"a\n\n  \nb\r\nc"_s, true},
         R"(1 0 0 -1 0 792 cm
q
0 0 0 rg /a0 gs
BT
12 0 0 -12 255.598145 317 Tm
/f-0-0 1 Tf
(UNTITLED SCREENPLAY)Tj
-12.299845 -31.416667 Td
(a)Tj
0 -1 Td
(b)Tj
0 -1 Td
(c)Tj
ET
Q
)"},
    };
    // The release before drew every page with cairo, which still draws a document with a font
    // the PDF writer does not embed: cairo's drawing, byte for byte. The pages the writer
    // writes are held to cairo's in pdf_writer_test.cpp.
    struct CairoDrawing {
        CairoDrawing() { ScriptPDF::setDirectPdfWriting(false); }
        ~CairoDrawing() { ScriptPDF::setDirectPdfWriting(true); }
    } cairo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screenplay s;
        s.titlePage = c.page;
        s.lines = {{Element::scene, u"INT. HOUSE - DAY"_s}};
        const auto pdf = ScriptPDF::render(s);
        ASSERT_TRUE(pdf.ok());
        EXPECT_EQ(firstPageContent(pdf.value()), QByteArray(c.drawing));
    }
}
