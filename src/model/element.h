#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

// Emphasis and hidden text, as bits of StyleRun::styles; any combination. A note's text stands
// in the paragraph, marked `note`, and never prints with it; `omitted` text (set aside, not
// deleted) never prints at all. A paragraph whose every character is omitted is omitted whole.
namespace TextStyle {
constexpr quint8 bold = 1;
constexpr quint8 italic = 2;
constexpr quint8 underline = 4;
constexpr quint8 emphasis = bold | italic | underline;
constexpr quint8 note = 8;
constexpr quint8 omitted = 16;
constexpr quint8 hidden = note | omitted;
constexpr quint8 all = emphasis | hidden;
} // namespace TextStyle

// The kind of one screenplay paragraph, with every rule that depends on it. Nothing else in the
// program keeps per-kind rules of its own.
class Element {
public:
    enum Kind : std::uint8_t {
        scene,
        action,
        character,
        dialogue,
        parenthetical,
        transition,
        shot,
        // Kinds a screenplay keeps beside what prints: its outline, notes, songs and breaks.
        section,
        synopsis,
        note,
        lyric,
        pageBreak
    };

    constexpr Element(Kind kind)
        : m_kind(kind) {}

    // The seven elements in declaration order; a menu item's tag is the position in this list.
    static constexpr std::array<Element, 7> allCases() {
        return {scene, action, character, dialogue, parenthetical, transition, shot};
    }

    // Every kind in declaration order: the seven above and the outline's, notes, lyrics and
    // page breaks, which menus offer elsewhere.
    static constexpr std::array<Element, 12> everyKind() {
        return {scene, action,  character, dialogue, parenthetical, transition,
                shot,  section, synopsis,  note,     lyric,         pageBreak};
    }

    // Exact, case-sensitive match against the raw values; anything else gives no element.
    static std::optional<Element> fromRawValue(QStringView raw);

    constexpr Kind kind() const { return m_kind; }
    constexpr operator Kind() const { return m_kind; }
    constexpr int position() const { return m_kind; }
    constexpr Element id() const { return *this; }

    QString rawValue() const;
    QString title() const;

    // Its place in a speech: the cue that opens one, a line that carries one on, or none.
    enum class Speech : std::uint8_t { none, cue, line };
    enum class Alignment : std::uint8_t { left, right, centre };
    // Which print option lets a paragraph of this kind print: always, or only when the print
    // asks for notes, sections or synopses; never for a page break, which only moves to a page.
    enum class Shown : std::uint8_t { always, notes, sections, synopses, never };

    // The kind a new paragraph gets on Return at the end of this one, and the kind Tab turns
    // this one into (a cycle over all kinds but the shot, which Tab leaves for action).
    Element next() const;
    Element nextOnTab() const;
    // The kind Shift+Tab turns this one into: the one Tab comes from (the shot counts as
    // action).
    Element previousOnTab() const;
    // Indents from the body's edges, the gap above, in points; whether the paragraph stays on
    // the page of the one after it.
    double left() const;
    double right() const;
    double gap() const;
    bool keepWithNext() const;
    Alignment alignment() const;
    // Indent from the edge of its column, and width, when set in one of two columns side by
    // side (dual dialogue).
    double dualLeft() const;
    double dualWidth() const;

    Speech speech() const;
    // Belongs to a speech: a cue or a line under one.
    bool inSpeech() const { return speech() != Speech::none; }
    // Carries on the speech of the cue above it.
    bool continuesSpeech() const { return speech() == Speech::line; }

    // The marks a paragraph of this kind can hold: the dual mark (a cue set beside the one
    // before), its own scene number.
    bool holdsDualMark() const;
    bool holdsSceneNumber() const;
    // A section's level (1 an act, 2 a sequence, … 6), and action set centred on the page.
    bool holdsLevel() const;
    bool holdsCentredMark() const;
    // A card's colour: on a scene heading or a section.
    bool holdsColour() const;
    // Whether the pages set it (see Shown), and the emphasis it prints with besides its own
    // (a lyric's italics).
    Shown shown() const;
    quint8 printedStyles() const;
    // Part of the outline or a note: drawn muted and never printed unless asked for.
    bool outlines() const { return shown() != Shown::always; }
    // Whether typing offers completions from the rest of the script (names, places, transitions).
    bool completes() const;

    // The kind an empty paragraph of this kind becomes when `typed` starts its text: "(" in a
    // speech's dialogue opens a parenthetical. Any other start keeps the kind.
    Element startedWith(QChar typed) const;

    // Whether the kind is written in capitals (a heading, a cue): its text is upper-cased when
    // formatted.
    bool capitalised() const;

    // The paragraph type Final Draft files name it by ("Scene Heading"); reading takes it in any
    // letter case.
    QString finalDraftName() const;
    static std::optional<Element> fromFinalDraftName(QStringView name);
    // The character that forces a Fountain line to be read as this kind ('.', '@', '#', '~', …),
    // or a null character for one only its place can tell (dialogue, parenthetical), that a
    // note tags (the shot) or that Fountain writes in a form of its own (notes, page breaks).
    QChar fountainMarker() const;
    static std::optional<Element> fromFountainMarker(QChar marker);

    // The normalised form of a paragraph's text: trimmed, and for some kinds upper-cased or put
    // in parentheses.
    QString formatted(const QString& text) const;

    // Recognises a scene heading from its opening words; otherwise keeps `current`.
    static Element inferred(const QString& text, Element current);

    friend constexpr bool operator==(Element a, Element b) { return a.m_kind == b.m_kind; }
    friend constexpr bool operator==(Element a, Kind b) { return a.m_kind == b; }

private:
    Kind m_kind;
};

size_t qHash(Element element, size_t seed = 0);
