#pragma once

#include "document/text_selection.h"
#include "model/screenplay.h"

#include <QList>
#include <QString>

// `removed` consecutive lines from `first` on become `added`.
struct LineChange {
    qsizetype first = 0;
    qsizetype removed = 0;
    QList<ScriptLine> added;
};
