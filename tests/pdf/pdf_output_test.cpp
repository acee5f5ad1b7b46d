// Renders real PDFs and reads them back with poppler's tools, to prove the drawing puts every
// line where the pagination says.

#include "script_pdf.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QString run(const QString& command) {
    QByteArray out;
    if (std::FILE* p = ::popen(command.toLocal8Bit().constData(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, qsizetype(n));
        ::pclose(p);
    }
    return QString::fromUtf8(out);
}

struct Word {
    QString text;
    double x;
    double y; // baseline in PDF space for expected words, top-left box bottom for read ones
};

QString unescape(QString s) {
    return s.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&apos;"_s, u"'"_s)
        .replace(u"&amp;"_s, u"&"_s);
}

// The words of each page as `pdftotext -bbox` reads them.
QList<QList<Word>> readWords(const QString& pdf) {
    QList<QList<Word>> pages;
    static const QRegularExpression pageRe(u"<page "_s);
    static const QRegularExpression wordRe(
        u"<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">"
        u"([^<]*)</word>"_s);
    const QString xml = run(u"pdftotext -bbox '%1' -"_s.arg(pdf));
    for (const QString& chunk : xml.split(pageRe).sliced(1)) {
        QList<Word> words;
        for (const auto& m : wordRe.globalMatch(chunk)) {
            words.append(
                {unescape(m.captured(3)), m.captured(1).toDouble(), m.captured(2).toDouble()});
        }
        pages.append(words);
    }
    return pages;
}

// The words the pagination puts on each page, where each starts.
QList<QList<Word>> expectedWords(const ScriptPDF::Pagination& p) {
    QList<ScriptPDF::Page> pages = p.pages;
    if (p.titlePage)
        pages.prepend(*p.titlePage);
    QList<QList<Word>> out;
    for (const ScriptPDF::Page& page : pages) {
        QList<Word> words;
        for (const ScriptPDF::PlacedLine& line : page.lines) {
            const QString& t = line.text;
            for (qsizetype i = 0; i < t.size();) {
                if (t[i].isSpace()) {
                    ++i;
                    continue;
                }
                qsizetype end = i;
                while (end < t.size() && !t[end].isSpace())
                    ++end;
                words.append(
                    {t.sliced(i, end - i), line.x + ScriptPDF::lineWidth(t.first(i)), line.y});
                i = end;
            }
        }
        out.append(words);
    }
    return out;
}

void sortByPosition(QList<Word>& words, bool topDown) {
    std::sort(words.begin(), words.end(), [&](const Word& a, const Word& b) {
        if (std::abs(a.y - b.y) > 1)
            return topDown ? a.y < b.y : a.y > b.y;
        return a.x < b.x;
    });
}

// Every word drawn at the x the pagination gives, and every baseline a fixed distance (the
// font's descent) below the box poppler reports.
void expectDrawnAsPaginated(const Screenplay& screenplay) {
    const auto pdf = ScriptPDF::render(screenplay);
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out.pdf"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf.value());
    f.close();

    QList<QList<Word>> expected = expectedWords(ScriptPDF::paginate(screenplay));
    QList<QList<Word>> actual = readWords(path);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(
        run(u"pdfinfo '%1'"_s.arg(path)).contains(u"Pages:           %1\n"_s.arg(expected.size())));

    std::optional<double> descent;
    for (qsizetype p = 0; p < expected.size(); ++p) {
        SCOPED_TRACE(u"page %1"_s.arg(p + 1).toStdString());
        sortByPosition(expected[p], false);
        sortByPosition(actual[p], true);
        ASSERT_EQ(actual[p].size(), expected[p].size());
        for (qsizetype i = 0; i < expected[p].size(); ++i) {
            const Word& e = expected[p][i];
            const Word& a = actual[p][i];
            SCOPED_TRACE(e.text.toStdString());
            ASSERT_EQ(a.text, e.text);
            EXPECT_NEAR(a.x, e.x, 0.05);
            const double d = (ScriptPDF::mediaBox.height - e.y) - a.y; // negative: below
            if (!descent) {
                descent = d;
                EXPECT_LT(std::abs(d), 6.0);
            }
            EXPECT_NEAR(d, *descent, 0.05);
        }
    }
}

Screenplay example() {
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Screenplay::decoded(f.readAll()).value();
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
    const QString path = dir.filePath(u"info.pdf"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf.value());
    f.close();
    const QString info = run(u"pdfinfo '%1'"_s.arg(path));
    EXPECT_TRUE(info.contains(u"Title:           Straße ’n Tide\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"Author:          Ingrid Nyström\n"_s)) << info.toStdString();
    // Disabled title page, one empty paragraph: a single blank page.
    EXPECT_TRUE(info.contains(u"Pages:           1\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"612 x 792 pts"_s));
    EXPECT_TRUE(readWords(path).value(0).isEmpty());
}

TEST(PdfOutput, FontIsEmbeddedAsASubset) {
    const auto pdf = ScriptPDF::render(example());
    ASSERT_TRUE(pdf.ok());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"fonts.pdf"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf.value());
    f.close();
    const QStringList rows = run(u"pdffonts '%1'"_s.arg(path)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3); // two heading rows, then one row a font
    static const QRegularExpression embeddedSubset(u"^[A-Z]{6}\\+\\S+ .* yes +yes +yes "_s);
    for (const QString& row : rows.sliced(2))
        EXPECT_TRUE(embeddedSubset.match(row).hasMatch()) << row.toStdString();
}
