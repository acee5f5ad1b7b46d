#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>

// Counts over a screenplay's paragraphs, for `--stats` and anything else that reports on a
// script. Pages are the typesetter's business and are not counted here.
//
// A word is a run of characters between blanks that holds at least one letter or digit, so a
// dash standing alone is none. A speech is a character cue followed by at least one line of
// dialogue (parentheticals may stand between); its words are the dialogue's, not the
// parentheticals'. The title page is not counted.
namespace ScriptStats {

struct Speaker {
    // The cue as printed, without its extensions: "ANNA (V.O.)" and "ANNA (CONT’D)" are ANNA.
    QString name;
    qsizetype speeches = 0;
    qsizetype words = 0;

    friend bool operator==(const Speaker&, const Speaker&) = default;
};

struct Counts {
    qsizetype scenes = 0; // scene headings with text
    qsizetype words = 0;
    qsizetype speeches = 0;
    // Most speeches first; equal speeches, most words first; then in the order each first
    // speaks.
    QList<Speaker> speakers;

    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts count(const Screenplay& screenplay);

qsizetype words(QStringView text);

// A cue's character: upper-cased, trimmed, with trailing parenthesised extensions removed (a
// cue that is nothing but one keeps it) and composed characters made canonical.
QString speakerName(const QString& cue);

} // namespace ScriptStats
