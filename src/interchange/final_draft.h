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
// switches printed numbers on. The title page paragraphs are read back by position: the centred
// lines before a credit such as "Written by" are the title, the next centred line is the author,
// and everything else is the contact. The XML is read without any document type declaration
// (refused, so no entity is ever expanded and nothing is fetched), without namespaces, and up
// to `maxInputSize`; elements nested deeper than `maxDepth` or with more than `maxAttributes`
// attributes are refused, which keeps reading linear in the size of the file.
//
// Writing gives every paragraph its type and a text run for each stretch of the same styles
// (`Style="Bold+Italic+Underline"`, in that order, none on plain text), a parenthetical its
// parentheses, a heading with its own number `Number="12A"`, a speech and the speeches marked
// as second speakers after it one `<Paragraph><DualDialogue>`, printed scene numbers
// `<SceneNumberOptions ShowNumbersOnLeft="Yes" ShowNumbersOnRight="Yes"/>` after the content,
// and the title page centred title, "Written by" and author lines and left-aligned contact lines.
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
