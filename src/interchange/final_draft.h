#pragma once

#include "base/file_error.h"
#include "base/safe_file.h"
#include "model/screenplay.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QStringList>

// Final Draft's XML screenplay format (.fdx) to and from the screenplay model.
//
// Reading accepts a `FinalDraft` document and takes its `Content` paragraphs by type; types the
// model lacks ("General", "Lyrics", outline types, …) become action, and lyrics after a cue
// become dialogue. The text runs of a paragraph are joined, each keeping the Bold, Italic and
// Underline of its `Style` ("Bold+Italic", any order; other styles are named as dropped), and a
// paragraph holding line breaks becomes one paragraph per line. In a `DualDialogue` every cue
// after the first is marked as a second speaker. A scene heading's `Number` attribute is its
// own number, and `SceneNumberOptions` with `ShowNumbersOnLeft` or `ShowNumbersOnRight` "Yes"
// switches printed numbers on. The title page paragraphs are read back by position, with their
// styles: the centred lines before a credit such as "Written by" are the title, the credit is
// kept unless it is "Written by", the centred lines after it are the author up to an empty line
// or one that opens like a source ("Based on…"), and the source after them; right-aligned lines
// are the draft date; the left-aligned lines are the contact, a last group of them that opens
// with "©", "(c)" or "Copyright" the copyright, and groups above the contact the notes. The XML is
// read without any document type declaration (refused, so no entity is ever expanded and nothing is
// fetched), without namespaces, and up to `maxInputSize`; elements nested deeper than `maxDepth` or
// with more than `maxAttributes` attributes are refused, which keeps reading linear in the size of
// the file.
//
// Writing gives every paragraph its type and a text run for each stretch of the same styles
// (`Style="Bold+Italic+Underline"`, in that order, none on plain text), a parenthetical its
// parentheses, a heading with its own number `Number="12A"`, a speech and the speeches marked
// as second speakers after it one `<Paragraph><DualDialogue>`, printed scene numbers
// `<SceneNumberOptions ShowNumbersOnLeft="Yes" ShowNumbersOnRight="Yes"/>` after the content,
// and the title page as the reader takes it back: centred title, credit ("Written by" unless
// the page has its own), author and source lines, then at the foot left-aligned notes, contact
// and copyright lines apart by empty lines and right-aligned draft date lines. A title page's
// entries under other names have no place in Final Draft and are not written.
// Characters that XML cannot carry at all (control characters, U+FFFE, U+FFFF, lone surrogates)
// are written as U+FFFD, and `changed` says so: how many in the texts, and each scene number
// they changed. A style run that ends inside a character takes the whole character.
class FinalDraft {
    Q_DECLARE_TR_FUNCTIONS(FinalDraft)

public:
    static constexpr qsizetype maxInputSize = SafeFile::maxInputSize;
    // Far beyond what any Final Draft file holds; deeper or wider elements are refused.
    static constexpr int maxDepth = 100;
    static constexpr int maxAttributes = 128;

    static Result<Screenplay> read(const QByteArray& data, QStringList* dropped = nullptr);
    static QByteArray write(const Screenplay& screenplay, QStringList* changed = nullptr);
    // What an export writes: write()'s document, read back first. Fails, saying why, when the
    // reader would refuse it or it would not give back every paragraph's text.
    static Result<QByteArray> exported(const Screenplay& screenplay, QStringList* changed);
};
