#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>

// What a screenplay keeps beside what prints: its outline (sections and synopses), notes and
// omitted text. The typesetter, the navigator and the Notes list all ask here, so what one of
// them leaves out the others leave out too.

// What a print shows of it; each is off unless asked for. Omitted text never prints.
struct PrintOptions {
    bool notes = false;
    bool sections = false;
    bool synopses = false;

    friend bool operator==(const PrintOptions&, const PrintOptions&) = default;
};

namespace Outline {

// Whether paragraphs of `e` print under `options` (page breaks never print a line).
bool kindPrints(Element e, const PrintOptions& options = {});

// A paragraph's text as it prints, before its element formats it: omitted text left out, and
// its notes too unless `options` prints them. Where what was left out stood between two blanks,
// one of them goes as well, so "A [[x]] B" prints "A B". `styles` are its runs over `text`,
// without the hidden bits.
struct Printed {
    QString text;
    QList<StyleRun> styles;
};
Printed printed(const ScriptLine& line, const PrintOptions& options = {});

// Whether the paragraph prints a line under `options`: its kind prints and its printed text,
// formatted, is not empty.
bool prints(const ScriptLine& line, const PrintOptions& options = {});

// Whether any of the paragraph's text is hidden (a note or omitted), and whether all of it is
// omitted (the paragraph is set aside whole; an empty paragraph is not).
bool hasHidden(const ScriptLine& line);
bool omittedWhole(const ScriptLine& line);

// Whether the screenplay holds anything this namespace is about: a kind that is not always
// printed, a centred or lyric line, a page break, a note or omitted text. A print of a
// screenplay without any is exactly what it was before these existed.
bool usesOutline(const Screenplay& screenplay);

// A section's level as it counts: 1 to 6, an unset level taken as 1.
int levelOf(const ScriptLine& line);

// The navigator's view: each section and scene heading with its depth under the sections above
// it (a scene under a level-2 section has depth 2), and for a heading the synopsis right under
// it. Omitted paragraphs are left out.
struct Entry {
    qsizetype line = 0; // index into the paragraphs
    Element element = Element::scene;
    int depth = 0;           // sections above it: 0 at the top, a section of level n at n - 1
    qsizetype synopsis = -1; // for a heading or a section: the synopsis paragraph under it
};
QList<Entry> entries(const QList<ScriptLine>& lines);

// Every note, in order: note paragraphs whole and each note inside another paragraph, with
// where it stands.
struct Note {
    qsizetype line = 0;
    qsizetype offset = 0; // in the paragraph's text; 0 for a note paragraph
    QString text;
    bool paragraph = false; // a note paragraph rather than one inside a paragraph
};
QList<Note> notes(const QList<ScriptLine>& lines);

} // namespace Outline
