#pragma once

#include "model/screenplay.h"

#include <QStringList>

// A screenplay's paragraphs in one line a test can compare and print: per paragraph its id,
// element, text, runs (start+length:styles) and marks.
inline QStringList paragraphDescriptions(const Screenplay& s) {
    using namespace Qt::StringLiterals;
    QStringList out;
    for (const ScriptLine& line : s.lines) {
        QString d = u"%1 %2 \"%3\""_s.arg(quint32(line.id)).arg(line.element.rawValue(), line.text);
        for (const StyleRun& r : line.styles)
            d += u" %1+%2:%3"_s.arg(r.start).arg(r.length).arg(r.styles);
        if (line.dualDialogue)
            d += u" dual"_s;
        if (!line.sceneNumber.isEmpty())
            d += u" #"_s + line.sceneNumber;
        if (line.level != 0)
            d += u" level %1"_s.arg(line.level);
        if (line.centred)
            d += u" centred"_s;
        if (line.colour != 0)
            d += u" colour %1"_s.arg(line.colour);
        out.append(d);
    }
    return out;
}

inline QString describeParagraphs(const Screenplay& s) {
    using namespace Qt::StringLiterals;
    return paragraphDescriptions(s).join(u" / "_s);
}

// The paragraphs, then the script-wide settings that are not defaults.
inline QString describe(const Screenplay& s) {
    using namespace Qt::StringLiterals;
    QStringList out = paragraphDescriptions(s);
    if (s.showSceneNumbers)
        out.append(u"numbers shown"_s);
    if (!s.titlePage.title.isEmpty())
        out.append(u"title \"%1\""_s.arg(s.titlePage.title));
    return out.join(u" / "_s);
}
