/*
 * Table-driven checks of the helpers that classify, trim, split and normalise text. They share one
 * division of whitespace: blanks stay within a line, while newlines end it. The trimming cases fix
 * that division by example, and a sweep over the UTF-16 code units then ties it to Qt's own
 * classification. Splitting and line-feed conversion are tested separately and then against each
 * other, so a change to what counts as a break must reach both.
 */
#include "base/text_util.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Copies each view into an owned string so that a split result can be compared with a QStringList
// or joined. The text behind the views must still be alive here; both callers pass a named string
// that outlives the call.
QStringList strings(const QList<QStringView>& views) {
    QStringList out;
    for (QStringView v : views)
        out << v.toString();
    return out;
}

} // namespace

TEST(TextUtil, BlanksAndTrimming) {
    struct Case {
        const char* name;
        QString text;
        // True for empty text too, but false as soon as a newline is present: a lone paragraph
        // separator is not blank, yet trimming with newlines empties it.
        bool blank;
        QString trimmed;             // blanks only
        QString trimmedWithNewlines; // blanks and newlines
    };
    // The cases treat the no-break and ideographic spaces as blanks, these three separators as
    // newlines, and the zero-width space as ordinary text that no trimming removes.
    const QString nbsp(QChar(0x00A0)), ls(QChar(0x2028)), ps(QChar(0x2029)), nel(QChar(0x0085));
    const QString ideographic(QChar(0x3000)), zeroWidth(QChar(0x200B));
    const Case cases[] = {
        {"empty", u""_s, true, u""_s, u""_s},
        {"only spaces", u"   "_s, true, u""_s, u""_s},
        {"tabs", u"\t \t"_s, true, u""_s, u""_s},
        {"no-break space", nbsp + u"a"_s + nbsp, false, u"a"_s, u"a"_s},
        {"only no-break spaces", nbsp + nbsp, true, u""_s, u""_s},
        {"ideographic space", ideographic + u"a"_s, false, u"a"_s, u"a"_s},
        {"zero-width space is text", zeroWidth, false, zeroWidth, zeroWidth},
        {"line separator", ls + u" a "_s + ls, false, ls + u" a "_s + ls, u"a"_s},
        {"paragraph separator", ps, false, ps, u""_s},
        {"next line", nel + u"a"_s, false, nel + u"a"_s, u"a"_s},
        {"cr lf", u"\r\n a \r\n"_s, false, u"\r\n a \r\n"_s, u"a"_s},
        {"lone cr", u"\ra"_s, false, u"\ra"_s, u"a"_s},
        {"vertical tab and form feed", u"\v\fa"_s, false, u"\v\fa"_s, u"a"_s},
        {"inside kept", u" a \t b "_s, false, u"a \t b"_s, u"a \t b"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::isBlank(c.text), c.blank) << c.name;
        EXPECT_EQ(Text::trimmed(c.text).toString(), c.trimmed) << c.name;
        EXPECT_EQ(Text::trimmedWithNewlines(c.text).toString(), c.trimmedWithNewlines) << c.name;
    }
}

// Blanks with newlines are exactly what Qt's own trimming removes, so QString::trimmed and the
// helpers can never give two answers for one text.
TEST(TextUtil, BlankOrNewlineIsQtsWhitespace) {
    // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c{char16_t(u)};
        ASSERT_EQ(Text::isBlankOrNewline(c), c.isSpace()) << std::hex << unsigned(u);
        ASSERT_EQ(Text::isBlank(c), c.isSpace() && !isNewline(char16_t(u)))
            << std::hex << unsigned(u);
    }
}

TEST(TextUtil, SplitLines) {
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const QString ls(QChar(0x2028)), ps(QChar(0x2029)), nel(QChar(0x0085));
    // N breaks give N + 1 lines, so empty text is one empty line. In "a\r\r\nb" the first CR
    // stands alone and the second pairs with the LF: two breaks, three lines.
    const Case cases[] = {
        {"empty", u""_s, {u""_s}},
        {"one line", u"a b"_s, {u"a b"_s}},
        {"lf", u"a\nb"_s, {u"a"_s, u"b"_s}},
        {"cr lf is one break", u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {"lone cr", u"a\rb"_s, {u"a"_s, u"b"_s}},
        {"lf cr is two breaks", u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {"cr cr lf", u"a\r\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {"line and paragraph separators",
         u"a"_s + ls + u"b"_s + ps + u"c"_s,
         {u"a"_s, u"b"_s, u"c"_s}},
        {"next line, vertical tab, form feed",
         u"a"_s + nel + u"b\vc\fd"_s,
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"break at the end", u"a\r\n"_s, {u"a"_s, u""_s}},
        {"only a break", u"\r"_s, {u""_s, u""_s}},
        {"blank lines kept", u"a\n\n \nb"_s, {u"a"_s, u""_s, u" "_s, u"b"_s}},
        {"tabs and no-break spaces are not breaks", u"a\tb\u00A0c"_s, {u"a\tb\u00A0c"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(strings(Text::splitLines(c.text)), c.lines) << c.name;
}

TEST(TextUtil, WithLineFeeds) {
    const QString ls(QChar(0x2028)), ps(QChar(0x2029)), nel(QChar(0x0085));
    EXPECT_EQ(Text::withLineFeeds(u"a\r\nb\rc\nd"_s), u"a\nb\nc\nd"_s);
    // CR, CR LF and LF make three breaks, hence three line feeds from four characters.
    EXPECT_EQ(Text::withLineFeeds(u"\r\r\n\n"_s), u"\n\n\n"_s);
    EXPECT_EQ(Text::withLineFeeds(u"a"_s + ls + u"b"_s + ps + nel + u"\v\f"_s), u"a\nb\n\n\n\n"_s);
    // Text that is already clean comes back as it is, without a copy.
    const QString clean = u"a\nb\tc\u00A0"_s;
    const QString same = Text::withLineFeeds(clean);
    EXPECT_EQ(same, clean);
    // Equal addresses show a shared buffer; constData() is needed because data() on a non-const
    // string could detach it.
    EXPECT_EQ(same.constData(), clean.constData());
    // Joining the split lines with LF gives the same text.
    for (const QString& text :
         QStringList{u"a\r\nb\r\rc"_s, u"\r\n\r\n"_s, u"x"_s + ls + ps + u"y\r"_s})
        EXPECT_EQ(Text::withLineFeeds(text), strings(Text::splitLines(text)).join(u'\n'));
}

TEST(TextUtil, ContainsNewline) {
    EXPECT_FALSE(containsNewline(u""));
    EXPECT_FALSE(containsNewline(u"a\tb\u00A0c"));
    for (char16_t u :
         {u'\n', u'\v', u'\f', u'\r', char16_t(0x85), char16_t(0x2028), char16_t(0x2029)})
        EXPECT_TRUE(containsNewline(QString(u"a"_s + QChar(u) + u"b"_s)))
            << std::hex << unsigned(u);
}
