#include "model/text_search.h"

#include "model/style_runs.h"

#include <QTextBoundaryFinder>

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

// The characters whose full case folding is longer than their simple one (CaseFolding.txt,
// status F): the sharp s, ligatures, some Greek and Armenian letters.
bool foldsLonger(char32_t c) {
    return c == 0xDF || c == 0x130 || c == 0x149 || c == 0x1F0 || c == 0x390 || c == 0x3B0 ||
           c == 0x587 || (c >= 0x1E96 && c <= 0x1E9E) || (c >= 0x1F50 && c <= 0x1FFC) ||
           (c >= 0xFB00 && c <= 0xFB17);
}

void appendCodePoint(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

void appendFolded(QString& out, char32_t c) {
    if (c < 0x80) {
        out.append(QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c)));
        return;
    }
    if (foldsLonger(c)) {
        if (c == 0x130) { // İ: an i with its dot above as a mark of its own
            out.append(u'i');
            out.append(QChar(0x307));
            return;
        }
        const char32_t simple = QChar::toCaseFolded(c);
        if (simple != c && foldsLonger(simple)) // ẞ folds to ß, and that to "ss"
            return appendFolded(out, simple);
        // Their upper case spells the folding out: ß is "SS", ﬁ is "FI".
        const QString upper = QString::fromUcs4(&c, 1).toUpper();
        const QList<uint> units = upper.toUcs4();
        if (units.size() > 1) {
            for (uint u : units)
                appendCodePoint(out, QChar::toCaseFolded(char32_t(u)));
            return;
        }
    }
    appendCodePoint(out, QChar::toCaseFolded(c));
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
    , m_pattern(options.matchCase ? pattern.toString() : folded(pattern))
    , m_options(options)
    , m_asciiPattern(isAscii(m_pattern)) {}

QString TextSearch::folded(QStringView text, QList<qsizetype>* origins) {
    QString out;
    out.reserve(text.size());
    if (origins) {
        origins->clear();
        origins->reserve(text.size() + 1);
    }
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        const qsizetype before = out.size();
        appendFolded(out, c);
        if (origins)
            origins->insert(origins->size(), out.size() - before, i);
        i += units;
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

    if (m_options.matchCase || (asciiText && m_asciiPattern)) {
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
    // Folded ASCII stays ASCII: a pattern that folds to more cannot match.
    if (asciiText)
        return;
    QList<qsizetype> origins;
    const QString foldedText = folded(text, &origins);
    // A match in the folded text must begin and end where characters of the text do.
    auto startsCharacter = [&](qsizetype at) {
        return at == 0 || at == foldedText.size() || origins[at] != origins[at - 1];
    };
    for (qsizetype from = 0;;) {
        const qsizetype at = foldedText.indexOf(m_pattern, from);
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
    QString out;
    out.reserve(text.size() + matches.size() * replacement.size());
    if (ranges)
        ranges->clear();
    qsizetype from = 0;
    for (const Match& m : matches) {
        if (m.start < from || m.end() > text.size())
            continue; // overlapping or outside: left alone rather than garbled
        out.append(text.sliced(from, m.start - from));
        if (ranges)
            ranges->append(Match{m.line, out.size(), replacement.size()});
        out.append(replacement);
        from = m.end();
    }
    out.append(text.sliced(from));
    return out;
}

QList<StyleRun> TextSearch::movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                        qsizetype replacementLength) {
    if (styles.isEmpty())
        return styles;
    // A replacement takes the emphasis of the first unit it replaces; `shift` is how far the
    // replacements so far moved the rest of the text.
    QList<StyleRun> out = styles;
    qsizetype from = 0;
    qsizetype shift = 0;
    for (const Match& m : matches) {
        if (m.start < from)
            continue;
        const qsizetype at = m.start + shift;
        out = StyleRuns::afterEdit(out, at, m.length, replacementLength,
                                   StyleRuns::stylesAt(out, at));
        shift += replacementLength - m.length;
        from = m.end();
    }
    return out;
}
