#include "model/text_search.h"

#include "model/style_runs.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>

namespace {

bool isAscii(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

struct Normalizers {
    const UNormalizer2* nfd = nullptr;
    const UNormalizer2* nfc = nullptr;
    bool ok() const { return nfd && nfc; }
};

const Normalizers& normalizers() {
    static const Normalizers made = [] {
        UErrorCode error = U_ZERO_ERROR;
        Normalizers n;
        n.nfd = unorm2_getNFDInstance(&error);
        n.nfc = unorm2_getNFCInstance(&error);
        return U_SUCCESS(error) ? n : Normalizers{};
    }();
    return made;
}

const UChar* units(QStringView text) {
    return reinterpret_cast<const UChar*>(text.utf16());
}

// Whether `text` is its own key when case counts: already composed, as typed text nearly
// always is. Only the quick check, which never normalises: a text with combining marks it is
// unsure of gets a key.
bool isComposed(QStringView text) {
    if (!normalizers().ok())
        return true;
    UErrorCode error = U_ZERO_ERROR;
    const UNormalizationCheckResult result =
        unorm2_quickCheck(normalizers().nfc, units(text), int32_t(text.size()), &error);
    return U_SUCCESS(error) && result == UNORM_YES;
}

// `into` set to what the ICU function `f` writes from `from`, growing it once when it is too
// small; false when ICU fails.
template <class F> bool runIcu(QString& into, QStringView from, F f) {
    into.resize(std::max<qsizetype>(from.size() * 3, 8));
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = f(reinterpret_cast<UChar*>(into.data()), int32_t(into.size()), units(from),
                       int32_t(from.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        into.resize(length);
        error = U_ZERO_ERROR;
        length = f(reinterpret_cast<UChar*>(into.data()), int32_t(into.size()), units(from),
                   int32_t(from.size()), &error);
    }
    if (U_FAILURE(error))
        return false;
    into.resize(length);
    return true;
}

bool normalize(const UNormalizer2* form, QString& into, QStringView from) {
    return runIcu(into, from,
                  [form](UChar* to, int32_t capacity, const UChar* source, int32_t length,
                         UErrorCode* error) {
                      return unorm2_normalize(form, source, length, to, capacity, error);
                  });
}

// The key of one segment: composed (NFC) and, when folding, fully case-folded first, from the
// decomposed form as Unicode's caseless matching asks, so that any two spellings Unicode
// counts as the same text get the same key. Composed rather than decomposed, since typed text
// is composed already and then needs no key of its own when case counts.
class KeyBuilder {
public:
    explicit KeyBuilder(bool fold)
        : m_fold(fold) {}

    void append(QString& out, QStringView segment) {
        if (segment.size() == 1 && segment[0].unicode() < 0x80) {
            const char16_t c = segment[0].unicode();
            out.append(QChar(m_fold && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c));
            return;
        }
        // Most segments are one character, and a script uses few of them: their keys are kept.
        const bool single =
            segment.size() == 1 || (segment.size() == 2 && segment[0].isHighSurrogate());
        if (single) {
            thread_local QHash<quint64, QString> known;
            const quint64 id = (quint64(segment[0].unicode()) << 17) |
                               (quint64(segment.size() == 2 ? segment[1].unicode() : 0) << 1) |
                               quint64(m_fold);
            if (const auto found = known.constFind(id); found != known.cend()) {
                out.append(*found);
                return;
            }
            if (known.size() >= 4096)
                known.clear();
            const QString key = keyOf(segment);
            known.insert(id, key);
            out.append(key);
            return;
        }
        out.append(keyOf(segment));
    }

private:
    static constexpr qsizetype maxNormalized = 64;
    bool m_fold;
    QString m_first;
    QString m_second;

    QString keyOf(QStringView segment) {
        const Normalizers& n = normalizers();
        auto fold = [](UChar* to, int32_t capacity, const UChar* from, int32_t length,
                       UErrorCode* error) {
            return u_strFoldCase(to, capacity, from, length, U_FOLD_CASE_DEFAULT, error);
        };
        // No text puts more than a few marks on one letter (Unicode's stream-safe form allows
        // 30); reordering thousands of them takes time that grows with their square, so such a
        // run is only folded.
        if (!n.ok() || segment.size() > maxNormalized) {
            if (m_fold && runIcu(m_second, segment, fold))
                return m_second;
            return segment.toString();
        }
        if (!m_fold)
            return normalize(n.nfc, m_first, segment) ? m_first : segment.toString();
        if (!normalize(n.nfd, m_first, segment) || !runIcu(m_second, m_first, fold) ||
            !normalize(n.nfc, m_first, m_second))
            return segment.toString();
        return m_first;
    }
};

// The code point at `i` and how many units it takes; a lone surrogate stands for itself.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(text[i], text[i + 1]), 2};
    return {c, 1};
}

// Where the segment starting at `i` ends: a character and what composes with it or follows
// it as a combining mark, the smallest piece that normalising never reaches past.
qsizetype segmentEnd(QStringView text, qsizetype i, const UNormalizer2* nfc) {
    i += codePointAt(text, i).second;
    while (i < text.size()) {
        if (text[i].unicode() < 0x300) // nothing below U+0300 combines with what precedes it
            return i;
        const auto [c, size] = codePointAt(text, i);
        if (!nfc || unorm2_hasBoundaryBefore(nfc, UChar32(c)))
            return i;
        i += size;
    }
    return i;
}

// Asks a boundary finder made only when a candidate needs it: most paragraphs have none.
class Boundaries {
public:
    Boundaries(QTextBoundaryFinder::BoundaryType type, QStringView text)
        : m_type(type)
        , m_text(text) {}

    bool at(qsizetype position) {
        if (position <= 0 || position >= m_text.size())
            return true;
        if (!m_finder)
            m_finder.emplace(m_type, m_text.data(), m_text.size());
        m_finder->setPosition(position);
        return m_finder->isAtBoundary();
    }

private:
    QTextBoundaryFinder::BoundaryType m_type;
    QStringView m_text;
    std::optional<QTextBoundaryFinder> m_finder;
};

} // namespace

TextSearch::TextSearch(QStringView pattern, Options options)
    : m_original(pattern.toString())
    , m_pattern(key(pattern, options.matchCase))
    , m_options(options)
    , m_asciiPattern(isAscii(m_pattern)) {}

QString TextSearch::folded(QStringView text, QList<qsizetype>* origins) {
    return key(text, false, origins);
}

QString TextSearch::key(QStringView text, bool matchCase, QList<qsizetype>* origins) {
    QString out;
    out.reserve(text.size());
    if (origins) {
        origins->clear();
        origins->reserve(text.size() + 1);
    }
    const UNormalizer2* nfc = normalizers().nfc;
    KeyBuilder builder(!matchCase);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype end = segmentEnd(text, i, nfc);
        const qsizetype before = out.size();
        builder.append(out, text.sliced(i, end - i));
        if (origins)
            origins->insert(origins->size(), out.size() - before, i);
        i = end;
    }
    if (origins)
        origins->append(text.size());
    return out;
}

void TextSearch::findIn(QStringView text, qsizetype line, QList<Match>& out) const {
    if (m_pattern.isEmpty())
        return;
    const bool asciiText = isAscii(text);
    // Outside ASCII a match must not split a character (a letter from its accent).
    Boundaries characters(QTextBoundaryFinder::Grapheme, text);
    Boundaries words(QTextBoundaryFinder::Word, text);
    auto accept = [&](qsizetype start, qsizetype end) {
        if (!asciiText && (!characters.at(start) || !characters.at(end)))
            return false;
        return !m_options.wholeWords || (words.at(start) && words.at(end));
    };

    // ASCII is its own key but for case, which indexOf ignores as folding would; composed text
    // is its own key when case counts.
    const bool identity = asciiText || (m_options.matchCase && isComposed(text));
    if (identity) {
        // The key of ASCII text is ASCII: a pattern whose key is not cannot match.
        if (asciiText && !m_asciiPattern)
            return;
        const Qt::CaseSensitivity cs =
            m_options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const qsizetype length = m_pattern.size();
        for (qsizetype from = 0;;) {
            const qsizetype at = text.indexOf(m_pattern, from, cs);
            if (at < 0)
                return;
            if (accept(at, at + length)) {
                out.append(Match{line, at, length});
                from = at + length;
            } else {
                from = at + 1;
            }
        }
    }
    QList<qsizetype> origins;
    const QString keyText = key(text, m_options.matchCase, &origins);
    // A match in the key must begin and end where characters of the text do.
    auto startsCharacter = [&](qsizetype at) {
        return at == 0 || at == keyText.size() || origins[at] != origins[at - 1];
    };
    for (qsizetype from = 0;;) {
        const qsizetype at = keyText.indexOf(m_pattern, from);
        if (at < 0)
            return;
        const qsizetype end = at + m_pattern.size();
        const qsizetype start = origins[at];
        const qsizetype stop = origins[end];
        if (startsCharacter(at) && startsCharacter(end) && accept(start, stop)) {
            out.append(Match{line, start, stop - start});
            from = end;
        } else {
            from = at + 1;
        }
    }
}

QList<TextSearch::Match> TextSearch::findIn(QStringView text, qsizetype line) const {
    QList<Match> out;
    findIn(text, line, out);
    return out;
}

QList<TextSearch::Match> TextSearch::findAll(const QList<ScriptLine>& lines) const {
    QList<Match> out;
    if (isEmpty())
        return out;
    for (qsizetype i = 0; i < lines.size(); ++i)
        findIn(lines[i].text, i, out);
    return out;
}

QString TextSearch::replaced(QStringView text, const QList<Match>& matches, QStringView replacement,
                             QList<Match>* ranges) {
    return replaced(text, matches, QList<QString>(matches.size(), replacement.toString()), ranges);
}

QString TextSearch::replaced(QStringView text, const QList<Match>& matches,
                             const QList<QString>& replacements, QList<Match>* ranges) {
    QString out;
    out.reserve(text.size() +
                (replacements.isEmpty() ? 0 : matches.size() * replacements[0].size()));
    if (ranges)
        ranges->clear();
    qsizetype from = 0;
    for (qsizetype i = 0; i < matches.size() && i < replacements.size(); ++i) {
        const Match& m = matches[i];
        if (m.start < from || m.end() > text.size())
            continue; // overlapping or outside: left alone rather than garbled
        out.append(text.sliced(from, m.start - from));
        if (ranges)
            ranges->append(Match{m.line, out.size(), replacements[i].size()});
        out.append(replacements[i]);
        from = m.end();
    }
    out.append(text.sliced(from));
    return out;
}

QList<StyleRun> TextSearch::movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                        qsizetype replacementLength) {
    return movedStyles(styles, matches, QList<qsizetype>(matches.size(), replacementLength));
}

QList<StyleRun> TextSearch::movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                        const QList<qsizetype>& replacementLengths) {
    if (styles.isEmpty())
        return styles;
    // A replacement takes the emphasis of the first unit it replaces; `shift` is how far the
    // replacements so far moved the rest of the text.
    QList<StyleRun> out = styles;
    qsizetype from = 0;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < matches.size() && i < replacementLengths.size(); ++i) {
        const Match& m = matches[i];
        if (m.start < from)
            continue;
        const qsizetype at = m.start + shift;
        out = StyleRuns::afterEdit(out, at, m.length, replacementLengths[i],
                                   StyleRuns::stylesAt(out, at));
        shift += replacementLengths[i] - m.length;
        from = m.end();
    }
    return out;
}

namespace {

// Calls `f(start, size, code point, first of a word)` for every code point of `text`; a word is
// a run of letters, marks and apostrophes.
template <class F> void eachCodePoint(QStringView text, F f) {
    bool inWord = false;
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, size] = codePointAt(text, i);
        const bool wordy =
            QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == u'\'' || c == u'’';
        f(i, size, c, wordy && !inWord);
        inWord = wordy;
        i += size;
    }
}

bool isCapital(char32_t c) {
    return QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool isCased(char32_t c) {
    return isCapital(c) || QChar::isLower(c);
}

} // namespace

QString TextSearch::inCaseOf(QStringView replaced, QStringView replacement) {
    qsizetype capitals = 0, smalls = 0;
    qsizetype words = 0, capitalisedWords = 0;
    bool firstCasedOfWord = false;
    bool capitalisedOnly = true; // no capital but at the start of a word
    eachCodePoint(replaced, [&](qsizetype, qsizetype, char32_t c, bool wordStart) {
        if (wordStart)
            firstCasedOfWord = true;
        if (!isCased(c))
            return;
        const bool capital = isCapital(c);
        capitals += capital;
        smalls += !capital;
        if (firstCasedOfWord) {
            if (words++ == 0 && !capital)
                capitalisedOnly = false; // "tobiah Reed" is not capitalised
            capitalisedWords += capital;
        } else if (capital) {
            capitalisedOnly = false;
        }
        firstCasedOfWord = false;
    });
    if (capitals >= 2 && smalls == 0)
        return replacement.toString().toUpper();
    if (capitals == 0 || !capitalisedOnly || capitalisedWords == 0)
        return replacement.toString();
    // Capitalised: the first word only, or every word when each word of the text is.
    const bool everyWord = words >= 2 && capitalisedWords == words;
    QString out;
    out.reserve(replacement.size());
    bool done = false;
    eachCodePoint(replacement, [&](qsizetype start, qsizetype size, char32_t c, bool wordStart) {
        if (wordStart && (everyWord || !done) && isCased(c)) {
            const char32_t title = QChar::toTitleCase(c);
            out.append(QString::fromUcs4(&title, 1));
            done = true;
            return;
        }
        if (wordStart && QChar::isLetter(c))
            done = true; // an uncased first letter (a digit does not count): left as it is
        out.append(replacement.sliced(start, size));
    });
    return out;
}
