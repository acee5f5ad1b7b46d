#include "model/script_stats.h"

#include "model/outline.h"

#include "base/text_util.h"
#include "model/text_search.h"

#include <QHash>

#include <algorithm>

namespace ScriptStats {

qsizetype words(QStringView text) {
    qsizetype n = 0;
    bool inWord = false, counted = false;
    for (const QChar c : text) {
        if (Text::isBlankOrNewline(c)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            counted = false;
        }
        if (!counted && c.isLetterOrNumber()) {
            counted = true;
            ++n;
        }
    }
    return n;
}

QString speakerName(const QString& cue) {
    const QString full = Element(Element::character).formatted(cue);
    QStringView name = full;
    while (name.endsWith(u')')) {
        const qsizetype open = name.lastIndexOf(u'(');
        if (open <= 0)
            break;
        const QStringView rest = Text::trimmed(name.first(open));
        if (rest.isEmpty())
            break;
        name = rest;
    }
    // Composed as Find compares it: a name typed with separate accents is the same name.
    return TextSearch::key(name, true);
}

Counts count(const Screenplay& screenplay) {
    Counts out;
    QHash<QString, qsizetype> index; // a name to its place in out.speakers
    QString cue;                     // the running speech's character; empty outside one
    qsizetype speaker = -1;          // its place in out.speakers once it has spoken
    for (const ScriptLine& line : screenplay.lines) {
        // What prints is what counts: notes, the outline and omitted text are left out, and a
        // speech goes on past a note inside it.
        if (!Outline::kindPrints(line.element) || Outline::omittedWhole(line))
            continue;
        const qsizetype n =
            words(Outline::hasHidden(line) ? Outline::printed(line).text : line.text);
        out.words += n;
        const Element e = line.element;
        const bool blank = Text::isBlank(Text::trimmedWithNewlines(line.text));
        if (e == Element::scene && !blank)
            ++out.scenes;
        if (e.speech() == Element::Speech::cue) {
            cue = speakerName(line.text);
            speaker = -1;
        } else if (e == Element::dialogue && !cue.isEmpty()) {
            if (blank)
                continue;
            if (speaker < 0) {
                auto it = index.constFind(cue);
                if (it == index.constEnd()) {
                    it = index.insert(cue, out.speakers.size());
                    out.speakers.append(Speaker{cue});
                }
                speaker = *it;
                ++out.speeches;
                ++out.speakers[speaker].speeches;
            }
            out.speakers[speaker].words += n;
        } else if (!e.continuesSpeech()) {
            cue.clear();
            speaker = -1;
        }
    }
    // Stable: equal counts keep the order in which each first spoke.
    std::stable_sort(out.speakers.begin(), out.speakers.end(),
                     [](const Speaker& a, const Speaker& b) {
                         if (a.speeches != b.speeches)
                             return a.speeches > b.speeches;
                         return a.words > b.words;
                     });
    return out;
}

} // namespace ScriptStats
