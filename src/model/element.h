#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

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
        shot
    };

    constexpr Element(Kind kind)
        : m_kind(kind) {}

    // The seven elements in declaration order; a menu item's tag is the position in this list.
    static constexpr std::array<Element, 7> allCases() {
        return {scene, action, character, dialogue, parenthetical, transition, shot};
    }

    // Exact, case-sensitive match against the raw values; anything else gives no element.
    static std::optional<Element> fromRawValue(QStringView raw);

    constexpr Kind kind() const { return m_kind; }
    constexpr operator Kind() const { return m_kind; }
    constexpr int position() const { return m_kind; }
    constexpr Element id() const { return *this; }

    QString rawValue() const;
    QString title() const;

    Element next() const;
    Element nextOnTab() const;
    double left() const;
    double right() const;
    double gap() const;
    bool keepWithNext() const;

    // Whether the kind is written in capitals (a heading, a cue): its text is upper-cased when
    // formatted.
    bool capitalised() const;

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
