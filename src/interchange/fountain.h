#pragma once

#include "base/file_error.h"
#include "model/screenplay.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Fountain, the plain-text screenplay markup (fountain.io), to and from the screenplay model.
//
// Reading follows the Fountain 1.1 rules. Emphasis (*italic*, **bold**, ***bold italic***,
// _underline_) becomes style runs, "^" after a cue marks it as the second speaker of a dual
// dialogue (when a speech stands right before it), and "#12A#" at the end of a heading is its
// scene number. The title page keeps every key: Title, Credit, Author (or Authors), Source,
// Draft date, Contact, Copyright and Notes in texts of their own, any other key by name, each
// value's lines as lines and its emphasis as runs; a credit of "Written by" is the usual one.
// What the model cannot hold is left out and named once in `dropped` (notes, boneyard,
// sections, synopses, page breaks, a dual mark with no speech before it, a scene number too long
// to be one, centring, lyric marks); the text around it is kept. Every line of a multi-line action
// or speech becomes a paragraph of its own, since a paragraph holds no line break. Tabs inside a
// text are kept as tabs.
//
// Hidden text never reaches the screenplay. Boneyard and notes may nest, and may stand before
// the title page. An opening "/*" that never closes, or a "[[" with an empty line before its
// close, stays text: a stray marker never hides the rest of a script. A line that held nothing
// but hidden text parts what stands around it, as an empty line would, except where a speech
// or a title page plainly carries on below it. A title page of keys this model has no place for
// is still a title page, unless its keys are in upper case ("SUPER: PARIS" opens a script) or
// it is one key alone ("Fade in:" opens a script too).
// Where Fountain is strict and hand-written files often are not, the reader keeps to what
// earlier versions read: a scene heading or transition needs no empty line after it, a forced
// heading's "." may be followed by any character, runs of empty lines count as one, and a line
// starting with "#" or "=" inside a speech is dialogue.
//
// Writing forces whatever a Fountain reader would otherwise take for another element. Styles are
// written as markers where a reader takes them back: bold and italic show nothing on a blank, so
// the markers close before blanks and open after them; where markers cannot say a combination
// (italic opened inside a word that is already bold), that paragraph is written without italic
// (or bold). A scene number is written as it prints, without blanks at its ends; one a reader
// would not take ("12 A") is not written. A NUL or a lone surrogate, which no text file holds,
// is written as U+FFFD. The title page is written key by key, a value of several lines
// indented under its key, blank lines left out (an empty line would end the page); a key no
// reader would take back as it is (one holding a "#", one of the page's own names) is written
// in letters, digits, blanks, "-" and "_", and a page of other keys only opens with an empty
// "Title:" so a reader takes it for a title page. `changed` names what was left out or replaced.
// Fountain has no shot, so a shot is written as the action line a Fountain tool prints just like a
// shot, tagged with the note "[[shot]]" at its end: other tools show an action line (notes do not
// print), this reader makes it a shot again. Reading what was written gives the same
// paragraphs, with three exceptions the format cannot express: a parenthetical without
// parentheses gains them (as it prints), a dialogue or parenthetical with no character cue
// before it becomes action, and blanks at the ends of texts other than action are trimmed.
// Neither Fountain nor Final Draft can keep a title page out of print, so a disabled title page
// is written all the same and comes back enabled: its text matters more than the switch.
class Fountain {
    Q_DECLARE_TR_FUNCTIONS(Fountain)

public:
    // Never fails on text; the Result leaves room for callers that treat all formats alike.
    static Result<Screenplay> read(const QString& text, QStringList* dropped = nullptr);
    static QString write(const Screenplay& screenplay, QStringList* changed = nullptr);

    // The one sentence an import shows about what it left out, or empty when nothing was.
    static QString droppedSummary(const QStringList& dropped);
};
