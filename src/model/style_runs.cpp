#include "model/style_runs.h"

#include <algorithm>

namespace StyleRuns {

QList<quint8> perCharacter(const QList<StyleRun>& runs, qsizetype length) {
    QList<quint8> result(std::max<qsizetype>(0, length), 0);
    for (const StyleRun& run : runs) {
        const qsizetype from = std::clamp<qsizetype>(run.start, 0, result.size());
        const qsizetype to = std::clamp<qsizetype>(run.start + run.length, from, result.size());
        for (qsizetype i = from; i < to; ++i)
            result[i] |= run.styles & TextStyle::all;
    }
    return result;
}

QList<StyleRun> fromPerCharacter(const QList<quint8>& styles) {
    QList<StyleRun> result;
    for (qsizetype i = 0; i < styles.size(); ++i) {
        const quint8 s = styles[i] & TextStyle::all;
        if (s == 0)
            continue;
        if (!result.isEmpty() && result.last().styles == s &&
            result.last().start + result.last().length == i)
            ++result.last().length;
        else
            result.append(StyleRun{i, 1, s});
    }
    return result;
}

QList<StyleRun> normalised(QList<StyleRun> runs, qsizetype length) {
    if (runs.isEmpty())
        return runs;
    qsizetype end = length;
    if (end < 0) {
        end = 0;
        for (const StyleRun& run : runs)
            end = std::max(end, run.start + run.length);
    }
    return fromPerCharacter(perCharacter(runs, end));
}

QList<StyleRun> slice(const QList<StyleRun>& runs, qsizetype start, qsizetype length) {
    QList<StyleRun> result;
    for (const StyleRun& run : runs) {
        const qsizetype from = std::max(run.start, start);
        const qsizetype to = std::min(run.start + run.length, start + length);
        if (to > from)
            result.append(StyleRun{from - start, to - from, run.styles});
    }
    return result;
}

QList<StyleRun> withStyle(const QList<StyleRun>& runs, qsizetype start, qsizetype length,
                          quint8 style, bool on) {
    qsizetype end = start + length;
    for (const StyleRun& run : runs)
        end = std::max(end, run.start + run.length);
    QList<quint8> styles = perCharacter(runs, end);
    for (qsizetype i = std::max<qsizetype>(0, start); i < start + length; ++i)
        styles[i] = on ? quint8(styles[i] | style) : quint8(styles[i] & ~style);
    return fromPerCharacter(styles);
}

QList<StyleRun> carried(const QString& before, const QList<StyleRun>& runs, const QString& after) {
    if (runs.isEmpty())
        return {};
    const QList<quint8> old = perCharacter(runs, before.size());
    if (before == after)
        return fromPerCharacter(old);
    // Walks both texts together: what the rules take away (spaces, parentheses) is skipped in
    // the old text, what they add in the new one; a character that maps to several (ß to SS)
    // gives its styles to all of them.
    auto same = [](QChar a, QChar b) { return a == b || a.toUpper() == b.toUpper(); };
    auto dropped = [](QChar c) { return c.isSpace() || c == u'(' || c == u')'; };
    QList<quint8> result(after.size(), 0);
    qsizetype i = 0;
    qsizetype j = 0;
    while (j < after.size()) {
        if (i >= before.size()) {
            result[j] = old.isEmpty() ? 0 : old.last();
            ++j;
        } else if (same(before[i], after[j])) {
            result[j++] = old[i++];
        } else if (dropped(before[i])) {
            ++i;
        } else if (dropped(after[j])) {
            // Added by the rules: takes the styles of its neighbour in the old text.
            result[j++] = old[i];
        } else if (QString(before[i]).toUpper().size() > 1) {
            const qsizetype width = QString(before[i]).toUpper().size();
            for (qsizetype k = 0; k < width && j < after.size(); ++k)
                result[j++] = old[i];
            ++i;
        } else {
            result[j++] = old[i++];
        }
    }
    return fromPerCharacter(result);
}

} // namespace StyleRuns
