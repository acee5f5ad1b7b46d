// The PDF writer against cairo's drawing of the same pages: what a reader shows, where each word
// stands, what copies out, and which documents it leaves to cairo.

#include "pdf/script_pdf.h"
#include "pdf_reading.h"
#include "production_script.h"
#include "screenplay_generator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray rendered(const Screenplay& s, bool direct) {
    ScriptPDF::setDirectPdfWriting(direct);
    const auto pdf = ScriptPDF::render(s);
    ScriptPDF::setDirectPdfWriting(true);
    EXPECT_TRUE(pdf.ok());
    return pdf.ok() ? pdf.value() : QByteArray();
}

QString saved(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QString producer(const QString& path) {
    const QString info = runTool(u"pdfinfo '%1'"_s.arg(path));
    static const QRegularExpression re(u"Producer: +([^\n]*)"_s);
    return re.match(info).captured(1);
}

struct Raster {
    int width = 0, height = 0;
    QByteArray grey;
};

// Each page as poppler draws it, grey, at `dpi`.
QList<Raster> rasters(const QString& pdf, const QTemporaryDir& dir, const QString& prefix,
                      int dpi) {
    runTool(u"pdftoppm -r %1 -gray '%2' '%3'"_s.arg(dpi).arg(pdf, dir.filePath(prefix)));
    QStringList files = QDir(dir.path()).entryList({prefix + u"-*.pgm"_s}, QDir::Files);
    files.sort(); // pdftoppm pads the page numbers to one width
    QList<Raster> out;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        // "P5\nW H\n255\n" then the pixels.
        const QList<QByteArray> head = data.left(64).split('\n');
        if (head.size() < 4 || head[0] != "P5")
            continue;
        const QList<QByteArray> size = head[1].split(' ');
        Raster r;
        r.width = size.value(0).toInt();
        r.height = size.value(1).toInt();
        const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
        r.grey = data.mid(start);
        out.append(r);
    }
    return out;
}

// Paragraphs that fit on one line each, in every face, with letters the Courier has and letters
// only fallback fonts have.
Screenplay manyLetters() {
    Screenplay s;
    s.lines.clear();
    QString latin1;
    for (char16_t c = 0xA1; c <= 0xFF; ++c) {
        if (c != 0xAD) // the soft hyphen prints nothing
            latin1 += QChar(c);
    }
    const QStringList texts = {
        u"!\"#$%&'()*+,-./0123456789:;<=>?@[\\]^_`{|}~"_s,
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"_s,
        latin1.first(47),
        latin1.sliced(47),
        u"\u2018curly\u2019 \u201Cquotes\u201D \u2013 dash \u2014 dash\u2026"_s,
        u"Georgian \u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8, Armenian \u0540\u0561\u0575"_s,
        u"Arrows \u2190\u2191\u2192\u2193 and \u2200x \u2203y \u221E"_s,
    };
    const quint8 faces[] = {0, TextStyle::bold, TextStyle::italic,
                            TextStyle::bold | TextStyle::italic};
    for (const quint8 face : faces) {
        for (const QString& text : texts) {
            ScriptLine line{Element::action, text};
            if (face != 0)
                line.styles = {{0, int(text.size()), face}};
            s.lines.append(line);
        }
    }
    return s;
}

Screenplay withItalicArabic() {
    Screenplay s;
    s.lines = {{Element::scene, u"int. souk - day"_s},
               {Element::action, u"A sign reads \u0645\u0631\u062D\u0628\u0627 in a slant."_s}};
    s.lines[1].styles = {{13, 5, TextStyle::italic}};
    return s;
}

// Poppler draws `s` written as it draws cairo's drawing of it, page by page, and reads the same
// words at the same places.
void expectLooksAsCairo(const Screenplay& s) {
    QTemporaryDir dir;
    const QString written = saved(dir, u"written.pdf"_s, rendered(s, true));
    const QString drawn = saved(dir, u"drawn.pdf"_s, rendered(s, false));
    ASSERT_EQ(producer(written), u"OrlithScripts"_s) << "every font should be embedded";
    ASSERT_TRUE(producer(drawn).startsWith(u"cairo"_s));

    // At 72 dpi no edge of a glyph or an underline lies on a pixel's middle, where a
    // thousandth of a point would flip the pixel.
    const QList<Raster> a = rasters(written, dir, u"w"_s, 72);
    const QList<Raster> b = rasters(drawn, dir, u"d"_s, 72);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.isEmpty());
    for (qsizetype p = 0; p < a.size(); ++p) {
        SCOPED_TRACE(u"page %1"_s.arg(p + 1).toStdString());
        ASSERT_EQ(a[p].grey.size(), b[p].grey.size());
        int differing = 0, ink = 0;
        for (qsizetype i = 0; i < a[p].grey.size(); ++i) {
            const int x = uchar(a[p].grey[i]), y = uchar(b[p].grey[i]);
            differing += std::abs(x - y) > 64;
            ink += y < 128;
        }
        EXPECT_GT(ink, 100); // the page has text to compare
        EXPECT_LE(differing, 12);
    }

    // And the same words at the same places for a reader that copies text.
    const QList<QList<PdfWord>> wa = readPdfWords(written);
    const QList<QList<PdfWord>> wb = readPdfWords(drawn);
    ASSERT_EQ(wa.size(), wb.size());
    for (qsizetype p = 0; p < wa.size(); ++p) {
        QList<PdfWord> x = wa[p], y = wb[p];
        sortPdfWords(x, true);
        sortPdfWords(y, true);
        ASSERT_EQ(x.size(), y.size());
        for (qsizetype i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].text, y[i].text);
            EXPECT_NEAR(x[i].x, y[i].x, 0.02);
            EXPECT_NEAR(x[i].y, y[i].y, 0.02);
        }
    }
}

} // namespace

// Poppler draws the written pages as it draws cairo's: the same glyphs of the same faces at the
// same places, underlines included, page by page. A page whose text moved by a fraction of a
// point, lost a face or an underline differs in hundreds of pixels; the two ways differ at most
// in a few edge pixels, as cairo rounds a glyph's position to 0.012 pt and a rule's to 1/256.
TEST(PdfWriter, PagesLookAsCairoDrawsThem) {
    {
        SCOPED_TRACE("production");
        expectLooksAsCairo(productionScript(12));
    }
    {
        SCOPED_TRACE("many letters");
        expectLooksAsCairo(manyLetters());
    }
}

// Title pages of every shape are written as cairo drew them: centred title lines of one and
// several lines, the credit and author, a contact block down the corner.
TEST(PdfWriter, TitlePagesLookAsCairoDrawsThem) {
    QStringList contact;
    for (int k = 1; k <= 21; ++k)
        contact << u"contact line %1"_s.arg(k);
    const TitlePage pages[] = {
        {u"The Lighthouse Keeper"_s, u"Ines Varga"_s, u"ines@example.org\n555 0100"_s, true},
        {u"The Extraordinarily Long and Winding Title of a Screenplay That Surely Wraps Onto "
         u"More Lines"_s,
         u"Ines Varga & Tomas Brand"_s, contact.join(u'\n'), true},
        {u"Two\nLines"_s, u"A\nB"_s, u"x"_s, true},
    };
    for (const TitlePage& page : pages) {
        SCOPED_TRACE(page.title.toStdString());
        Screenplay s;
        s.titlePage = page;
        s.lines = {{Element::scene, u"INT. HOUSE - DAY"_s},
                   {Element::action, u"The lamp turns."_s}};
        expectLooksAsCairo(s);
    }
}

// Every word starts where the layout puts it, to the thousandth of a point: the written glyphs
// advance by Pango's advances exactly, where cairo's drift up to 0.012 pt along a line.
TEST(PdfWriter, WordsStandExactlyWhereTheLayoutPutsThem) {
    const Screenplay s = ScreenplayGenerator().screenplay(6);
    QTemporaryDir dir;
    const QString path = saved(dir, u"out.pdf"_s, rendered(s, true));
    QList<QList<PdfWord>> expected = expectedPdfWords(ScriptPDF::paginate(s));
    QList<QList<PdfWord>> actual = readPdfWords(path);
    ASSERT_EQ(actual.size(), expected.size());
    int compared = 0;
    for (qsizetype p = 0; p < expected.size(); ++p) {
        sortPdfWords(expected[p], false);
        sortPdfWords(actual[p], true);
        ASSERT_EQ(actual[p].size(), expected[p].size());
        for (qsizetype i = 0; i < expected[p].size(); ++i) {
            ASSERT_EQ(actual[p][i].text, expected[p][i].text);
            ASSERT_NEAR(actual[p][i].x, expected[p][i].x, 0.001)
                << "page " << p + 1 << ", " << expected[p][i].text.toStdString();
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

// What a reader copies out is what was typed, in every face, from the Courier and from the
// fonts that stand in for letters it lacks; every one of them embedded as a subset.
TEST(PdfWriter, TextCopiesOutAsTyped) {
    const Screenplay s = manyLetters();
    QTemporaryDir dir;
    const QString path = saved(dir, u"out.pdf"_s, rendered(s, true));
    ASSERT_EQ(producer(path), u"OrlithScripts"_s);
    const QString text = runTool(u"pdftotext -layout '%1' -"_s.arg(path));
    for (const ScriptLine& line : s.lines)
        EXPECT_TRUE(text.contains(line.text)) << line.text.toStdString();

    const QStringList rows = runTool(u"pdffonts '%1'"_s.arg(path)).split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression embeddedSubset(u"^[A-Z]{6}\\+(\\S+) .* yes +yes +yes "_s);
    QStringList faces;
    for (const QString& row : rows.sliced(2)) {
        const auto match = embeddedSubset.match(row);
        EXPECT_TRUE(match.hasMatch()) << row.toStdString();
        faces.append(match.captured(1));
    }
    for (const QString& face : {u"NimbusMonoPS-Regular"_s, u"NimbusMonoPS-Bold"_s,
                                u"NimbusMonoPS-Italic"_s, u"NimbusMonoPS-BoldItalic"_s})
        EXPECT_TRUE(faces.contains(face)) << face.toStdString();
    EXPECT_TRUE(std::any_of(faces.cbegin(), faces.cend(), [](const QString& f) {
        return f.startsWith(u"DejaVu"_s);
    })) << faces.join(u' ').toStdString();
}

// A face the writer does not embed (here an oblique that fontconfig makes by slanting an upright
// face) leaves the whole document to cairo, which prints it as the layout says.
TEST(PdfWriter, AFaceItCannotEmbedLeavesTheDocumentToCairo) {
    const Screenplay s = withItalicArabic();
    QTemporaryDir dir;
    const QString path = saved(dir, u"out.pdf"_s, rendered(s, true));
    EXPECT_TRUE(producer(path).startsWith(u"cairo"_s)) << producer(path).toStdString();
    const QString text = runTool(u"pdftotext '%1' -"_s.arg(path));
    EXPECT_TRUE(text.contains(u"INT. SOUK - DAY"_s)) << text.toStdString();
    // The same without the slant is written directly.
    Screenplay upright = s;
    upright.lines[1].styles.clear();
    EXPECT_EQ(producer(saved(dir, u"upright.pdf"_s, rendered(upright, true))), u"OrlithScripts"_s);
}

// The check the writer makes of its own file before handing it over: a good file passes, and
// each way a fault of the writer could break the file is caught.
TEST(PdfWriter, AFileThatDoesNotReadBackIsCaught) {
    const QByteArray good = rendered(ScreenplayGenerator().screenplay(3), true);
    ASSERT_TRUE(good.contains("/Producer (OrlithScripts)"));
    EXPECT_TRUE(ScriptPDF::pdfReadsBack(good));
    const qsizetype stream = good.indexOf("stream\n");
    const qsizetype xref = good.lastIndexOf("xref\n0 ");
    const qsizetype secondEntry = xref + good.mid(xref).indexOf("\n0000000000") + 1 + 20;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray shiftedObject = good;
    shiftedObject.insert(good.indexOf("2 0 obj\n"), ' '); // every offset after it is off by one
    QByteArray longerStream = good;
    longerStream.insert(stream + 7, 'x');
    QByteArray wrongOffset = good;
    wrongOffset[secondEntry + 9] = wrongOffset[secondEntry + 9] == '0' ? '1' : '0';
    const QList<Case> cases{
        {"cut short", good.left(good.size() - 30)},
        {"an object moved from where the table says", shiftedObject},
        {"a stream longer than its length", longerStream},
        {"a wrong offset in the table", wrongOffset},
        {"no table where startxref says",
         QByteArray(good).replace(good.lastIndexOf("startxref\n") + 10, 1, "9")},
        {"not a PDF", QByteArray("hello")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ScriptPDF::pdfReadsBack(c.bytes)) << c.name;
}
