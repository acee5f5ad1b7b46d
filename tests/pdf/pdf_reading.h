#pragma once

// Reads PDFs back with poppler's tools (pdftotext, pdfinfo), to compare what was drawn with
// what the pagination says.

#include "pdf/script_pdf.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

inline QString runTool(const QString& command) {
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

struct PdfWord {
    QString text;
    double x;
    double y; // baseline in PDF space for expected words, top-left box bottom for read ones
};

inline QString unescapeXml(QString s) {
    return s.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&apos;"_s, u"'"_s)
        .replace(u"&amp;"_s, u"&"_s);
}

// The words of each page as `pdftotext -bbox` reads them.
inline QList<QList<PdfWord>> readPdfWords(const QString& pdf) {
    QList<QList<PdfWord>> pages;
    static const QRegularExpression pageRe(u"<page "_s);
    static const QRegularExpression wordRe(
        u"<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">"
        u"([^<]*)</word>"_s);
    const QString xml = runTool(u"pdftotext -bbox '%1' -"_s.arg(pdf));
    for (const QString& chunk : xml.split(pageRe).sliced(1)) {
        QList<PdfWord> words;
        for (const auto& m : wordRe.globalMatch(chunk)) {
            words.append(
                {unescapeXml(m.captured(3)), m.captured(1).toDouble(), m.captured(2).toDouble()});
        }
        pages.append(words);
    }
    return pages;
}

// The words the pagination puts on each page, where each starts.
inline QList<QList<PdfWord>> expectedPdfWords(const ScriptPDF::Pagination& p) {
    QList<ScriptPDF::Page> pages = p.pages;
    if (p.titlePage)
        pages.prepend(*p.titlePage);
    QList<QList<PdfWord>> out;
    for (const ScriptPDF::Page& page : pages) {
        QList<PdfWord> words;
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

inline void sortPdfWords(QList<PdfWord>& words, bool topDown) {
    std::sort(words.begin(), words.end(), [&](const PdfWord& a, const PdfWord& b) {
        if (std::abs(a.y - b.y) > 1)
            return topDown ? a.y < b.y : a.y > b.y;
        return a.x < b.x;
    });
}

// Every word drawn at the x the pagination gives, and every baseline a fixed distance (the
// font's descent) below the box poppler reports.
inline void expectPdfMatches(const QString& path, const ScriptPDF::Pagination& pagination) {
    QList<QList<PdfWord>> expected = expectedPdfWords(pagination);
    QList<QList<PdfWord>> actual = readPdfWords(path);
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_TRUE(runTool(u"pdfinfo '%1'"_s.arg(path))
                    .contains(u"Pages:           %1\n"_s.arg(expected.size())));

    std::optional<double> descent;
    for (qsizetype p = 0; p < expected.size(); ++p) {
        SCOPED_TRACE(u"page %1"_s.arg(p + 1).toStdString());
        sortPdfWords(expected[p], false);
        sortPdfWords(actual[p], true);
        ASSERT_EQ(actual[p].size(), expected[p].size());
        for (qsizetype i = 0; i < expected[p].size(); ++i) {
            const PdfWord& e = expected[p][i];
            const PdfWord& a = actual[p][i];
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
