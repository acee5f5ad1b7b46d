#include "model/production_marks.h"

#include "base/text_util.h"
#include "model/outline.h"

#include <algorithm>

namespace ProductionMarks {
namespace {

// Notes, the outline and omitted text print nothing here, as they do by default on the page.
bool prints(const ScriptLine& line) {
    return Outline::prints(line);
}

bool inSpeech(Element e) {
    return e.continuesSpeech();
}

// The cue of the speech that ends right before the cue at `cue`, or -1.
qsizetype cueBefore(const QList<ScriptLine>& lines, qsizetype cue) {
    if (cue < 0 || cue >= lines.size() || lines[cue].element != Element::character)
        return -1;
    qsizetype i = cue - 1;
    while (i >= 0 && !prints(lines[i]))
        --i;
    if (i < 0 || !inSpeech(lines[i].element))
        return -1;
    while (i >= 0 && (inSpeech(lines[i].element) || !prints(lines[i])))
        --i;
    if (i < 0 || lines[i].element != Element::character)
        return -1;
    return i;
}

// Whether the cue at `cue` is the second speaker of a pair. Marked cues that each follow the
// speech of the one before form a chain whose first, third, … speakers are second ones: the
// chain is walked back without recursion, so a long run of marks cannot exhaust the stack.
bool isSecond(const QList<ScriptLine>& lines, qsizetype cue) {
    bool second = false;
    for (qsizetype c = cue; lines[c].dualDialogue && prints(lines[c]);) {
        c = cueBefore(lines, c);
        if (c < 0)
            break;
        second = !second;
    }
    return second;
}

qsizetype partnerOf(const QList<ScriptLine>& lines, qsizetype cue) {
    const qsizetype before = cueBefore(lines, cue);
    if (before < 0 || isSecond(lines, before))
        return -1;
    return before;
}

} // namespace

QList<qsizetype> dualPartners(const QList<ScriptLine>& lines) {
    QList<qsizetype> result(lines.size(), -1);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].dualDialogue || !prints(lines[i]))
            continue;
        const qsizetype before = cueBefore(lines, i);
        if (before >= 0 && result[before] < 0)
            result[i] = before;
    }
    return result;
}

qsizetype dualPartner(const QList<ScriptLine>& lines, qsizetype cue) {
    if (cue < 0 || cue >= lines.size() || !lines[cue].dualDialogue || !prints(lines[cue]))
        return -1;
    return partnerOf(lines, cue);
}

bool canMarkDual(const QList<ScriptLine>& lines, qsizetype cue) {
    return cue >= 0 && cue < lines.size() && prints(lines[cue]) && partnerOf(lines, cue) >= 0;
}

qsizetype speechEnd(const QList<ScriptLine>& lines, qsizetype cue) {
    qsizetype end = cue + 1;
    for (qsizetype i = cue + 1; i < lines.size(); ++i) {
        if (!prints(lines[i]))
            continue;
        if (!inSpeech(lines[i].element))
            break;
        end = i + 1;
    }
    return end;
}

QString sceneNumber(QStringView own, int& automatic) {
    const QStringView number = Text::trimmedWithNewlines(own);
    return number.isEmpty() ? QString::number(++automatic) : number.toString();
}

bool validSceneNumber(QStringView number) {
    return number.size() <= sceneNumberMaxLength && !containsNewline(number);
}

bool portableSceneNumber(QStringView number) {
    if (number.isEmpty() || !validSceneNumber(number))
        return false;
    return std::all_of(number.cbegin(), number.cend(),
                       [](QChar c) { return c.isLetterOrNumber() || c == u'.' || c == u'-'; });
}

QList<QString> sceneNumbers(const QList<ScriptLine>& lines) {
    QList<QString> result(lines.size());
    int automatic = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        if (line.element == Element::scene && prints(line))
            result[i] = sceneNumber(line.sceneNumber, automatic);
    }
    return result;
}

namespace {

// Compares two runs of a number's tail: digits by their value, the rest by letter, ignoring case.
std::strong_ordering compareTails(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong x = a.mid(i, ei - i).toULongLong();
            const qulonglong y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x <=> y;
            i = ei;
            j = ej;
            continue;
        }
        const QChar x = a[i].toUpper(), y = b[j].toUpper();
        if (x != y)
            return x.unicode() <=> y.unicode();
        ++i;
        ++j;
    }
    return (a.size() - i) <=> (b.size() - j);
}

struct SceneNumberKey {
    QStringView before; // letters before the number: a scene put in before it
    qulonglong number = 0;
    QStringView after;
};

std::optional<SceneNumberKey> keyOf(QStringView text) {
    const QStringView t = text.trimmed();
    qsizetype first = 0;
    while (first < t.size() && !t[first].isDigit())
        ++first;
    if (first == t.size())
        return std::nullopt;
    qsizetype end = first;
    while (end < t.size() && t[end].isDigit())
        ++end;
    return SceneNumberKey{t.first(first), t.mid(first, end - first).toULongLong(), t.mid(end)};
}

} // namespace

std::partial_ordering compareSceneNumbers(QStringView a, QStringView b) {
    const auto x = keyOf(a), y = keyOf(b);
    if (!x || !y)
        return std::partial_ordering::unordered;
    if (x->number != y->number)
        return x->number <=> y->number;
    // "A12" and "B12" come before "12".
    if (x->before.isEmpty() != y->before.isEmpty())
        return x->before.isEmpty() ? std::partial_ordering::greater : std::partial_ordering::less;
    if (const auto c = compareTails(x->before, y->before); c != 0)
        return c;
    return compareTails(x->after, y->after);
}

std::optional<NumberOrderProblem> sceneNumberOrder(const QList<ScriptLine>& lines,
                                                   qsizetype heading) {
    if (heading < 0 || heading >= lines.size())
        return std::nullopt;
    const QList<QString> numbers = sceneNumbers(lines);
    if (numbers[heading].isEmpty())
        return std::nullopt;
    qsizetype previous = heading - 1;
    while (previous >= 0 && numbers[previous].isEmpty())
        --previous;
    qsizetype next = heading + 1;
    while (next < lines.size() && numbers[next].isEmpty())
        ++next;
    const auto outOfOrder = [&](qsizetype a, qsizetype b) {
        return compareSceneNumbers(numbers[a], numbers[b]) >= 0;
    };
    if (previous >= 0 && outOfOrder(previous, heading))
        return NumberOrderProblem{numbers[previous], numbers[heading]};
    if (next < lines.size() && outOfOrder(heading, next))
        return NumberOrderProblem{numbers[heading], numbers[next]};
    return std::nullopt;
}

qint64 requiredVersion(const Screenplay& screenplay) {
    if (screenplay.titlePage.extended() || Outline::usesOutline(screenplay))
        return 3;
    // A card's colour does not print, so it is no part of the outline a print asks about.
    if (std::any_of(screenplay.lines.cbegin(), screenplay.lines.cend(),
                    [](const ScriptLine& l) { return l.colour != 0; }))
        return 3;
    if (screenplay.showSceneNumbers)
        return 2;
    for (const ScriptLine& line : screenplay.lines) {
        if (!line.styles.isEmpty() || line.dualDialogue || !line.sceneNumber.isEmpty())
            return 2;
    }
    return 1;
}

} // namespace ProductionMarks
