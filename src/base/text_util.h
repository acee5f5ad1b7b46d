#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The one place that says what counts as a blank, a newline and a line of text. Every layer
// that trims or splits a screenplay's text asks here, so they cannot drift apart.

// The characters the file treats as newlines: LF, VT, FF, CR, NEL, LS and PS.
constexpr bool isNewline(char16_t u) {
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Whether a text holds one of them.
bool containsNewline(QStringView text);

namespace Text {

// A blank: tab or a Unicode space separator (category Zs, which holds the space, U+00A0 and
// U+3000). Newlines are not blanks: a line of blanks is still a line.
inline bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) // the only blanks in ASCII, asked about on every character of a file
        return u == u' ' || u == u'\t';
    return c.category() == QChar::Separator_Space;
}

// A blank or a newline character; the same set as QChar::isSpace.
inline bool isBlankOrNewline(QChar c) {
    return isBlank(c) || isNewline(c.unicode());
}

// Whether `s` holds nothing but blanks (an empty text does).
inline bool isBlank(QStringView s) {
    for (QChar c : s) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

// `s` without the characters at its ends for which `pred` holds. The readers trim every line,
// so this stays inline.
template <class Pred> QStringView trimmedBy(QStringView s, Pred pred) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && pred(s[begin]))
        ++begin;
    while (end > begin && pred(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// `s` without the blanks at its ends; newlines at the ends stay.
inline QStringView trimmed(QStringView s) {
    return trimmedBy(s, [](QChar c) { return isBlank(c); });
}

// `s` without the blanks and newlines at its ends, as a paragraph's formatted text is.
inline QStringView trimmedWithNewlines(QStringView s) {
    return trimmedBy(s, [](QChar c) { return isBlankOrNewline(c); });
}

// The lines of `text`: a CR LF pair is one break, and every other newline character is one
// break of its own. An empty text is one empty line; a break at the end leaves an empty last
// line. The views point into `text`.
QList<QStringView> splitLines(QStringView text);

// `text` with CR LF, and every other newline character, turned into one LF each. Returns `text`
// itself (sharing its data) when it holds no newline but LF.
QString withLineFeeds(const QString& text);

} // namespace Text
