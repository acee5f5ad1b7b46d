#pragma once

// Reads PDFs back with poppler's tools (pdftotext, pdfinfo), to compare what was drawn with
// what the pagination says.

#include "pdf/script_pdf.h"

#include <QFile>
#include <QHash>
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

struct PdfBookmark {
    QString title;
    int page = 0; // from 1, the title page counted
    double x = 0;
    double y = 0; // the top of the view, in PDF space

    friend bool operator==(const PdfBookmark&, const PdfBookmark&) = default;
};

// A PDF string as written: (literal, with escapes) or <hex>, either in PDFDocEncoding's ASCII
// range or UTF-16BE after a byte order mark.
inline QString decodePdfString(const QString& written) {
    QByteArray bytes;
    if (written.startsWith(u'<')) {
        bytes = QByteArray::fromHex(written.mid(1, written.size() - 2).toLatin1());
    } else {
        const QString body = written.mid(1, written.size() - 2);
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body[i] != u'\\') {
                bytes += char(body[i].unicode());
                continue;
            }
            const QChar c = body[++i];
            if (c.isDigit()) {
                int value = 0, n = 0;
                for (; n < 3 && i < body.size() && body[i].isDigit(); ++n, ++i)
                    value = value * 8 + body[i].digitValue();
                --i;
                bytes += char(value);
            } else {
                bytes += c == u'n' ? '\n' : c == u'r' ? '\r' : c == u't' ? '\t' : char(c.unicode());
            }
        }
    }
    if (bytes.startsWith("\xfe\xff")) {
        QString out;
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
        return out;
    }
    return QString::fromLatin1(bytes);
}

// The outline of a PDF whose objects are written plainly (as cairo writes it): the top level
// in the order of its /First and /Next links, each with the explicit /XYZ destination it goes
// to.
inline QList<PdfBookmark> readPdfOutline(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString pdf = QString::fromLatin1(f.readAll());
    QHash<QString, QString> objects;
    static const QRegularExpression objectRe(u"(\\d+) 0 obj(.*?)endobj"_s,
                                             QRegularExpression::DotMatchesEverythingOption);
    for (const auto& m : objectRe.globalMatch(pdf))
        objects.insert(m.captured(1), m.captured(2));
    auto field = [&](const QString& object, const QString& pattern) {
        return QRegularExpression(pattern).match(objects.value(object)).captured(1);
    };

    QStringList pages;
    static const QRegularExpression refRe(u"(\\d+) 0 R"_s);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (it.value().contains(u"/Type /Pages"_s)) {
            const QString kids = field(it.key(), u"/Kids \\[([^\\]]*)\\]"_s);
            for (const auto& m : refRe.globalMatch(kids))
                pages << m.captured(1);
        }
    }
    QString outlines;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        if (it.value().contains(u"/Type /Outlines"_s))
            outlines = it.key();
    QList<PdfBookmark> out;
    if (outlines.isEmpty())
        return out;
    QString item = field(outlines, u"/First (\\d+) 0 R"_s);
    for (int guard = 0; !item.isEmpty() && guard < 100000; ++guard) {
        static const QRegularExpression destRe(
            u"/Dest \\[(\\d+) 0 R /XYZ ([-0-9.]+) ([-0-9.]+) [-0-9.]+\\]"_s);
        const auto dest = destRe.match(objects.value(item));
        PdfBookmark mark;
        mark.title =
            decodePdfString(field(item, u"/Title (\\((?:\\\\.|[^\\\\)])*\\)|<[0-9A-Fa-f]*>)"_s));
        mark.page = int(pages.indexOf(dest.captured(1))) + 1;
        mark.x = dest.captured(2).toDouble();
        mark.y = dest.captured(3).toDouble();
        out.append(mark);
        item = field(item, u"/Next (\\d+) 0 R"_s);
    }
    return out;
}
