#include "model/element.h"

#include "model/text_util.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Rule {
    QStringView raw;
    QStringView title;
    Element::Kind next;
    Element::Kind nextOnTab;
    double left;
    double right;
    double gap;
    bool keepWithNext;
};

using E = Element;
constexpr Rule rules[] = {
    {u"scene", u"Scene Heading", E::action, E::action, 0, 0, 12, true},
    {u"action", u"Action", E::action, E::character, 0, 0, 12, false},
    {u"character", u"Character", E::dialogue, E::dialogue, 158, 0, 12, true},
    {u"dialogue", u"Dialogue", E::action, E::parenthetical, 72, 108, 0, false},
    {u"parenthetical", u"Parenthetical", E::dialogue, E::transition, 108, 144, 0, true},
    {u"transition", u"Transition", E::scene, E::scene, 0, 0, 12, false},
    {u"shot", u"Shot", E::action, E::action, 0, 0, 12, true},
};

const Rule& rule(Element e) {
    return rules[e.position()];
}

bool isParen(QChar c) {
    return c == u'(' || c == u')';
}

} // namespace

std::optional<Element> Element::fromRawValue(QStringView raw) {
    for (Element e : allCases()) {
        if (rule(e).raw == raw)
            return e;
    }
    return std::nullopt;
}

QString Element::rawValue() const {
    return rule(*this).raw.toString();
}
QString Element::title() const {
    return rule(*this).title.toString();
}
Element Element::next() const {
    return rule(*this).next;
}
Element Element::nextOnTab() const {
    return rule(*this).nextOnTab;
}
double Element::left() const {
    return rule(*this).left;
}
double Element::right() const {
    return rule(*this).right;
}
double Element::gap() const {
    return rule(*this).gap;
}
bool Element::keepWithNext() const {
    return rule(*this).keepWithNext;
}

bool Element::capitalised() const {
    // The kinds `formatted` upper-cases.
    return m_kind == scene || m_kind == character || m_kind == transition || m_kind == shot;
}

QString Element::formatted(const QString& text) const {
    const QStringView trim = Text::trimmedWithNewlines(text);
    switch (m_kind) {
    case scene:
    case character:
    case transition:
    case shot:
        // QString::toUpper applies the full, locale-independent mapping (ß becomes SS).
        return trim.toString().toUpper();
    case action:
    case dialogue:
        return trim.toString();
    case parenthetical:
        if (trim.isEmpty())
            return QString();
        return u'(' + Text::trimmedBy(trim, isParen) + u')';
    }
    return trim.toString();
}

Element Element::inferred(const QString& text, Element current) {
    static constexpr QStringView prefixes[] = {u"INT.", u"EXT.", u"INT./EXT.", u"EXT./INT.",
                                               u"I/E."};
    const QStringView trim = Text::trimmed(text);
    // Only the first few characters can decide: the longest prefix and the one after it.
    // Upper-casing the whole paragraph would make every keystroke cost the length of the
    // paragraph. Full mapping may grow a character, so keep a margin before cutting, and never
    // cut a surrogate pair in two.
    constexpr qsizetype lookAt = 16;
    qsizetype take = std::min(trim.size(), lookAt);
    if (take < trim.size() && trim[take - 1].isHighSurrogate())
        ++take;
    const QString upper = trim.first(take).toString().toUpper();
    const bool cut = take < trim.size();
    // The prefixes and the space are compared as whole characters: "INT." followed by a space
    // that carries a combining mark is not "INT." followed by a space. Whatever the cut leaves
    // at the end of `upper` lies past the characters compared.
    std::optional<QTextBoundaryFinder> characters;
    auto endsCharacter = [&](qsizetype at) {
        // Every prefix is ASCII, and an ASCII character after one always starts a character of
        // its own; only a mark or a joiner can continue one.
        if (at == upper.size() || upper[at].unicode() < 0x80)
            return true;
        if (!characters)
            characters.emplace(QTextBoundaryFinder::Grapheme, upper);
        characters->setPosition(at);
        return characters->isAtBoundary();
    };
    for (QStringView prefix : prefixes) {
        const qsizetype n = prefix.size();
        if (!upper.startsWith(prefix) || !endsCharacter(n))
            continue;
        if (upper.size() == n && !cut)
            return scene;
        if (upper.size() > n && upper[n] == u' ' && endsCharacter(n + 1))
            return scene;
    }
    return current;
}

size_t qHash(Element element, size_t seed) {
    return qHash(element.rawValue(), seed);
}
