#include "interchange/fountain.h"

#include "base/text_util.h"
#include "model/outline.h"
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What a Fountain file may hold that the model has no place for. The order is the order of the
// summary.
enum Drop : unsigned {
    dropNotes = 1u << 0, // where no paragraph can take them: on the title page, or empty
    // 1u << 1 was emphasis on the title page, which is kept now.
    dropDualDialogue = 1u << 2,
    dropSceneNumbers = 1u << 3,
    dropCentring = 1u << 4, // of a shot, which is never centred
    dropBoneyard = 1u << 5, // on the title page, which keeps none
};

QStringList dropNames(unsigned drops) {
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("Fountain", "notes"),
        nullptr,
        QT_TRANSLATE_NOOP("Fountain", "dual dialogue"),
        QT_TRANSLATE_NOOP("Fountain", "scene numbers"),
        QT_TRANSLATE_NOOP("Fountain", "centring"),
        QT_TRANSLATE_NOOP("Fountain", "boneyard"),
    };
    QStringList out;
    for (unsigned i = 0; i < std::size(names); ++i) {
        if ((drops & (1u << i)) && names[i])
            out << Fountain::tr(names[i]);
    }
    return out;
}

// Fountain's "two spaces" line: a deliberate empty line inside a speech.
bool isTwoSpaces(QStringView s) {
    if (s.size() < 2)
        return false;
    for (QChar c : s) {
        if (c != u' ')
            return false;
    }
    return true;
}

// At least one upper-case letter and no lower-case one: how Fountain tells cues and transitions
// from action. Scripts without letter case never qualify; they force their cues with "@".
bool isUpperText(QStringView s) {
    bool upper = false;
    for (QChar c : s) {
        if (c.isLower())
            return false;
        if (c.isUpper() || c.isTitleCase())
            upper = true;
    }
    return upper;
}

// Whether a character of its own starts at `at`: a combining mark or a joiner there continues
// the one before, so "INT." followed by a space that carries a mark is no heading.
bool startsCharacter(QStringView t, qsizetype at) {
    if (at >= t.size() || t[at].unicode() < 0x80)
        return true;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme,
                                   t.first(std::min(t.size(), at + 2)).toString());
    characters.setPosition(at);
    return characters.isAtBoundary();
}

bool isScenePrefix(QStringView t) {
    static constexpr QStringView prefixes[] = {u"INT./EXT", u"INT/EXT", u"EXT./INT", u"EXT/INT",
                                               u"INT",      u"EXT",     u"EST",      u"I/E"};
    for (QStringView p : prefixes) {
        const qsizetype n = p.size();
        if (t.size() > n && t.startsWith(p, Qt::CaseInsensitive) &&
            (t[n] == u'.' || t[n] == u' ') && startsCharacter(t, n) && startsCharacter(t, n + 1))
            return true;
    }
    return false;
}

bool isTransitionText(QStringView t) {
    return t.endsWith(u"TO:") && isUpperText(t);
}

// Blanks after the colon make a line action: Fountain's way to keep "TO:" from a transition.
bool isTransitionLine(QStringView raw) {
    return !raw.isEmpty() && !Text::isBlank(raw.back()) && isTransitionText(Text::trimmed(raw));
}

// The name part of a cue: what comes before an extension such as "(V.O.)", which may be in
// lower case.
QStringView cueName(QStringView t) {
    const qsizetype paren = t.indexOf(u'(');
    return Text::trimmed(paren < 0 ? t : t.first(paren));
}

bool endsUnescaped(QStringView t, QChar c) {
    return t.endsWith(c) && !(t.size() >= 2 && t[t.size() - 2] == u'\\');
}

bool isEscapable(QChar c) {
    switch (c.unicode()) {
    case u'\\':
    case u'*':
    case u'_':
    case u'[':
    case u'(':
    case u'~':
    case u'#':
    case u'<':
    case u'^':
    // A note's "]" before its close, and a boneyard's "/" before its close.
    case u']':
    case u'/':
        return true;
    default:
        return false;
    }
}

// The styles of each unit of `s` in the one form Fountain's markers can say them: bold and
// italic show nothing on a blank, so a blank takes the bold and italic that the nearest other
// characters on both sides share. Reader and writer agree on it.
void canonicalise(QStringView s, std::vector<quint8>& at) {
    constexpr quint8 emphasis = TextStyle::bold | TextStyle::italic;
    const qsizetype n = s.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (!Text::isBlank(s[k]))
            continue;
        // A stretch of blanks: what its neighbours share.
        const qsizetype begin = k;
        while (k < n && Text::isBlank(s[k]))
            ++k;
        const quint8 left = begin > 0 ? at[size_t(begin - 1)] : 0;
        const quint8 right = k < n ? at[size_t(k)] : 0;
        const quint8 shared = left & right & emphasis;
        for (qsizetype b = begin; b < k; ++b)
            at[size_t(b)] = quint8((at[size_t(b)] & ~emphasis) | shared);
    }
}

// The styles of each unit of `s` from its runs, in that form, and a 0 after the last.
std::vector<quint8> unitStyles(QStringView s, const QList<StyleRun>& styles) {
    const qsizetype n = s.size();
    std::vector<quint8> at(size_t(n) + 1, 0);
    for (const StyleRun& r : styles) {
        for (qsizetype k = std::max<qsizetype>(r.start, 0); k < std::min(r.start + r.length, n);
             ++k)
            at[size_t(k)] = r.styles;
    }
    canonicalise(s, at);
    return at;
}

QList<StyleRun> runsOf(const std::vector<quint8>& at, quint8 mask = TextStyle::all) {
    QList<StyleRun> runs;
    for (size_t k = 0; k + 1 < at.size(); ++k) {
        const quint8 styles = at[k] & mask;
        if (!styles)
            continue;
        if (!runs.isEmpty() && runs.last().start + runs.last().length == qsizetype(k) &&
            runs.last().styles == styles)
            ++runs.last().length;
        else
            runs.append(StyleRun{qsizetype(k), 1, styles});
    }
    return runs;
}

// Text with its emphasis markers (*italic*, **bold**, ***both***, _underline_) taken out and
// their styles as runs over what is left, and backslash escapes resolved. Unpaired markers stay
// as typed. `removed` tells whether any marker went.
struct Inline {
    QString text;
    QList<StyleRun> styles;
    bool removed = false;
};

// `extra`, when given, holds bits (an omitted boneyard's) for each unit of `s` that the text
// keeps on; `map`, when given, is filled with the offset in the text of each offset of `s`
// (and of its end), where a note taken out of it goes back.
Inline inlineStyled(QStringView s, const quint8* extra = nullptr,
                    std::vector<qsizetype>* map = nullptr) {
    bool special = false;
    for (QChar c : s) {
        if (c == u'*' || c == u'_' || c == u'\\') {
            special = true;
            break;
        }
    }
    if (!special) {
        Inline plain{s.toString(), {}, false};
        if (extra) {
            std::vector<quint8> bits(extra, extra + s.size());
            bits.push_back(0);
            plain.styles = runsOf(bits);
        }
        if (map) {
            map->resize(size_t(s.size()) + 1);
            for (qsizetype k = 0; k <= s.size(); ++k)
                (*map)[size_t(k)] = k;
        }
        return plain;
    }

    struct Unit {
        QChar c;
        bool literal;
        bool removed;
        qsizetype source; // its offset in `s`
    };
    std::vector<Unit> units;
    units.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size() && isEscapable(s[i + 1])) {
            units.push_back({s[i + 1], true, false, i + 1});
            ++i;
        } else {
            units.push_back({s[i], false, false, i});
        }
    }
    auto isMarker = [&](size_t i, QChar m) { return units[i].c == m && !units[i].literal; };
    // What each pair of markers styles, from after the opening to the closing, in units.
    struct Span {
        size_t begin, end;
        quint8 styles;
    };
    std::vector<Span> spans;

    std::vector<size_t> underscores;
    for (size_t i = 0; i < units.size(); ++i) {
        if (isMarker(i, u'_'))
            underscores.push_back(i);
    }
    for (size_t k = 0; k + 1 < underscores.size(); k += 2) {
        units[underscores[k]].removed = units[underscores[k + 1]].removed = true;
        spans.push_back({underscores[k] + 1, underscores[k + 1], TextStyle::underline});
    }

    // Runs of asterisks pair up like brackets: a run after a blank can only open, a run before
    // a blank can only close. Runs longer than three are decoration, not emphasis. Closing
    // one asterisk is italic, two bold, three both.
    static constexpr quint8 byCount[] = {0, TextStyle::italic, TextStyle::bold,
                                         TextStyle::bold | TextStyle::italic};
    struct Run {
        size_t begin;
        size_t length;
        size_t left;
    };
    std::vector<Run> open;
    for (size_t i = 0; i < units.size();) {
        if (!isMarker(i, u'*')) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < units.size() && isMarker(end, u'*'))
            ++end;
        size_t length = end - i;
        if (length <= 3) {
            const bool canOpen = end < units.size() && !Text::isBlank(units[end].c);
            const bool canClose = i > 0 && !Text::isBlank(units[i - 1].c);
            size_t closing = 0;
            while (canClose && length > 0 && !open.empty()) {
                Run& top = open.back();
                const size_t n = std::min(length, top.left);
                spans.push_back({top.begin + top.left, i + closing, byCount[n]});
                for (size_t k = 0; k < n; ++k)
                    units[top.begin + top.left - 1 - k].removed = true;
                for (size_t k = 0; k < n; ++k)
                    units[i + closing + k].removed = true;
                closing += n;
                top.left -= n;
                length -= n;
                if (top.left == 0)
                    open.pop_back();
            }
            if (length > 0 && canOpen)
                open.push_back({i + closing, length, length});
        }
        i = end;
    }

    Inline out;
    out.text.reserve(s.size());
    // Where each unit lands in the text, for the spans.
    std::vector<qsizetype> at(units.size() + 1);
    std::vector<quint8> kept; // the extra bits of each unit of the text
    for (size_t i = 0; i < units.size(); ++i) {
        at[i] = out.text.size();
        if (units[i].removed) {
            out.removed = true;
        } else {
            out.text += units[i].c;
            if (extra)
                kept.push_back(extra[units[i].source]);
        }
    }
    at[units.size()] = out.text.size();
    if (map) {
        map->assign(size_t(s.size()) + 1, out.text.size());
        for (size_t i = units.size(); i-- > 0;) {
            for (qsizetype k = units[i].source; k >= 0 && (i == 0 || k > units[i - 1].source); --k)
                (*map)[size_t(k)] = at[i];
        }
    }
    const bool anyExtra = std::any_of(kept.cbegin(), kept.cend(), [](quint8 b) { return b != 0; });
    if (spans.empty() && !anyExtra)
        return out;
    const size_t n = size_t(out.text.size());
    std::vector<quint8> styles(n + 1, 0);
    if (!spans.empty()) {
        // Each style's spans may nest; counted where they start and end, so the styles of every
        // character come in one pass however deep they go.
        std::vector<std::array<int, 3>> starts(n + 1, {0, 0, 0});
        for (const Span& span : spans) {
            for (int bit = 0; bit < 3; ++bit) {
                if (span.styles & (1 << bit)) {
                    ++starts[size_t(at[span.begin])][size_t(bit)];
                    --starts[size_t(at[span.end])][size_t(bit)];
                }
            }
        }
        std::array<int, 3> depth{0, 0, 0};
        for (size_t k = 0; k < n; ++k) {
            quint8 here = 0;
            for (int bit = 0; bit < 3; ++bit) {
                depth[size_t(bit)] += starts[k][size_t(bit)];
                if (depth[size_t(bit)] > 0)
                    here |= quint8(1 << bit);
            }
            styles[k] = here;
        }
    }
    // The boneyard's bits join the emphasis the markers give.
    if (anyExtra) {
        for (size_t k = 0; k < n; ++k)
            styles[k] |= kept[k];
    }
    canonicalise(out.text, styles);
    out.styles = runsOf(styles);
    return out;
}

// Drops a BOM and turns CR LF, CR and the other line separators into LF.
QString normalised(const QString& text) {
    if (text.startsWith(QChar(0xFEFF)))
        return Text::withLineFeeds(text.sliced(1));
    return Text::withLineFeeds(text);
}

// --- notes and boneyard --------------------------------------------------------------------

struct Span {
    qsizetype begin, end;
    bool shot = false;
    bool bone = false; // boneyard rather than a note
};

// Boneyard, "/* … */": nested pairs hide as one. An opening without its close stays text, so a
// stray "/*" can never hide the rest of a script; so does a close without an opening.
std::vector<Span> boneyards(QStringView s) {
    std::vector<qsizetype> open;
    std::vector<Span> spans; // closed, outermost so far
    for (qsizetype i = 0; i + 1 < s.size();) {
        const QChar c = s[i];
        if (c == u'\\' && isEscapable(s[i + 1])) {
            i += 2;
        } else if (c == u'/' && s[i + 1] == u'*') {
            open.push_back(i);
            i += 2;
        } else if (c == u'*' && s[i + 1] == u'/' && !open.empty()) {
            const qsizetype begin = open.back();
            open.pop_back();
            while (!spans.empty() && spans.back().begin > begin)
                spans.pop_back(); // nested in this one
            spans.push_back({begin, i + 2});
            i += 2;
        } else {
            ++i;
        }
    }
    return spans;
}

// Everything hidden, in order: the boneyard, and the notes "[[ … ]]" outside it, nested pairs
// as one. A note may span lines but not an empty one (a line of two spaces joins), so an
// opening with an empty line before its close stays text, and so does all up to that line. The
// note "[[shot]]" at the end of a line is this program's shot tag.
std::vector<Span> hiddenSpans(QStringView s) {
    const std::vector<Span> bones = boneyards(s);
    std::vector<Span> spans;
    spans.reserve(bones.size());
    size_t b = 0;
    qsizetype textUntil = 0; // openings before this are known to stay text
    for (qsizetype i = 0; i < s.size();) {
        if (b < bones.size() && i == bones[b].begin) {
            spans.push_back(bones[b]);
            spans.back().bone = true;
            i = bones[b++].end;
            continue;
        }
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size() && isEscapable(s[i + 1])) {
            i += 2;
            continue;
        }
        if (c != u'[' || i + 1 == s.size() || s[i + 1] != u'[' || i < textUntil) {
            ++i;
            continue;
        }
        qsizetype j = i + 2, emptyLine = -1;
        size_t inner = b;
        for (int depth = 1; j + 1 < s.size(); ++j) {
            if (inner < bones.size() && j == bones[inner].begin) {
                j = bones[inner++].end - 1;
            } else if (s[j] == u'\\' && isEscapable(s[j + 1])) {
                ++j;
            } else if (s[j] == u'[' && s[j + 1] == u'[') {
                ++depth;
                ++j;
            } else if (s[j] == u']' && s[j + 1] == u']') {
                if (--depth == 0)
                    break;
                ++j;
            } else if (s[j] == u'\n' && s[j + 1] == u'\n') {
                emptyLine = j;
                break;
            }
        }
        if (j + 1 >= s.size() || emptyLine >= 0) {
            // Nothing from here to that empty line (or the end) closes: it all stays text.
            textUntil = emptyLine >= 0 ? emptyLine : s.size();
            i += 2;
            continue;
        }
        bool shot = false;
        if (Text::trimmed(s.sliced(i + 2, j - i - 2)).compare(u"shot", Qt::CaseInsensitive) == 0) {
            qsizetype after = j + 2;
            while (after < s.size() && s[after] != u'\n' && Text::isBlank(s[after]))
                ++after;
            shot = after == s.size() || s[after] == u'\n';
        }
        b = inner; // a boneyard inside a note is part of the note's text
        spans.push_back({i, j + 2, shot});
        i = j + 2;
    }
    return spans;
}

// A note taken out of a source line, to be put back into the paragraph the line becomes.
struct KeptNote {
    size_t line = 0;               // index into Source::lines
    qsizetype offset = 0;          // into that line's text, where the note stood
    QString text;                  // as written between its brackets, line breaks made blanks
    quint8 bits = TextStyle::note; // with TextStyle::omitted inside a boneyard
    bool spaced = false;           // a blank stood before it
    bool eaten = false;            // blanks after it were taken out with it
};

// One source line after notes and boneyard markers are gone. `hidden` marks a line that held
// nothing else: it takes no room, but parts what stands above it from what follows, as an empty
// line would, except where a speech or a title page plainly carries on below it. `shot` marks
// the line this program's writer tagged with the note "[[shot]]".
struct SourceLine {
    QStringView text;
    bool shot = false;
    bool hidden = false;
    // Every unit of the line is in a boneyard: it parts from lines that are not, as an empty
    // line would, so omitted text is read as it was written around the rest.
    bool omitted = false;
};

// What is left of the text, and its lines, which point into it. The boneyard's text stays, with
// TextStyle::omitted for each of its units in `marks` (empty when there is no boneyard); notes
// are taken out and kept in `notes`, in order.
struct Source {
    QString text;
    std::vector<SourceLine> lines;
    std::vector<quint8> marks;
    std::vector<KeptNote> notes;

    // The marks of a view of the text, or none where it holds no omitted unit (most views,
    // so their paragraphs cost nothing more than without a boneyard).
    const quint8* marksOf(QStringView view) const {
        if (marks.empty() || view.isEmpty())
            return nullptr;
        const quint8* at = marks.data() + (view.data() - text.constData());
        return std::any_of(at, at + view.size(), [](quint8 m) { return m != 0; }) ? at : nullptr;
    }
};

// Lines of the text without its notes and boneyard markers. A note inside a line, or across
// lines, joins what stands before and after it; one that stands on lines of its own leaves a
// hidden line, as does a line of nothing but boneyard markers. Runs of empty lines read as one.
void readSource(const QString& s, Source& source) {
    const std::vector<Span> spans = hiddenSpans(s);
    QString& out = source.text;
    std::vector<quint8>& marks = source.marks;
    out.reserve(s.size());
    // Offsets into `out`, which may move while it grows. A file has at most a few tens of
    // millions of units, so 32 bits hold them, and a file of millions of short lines costs
    // half as much here.
    struct Line {
        qint32 begin, length;
        bool shot, hidden, empty;
    };
    std::vector<Line> lines;
    lines.reserve(size_t(s.count(u'\n')) + 1);
    qsizetype begin = 0;
    bool removed = false, shot = false;
    auto truncate = [&](qsizetype size) {
        out.truncate(size);
        if (!marks.empty())
            marks.resize(size_t(size));
    };
    auto endLine = [&] {
        qsizetype end = out.size();
        if (removed) { // blanks before a note or boneyard at the end of the line
            while (end > begin && Text::isBlank(out[end - 1]))
                --end;
            truncate(end);
        }
        const QStringView text = QStringView(out).sliced(begin, end - begin);
        const bool empty = !removed && Text::isBlank(text) && !isTwoSpaces(text);
        if (empty && !lines.empty() && lines.back().empty)
            truncate(begin);
        else
            lines.push_back(
                {qint32(begin), qint32(end - begin), shot, removed && end == begin, empty});
        begin = out.size();
        removed = shot = false;
    };
    qsizetype i = 0, newline = s.indexOf(u'\n');
    // Appends the source up to `stop`, ending lines at its line breaks; `bits` for each unit.
    auto append = [&](qsizetype stop, quint8 bits) {
        while (i < stop) {
            if (newline >= 0 && newline < i)
                newline = s.indexOf(u'\n', i);
            const qsizetype e = newline >= 0 && newline < stop ? newline : stop;
            out += QStringView(s).sliced(i, e - i);
            if (bits || !marks.empty())
                marks.resize(size_t(out.size()), bits);
            i = e;
            if (e == newline) {
                endLine();
                ++i;
            }
        }
    };
    // Blanks after a marker or note at the start of a line, or after a blank, go with it:
    // "A [[x]] B" reads "A B".
    auto eatBlanks = [&] {
        if (out.size() != begin && !Text::isBlank(out.back()))
            return false;
        const qsizetype from = i;
        while (i < s.size() && s[i] != u'\n' && Text::isBlank(s[i]))
            ++i;
        return i > from;
    };
    auto keepNote = [&](qsizetype from, qsizetype to, quint8 bits) {
        QString text = s.sliced(from, to - from);
        if (text.contains(u'\n'))
            text.replace(u'\n', u' ');
        const bool spaced = out.size() > begin && Text::isBlank(out.back());
        source.notes.push_back({lines.size(), out.size() - begin, std::move(text), bits, spaced});
        removed = true;
        source.notes.back().eaten = eatBlanks();
    };
    for (size_t k = 0; k <= spans.size(); ++k) {
        const qsizetype stop = k < spans.size() ? spans[k].begin : s.size();
        append(stop, 0);
        if (k == spans.size())
            break;
        const Span& span = spans[k];
        if (span.shot) {
            while (out.size() > begin && Text::isBlank(out.back()))
                truncate(out.size() - 1);
            shot = true;
            removed = true;
            i = span.end;
            eatBlanks();
            continue;
        }
        if (!span.bone) {
            i = span.end;
            keepNote(span.begin + 2, span.end - 2, TextStyle::note);
            continue;
        }
        // The boneyard's text stays, omitted; its markers go, and notes inside it are kept.
        if (marks.empty())
            marks.resize(size_t(out.size()), 0);
        removed = true;
        i = span.begin + 2;
        eatBlanks();
        const qsizetype close = span.end - 2;
        while (i < close) {
            // Looked for inside this boneyard only: a line of thousands of them stays linear.
            const qsizetype found = QStringView(s).sliced(i, close - i).indexOf(u"[[");
            const qsizetype open = found < 0 ? -1 : i + found;
            qsizetype shut = -1, gap = -1;
            for (qsizetype k = open + 2; open >= 0 && k + 1 < close; ++k) {
                if (s[k] == u'\\' && isEscapable(s[k + 1])) {
                    ++k;
                } else if (s[k] == u']' && s[k + 1] == u']') {
                    shut = k;
                    break;
                } else if (s[k] == u'\n' && s[k + 1] == u'\n') {
                    gap = k;
                    break;
                }
            }
            if (gap >= 0) {
                // A note may not span an empty line: all up to that line stays text.
                append(gap, TextStyle::omitted);
                continue;
            }
            if (shut < 0) {
                append(close, TextStyle::omitted);
                break;
            }
            append(open, TextStyle::omitted);
            i = shut + 2;
            keepNote(open + 2, shut, TextStyle::note | TextStyle::omitted);
        }
        i = span.end;
        removed = true;
    }
    if (out.size() > begin || removed)
        endLine();
    if (!marks.empty())
        marks.resize(size_t(out.size()), 0);
    source.lines.reserve(lines.size());
    for (const Line& l : lines) {
        const bool omitted =
            !marks.empty() && l.length > 0 &&
            std::all_of(marks.begin() + l.begin, marks.begin() + l.begin + l.length,
                        [](quint8 m) { return m & TextStyle::omitted; });
        source.lines.push_back(
            {QStringView(out).sliced(l.begin, l.length), l.shot, l.hidden, omitted});
    }
}

// --- title page ----------------------------------------------------------------------------

// "Key:" with a key of letters, digits and blanks, at the very start of a line.
bool titleKey(QStringView line, QStringView& key, QStringView& value) {
    if (line.isEmpty() || Text::isBlank(line[0]))
        return false;
    const qsizetype colon = line.first(std::min<qsizetype>(line.size(), 41)).indexOf(u':');
    if (colon <= 0)
        return false;
    for (QChar c : line.first(colon)) {
        if (!(c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_'))
            return false;
    }
    key = Text::trimmed(line.first(colon));
    value = Text::trimmed(line.sliced(colon + 1));
    return !key.isEmpty();
}

// Where a title page key goes: one of the page's own texts, or nothing for a key kept by name.
// "Date" is no field of its own but still tells a title page from a script's first line.
struct TitleKey {
    std::optional<TitleField> field;
    bool known = false;
};

TitleKey titleField(QStringView key) {
    static constexpr std::pair<QStringView, TitleField> keys[] = {
        {u"title", TitleField::title},     {u"credit", TitleField::credit},
        {u"author", TitleField::author},   {u"authors", TitleField::author},
        {u"source", TitleField::source},   {u"draft date", TitleField::draftDate},
        {u"contact", TitleField::contact}, {u"copyright", TitleField::copyright},
        {u"notes", TitleField::notes},
    };
    for (const auto& [name, field] : keys) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return {field, true};
    }
    return {std::nullopt, key.compare(u"date", Qt::CaseInsensitive) == 0};
}

bool hasLowerCase(QStringView s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLower(); });
}

// Reads the title page block at the top, if there is one; returns the index of the first line
// after it. Hidden text (and the empty lines around it) may stand before it. A block counts
// only when every line is a key or an indented value and one key is known or two are written
// in lower case: a script that opens with "FADE IN:", "SUPER: PARIS" or "Fade in:" keeps it.
// Hidden lines inside the block are passed over; where one is followed by neither a key nor a
// value, the title page ends there.
// Lines a title page passes over: hidden ones, and the boneyard's.
bool setAside(const SourceLine& line) {
    return line.hidden || line.omitted;
}

// A title page value's text without its notes and omitted text, which the title page keeps
// none of, and with its emphasis.
Inline titleValue(QStringView value, unsigned& drops) {
    Inline in = inlineStyled(value);
    bool hidden = false;
    for (const StyleRun& r : std::as_const(in.styles))
        hidden = hidden || (r.styles & TextStyle::hidden);
    if (!hidden)
        return in;
    Inline out;
    qsizetype at = 0;
    for (const StyleRun& r : std::as_const(in.styles)) {
        out.text += QStringView(in.text).sliced(at, r.start - at);
        if (r.styles & TextStyle::note)
            drops |= dropNotes;
        if (r.styles & TextStyle::omitted)
            drops |= dropBoneyard;
        if (!(r.styles & TextStyle::hidden)) {
            if (r.styles & TextStyle::emphasis)
                out.styles.append(
                    StyleRun{out.text.size(), r.length, quint8(r.styles & TextStyle::emphasis)});
            out.text += QStringView(in.text).sliced(r.start, r.length);
        }
        at = r.start + r.length;
    }
    out.text += QStringView(in.text).sliced(at);
    out.styles = StyleRuns::normalised(std::move(out.styles), out.text.size());
    return out;
}

size_t readTitlePage(const std::vector<SourceLine>& lines, TitlePage& page, unsigned& drops) {
    size_t start = 0;
    {
        bool hidden = false;
        for (; start < lines.size() && (setAside(lines[start]) || Text::isBlank(lines[start].text));
             ++start)
            hidden = hidden || setAside(lines[start]);
        if (!hidden)
            start = 0;
    }
    size_t end = start;
    bool known = false, afterHidden = false;
    int lowerKeys = 0;
    while (end < lines.size() && (setAside(lines[end]) || !Text::isBlank(lines[end].text))) {
        QStringView key, value;
        const QStringView line(lines[end].text);
        if (setAside(lines[end])) {
            afterHidden = true;
        } else if (titleKey(line, key, value)) {
            known = known || titleField(key).known;
            lowerKeys += hasLowerCase(key) ? 1 : 0;
            afterHidden = false;
        } else if (end > start && Text::isBlank(line[0])) {
            afterHidden = false;
        } else if (afterHidden) {
            break;
        } else {
            return 0;
        }
        ++end;
    }
    // One unknown key alone is more likely a script's first line ("Fade in:", "Morning: the
    // sun rises.") than a title page, and a title page would drop its words.
    if (!known && lowerKeys < 2)
        return 0;

    // Each value line adds to the text it belongs to, on a line of its own, with its emphasis.
    struct Target {
        QString* text;
        QList<StyleRun>* styles;
        bool empty = true; // no line yet, so none to put a newline after
    };
    std::optional<Target> target;
    std::array<bool, titleFieldCount> started{};
    std::unordered_map<QString, qsizetype> entryOf; // by case-folded key
    for (size_t i = start; i < end; ++i) {
        QStringView key, value;
        const QStringView line(lines[i].text);
        if (setAside(lines[i])) {
            if (lines[i].omitted)
                drops |= dropBoneyard; // the title page keeps no omitted text
            continue;
        }
        if (titleKey(line, key, value)) {
            if (const std::optional<TitleField> field = titleField(key).field) {
                // A key given twice goes on where it stopped.
                target =
                    Target{&page.text(*field), &page.stylesOf(*field), !started[size_t(*field)]};
                started[size_t(*field)] = true;
            } else {
                // Found by name, not by a walk through the others: a file may hold thousands.
                const auto [it, fresh] =
                    entryOf.try_emplace(key.toString().toCaseFolded(), page.others.size());
                if (fresh)
                    page.others.append(TitleEntry{key.toString(), QString()});
                TitleEntry& same = page.others[it->second];
                target = Target{&same.text, &same.styles, fresh};
            }
        } else {
            value = Text::trimmed(line);
        }
        if (!target || value.isEmpty())
            continue;
        const Inline in = titleValue(value, drops);
        const QStringView text = Text::trimmed(in.text);
        if (text.isEmpty())
            continue;
        if (!target->empty)
            *target->text += u'\n';
        target->empty = false;
        const qsizetype at = target->text->size();
        *target->text += text;
        for (StyleRun run :
             StyleRuns::slice(in.styles, text.data() - in.text.constData(), text.size())) {
            run.start += at;
            target->styles->append(run);
        }
    }
    // A credit written as the usual one is the usual one, so a page keeps its credit through a
    // round trip however it began.
    if (page.credit == TitlePage::defaultCredit &&
        page.styles[size_t(TitleField::credit)].isEmpty())
        page.credit.clear();
    for (int f = 0; f < titleFieldCount; ++f)
        page.styles[size_t(f)] = StyleRuns::normalised(std::move(page.styles[size_t(f)]),
                                                       page.text(TitleField(f)).size());
    for (TitleEntry& e : page.others)
        e.styles = StyleRuns::normalised(std::move(e.styles), e.text.size());
    return end;
}

// --- body ----------------------------------------------------------------------------------

class BodyReader {
public:
    BodyReader(const Source& source, unsigned& drops)
        : m_source(source)
        , m_lines(source.lines)
        , m_drops(drops)
        , m_used(source.notes.size(), false) {}

    // Stops once there are more paragraphs than any project holds: the rest would only cost
    // memory before the import is refused.
    // Reads lines [from, to) (to the end when `to` is past it) after what was read before.
    void read(size_t from, size_t to) {
        size_t i = from;
        while (i < std::min(to, m_lines.size()) && !full()) {
            if (m_lines[i].hidden) {
                noteParagraphs(i);
                ++i;
            } else if (Text::isBlank(m_lines[i].text)) {
                ++i;
            } else {
                i = paragraph(i);
            }
        }
    }

    QList<ScriptLine> take() {
        // Notes with no paragraph to go to (on the title page, or empty) are left out.
        if (std::find(m_used.cbegin(), m_used.cend(), false) != m_used.cend())
            m_drops |= dropNotes;
        return std::move(m_out);
    }

private:
    const Source& m_source;
    const std::vector<SourceLine>& m_lines;
    unsigned& m_drops;
    std::vector<bool> m_used; // for each kept note: whether a paragraph took it
    size_t m_line = 0;        // the source line being read
    QList<ScriptLine> m_out;

    bool full() const { return m_out.size() > Screenplay::maxParagraphs; }

    // The notes of source line `line`, [first, last).
    std::pair<size_t, size_t> notesOf(size_t line) const {
        const auto& notes = m_source.notes;
        const auto byLine = [](const KeptNote& n, size_t l) { return n.line < l; };
        const auto first = std::lower_bound(notes.cbegin(), notes.cend(), line, byLine);
        auto last = first;
        while (last != notes.cend() && last->line == line)
            ++last;
        return {size_t(first - notes.cbegin()), size_t(last - notes.cbegin())};
    }

    // A note's text with its own emphasis, and the bits it is kept with over all of it.
    static Inline noteText(const KeptNote& note) {
        Inline in = inlineStyled(note.text);
        std::vector<quint8> bits(size_t(in.text.size()) + 1, note.bits);
        bits.back() = 0;
        for (const StyleRun& r : in.styles)
            for (qsizetype k = r.start; k < r.start + r.length; ++k)
                bits[size_t(k)] |= r.styles;
        in.styles = runsOf(bits);
        return in;
    }

    // The notes that stood on a line of nothing else, as note paragraphs.
    void noteParagraphs(size_t line) {
        const auto [first, last] = notesOf(line);
        for (size_t k = first; k < last; ++k) {
            if (m_used[k] || Text::isBlank(m_source.notes[k].text))
                continue;
            m_used[k] = true;
            Inline in = noteText(m_source.notes[k]);
            QList<StyleRun> runs;
            for (const StyleRun& r : std::as_const(in.styles)) {
                if (const quint8 kept = r.styles & ~TextStyle::note)
                    runs.append({r.start, r.length, kept});
            }
            // A note paragraph keeps no blanks at its ends: "[[ \nnote\n]]" is "note".
            const QStringView kept = Text::trimmed(in.text);
            const qsizetype cut = kept.data() - in.text.constData();
            m_out.append({Element::note, kept.toString(),
                          StyleRuns::slice(StyleRuns::normalised(std::move(runs), in.text.size()),
                                           cut, kept.size())});
        }
    }

    // Adds a paragraph of `e` from `text`, a view into source line m_line.
    void add(Element e, QStringView text) {
        const size_t line = m_line;
        const auto [first, last] =
            m_source.notes.empty() ? std::pair<size_t, size_t>{0, 0} : notesOf(line);
        std::vector<qsizetype> map;
        Inline in = inlineStyled(text, m_source.marksOf(text), first < last ? &map : nullptr);
        qsizetype cut = 0;
        // A removed marker may uncover blanks at an end, which only action keeps.
        if (e != Element::action && !in.text.isEmpty() &&
            (Text::isBlank(in.text.front()) || Text::isBlank(in.text.back()))) {
            const QStringView kept = Text::trimmed(in.text);
            cut = kept.data() - in.text.constData();
            in.styles = StyleRuns::slice(in.styles, cut, kept.size());
            in.text = kept.toString();
        }
        m_out.append({e, std::move(in.text), std::move(in.styles)});
        if (first < last)
            putNotesBack(m_out.last(), text, map, cut, first, last);
    }

    // The notes [first, last) of line m_line go back into `l`, made from `text` (a view of the
    // line), where they stood, those outside the text at its ends: all in one pass, so a line
    // of thousands of notes costs its length. `map` takes offsets of `text` to offsets of the
    // paragraph's text before `cut` units were trimmed from its start.
    void putNotesBack(ScriptLine& l, QStringView text, const std::vector<qsizetype>& map,
                      qsizetype cut, size_t first, size_t last) {
        const qsizetype from = text.data() - m_lines[m_line].text.data();
        const QList<quint8> before = StyleRuns::perCharacter(l.styles, l.text.size());
        QString out;
        QList<quint8> bits;
        out.reserve(l.text.size());
        bits.reserve(l.text.size());
        qsizetype done = 0; // units of l.text copied so far
        auto copyTo = [&](qsizetype to) {
            out += QStringView(l.text).sliced(done, to - done);
            bits.append(before.sliced(done, to - done));
            done = to;
        };
        for (size_t k = first; k < last; ++k) {
            const KeptNote& note = m_source.notes[k];
            if (m_used[k] || Text::isBlank(note.text))
                continue;
            m_used[k] = true;
            const qsizetype inView = note.offset - from;
            const qsizetype at =
                std::clamp<qsizetype>(inView <= 0             ? 0
                                      : inView >= text.size() ? l.text.size()
                                                              : map[size_t(inView)] - cut,
                                      done, l.text.size());
            copyTo(at);
            // Blanks put back beside a note inside a boneyard are omitted with it.
            const quint8 blank = note.bits & TextStyle::omitted;
            if (note.spaced && !out.isEmpty() && !Text::isBlank(out.back())) {
                out += u' ';
                bits.append(blank);
            }
            const Inline piece = inlineStyled(note.text);
            out += piece.text;
            // The note's bits over all of it, its own emphasis where its runs say.
            const qsizetype start = bits.size();
            bits.resize(start + piece.text.size(), note.bits);
            for (const StyleRun& r : piece.styles)
                for (qsizetype u = r.start; u < r.start + r.length; ++u)
                    bits[start + u] |= r.styles;
            if (note.eaten && at < l.text.size() && !Text::isBlank(l.text[at])) {
                out += u' ';
                bits.append(blank);
            }
        }
        copyTo(l.text.size());
        l.text = std::move(out);
        l.styles = StyleRuns::fromPerCharacter(bits);
    }

    // Section ("#" to "######"), synopsis ("=") or page break ("===" and more), wherever it
    // stands outside a speech.
    bool structural(QStringView t) {
        if (t.startsWith(u'#')) {
            qsizetype hashes = 0;
            while (hashes < t.size() && hashes < 6 && t[hashes] == u'#')
                ++hashes;
            add(Element::section, Text::trimmed(t.sliced(hashes)));
            m_out.last().level = quint8(hashes > 1 ? hashes : 0);
            return true;
        }
        if (t.startsWith(u'=')) {
            bool allEquals = t.size() >= 3;
            for (QChar c : t)
                allEquals = allEquals && c == u'=';
            if (allEquals)
                add(Element::pageBreak, t.sliced(t.size()));
            else
                add(Element::synopsis, Text::trimmed(t.sliced(1)));
            return true;
        }
        return false;
    }

    // A heading with its number "#12A#" at the end: the number goes to the paragraph, unless
    // it is too long to be one.
    void addHeading(QStringView t) {
        QStringView number;
        add(Element::scene, withoutSceneNumber(t, number));
        if (ProductionMarks::validSceneNumber(number))
            m_out.last().sceneNumber = number.toString();
        else
            m_drops |= dropSceneNumbers;
    }

    QStringView withoutSceneNumber(QStringView t, QStringView& number) {
        if (!t.endsWith(u'#') || t.size() < 3 || t[t.size() - 2] == u'\\')
            return t;
        const qsizetype open = t.lastIndexOf(u'#', t.size() - 2);
        if (open < 0 || open + 1 == t.size() - 1)
            return t;
        for (QChar c : t.sliced(open + 1, t.size() - open - 2)) {
            if (!(c.isLetterOrNumber() || c == u'.' || c == u'-'))
                return t;
        }
        if (open > 0 && !Text::isBlank(t[open - 1]))
            return t;
        number = t.sliced(open + 1, t.size() - open - 2);
        return Text::trimmed(t.first(open));
    }

    bool continues(size_t i) const {
        if (i >= m_lines.size() || m_lines[i].hidden)
            return false;
        const QStringView next = m_lines[i].text;
        return !Text::isBlank(next) || isTwoSpaces(next);
    }

    // Whether line i, at the start of a block, would be something else than action (or a cue,
    // when `cue` is false): after a hidden line it then ends a speech.
    bool standsAlone(size_t i, bool cue = true) const {
        const QStringView raw = m_lines[i].text;
        const QStringView t = Text::trimmed(raw);
        if (t.isEmpty())
            return false;
        switch (t[0].unicode()) {
        case u'!':
        case u'@':
        case u'#':
        case u'=':
        case u'>':
            return true;
        case u'.':
            return !t.startsWith(u"..");
        default:
            break;
        }
        if (isScenePrefix(t) || isTransitionLine(raw))
            return true;
        QStringView name = t;
        if (endsUnescaped(name, u'^'))
            name = Text::trimmed(name.chopped(1));
        return cue && continues(i + 1) && isUpperText(cueName(name));
    }

    // Hidden lines after line i and the first line after them.
    size_t afterHidden(size_t i) const {
        size_t j = i + 1;
        while (j < m_lines.size() && m_lines[j].hidden)
            ++j;
        return j;
    }

    bool nextStartsSpeech(size_t i) const {
        const size_t j = afterHidden(i);
        // A cue followed by a note is still a cue; the speech under it starts after the note.
        return continues(j) && (j == i + 1 || !standsAlone(j, false));
    }

    // Reads the paragraph that starts at line i; returns the first line after what it used.
    size_t paragraph(size_t i) {
        m_line = i;
        const QStringView raw(m_lines[i].text);
        const QStringView t = Text::trimmed(raw);
        if (structural(t))
            return i + 1;
        if (t.startsWith(u'!') || t.startsWith(u'~'))
            return action(i);
        if (t.startsWith(u'@'))
            return speech(i, Text::trimmed(t.sliced(1)));
        if (t.startsWith(u'.') && !t.startsWith(u"..")) {
            addHeading(Text::trimmed(t.sliced(1)));
            return i + 1;
        }
        if (t.startsWith(u'>')) {
            if (endsUnescaped(t, u'<'))
                return action(i);
            add(Element::transition, Text::trimmed(t.sliced(1)));
            return i + 1;
        }
        if (isScenePrefix(t)) {
            addHeading(t);
            return i + 1;
        }
        if (isTransitionLine(raw)) {
            add(Element::transition, t);
            return i + 1;
        }
        if (nextStartsSpeech(i)) {
            QStringView cue = t;
            if (endsUnescaped(cue, u'^'))
                cue = Text::trimmed(cue.chopped(1));
            if (isUpperText(cueName(cue)))
                return speech(i, t);
        }
        return action(i);
    }

    // A cue and the dialogue and parentheticals under it, up to the next blank line.
    size_t speech(size_t i, QStringView cue) {
        const bool dual = endsUnescaped(cue, u'^');
        if (dual)
            cue = Text::trimmed(cue.chopped(1));
        add(Element::character, cue);
        // The second speaker of a pair; a mark with no speech before it has nothing to pair.
        if (dual && ProductionMarks::canMarkDual(m_out, m_out.size() - 1))
            m_out.last().dualDialogue = true;
        else if (dual)
            m_drops |= dropDualDialogue;
        size_t j = i + 1;
        for (; j < m_lines.size() && !full(); ++j) {
            if (m_lines[j].hidden) {
                const size_t next = afterHidden(j);
                // Notes on lines of their own stay inside the speech.
                for (size_t h = j; h < next; ++h)
                    noteParagraphs(h);
                // Right under the cue, a cue-like line is its first line of dialogue.
                if (next < m_lines.size() && standsAlone(next, j > i + 1))
                    return next;
                j = next - 1;
                continue;
            }
            m_line = j;
            const QStringView raw(m_lines[j].text);
            if (isTwoSpaces(raw)) {
                m_out.append({Element::dialogue, QString()});
                continue;
            }
            const QStringView t = Text::trimmed(raw);
            if (t.isEmpty())
                break;
            if (t.startsWith(u'(') && t.endsWith(u')')) {
                add(Element::parenthetical, t);
            } else if (t.startsWith(u'~')) {
                add(Element::lyric, Text::trimmed(t.sliced(1)));
            } else {
                add(Element::dialogue, t);
            }
        }
        return j;
    }

    // Action lines up to the next blank line, one paragraph each. Inside action, a line that
    // merely looks like a heading or a cue ("INT." after other action) stays action.
    size_t action(size_t i) {
        size_t j = i;
        for (; j < m_lines.size() && !full(); ++j) {
            m_line = j;
            const QStringView raw(m_lines[j].text);
            const QStringView t = Text::trimmed(raw);
            if (t.isEmpty() || (j > i && m_lines[j].omitted != m_lines[j - 1].omitted))
                break;
            if (j > i && (t.startsWith(u'#') || t.startsWith(u'='))) {
                structural(t);
                continue;
            }
            const Element kind = m_lines[j].shot ? Element::shot : Element::action;
            if (t.startsWith(u'>') && endsUnescaped(t, u'<')) {
                add(kind, Text::trimmed(t.sliced(1, t.size() - 2)));
                if (kind.holdsCentredMark())
                    m_out.last().centred = true;
                else
                    m_drops |= dropCentring;
            } else if (t.startsWith(u'~')) {
                add(m_lines[j].shot ? Element::shot : Element::lyric, Text::trimmed(t.sliced(1)));
            } else if (t.startsWith(u'!')) {
                // The forced line keeps its indentation after the "!".
                add(kind, raw.sliced(raw.indexOf(u'!') + 1));
            } else {
                add(kind, raw);
            }
        }
        return j;
    }
};

// --- writing -------------------------------------------------------------------------------

QString escaped(QStringView s) {
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (isNewline(c.unicode())) {
            out += u' '; // cannot occur in a valid screenplay; a line break would split it
        } else if (c == u'*' || c == u'_') {
            out += u'\\';
            out += c;
        } else if (c == u'\\' && i + 1 < s.size() && isEscapable(s[i + 1])) {
            out += u"\\\\"_s;
        } else if (c == u'[' && i > 0 && s[i - 1] == u'[') {
            out += u"\\["_s; // "[[" would open a note
        } else if (c == u']' && i > 0 && s[i - 1] == u']') {
            out += u"\\]"_s; // "]]" would close one
        } else {
            out += c;
        }
    }
    return out;
}

// Whether an emphasis marker may stand right after a "/". A marker's asterisk there makes "/*",
// which with any later "*/" (a marker's too) opens a boneyard that hides every paragraph between.
// The text's own asterisks are always escaped, so a script is first written with markers
// wherever they fit and, only if the result holds a boneyard, written again without these.
thread_local bool markerAfterSlash = true;

// The paragraphs written without some of their bold or italic, counted while a script is written.
thread_local qsizetype emphasisLeftOut = 0;

// `s` escaped, with emphasis markers around the runs of `styles` (over `s`). Bold and italic
// show nothing on a blank, so a blank takes whatever bold and italic both its neighbours share:
// a marker then stands where a Fountain reader takes it, after a blank only to open and before
// one only to close. The result is read back; where the markers would not give the runs again
// (italic opened inside a word that is already bold, say), italic is left out of the
// paragraph, else bold, else both: its words and underline are always written.
QString emphasised(QStringView s, const QList<StyleRun>& runs) {
    if (runs.isEmpty())
        return escaped(s);
    const qsizetype n = s.size();
    // A marker between the two halves of a surrogate pair would leave both halves alone.
    const QList<StyleRun> styles = StyleRuns::onWholeCharacters(runs, s);
    const std::vector<quint8> at = unitStyles(s, styles);
    constexpr quint8 emphasis = TextStyle::bold | TextStyle::italic;

    auto write = [&](quint8 kept) -> std::optional<QString> {
        static constexpr int count[] = {0, 2, 1, 3}; // asterisks for bold, italic, both
        QString out;
        out.reserve(n + 16);
        std::vector<int> open; // asterisks left open in each opening run, as a reader pairs
        quint8 current = 0;
        auto emphasisOf = [&] {
            quint8 e = 0;
            for (int left : open)
                e |= left == 1 ? TextStyle::italic : left == 2 ? TextStyle::bold : emphasis;
            return e;
        };
        auto asterisks = [&](int k) { out += QString(k, u'*'); };
        const quint8 mask = kept | TextStyle::underline;
        auto changesAfter = [&](qsizetype k) {
            return (at[size_t(k)] & mask) != ((k + 1 < n ? at[size_t(k + 1)] : 0) & mask);
        };
        for (qsizetype k = 0; k <= n; ++k) {
            const quint8 want = k < n ? at[size_t(k)] : 0;
            const quint8 wantEmphasis = want & kept;
            const bool underline =
                (want & TextStyle::underline) != (current & TextStyle::underline);
            const quint8 have = emphasisOf();
            if (wantEmphasis != have || underline) {
                const quint8 closing = have & ~wantEmphasis;
                const quint8 opening = wantEmphasis & ~have;
                const bool afterBlank = k > 0 && Text::isBlank(s[k - 1]);
                if (opening && have && !closing) {
                    // Inside emphasis, a run opens only after a blank.
                    if (!afterBlank)
                        return std::nullopt;
                    if (k > 0 && s[k - 1] == u'/')
                        return std::nullopt; // "/*" would open a boneyard
                    asterisks(count[opening]);
                    open.push_back(count[opening]);
                    if (underline)
                        out += u'_';
                } else {
                    // Close what goes (all of it when something else opens), then open.
                    int close = count[opening ? have : closing];
                    if (close && (k == 0 || afterBlank))
                        return std::nullopt;
                    asterisks(close);
                    while (close > 0 && !open.empty()) {
                        const int taken = std::min(close, open.back());
                        open.back() -= taken;
                        close -= taken;
                        if (open.back() == 0)
                            open.pop_back();
                    }
                    if (underline)
                        out += u'_';
                    if (const quint8 now = emphasisOf(); wantEmphasis & ~now) {
                        if (k == n || Text::isBlank(s[k]))
                            return std::nullopt;
                        if (out.endsWith(u'/'))
                            return std::nullopt;
                        asterisks(count[wantEmphasis & ~now]);
                        open.push_back(count[wantEmphasis & ~now]);
                    }
                }
                if (emphasisOf() != wantEmphasis)
                    return std::nullopt;
                current = quint8(want & TextStyle::underline) | wantEmphasis;
            }
            if (k == n)
                break;
            const QChar c = s[k];
            if (isNewline(c.unicode()))
                out += u' ';
            else if (c == u'*' || c == u'_')
                out += u'\\' + QString(c);
            else if (c == u'\\' && ((k + 1 < n && isEscapable(s[k + 1])) || changesAfter(k)))
                out += u"\\\\"_s; // before a marker too, which it would escape
            else if (c == u'[' && k > 0 && s[k - 1] == u'[')
                out += u"\\["_s;
            else if (c == u']' && k > 0 && s[k - 1] == u']')
                out += u"\\]"_s;
            else
                out += c;
        }
        return out;
    };

    // Everything, else without italic, else without bold, else underline alone, which always
    // reads back (every other underscore is escaped).
    for (const quint8 kept : {emphasis, TextStyle::bold, TextStyle::italic, quint8(0)}) {
        const QList<StyleRun> expected = runsOf(at, kept | TextStyle::underline);
        std::optional<QString> out = write(kept);
        if (out && !markerAfterSlash && out->contains(u"/*"_s))
            out.reset();
        if (out && (kept == 0 || inlineStyled(*out).styles == expected)) {
            if (kept != emphasis && runsOf(at, emphasis) != runsOf(at, kept))
                ++emphasisLeftOut;
            return *out;
        }
    }
    ++emphasisLeftOut;
    return escaped(s);
}

QString withMarkers(QStringView s, const QList<StyleRun>& runs);

// The paragraphs whose notes or omitted text were written as plain text, counted while a
// script is written.
thread_local qsizetype hiddenLeftOut = 0;

// `s` escaped with its emphasis, notes and omitted text, as withMarkers() writes them, when a
// reader takes them back; where markers of the two meet so that it would not (emphasis
// running on out of a boneyard, say), the paragraph's emphasis is left out, else its notes
// and omitted text are written as plain text.
QString escaped(QStringView s, const QList<StyleRun>& runs) {
    const bool hidden = std::any_of(runs.cbegin(), runs.cend(),
                                    [](const StyleRun& r) { return r.styles & TextStyle::hidden; });
    if (!hidden)
        return emphasised(s, runs);
    const QList<StyleRun> expected = StyleRuns::onWholeCharacters(runs, s);
    auto readsBack = [&](const QString& written, const QList<StyleRun>& want) {
        // Read as the forced action line it would be, alone.
        const Result<Screenplay> back = Fountain::read(u"!"_s + written);
        return back.ok() && back.value().lines.size() == 1 && back.value().lines[0].text == s &&
               back.value().lines[0].styles == want;
    };
    const QString full = withMarkers(s, expected);
    if (readsBack(full, expected))
        return full;
    QList<StyleRun> bare;
    for (StyleRun r : expected) {
        if ((r.styles &= TextStyle::hidden))
            bare.append(r);
    }
    bare = StyleRuns::normalised(std::move(bare), s.size());
    if (const QString plain = withMarkers(s, bare); readsBack(plain, bare)) {
        ++emphasisLeftOut;
        return plain;
    }
    ++hiddenLeftOut;
    QList<StyleRun> shown;
    for (StyleRun r : expected) {
        if ((r.styles &= TextStyle::emphasis))
            shown.append(r);
    }
    return emphasised(s, StyleRuns::normalised(std::move(shown), s.size()));
}

// `s` escaped, with its notes in "[[ ]]" and omitted text in "/* */" around them (omitted
// outside, notes inside), each part's emphasis written within it.
QString withMarkers(QStringView s, const QList<StyleRun>& runs) {
    const QList<StyleRun> whole = StyleRuns::onWholeCharacters(runs, s);
    const QList<quint8> at = StyleRuns::perCharacter(whole, s.size());
    auto emphasisOf = [&](qsizetype from, qsizetype to) {
        QList<StyleRun> part = StyleRuns::slice(whole, from, to - from);
        for (StyleRun& r : part)
            r.styles &= TextStyle::emphasis;
        return emphasised(s.sliced(from, to - from),
                          StyleRuns::normalised(std::move(part), to - from));
    };
    // The stretches of [from, to) over which `bit` is the same.
    auto stretches = [&](qsizetype from, qsizetype to, quint8 bit, auto&& each) {
        for (qsizetype k = from; k < to;) {
            qsizetype end = k;
            while (end < to && (at[end] & bit) == (at[k] & bit))
                ++end;
            each(k, end, (at[k] & bit) != 0);
            k = end;
        }
    };
    auto oddBackslashes = [](const QString& t) {
        qsizetype n = 0;
        while (n < t.size() && t[t.size() - 1 - n] == u'\\')
            ++n;
        return n % 2 == 1;
    };
    // What stands before a marker must not run into it: a backslash would escape it, a "["
    // before "[[" would open the note early, a "]" before "]]" or a "/" before "*/" would close
    // it early. `out` ends where the marker goes.
    auto mark = [&](QString& out, QStringView marker) {
        if (oddBackslashes(out))
            out += u'\\';
        else if (((marker == u"[[" && out.endsWith(u'[')) ||
                  (marker == u"]]" && out.endsWith(u']')) ||
                  (marker == u"*/" && out.endsWith(u'/'))) &&
                 !oddBackslashes(out.chopped(1)))
            out.insert(out.size() - 1, u'\\');
        out += marker;
    };
    QString out;
    stretches(0, s.size(), TextStyle::omitted, [&](qsizetype from, qsizetype to, bool omit) {
        if (omit)
            mark(out, u"/*");
        stretches(from, to, TextStyle::note, [&](qsizetype a, qsizetype b, bool note) {
            if (note)
                mark(out, u"[[");
            QString part = emphasisOf(a, b);
            // A note's first "[" would be taken for part of its opening.
            if (note && part.startsWith(u'['))
                part.prepend(u'\\');
            out += part;
            if (note)
                mark(out, u"]]");
        });
        if (omit)
            mark(out, u"*/");
    });
    return out;
}

// Escapes a last character that would otherwise be read as a marker.
QString escapedEnd(QString s, QChar marker) {
    if (s.endsWith(marker))
        s.insert(s.size() - 1, u'\\');
    return s;
}

bool startsWithMarker(QStringView t) {
    if (t.isEmpty())
        return false;
    switch (t[0].unicode()) {
    case u'!':
    case u'@':
    case u'~':
    case u'.':
    case u'>':
    case u'#':
    case u'=':
        return true;
    default:
        return false;
    }
}

bool looksLikeTitleKey(QStringView line) {
    QStringView key, value;
    return titleKey(line, key, value);
}

// The runs over `part`, a view into `line`'s text, as runs over the part.
QList<StyleRun> stylesOf(const ScriptLine& line, QStringView part) {
    if (line.styles.isEmpty())
        return {};
    return StyleRuns::slice(line.styles, part.data() - line.text.constData(), part.size());
}

// The text of a paragraph without the blanks at its ends, escaped and with its styles.
QString trimmedText(const ScriptLine& line) {
    const QStringView t = Text::trimmed(line.text);
    return escaped(t, stylesOf(line, t));
}

// The text a reader tells a paragraph's kind by: its notes are gone by then.
QString withoutNotes(const ScriptLine& l) {
    if (!std::any_of(l.styles.cbegin(), l.styles.cend(),
                     [](const StyleRun& r) { return r.styles & TextStyle::note; }))
        return l.text;
    QString out;
    const QList<quint8> at = StyleRuns::perCharacter(l.styles, l.text.size());
    for (qsizetype k = 0; k < l.text.size(); ++k) {
        if (!(at[k] & TextStyle::note))
            out += l.text[k];
    }
    return out;
}

// An action line from escaped text, forced where it would be read as something else: by its
// escaped text, or by what a reader sees of `line` once its notes are gone.
QString actionLine(const QString& e, const ScriptLine* line = nullptr) {
    auto misread = [](QStringView t) {
        return t.isEmpty() || startsWithMarker(t) || isScenePrefix(t) || isTransitionText(t);
    };
    if (misread(Text::trimmed(e)) || (line && misread(Text::trimmed(withoutNotes(*line)))))
        return Element(Element::action).fountainMarker() + e;
    return e;
}

class Writer {
public:
    explicit Writer(const Screenplay& s)
        : m_s(s)
        , m_partners(ProductionMarks::dualPartners(s.lines)) {}

    QString write() {
        writeTitlePage(m_s.titlePage);
        const bool wroteTitlePage = !m_out.isEmpty();
        const QList<ScriptLine>& lines = m_s.lines;
        qsizetype afterNotes = -1; // the first paragraph after the run of notes being written
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Element e = lines[i].element;
            // Notes between the lines of a speech stay inside it.
            if (e == Element::note && afterNotes <= i) {
                afterNotes = i + 1;
                while (afterNotes < lines.size() && lines[afterNotes].element == Element::note)
                    ++afterNotes;
            }
            const bool carriesOn =
                e.continuesSpeech() || (e == Element::note && afterNotes < lines.size() &&
                                        lines[afterNotes].element.continuesSpeech());
            const bool inSpeech = carriesOn && i > 0 && m_speech;
            const QString line = render(i, inSpeech);
            if (!wroteTitlePage && m_out.isEmpty() && looksLikeTitleKey(line))
                m_out += u'\n'; // keeps an opening "Notes: …" out of the title page
            else if (!m_out.isEmpty() && !inSpeech)
                m_out += u'\n';
            m_out += line + u'\n';
        }
        return m_out;
    }

private:
    // Every text of the page under its key, each line on a line of its own (an empty line would
    // end the page, so a blank one is left out), its emphasis as markers.
    void writeTitlePage(const TitlePage& page) {
        QString out;
        bool known = false;
        auto entry = [&](const QString& key, const QString& text, const QList<StyleRun>& runs,
                         bool always) {
            QStringList lines;
            for (QStringView line : Text::splitLines(text)) {
                const QStringView piece = Text::trimmed(line);
                if (piece.isEmpty())
                    continue;
                const QList<StyleRun> styles =
                    runs.isEmpty()
                        ? QList<StyleRun>()
                        : StyleRuns::slice(runs, piece.data() - text.constData(), piece.size());
                lines << escaped(piece, styles);
            }
            if (lines.isEmpty() && !always)
                return false;
            if (lines.size() == 1)
                out += key + u": "_s + lines[0] + u'\n';
            else {
                out += key + u":\n"_s;
                for (const QString& line : std::as_const(lines))
                    out += u"    "_s + line + u'\n';
            }
            return true;
        };
        auto field = [&](const QString& key, TitleField f) {
            known = entry(key, page.text(f), page.stylesOf(f), false) || known;
        };
        field(u"Title"_s, TitleField::title);
        if (!Text::trimmedWithNewlines(page.author).isEmpty() && page.credit.isEmpty())
            known = entry(u"Credit"_s, TitlePage::defaultCredit, {}, false) || known;
        else
            field(u"Credit"_s, TitleField::credit);
        field(Text::splitLines(Text::trimmedWithNewlines(page.author)).size() > 1 ? u"Authors"_s
                                                                                  : u"Author"_s,
              TitleField::author);
        field(u"Source"_s, TitleField::source);
        field(u"Draft date"_s, TitleField::draftDate);
        field(u"Contact"_s, TitleField::contact);
        field(u"Copyright"_s, TitleField::copyright);
        field(u"Notes"_s, TitleField::notes);
        for (const TitleEntry& e : page.others) {
            const QString key = keyName(e.key);
            if (key != e.key)
                keysRenamed << e.key;
            entry(key, e.text, e.styles, true);
        }
        // Keys of its own alone do not make a page a reader takes for one; an empty title does.
        if (!out.isEmpty() && !known)
            out.prepend(u"Title:\n"_s);
        m_out += out;
    }

    // `key` as a reader takes it back: a name of letters, digits, blanks, "-" and "_", short
    // enough, and no name of the page's own texts.
    static QString keyName(const QString& key) {
        QString name;
        for (QChar c : Text::trimmed(key)) {
            if (c.isLetterOrNumber() || c == u'-' || c == u'_')
                name += c;
            else if (!name.endsWith(u' ') && !name.isEmpty())
                name += u' ';
        }
        name = Text::trimmed(name).toString().left(40).trimmed();
        if (name.isEmpty())
            name = u"Field"_s;
        if (titleField(name).field)
            name += u" 2"_s;
        return name;
    }

    const Screenplay& m_s;
    QString m_out;
    const QList<qsizetype> m_partners; // the cue each second speaker is set beside, or -1
    bool m_speech = false;             // the previous paragraph belongs to a speech
    int m_scene = 0;                   // the headings written so far

public:
    QStringList numbersLeftOut; // the scene numbers no Fountain reader would take
    QStringList keysRenamed;    // the title page keys no Fountain reader would take as they are

private:
    QString render(qsizetype i, bool inSpeech) {
        const ScriptLine& l = m_s.lines[i];
        const Element e = l.element;
        m_speech = e.speech() == Element::Speech::cue || (inSpeech && e.continuesSpeech()) ||
                   (inSpeech && e == Element::note);
        switch (e) {
        case Element::section:
            return QString(Outline::levelOf(l), u'#') + u' ' + trimmedText(l);
        case Element::synopsis:
            return u"= "_s + trimmedText(l);
        case Element::note:
            return escaped(l.text, withBit(l, TextStyle::note));
        case Element::lyric:
            return u'~' + trimmedText(l);
        case Element::pageBreak:
            // The text of a page break prints nothing; it is kept as a note beside it.
            if (Text::isBlank(l.text))
                return u"==="_s;
            return u"=== "_s + escaped(l.text, withBit(l, TextStyle::note));
        case Element::scene: {
            ++m_scene;
            QString t = escapedEnd(trimmedText(l), u'#');
            // Its own number as it prints, without blanks at its ends, where a reader takes it
            // for one; any other is named among the changes.
            const QStringView number = Text::trimmedWithNewlines(l.sceneNumber);
            if (ProductionMarks::portableSceneNumber(number))
                t += (t.isEmpty() ? u"#"_s : u" #"_s) + number + u'#';
            else if (!number.isEmpty())
                numbersLeftOut << Fountain::tr("scene %1’s number “%2”").arg(m_scene).arg(number);
            if (!t.isEmpty() && isScenePrefix(t))
                return t;
            const QChar marker = e.fountainMarker();
            return (t.startsWith(marker) ? marker + u" "_s : QString(marker)) + t;
        }
        case Element::character: {
            QString t = escapedEnd(trimmedText(l), u'^');
            // Marked where the pages set it beside the speech before; a mark left with nothing
            // to pair prints nothing and is not written.
            const bool dual = m_partners[i] >= 0;
            const bool speechFollows =
                i + 1 < m_s.lines.size() && m_s.lines[i + 1].element.continuesSpeech();
            if (speechFollows && isUpperText(cueName(t)) && !startsWithMarker(t) &&
                !t.startsWith(u'(') && !isScenePrefix(t) && !isTransitionText(t))
                return dual ? t.append(u" ^"_s) : t; // the second speaker of a pair
            t.prepend(e.fountainMarker());
            return dual ? t.append(u" ^"_s) : t;
        }
        case Element::dialogue: {
            if (!inSpeech) // Fountain has no speech without a cue
                return actionLine(escaped(l.text, l.styles), &l);
            QString t = trimmedText(l);
            if (t.isEmpty())
                return u"  "_s;
            if ((t.startsWith(u'(') && t.endsWith(u')')) || t.startsWith(u'~'))
                t.prepend(u'\\');
            return t;
        }
        case Element::parenthetical: {
            const QString p = parenthesised(l);
            return inSpeech ? p : actionLine(p);
        }
        case Element::transition: {
            const QString t = escapedEnd(trimmedText(l), u'<');
            if (isTransitionText(t) && !startsWithMarker(t) && !isScenePrefix(t))
                return t;
            return e.fountainMarker() + t;
        }
        case Element::shot:
            return actionLine(trimmedText(l), &l) + u" [[shot]]"_s;
        case Element::action:
            if (l.centred)
                return u"> "_s + escapedEnd(trimmedText(l), u'<') + u" <"_s;
            break;
        }
        return actionLine(escaped(l.text, l.styles), &l);
    }

    // The paragraph's runs with `bit` over all of its text too.
    static QList<StyleRun> withBit(const ScriptLine& l, quint8 bit) {
        QList<StyleRun> runs = l.styles;
        if (!l.text.isEmpty())
            runs.append({0, l.text.size(), bit});
        return StyleRuns::normalised(std::move(runs), l.text.size());
    }

    // A parenthetical as it prints, in its parentheses, escaped and with its styles.
    static QString parenthesised(const ScriptLine& l) {
        const QStringView t = Text::trimmed(l.text);
        if (t.startsWith(u'(') && t.endsWith(u')') && t.size() >= 2)
            return escaped(t, stylesOf(l, t));
        const QStringView inner = Text::trimmedBy(Text::trimmedWithNewlines(l.text),
                                                  [](QChar c) { return c == u'(' || c == u')'; });
        if (inner.isEmpty() && Text::trimmedWithNewlines(l.text).isEmpty())
            return u"()"_s;
        return u'(' + escaped(inner, stylesOf(l, inner)) + u')';
    }
};

} // namespace

Result<Screenplay> Fountain::read(const QString& text, QStringList* dropped) {
    // Far more than a project holds, and more than the reader's offsets count.
    if (text.size() > std::numeric_limits<qint32>::max())
        return FileError{FileError::fileReadCorruptFile, Screenplay::tooLarge()};
    unsigned drops = 0;
    Source source;
    readSource(normalised(text), source);
    const std::vector<SourceLine>& lines = source.lines;

    Screenplay screenplay;
    const size_t bodyStart = readTitlePage(lines, screenplay.titlePage, drops);
    BodyReader reader(source, drops);
    if (bodyStart > 0) {
        // Notes and boneyard before the title page open the body.
        size_t before = 0;
        while (before < lines.size() &&
               (setAside(lines[before]) || Text::isBlank(lines[before].text)))
            ++before;
        reader.read(0, before);
    }
    reader.read(bodyStart, lines.size());
    QList<ScriptLine> body = reader.take();
    if (!body.isEmpty())
        screenplay.lines = std::move(body);
    // What is imported can be saved as a project and opened again.
    if (std::optional<QString> problem = screenplay.sizeProblem())
        return FileError{FileError::fileReadCorruptFile, *problem};
    if (dropped)
        *dropped = dropNames(drops);
    return screenplay;
}

QString Fountain::write(const Screenplay& screenplay, QStringList* changed) {
    QStringList numbers, keys;
    auto written = [&] {
        emphasisLeftOut = 0;
        hiddenLeftOut = 0;
        Writer writer(screenplay);
        QString out = writer.write();
        numbers = std::move(writer.numbersLeftOut);
        keys = std::move(writer.keysRenamed);
        return out;
    };
    // A script with omitted text writes boneyards of its own: it is written at once without
    // the markers that could open another; any other is written again without them only if
    // they did.
    const bool omits =
        std::any_of(screenplay.lines.cbegin(), screenplay.lines.cend(), [](const ScriptLine& l) {
            return std::any_of(l.styles.cbegin(), l.styles.cend(),
                               [](const StyleRun& r) { return r.styles & TextStyle::omitted; });
        });
    markerAfterSlash = !omits;
    QString text = written();
    if (!omits && !boneyards(text).empty()) {
        markerAfterSlash = false;
        text = written();
    }
    markerAfterSlash = true;
    // No text file holds a NUL (readers take it for a binary file), and a lone surrogate has
    // no UTF-8 form.
    qsizetype replaced = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.unicode() == 0 || c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
            ++replaced;
        }
    }
    // A U+FEFF at the very start would be taken for a byte order mark and dropped.
    if (text.startsWith(QChar(0xFEFF)))
        text.prepend(u'\n');
    if (changed) {
        changed->clear();
        if (replaced > 0)
            *changed
                << (replaced == 1
                        ? tr("1 character a text file cannot hold, written as �")
                        : tr("%1 characters a text file cannot hold, written as �").arg(replaced));
        *changed << numbers;
        for (const QString& key : std::as_const(keys))
            *changed
                << tr("the title page field “%1”, under a name a Fountain key can have").arg(key);
        if (hiddenLeftOut == 1)
            *changed << tr("the notes or omitted text of 1 paragraph, written as text: "
                           "Fountain’s markers cannot say them there");
        else if (hiddenLeftOut > 1)
            *changed << tr("the notes or omitted text of %1 paragraphs, written as text: "
                           "Fountain’s markers cannot say them there")
                            .arg(hiddenLeftOut);
        if (emphasisLeftOut == 1)
            *changed << tr("bold or italic of 1 paragraph that Fountain’s markers cannot say");
        else if (emphasisLeftOut > 1)
            *changed << tr("bold or italic of %1 paragraphs that Fountain’s markers cannot say")
                            .arg(emphasisLeftOut);
        const auto coloured = std::count_if(screenplay.lines.cbegin(), screenplay.lines.cend(),
                                            [](const ScriptLine& l) { return l.colour != 0; });
        if (coloured == 1)
            *changed << tr("the colour of 1 index card, which Fountain has no way to say");
        else if (coloured > 1)
            *changed << tr("the colours of %1 index cards, which Fountain has no way to say")
                            .arg(coloured);
    }
    return text;
}

QString Fountain::droppedSummary(const QStringList& dropped) {
    if (dropped.isEmpty())
        return QString();
    return tr("Not imported: %1.").arg(dropped.join(u", "_s));
}
