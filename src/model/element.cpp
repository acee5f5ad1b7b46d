#include "model/element.h"

#include "base/text_util.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace {

// How `formatted` normalises a kind's text.
enum class Case : std::uint8_t { asTyped, capitals, parenthesised };

struct Rule {
    Element::Kind kind;
    QStringView raw;   // as the project file stores it
    QStringView title; // as menus name it
    Element::Kind next;
    Element::Kind nextOnTab;
    double left, right, gap;
    bool keepWithNext;
    Element::Alignment alignment = Element::Alignment::left;
    double dualLeft = 9, dualWidth = 198;
    Element::Speech speech = Element::Speech::none;
    bool holdsDualMark = false;
    bool holdsSceneNumber = false;
    bool completes = false;
    Case textCase = Case::asTyped;
    QStringView finalDraft = {};
    char16_t fountainMarker = 0;
    bool holdsLevel = false;
    bool holdsCentredMark = false;
    Element::Shown shown = Element::Shown::always;
    quint8 printedStyles = 0;
};

using E = Element;
// One row per kind, in the order of the kinds. Adding a kind is adding its row here.
constexpr Rule rules[] = {
    {.kind = E::scene,
     .raw = u"scene",
     .title = u"Scene Heading",
     .next = E::action,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = true,
     .holdsSceneNumber = true,
     .completes = true,
     .textCase = Case::capitals,
     .finalDraft = u"Scene Heading",
     .fountainMarker = u'.'},
    {.kind = E::action,
     .raw = u"action",
     .title = u"Action",
     .next = E::action,
     .nextOnTab = E::character,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = false,
     .finalDraft = u"Action",
     .fountainMarker = u'!',
     .holdsCentredMark = true},
    {.kind = E::character,
     .raw = u"character",
     .title = u"Character",
     .next = E::dialogue,
     .nextOnTab = E::dialogue,
     .left = 158,
     .right = 0,
     .gap = 12,
     .keepWithNext = true,
     .dualLeft = 54,
     .dualWidth = 162,
     .speech = E::Speech::cue,
     .holdsDualMark = true,
     .completes = true,
     .textCase = Case::capitals,
     .finalDraft = u"Character",
     .fountainMarker = u'@'},
    {.kind = E::dialogue,
     .raw = u"dialogue",
     .title = u"Dialogue",
     .next = E::action,
     .nextOnTab = E::parenthetical,
     .left = 72,
     .right = 108,
     .gap = 0,
     .keepWithNext = false,
     .speech = E::Speech::line,
     .finalDraft = u"Dialogue"},
    {.kind = E::parenthetical,
     .raw = u"parenthetical",
     .title = u"Parenthetical",
     .next = E::dialogue,
     .nextOnTab = E::transition,
     .left = 108,
     .right = 144,
     .gap = 0,
     .keepWithNext = true,
     .dualLeft = 27,
     .dualWidth = 162,
     .speech = E::Speech::line,
     .textCase = Case::parenthesised,
     .finalDraft = u"Parenthetical"},
    {.kind = E::transition,
     .raw = u"transition",
     .title = u"Transition",
     .next = E::scene,
     .nextOnTab = E::scene,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = false,
     .alignment = E::Alignment::right,
     .completes = true,
     .textCase = Case::capitals,
     .finalDraft = u"Transition",
     .fountainMarker = u'>'},
    // Tab leaves a shot for action and never makes one.
    {.kind = E::shot,
     .raw = u"shot",
     .title = u"Shot",
     .next = E::action,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = true,
     .textCase = Case::capitals,
     .finalDraft = u"Shot"},
    // An act or sequence heading; it keeps with what it heads when asked to print.
    {.kind = E::section,
     .raw = u"section",
     .title = u"Section",
     .next = E::scene,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = true,
     .fountainMarker = u'#',
     .holdsLevel = true,
     .shown = E::Shown::sections,
     .printedStyles = TextStyle::bold | TextStyle::underline},
    {.kind = E::synopsis,
     .raw = u"synopsis",
     .title = u"Synopsis",
     .next = E::action,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = false,
     .fountainMarker = u'=',
     .shown = E::Shown::synopses,
     .printedStyles = TextStyle::italic},
    {.kind = E::note,
     .raw = u"note",
     .title = u"Note",
     .next = E::action,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 12,
     .keepWithNext = false,
     .shown = E::Shown::notes,
     .printedStyles = TextStyle::italic},
    // A sung line: set as dialogue, in italics; Return goes on with the song.
    {.kind = E::lyric,
     .raw = u"lyric",
     .title = u"Lyric",
     .next = E::lyric,
     .nextOnTab = E::action,
     .left = 72,
     .right = 108,
     .gap = 0,
     .keepWithNext = false,
     .speech = E::Speech::line,
     .fountainMarker = u'~',
     .printedStyles = TextStyle::italic},
    // The page ends here; its text, if any, never prints.
    {.kind = E::pageBreak,
     .raw = u"pageBreak",
     .title = u"Page Break",
     .next = E::action,
     .nextOnTab = E::action,
     .left = 0,
     .right = 0,
     .gap = 0,
     .keepWithNext = false,
     .shown = E::Shown::never},
};

constexpr bool inOrder() {
    if (std::size(rules) != Element::everyKind().size())
        return false;
    for (size_t i = 0; i < std::size(rules); ++i)
        if (rules[i].kind != Element::everyKind()[i].kind())
            return false;
    for (size_t i = 0; i < Element::allCases().size(); ++i)
        if (Element::allCases()[i].kind() != Element::everyKind()[i].kind())
            return false;
    return true;
}
static_assert(inOrder(), "every kind has its row, in the order of the kinds");

const Rule& rule(Element e) {
    return rules[e.position()];
}

bool isParen(QChar c) {
    return c == u'(' || c == u')';
}

} // namespace

std::optional<Element> Element::fromRawValue(QStringView raw) {
    for (Element e : everyKind()) {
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
Element Element::previousOnTab() const {
    const Element from = m_kind == shot ? Element(action) : *this;
    for (Element e : allCases()) {
        if (e != shot && rule(e).nextOnTab == from.m_kind)
            return e;
    }
    return action;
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
Element::Alignment Element::alignment() const {
    return rule(*this).alignment;
}
double Element::dualLeft() const {
    return rule(*this).dualLeft;
}
double Element::dualWidth() const {
    return rule(*this).dualWidth;
}
Element::Speech Element::speech() const {
    return rule(*this).speech;
}
bool Element::holdsDualMark() const {
    return rule(*this).holdsDualMark;
}
bool Element::holdsSceneNumber() const {
    return rule(*this).holdsSceneNumber;
}
bool Element::holdsLevel() const {
    return rule(*this).holdsLevel;
}
bool Element::holdsColour() const {
    return *this == scene || *this == section;
}
bool Element::holdsCentredMark() const {
    return rule(*this).holdsCentredMark;
}
Element::Shown Element::shown() const {
    return rule(*this).shown;
}
quint8 Element::printedStyles() const {
    return rule(*this).printedStyles;
}
bool Element::completes() const {
    return rule(*this).completes;
}

Element Element::startedWith(QChar typed) const {
    // The parenthetical's own opening: its closing one comes when the paragraph is formatted.
    return m_kind == dialogue && typed == u'(' ? Element(parenthetical) : *this;
}

bool Element::capitalised() const {
    return rule(*this).textCase == Case::capitals;
}

QString Element::finalDraftName() const {
    return rule(*this).finalDraft.toString();
}

std::optional<Element> Element::fromFinalDraftName(QStringView name) {
    for (Element e : everyKind()) {
        if (!rule(e).finalDraft.isEmpty() &&
            rule(e).finalDraft.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return std::nullopt;
}

QChar Element::fountainMarker() const {
    return QChar(rule(*this).fountainMarker);
}

std::optional<Element> Element::fromFountainMarker(QChar marker) {
    if (marker.isNull())
        return std::nullopt;
    for (Element e : everyKind()) {
        if (rule(e).fountainMarker == marker.unicode())
            return e;
    }
    return std::nullopt;
}

QString Element::formatted(const QString& text) const {
    const QStringView trim = Text::trimmedWithNewlines(text);
    switch (rule(*this).textCase) {
    case Case::capitals:
        // QString::toUpper applies the full, locale-independent mapping (ß becomes SS).
        return trim.toString().toUpper();
    case Case::asTyped:
        return trim.toString();
    case Case::parenthesised:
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
