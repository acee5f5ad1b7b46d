#pragma once

#include "document/text_selection.h"
#include "model/screenplay.h"

#include <QList>
#include <QString>

// `removed` consecutive lines from `first` on become `added`. `typed` holds, for each added
// line, its text as the writer typed it where that differs from the line's (a line break
// inside the paragraph, which the line holds as a space); a null string elsewhere. It may be
// empty when no line differs.
struct LineChange {
    qsizetype first = 0;
    qsizetype removed = 0;
    QList<ScriptLine> added;
    QList<QString> typed;
};

// One edit in the view, as one step of the document's history.
struct EditStep {
    enum class Kind { typing, changeElement, replace };
    Kind kind = Kind::typing;
    QList<LineChange> changes; // applied in this order
    TextSelection before;      // where the selection was: undo puts it back
    TextSelection after;       // where the edit left it: redo puts it back
    bool keystroke = false;    // the edit could be one keystroke ...
    bool continuesRun = false; // ... at the place where the previous one ended
};
