#include "document/completion_index.h"

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

using Kind = CompletionIndex::Kind;

// A heading's opening words as the script writes them, the longest first so "INT./EXT." is
// not taken for "INT.".
constexpr QStringView headingPrefixes[] = {u"INT./EXT.", u"EXT./INT.", u"INT.",
                                           u"EXT.",      u"EST.",      u"I/E."};

// What is offered before the script uses anything, in this order among equally used ones.
const QList<QString>& defaults(Kind kind) {
    static const QList<QString> none;
    static const QList<QString> extensions = {u"(V.O.)"_s, u"(O.S.)"_s, u"(O.C.)"_s, u"(CONT’D)"_s};
    static const QList<QString> prefixes = {u"INT. "_s, u"EXT. "_s, u"INT./EXT. "_s, u"EST. "_s,
                                            u"I/E. "_s};
    static const QList<QString> times = {u"DAY"_s,          u"NIGHT"_s,      u"MORNING"_s,
                                         u"EVENING"_s,      u"CONTINUOUS"_s, u"LATER"_s,
                                         u"MOMENTS LATER"_s};
    static const QList<QString> transitions = {
        u"CUT TO:"_s,       u"FADE IN:"_s,      u"FADE OUT."_s,     u"DISSOLVE TO:"_s,
        u"SMASH CUT TO:"_s, u"MATCH CUT TO:"_s, u"FADE TO BLACK."_s};
    switch (kind) {
    case Kind::extension:
        return extensions;
    case Kind::prefix:
        return prefixes;
    case Kind::time:
        return times;
    case Kind::transition:
        return transitions;
    case Kind::name:
    case Kind::location:
        break;
    }
    return none;
}

qsizetype leadingSpaces(QStringView text, qsizetype from = 0) {
    while (from < text.size() && text[from].isSpace())
        ++from;
    return from;
}

// The heading prefix `text` opens with (followed by a space or its end), from `at` on; empty
// when there is none.
QStringView headingPrefix(QStringView text, qsizetype at) {
    const QStringView rest = text.mid(at);
    for (QStringView prefix : headingPrefixes) {
        if (rest.startsWith(prefix, Qt::CaseInsensitive) &&
            (rest.size() == prefix.size() || rest[prefix.size()] == u' '))
            return prefix;
    }
    return {};
}

int index(Kind kind) {
    return int(kind);
}

} // namespace

CompletionIndex::Entry CompletionIndex::entryOf(const ScriptLine& line) {
    Entry entry;
    entry.element = line.element.kind();
    switch (line.element.kind()) {
    case Element::character: {
        const QString upper = line.text.toUpper();
        const qsizetype open = upper.indexOf(u'(');
        entry.first = QStringView(upper).first(open < 0 ? upper.size() : open).trimmed().toString();
        // Each closed "(…)" after the name is an extension; an unclosed one is still being
        // typed.
        for (qsizetype from = open; from >= 0;) {
            const qsizetype close = upper.indexOf(u')', from);
            if (close < 0)
                break;
            entry.extensions.append(upper.mid(from, close - from + 1));
            from = upper.indexOf(u'(', close);
        }
        break;
    }
    case Element::scene: {
        const QString upper = line.text.toUpper();
        const qsizetype lead = leadingSpaces(upper);
        const QStringView prefix = headingPrefix(upper, lead);
        if (prefix.isEmpty())
            break;
        entry.first = prefix.toString() + u' ';
        const QStringView rest = QStringView(upper).mid(lead + prefix.size()).trimmed();
        // The time of day follows the last dash: "HOUSE - KITCHEN - NIGHT" is at night in the
        // house's kitchen.
        const qsizetype dash = rest.lastIndexOf(u" - ");
        entry.second = (dash < 0 ? rest : rest.first(dash)).trimmed().toString();
        if (dash >= 0)
            entry.third = rest.mid(dash + 3).trimmed().toString();
        break;
    }
    case Element::transition:
        entry.first = line.text.trimmed().toUpper();
        break;
    default:
        break;
    }
    return entry;
}

void CompletionIndex::add(Kind kind, const QString& text, int delta) {
    if (text.isEmpty())
        return;
    QHash<QString, int>& counts = m_counts[index(kind)];
    auto it = counts.find(text);
    if (it == counts.end()) {
        if (delta > 0)
            counts.insert(text, delta);
        return;
    }
    *it += delta;
    if (*it <= 0)
        counts.erase(it);
}

void CompletionIndex::count(const Entry& entry, int delta) {
    switch (entry.element) {
    case Element::character:
        add(Kind::name, entry.first, delta);
        for (const QString& extension : entry.extensions)
            add(Kind::extension, extension, delta);
        break;
    case Element::scene:
        add(Kind::prefix, entry.first, delta);
        add(Kind::location, entry.second, delta);
        add(Kind::time, entry.third, delta);
        break;
    case Element::transition:
        add(Kind::transition, entry.first, delta);
        break;
    default:
        break;
    }
}

void CompletionIndex::reset(const QList<ScriptLine>& lines) {
    for (auto& counts : m_counts)
        counts.clear();
    m_entries.clear();
    m_entries.reserve(lines.size());
    for (const ScriptLine& line : lines) {
        m_entries.append(entryOf(line));
        count(m_entries.last(), +1);
    }
}

void CompletionIndex::linesChanged(const QList<ScriptLine>& lines, qsizetype first,
                                   qsizetype removed, qsizetype added) {
    // A change that does not fit what the index holds (lines replaced without notice) takes
    // the script afresh rather than counting the wrong paragraphs.
    if (first < 0 || removed < 0 || added < 0 || first + removed > m_entries.size() ||
        m_entries.size() - removed + added != lines.size()) {
        reset(lines);
        return;
    }
    for (qsizetype i = first; i < first + removed; ++i)
        count(m_entries[i], -1);
    if (removed == added) {
        for (qsizetype i = 0; i < added; ++i)
            m_entries[first + i] = entryOf(lines[first + i]);
    } else {
        m_entries.remove(first, removed);
        m_entries.insert(first, added, Entry{});
        for (qsizetype i = 0; i < added; ++i)
            m_entries[first + i] = entryOf(lines[first + i]);
    }
    for (qsizetype i = first; i < first + added; ++i)
        count(m_entries[i], +1);
}

int CompletionIndex::uses(Kind kind, const QString& text) const {
    return m_counts[index(kind)].value(text);
}

int CompletionIndex::ownUses(const Entry* own, Kind kind, const QString& text) const {
    if (!own)
        return 0;
    switch (kind) {
    case Kind::name:
        return own->element == Element::character && own->first == text;
    case Kind::extension:
        return own->element == Element::character ? int(own->extensions.count(text)) : 0;
    case Kind::prefix:
        return own->element == Element::scene && own->first == text;
    case Kind::location:
        return own->element == Element::scene && own->second == text;
    case Kind::time:
        return own->element == Element::scene && own->third == text;
    case Kind::transition:
        return own->element == Element::transition && own->first == text;
    }
    return 0;
}

void CompletionIndex::collect(Kind kind, QStringView typed, qsizetype start, bool endsParagraph,
                              const Entry* own, QStringView exclude, QList<Candidate>& out,
                              int limit, const QString& then) const {
    if (int(out.size()) >= limit)
        return;
    const QString key = typed.toString().toUpper();
    struct Match {
        const QString* text;
        int uses;
        int rank; // position among the defaults
    };
    QList<Match> matches;
    auto offer = [&](const QString& text, int uses, int rank) {
        if (!text.startsWith(key) || (!exclude.isEmpty() && exclude.contains(text)))
            return;
        // What the writer typed in full comes first, so Return keeps it rather than taking a
        // longer one ("ANNA", not "ANNABEL").
        if (text == key)
            uses = INT_MAX;
        matches.append(Match{&text, uses, rank});
    };
    const QList<QString>& builtIn = defaults(kind);
    const QHash<QString, int>& counts = m_counts[index(kind)];
    for (qsizetype i = 0; i < builtIn.size(); ++i)
        offer(builtIn[i], counts.value(builtIn[i]) - ownUses(own, kind, builtIn[i]), int(i));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (builtIn.contains(it.key()))
            continue;
        const int uses = it.value() - ownUses(own, kind, it.key());
        if (uses > 0)
            offer(it.key(), uses, INT_MAX);
    }
    const auto better = [](const Match& a, const Match& b) {
        if (a.uses != b.uses)
            return a.uses > b.uses;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return *a.text < *b.text;
    };
    const qsizetype take = std::min<qsizetype>(matches.size(), limit - out.size());
    std::partial_sort(matches.begin(), matches.begin() + take, matches.end(), better);
    for (qsizetype i = 0; i < take; ++i)
        out.append(Candidate{*matches[i].text, start, endsParagraph, then});
}

QList<CompletionIndex::Candidate> CompletionIndex::candidates(Element element, QStringView before,
                                                              qsizetype line, int limit) const {
    QList<Candidate> out;
    const Entry* own = line >= 0 && line < m_entries.size() ? &m_entries[line] : nullptr;
    const qsizetype lead = leadingSpaces(before);
    switch (element.kind()) {
    case Element::character: {
        const qsizetype open = before.indexOf(u'(');
        const bool afterSpace = before.endsWith(u' ') && lead < before.size();
        if (open < 0) {
            collect(Kind::name, before.mid(lead), lead, true, own, {}, out, limit);
            if (afterSpace)
                collect(Kind::extension, {}, before.size(), true, own, {}, out, limit);
            break;
        }
        // An extension already given is not offered again.
        const QString given = before.toString().toUpper();
        const qsizetype lastOpen = before.lastIndexOf(u'(');
        if (lastOpen > before.lastIndexOf(u')'))
            collect(Kind::extension, before.mid(lastOpen), lastOpen, true, own,
                    QStringView(given).first(lastOpen), out, limit);
        else if (afterSpace)
            collect(Kind::extension, {}, before.size(), true, own, given, out, limit);
        break;
    }
    case Element::scene: {
        const QStringView prefix = headingPrefix(before, lead);
        if (prefix.isEmpty() || lead + prefix.size() == before.size()) {
            collect(Kind::prefix, before.mid(lead), lead, false, own, {}, out, limit);
            break;
        }
        const qsizetype location = leadingSpaces(before, lead + prefix.size() + 1);
        // A location may hold a dash of its own ("LIGHTHOUSE - KITCHEN"): the locations that
        // go on from the whole text come first, the times of day after the last dash next.
        collect(Kind::location, before.mid(location), location, false, own, {}, out, limit,
                u" - "_s);
        const qsizetype dash = before.lastIndexOf(u" - ");
        if (dash >= location) {
            const qsizetype at = leadingSpaces(before, dash + 3);
            collect(Kind::time, before.mid(at), at, true, own, {}, out, limit);
        }
        break;
    }
    case Element::transition:
        collect(Kind::transition, before.mid(lead), lead, true, own, {}, out, limit);
        break;
    default:
        break;
    }
    // Only what was typed in full: nothing to complete.
    if (out.size() == 1 && out.front().text == before.mid(out.front().start).toString().toUpper())
        out.clear();
    return out;
}
