#pragma once

#include "base/file_error.h"
#include "base/text_util.h"
#include "model/element.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// Texts compare under canonical equivalence: "é" typed as one code point equals "e" plus a
// combining accent.
bool canonicallyEqual(const QString& a, const QString& b);

// Emphasis over a UTF-16 range of a paragraph's text.
struct StyleRun {
    qsizetype start = 0;
    qsizetype length = 0;
    quint8 styles = 0; // TextStyle bits, never 0

    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

// A paragraph's identity in its document: given once when the document takes the paragraph in
// (or a split makes it), kept through typing, element changes, undo and redo, and never given
// twice. It is no part of the content: the project file does not hold it and equal paragraphs
// are equal whatever their ids. `none` is a paragraph no document has taken in yet.
enum class ParagraphId : quint32 { none = 0 };

// The colours a card can have besides none (see ScriptLine::colour).
inline constexpr quint8 cardColourCount = 6;

// One paragraph. Its text never holds a newline character.
struct ScriptLine {
    Element element = Element::action;
    QString text;
    // Sorted by start, non-empty, non-overlapping, inside the text; adjacent runs of the same
    // styles are merged. Empty for plain text.
    QList<StyleRun> styles = {};
    // On a character cue: the speech it starts is set beside the speech right before it.
    bool dualDialogue = false;
    // On a scene heading: its own printed number ("12A"); empty takes the automatic one.
    QString sceneNumber = {};
    // After the members above, so the paragraphs written as {element, text, …} keep their
    // meaning.
    ParagraphId id = ParagraphId::none;
    // On a section: its level, 1 (an act) to 6; 0 is 1 too, and the two are equal. Nothing
    // else holds one.
    quint8 level = 0;
    // On action: set centred on the page.
    bool centred = false;
    // On a scene heading or a section: its card's colour, 1 to cardColourCount; 0 for none.
    quint8 colour = 0;

    friend bool operator==(const ScriptLine& a, const ScriptLine& b) {
        return a.element == b.element && canonicallyEqual(a.text, b.text) && a.styles == b.styles &&
               a.dualDialogue == b.dualDialogue && a.sceneNumber == b.sceneNumber &&
               (a.level > 1 ? a.level : 0) == (b.level > 1 ? b.level : 0) &&
               a.centred == b.centred && a.colour == b.colour;
    }
};

// The texts of a title page, in the order the sheet shows them.
enum class TitleField : quint8 {
    title,
    author,
    contact,
    credit,
    source,
    draftDate,
    copyright,
    notes,
};
inline constexpr int titleFieldCount = 8;

// A title page entry under a name of its own ("Revision", "Date"), kept as a file held it.
struct TitleEntry {
    QString key;
    QString text; // its lines, joined by newlines
    QList<StyleRun> styles = {};

    friend bool operator==(const TitleEntry& a, const TitleEntry& b) {
        return a.key == b.key && canonicallyEqual(a.text, b.text) && a.styles == b.styles;
    }
};

// Each text holds its lines joined by newlines.
struct TitlePage {
    QString title;
    QString author;
    QString contact;
    bool enabled = true;
    // Empty is the usual "Written by".
    QString credit = {};
    QString source = {};
    QString draftDate = {};
    QString copyright = {};
    QString notes = {};
    // The emphasis of each text, by TitleField, over its UTF-16 units (newlines included); the
    // same rules as a paragraph's runs.
    std::array<QList<StyleRun>, titleFieldCount> styles = {};
    // Entries under other names, in the order they came.
    QList<TitleEntry> others = {};

    static const QString defaultCredit;

    QString& text(TitleField field);
    const QString& text(TitleField field) const;
    QList<StyleRun>& stylesOf(TitleField field) { return styles[size_t(field)]; }
    const QList<StyleRun>& stylesOf(TitleField field) const { return styles[size_t(field)]; }
    // The credit as it prints: the usual one when none is set.
    QString creditText() const { return credit.isEmpty() ? defaultCredit : credit; }
    // Whether it holds anything beyond a plain title, author and contact: what a project file
    // of version 1 or 2 cannot hold.
    bool extended() const;

    friend bool operator==(const TitlePage& a, const TitlePage& b) {
        if (a.enabled != b.enabled || a.styles != b.styles || a.others != b.others)
            return false;
        for (int f = 0; f < titleFieldCount; ++f) {
            if (!canonicallyEqual(a.text(TitleField(f)), b.text(TitleField(f))))
                return false;
        }
        return true;
    }
};

// The whole content of one project, and its file format.
struct Screenplay {
    Q_DECLARE_TR_FUNCTIONS(Screenplay)

public:
    static const QString identifier;    // the project file type
    static const QString fileExtension; // without the dot
    // 2 added emphasis, dual dialogue and scene numbers; 3 the whole title page.
    static constexpr qint64 newestVersion = 3;

    // The model's own version, 1 however the file was stored: a file is written with the lowest
    // format version that holds its content (ProductionMarks::requiredVersion), and files
    // of versions 1 to newestVersion all read.
    qint64 version = 1;
    TitlePage titlePage;
    QList<ScriptLine> lines = {ScriptLine{Element::scene, QString()}};
    // Printed scene numbers: automatic 1, 2, 3… in heading order, except a heading's own.
    bool showSceneNumbers = false;

    friend bool operator==(const Screenplay&, const Screenplay&) = default;

    // The most a project file may hold. Everything a reader or an import takes must fit in it
    // once saved, so whatever this program accepts it can also write and open again.
    static constexpr qsizetype maxFileSize = 32 * 1024 * 1024;
    // What the smallest paragraph takes in a project file ("shot" with an empty text). No
    // screenplay of more than maxParagraphs paragraphs fits, so readers can stop counting there
    // before the rest of a file costs any memory.
    static constexpr qsizetype smallestParagraphSize = 75;
    static constexpr qsizetype maxParagraphs = maxFileSize / smallestParagraphSize;
    // The most UTF-16 units one paragraph or one field of the title page may hold, hundreds of
    // pages of text. Typesetting lays out a paragraph whole, and its memory grows with the
    // longest one.
    static constexpr qsizetype maxParagraphLength = 1'000'000;

    // Pretty-printed UTF-8 JSON with sorted keys.
    QByteArray encoded() const;
    // encoded().size(), without building it.
    qsizetype encodedSize() const;
    // Why the screenplay cannot be saved as a project (its file would be larger than
    // maxFileSize, or a paragraph or title page field is longer than maxParagraphLength), or
    // nothing when it can.
    std::optional<QString> sizeProblem() const;
    // The sentence for a screenplay whose project would take `size` bytes, more than
    // maxFileSize; a negative size for one known only to take more.
    static QString tooLarge(qsizetype size = -1);

    // What a read holds a project to: what can be saved, or, for the recovery copy of work
    // typed or pasted past that, any size, so the work comes back and Save can say why not.
    enum class Limits { savable, none };
    // Reads a project file; on failure nothing of a screenplay is returned.
    static Result<Screenplay> decoded(const QByteArray& data, Limits limits = Limits::savable);
};
