// The fixed-pitch shortcut of the line breaker against Pango's own shaping: the same lines, the
// same widths and the same drawing, over a large corpus of varied text.

#include "pdf/script_pdf.h"
#include "screenplay_generator.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

class Corpus {
public:
    explicit Corpus(std::uint32_t seed)
        : m_state(seed) {}

    // A paragraph of `pieces` pieces; with `plain`, only text the shortcut is meant to take.
    QString paragraph(int pieces, bool plain) {
        QString s;
        for (int i = 0; i < pieces; ++i)
            s += piece(plain);
        return s;
    }

private:
    QString piece(bool plain) {
        static const QStringList punctuation = {
            u","_s,    u"."_s,     u";"_s,  u":"_s,      u"!"_s,      u"?"_s,   u"'"_s, u"\""_s,
            u"("_s,    u")"_s,     u"["_s,  u"]"_s,      u"..."_s,    u"/"_s,   u"&"_s, u"#"_s,
            u"%"_s,    u"$5"_s,    u"*"_s,  u"“"_s,      u"”"_s,      u"’"_s,   u"…"_s, u"«"_s,
            u"»"_s,    u"§"_s,     u"°"_s,  u"½"_s,      u"—"_s,      u"–"_s,   u"-"_s, u"--"_s,
            u"_"_s,    u"+"_s,     u"="_s,  u"<"_s,      u">"_s,      u"@"_s,   u"~"_s, u"^"_s,
            u"`"_s,    u"|"_s,     u"{"_s,  u"}"_s,      u"\\"_s,     u"¡"_s,   u"¿"_s, u"1,000"_s,
            u"3.14"_s, u"10:45"_s, u"n°"_s, u"(V.O.)"_s, u"CONT’D"_s, u"O.S."_s};
        static const QStringList urls = {u"https://example.org/a/very-long/path?x=1&y=2"_s,
                                         u"www.harbour-light.example/keeper_log"_s,
                                         u"mail@port-ellery.example"_s};
        // Characters that must leave the shortcut to Pango: tabs, marks, soft hyphens,
        // invisible breaks, right-to-left and other scripts, astral characters.
        static const QStringList special = {u"\t"_s,
                                            u"e\u0301"_s,
                                            u"\u00AD"_s,
                                            u"\u200B"_s,
                                            u"\u05E9\u05DC\u05D5\u05DD"_s,
                                            u"\u0627\u0644"_s,
                                            u"Ωμέγα"_s,
                                            u"Москва"_s,
                                            u"東京"_s,
                                            u"\U0001F30A"_s,
                                            u"\u2003"_s,
                                            u"\uFB01"_s};
        switch (next(plain ? 10 : 12)) {
        case 0:
        case 1:
        case 2:
            return word(1 + next(9)) + u' ';
        case 3:
            return word(1 + next(4)) + QString(1 + next(5), u' ');
        case 4:
            return word(20 + next(60)); // longer than many lines
        case 5:
            return punctuation[next(std::uint32_t(punctuation.size()))] +
                   (next(2) ? u" "_s : u""_s);
        case 6:
            return word(2 + next(6)) + (next(2) ? u"-"_s : u"—"_s) + word(2 + next(6));
        case 7:
            return urls[next(std::uint32_t(urls.size()))] + u' ';
        case 8:
            return word(1 + next(6)) + u'\u00A0' + word(1 + next(6)) + u' ';
        case 9:
            return QString(1 + next(8), u' ');
        default:
            return special[next(std::uint32_t(special.size()))];
        }
    }

    QString word(int length) {
        static const QString letters =
            u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789àéîõüçñßÆøÅÉ"_s;
        QString w;
        for (int i = 0; i < length; ++i)
            w += letters[next(std::uint32_t(letters.size()))];
        return w;
    }

    int next(std::uint32_t bound) {
        m_state = m_state * 1664525u + 1013904223u;
        return int((m_state >> 8) % bound);
    }

    std::uint32_t m_state;
};

QList<double> widths() {
    QList<double> out = {432, 432 - 144, 274}; // title page, continued cue
    for (const Element& e : Element::allCases())
        out.append(432 - e.left() - e.right());
    for (int i = 0; i < 6; ++i)
        out.append(72 + 58.6 * i); // widths between the element ones, some not whole points
    return out;
}

QList<ScriptPDF::TypesetLine> wrapShaped(const QString& text, double width) {
    ScriptPDF::setFixedPitchShortcut(false);
    auto lines = ScriptPDF::wrap(text, width);
    ScriptPDF::setFixedPitchShortcut(true);
    return lines;
}

// The creation date is the only thing two renderings of one screenplay may differ in.
QByteArray withoutDates(QByteArray pdf) {
    static const QRegularExpression date(u"/CreationDate \\([^)]*\\)"_s);
    return QString::fromLatin1(pdf).remove(date).toLatin1();
}

QByteArray rendered(const Screenplay& s, bool shortcut) {
    ScriptPDF::setFixedPitchShortcut(shortcut);
    const auto pdf = ScriptPDF::render(s);
    ScriptPDF::setFixedPitchShortcut(true);
    EXPECT_TRUE(pdf.ok());
    return pdf.ok() ? withoutDates(pdf.value()) : QByteArray();
}

} // namespace

TEST(FixedPitch, BreaksExactlyWherePangoBreaks) {
    Corpus corpus(7);
    const QList<double> ws = widths();
    for (const bool plain : {true, false}) {
        const qsizetype before = ScriptPDF::fixedPitchTexts();
        int compared = 0;
        for (int i = 0; i < 400; ++i) {
            const QString text = corpus.paragraph(1 + i % 40, plain);
            for (const double width : ws) {
                const auto fast = ScriptPDF::wrap(text, width);
                const auto shaped = wrapShaped(text, width);
                ASSERT_EQ(fast, shaped) << "width " << width << ": \"" << text.toStdString() << '"';
                ++compared;
            }
        }
        const qsizetype taken = ScriptPDF::fixedPitchTexts() - before;
        if (plain)
            EXPECT_EQ(taken, compared) << "every plain text takes the shortcut";
        else
            EXPECT_GT(taken, compared / 10) << "the mixed corpus exercises both ways";
        EXPECT_LT(taken, compared + 1);
    }
}

// Long paragraphs too, where lines carried over runs of spaces leave Pango to wrap the rest a
// window at a time.
TEST(FixedPitch, BreaksLongParagraphsWherePangoBreaks) {
    Corpus corpus(5);
    for (int i = 0; i < 12; ++i) {
        const QString text = corpus.paragraph(300 + 100 * i, true);
        for (const double width : {432.0, 252.0, 100.8}) {
            const auto fast = ScriptPDF::wrap(text, width);
            const auto shaped = wrapShaped(text, width);
            ASSERT_EQ(fast, shaped) << "width " << width << ": \"" << text.toStdString() << '"';
        }
    }
}

// Plain text is broken without Pango's analysis: every mix of letters, digits, spaces and
// punctuation (numbers, brackets, straight and curly quotes, hyphens, dashes, slashes, the
// ellipsis) breaks as Pango breaks it, at widths narrow enough to break almost everywhere.
TEST(FixedPitch, PlainTextBreaksExactlyWherePangoBreaks) {
    const QString alphabet =
        u"aZ19 .,;:!?'\"-()/&*#@_=~<>^`$%+[]{}|\\\u2018\u2019\u201C\u201D\u2013\u2014\u2026\u00E9\u00DC\u00DF\u00D7\u00B0"_s;
    std::uint32_t state = 5;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    QStringList texts = {
        u"He said (CONT'D) \"no\" -- and/or 1.5, -5 or (a) b."_s,
        u"EDWARD (V.O.)(CONT'D) 10:30 3/4 1,000.00 U.S.A. e.g. x-ray"_s,
        u"\"Quoted\" ('single') (( nested )) 'tis -- -- - 4 -4 a-4 4-a"_s,
        u"\u201CYes\u201D \u2014 no\u2014 \u2014\u2014 it\u2019s 10\u201312 and\u2026 so \u2026"_s};
    // Every pair of characters where a line of eight must break, after letters, after digits
    // and with a space between: the first line shows whether the pair may be broken.
    for (const QChar x : alphabet) {
        for (const QChar y : alphabet) {
            texts.append(u"aaaaaaa"_s + x + y + u"aaaaaaaa"_s);
            texts.append(u"1111111"_s + x + y + u"11111111"_s);
            texts.append(u"aaaaaa"_s + x + u' ' + y + u"aaaaaaa"_s);
        }
    }
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int length = 9 + int(next() % 24);
        for (int k = 0; k < length; ++k)
            text += next() % 4 == 0 ? QChar(u' ') : alphabet[qsizetype(next() % alphabet.size())];
        texts.append(text);
    }
    for (const QString& text : std::as_const(texts)) {
        for (const int columns : {8, 9, 11, 14}) {
            const double width = columns * ScriptPDF::advance;
            ASSERT_EQ(ScriptPDF::wrap(text, width), wrapShaped(text, width))
                << "width " << columns << ": \"" << text.toStdString() << '"';
        }
    }
}

TEST(FixedPitch, SingleLinesMeasureAsPangoMeasures) {
    Corpus corpus(11);
    for (int i = 0; i < 300; ++i) {
        const QString text = corpus.paragraph(1 + i % 8, i % 2 == 0);
        const double fast = ScriptPDF::lineWidth(text);
        ScriptPDF::setFixedPitchShortcut(false);
        const double shaped = ScriptPDF::lineWidth(text);
        ScriptPDF::setFixedPitchShortcut(true);
        ASSERT_EQ(fast, shaped) << '"' << text.toStdString() << '"';
    }
}

// Same glyphs, same fonts, same positions: the PDF is the same byte for byte.
TEST(FixedPitch, DrawsTheSamePdfAsPangoShaping) {
    Screenplay generated = ScreenplayGenerator().screenplay(30);
    ASSERT_EQ(rendered(generated, true), rendered(generated, false));
    // Lines in several faces, and a paragraph of many short runs of two faces.
    Screenplay styled = ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(10));
    styled.lines.append(ScreenplayGenerator::alternatingEmphasis(3000));
    ASSERT_EQ(rendered(styled, true), rendered(styled, false));

    Corpus corpus(3);
    Screenplay varied;
    varied.titlePage = {u"The Tide — Part Two"_s, u"Ines Varga"_s, u"Harbour Lane 4\nPort"_s, true};
    varied.lines.clear();
    const auto elements = Element::allCases();
    for (int i = 0; i < 400; ++i)
        varied.lines.append(
            {elements[i % elements.size()], corpus.paragraph(1 + i % 25, i % 3 != 0)});
    ASSERT_EQ(rendered(varied, true), rendered(varied, false));
}

// The font set up ahead on another thread is the one the asking thread then measures with:
// the same pages as a thread that sets it up itself, and a thread that asks and never
// measures, or asks twice, leaves nothing behind that breaks a later one.
TEST(FixedPitch, FontSetUpAheadTypesetsTheSame) {
    const Screenplay s = ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(10));
    auto onThread = [](auto work) {
        std::thread t(work);
        t.join();
    };
    QByteArray plain, prepared;
    QString family;
    onThread([&] { plain = rendered(s, true); });
    onThread([] { ScriptPDF::prepareFonts(); });
    onThread([&] {
        ScriptPDF::prepareFonts();
        ScriptPDF::prepareFonts();
        prepared = rendered(s, true);
        family = ScriptPDF::fontFamily();
    });
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(prepared, plain);
    EXPECT_EQ(family, ScriptPDF::fontFamily());
}
