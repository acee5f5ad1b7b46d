/*
 * Turns a screenplay into the bytes of its JSON project file and back, and measures what a save
 * would take. Reading parses the bytes with Qt, looks for raw control characters, then walks the
 * values through one shared Reader whose first error stops further reading; only then are the
 * version, the paragraph rules and the size checked, in that order. Writing builds the text by
 * hand, and the size count repeats the writer's layout literal by literal, so a change to one
 * needs the same change in the other. Paragraphs' later members, the extended title page and style
 * runs each have their own helpers on both sides.
 */
#include "model/screenplay.h"

#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

const QString Screenplay::identifier = u"tools.orlithtools.orlithscripts.project"_s;
const QString Screenplay::fileExtension = u"orlithscript"_s;

namespace {

// Lets canonicallyEqual() skip normalising, since ASCII text has a single canonical form. The
// empty string counts as ASCII.
bool isAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

FileError readerError(const QString& what) {
    return FileError{FileError::readerError, what};
}

// 1-based line and column of a byte offset, for messages a user can act on.
QString position(const QByteArray& data, qsizetype offset) {
    offset = std::clamp<qsizetype>(offset, 0, data.size());
    qsizetype line = 1, lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (data[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return Screenplay::tr("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

// The offset of the first control character (U+0000 to U+001F) that stands unescaped inside a
// string. JSON forbids them there, but Qt's parser takes them; outside strings it lets through
// only the whitespace JSON allows. This reads every byte of a project on each open, so it goes
// 64 bytes at a time: a bit for each quote, backslash and control byte, the bits inside strings
// from a running XOR of the quote bits, and only blocks holding a backslash byte by byte.
std::optional<qsizetype> rawControlInString(QByteArrayView data) {
    using Block = unsigned char __attribute__((vector_size(16)));
    // One bit for each of 16 bytes of a comparison's result, in order.
    auto bits = [](auto lanes) -> quint64 {
#if defined(__SSE2__)
        // The mask takes the top bit of each lane. A comparison fills a lane with all ones or all
        // zeros, so that one bit tells the result.
        return quint64(unsigned(_mm_movemask_epi8((__m128i)lanes)));
#else
        // The same mask without SSE2, made from two halves of eight lanes each.
        quint64 half[2];
        std::memcpy(half, &lanes, 16);
        auto gather = [](quint64 h) {
            // The mask and shift leave one bit at position 8k for byte k. The multiplication moves
            // that bit to 56 + k, so the top byte of the product holds the eight results in order,
            // and the last shift brings them down.
            return ((h & 0x8080808080808080ULL) >> 7) * 0x0102040810204080ULL >> 56;
        };
        return gather(half[0]) | gather(half[1]) << 8;
#endif
    };
    const char* const text = data.data();
    const qsizetype n = data.size();
    qsizetype i = 0;
    bool inside = false;
    // The plain scanner, sharing `i` and `inside` with the block loop so that either can take over
    // from the other. It returns true with `i` on the offending byte, and false once `i` has
    // reached `stop`.
    auto oneByOne = [&](qsizetype stop) {
        for (; i < stop; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (!inside) {
                inside = c == '"';
            } else if (c == '"') {
                inside = false;
            } else if (c == '\\') {
                // Skips the escaped byte, so that an escaped quote does not end the string. When
                // the backslash is the last byte before `stop`, `i` ends one past `stop`; the
                // callers go on from `i` itself and never assume it equals `stop`.
                ++i;
            } else if (c < 0x20) {
                return true;
            }
        }
        return false;
    };
    // The subtraction is signed, so an `i` that an escape carried one past the end simply ends the
    // loop.
    while (n - i >= 64) {
        quint64 quote = 0, backslash = 0, control = 0;
        // Four groups of 16 lanes fill one 64-bit mask, with bit 16 * k + j standing for byte i +
        // 16 * k + j. The copy is there because the text need not be aligned for a vector.
        for (int k = 0; k < 4; ++k) {
            Block b;
            std::memcpy(&b, text + i + 16 * k, 16);
            quote |= bits(b == '"') << (16 * k);
            backslash |= bits(b == '\\') << (16 * k);
            control |= bits(b < 0x20) << (16 * k);
        }
        // With a backslash in the block, a quote may be an escaped one and the quote bits alone no
        // longer tell where strings end. The block is read byte by byte instead, which also leaves
        // `inside` right for the next one.
        if (backslash) {
            if (oneByOne(i + 64))
                return i;
            // `i` has already been moved by the scanner, so the length has to be tested again
            // before another block is loaded.
            continue;
        }
        // Bit k: an odd number of quotes up to byte k, i.e. byte k is inside a string.
        quint64 strings = quote;
        // After shifts by 1, 2, 4, 8, 16 and 32 each bit is the XOR of itself and every bit below
        // it. Quotes at bytes 2 and 5 give bits 2, 3 and 4: the opening quote counts as inside and
        // the closing one does not.
        for (int shift = 1; shift < 64; shift *= 2)
            strings ^= strings << shift;
        // The running XOR starts from zero, as if the block began outside a string. If it began
        // inside one, every answer is the opposite.
        if (inside)
            strings = ~strings;
        // The lowest set bit is the earliest byte, so the first offence in the file is the one
        // returned.
        if (const quint64 bad = control & strings)
            return i + std::countr_zero(bad);
        // The top bit is the state after the last byte: set when a string is still open there,
        // clear when byte 63 is its closing quote.
        inside = strings >> 63;
        i += 64;
    }
    // The tail of fewer than 64 bytes, where a whole block would read past the end.
    if (oneByOne(n))
        return i;
    return std::nullopt;
}

// Names a JSON type for a message. Reader::expect() uses it both for the value found and, through
// an empty value of the wanted type, for what should have been there.
QString typeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return Screenplay::tr("null");
    case QJsonValue::Bool:
        return Screenplay::tr("a boolean");
    case QJsonValue::Double:
        return Screenplay::tr("a number");
    case QJsonValue::String:
        return Screenplay::tr("a string");
    case QJsonValue::Array:
        return Screenplay::tr("an array");
    case QJsonValue::Object:
        return Screenplay::tr("an object");
    case QJsonValue::Undefined:
        break;
    }
    return Screenplay::tr("nothing");
}

// Walks the parsed value with the path of what it looks at, so a message names the member.
class Reader {
public:
    // Once set it stays: fail() keeps the first message, and expect() does nothing more. Callers
    // can therefore chain reads without testing each one, as long as they look here before using
    // the results.
    std::optional<FileError> error;

    // Looks up a member that has to be there; optional ones are looked up with constFind() by
    // their readers instead. On a missing key it returns a null value, and the expect() around the
    // call then returns at once because the error is set, so the null is not reported as a wrong
    // type too.
    QJsonValue member(const QJsonObject& object, const QString& path, QLatin1StringView key) {
        const auto it = object.constFind(key);
        if (it == object.constEnd()) {
            fail(Screenplay::tr(
                     "The project file is not in the right format: %1 has no member \"%2\".")
                     .arg(path, key));
            return {};
        }
        return *it;
    }

    // Calls `get` with the value only if nothing has failed so far and the type matches. The
    // result says just that `get` was called: an error that `get` itself raises has to be read
    // from `error`.
    template <class T>
    bool expect(const QJsonValue& v, const QString& path, QJsonValue::Type type, T&& get) {
        if (error)
            return false;
        if (v.type() != type) {
            fail(Screenplay::tr(
                     "The project file is not in the right format: %1 should be %2 but is %3.")
                     .arg(path, typeName(QJsonValue(type)), typeName(v)));
            return false;
        }
        get(v);
        return true;
    }

    // Later failures are dropped, because they may only follow from the first one.
    void fail(const QString& message) {
        if (!error)
            error = readerError(message);
    }
};

QJsonValue::Type objectType = QJsonValue::Object;

// The project file's name for each TitleField.
constexpr const char* titleMemberNames[titleFieldCount] = {
    "title", "author", "contact", "credit", "source", "draftDate", "copyright", "notes"};

// A whole number of at most 32 bits as the file holds it, or nothing (a fraction, one out of
// range): no run or style needs more.
std::optional<qint64> wholeNumber(const QJsonValue& v) {
    // toInteger() returns its argument when the value is no whole 64-bit number, so asking with
    // two different defaults shows that case. 7 gives 7 and 7; 2.5 gives 0 and 1 and is refused. A
    // single default could not be told from a real 0.
    const qint64 a = v.toInteger(0), b = v.toInteger(1);
    if (a != b || a < std::numeric_limits<qint32>::min() || a > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return a;
}

// Reads the list of style runs at `path` into `into`. A run whose start, length or style is no
// whole number in range is left out, and `badRun` hears its index.
template <class BadRun>
void readRuns(Reader& r, const QJsonValue& v, const QString& path, QList<StyleRun>& into,
              BadRun badRun) {
    // Stops at the first reader error, but goes on after a run that `badRun` was told of, so the
    // callback may be called several times for one list.
    r.expect(v, path, QJsonValue::Array, [&](const QJsonValue& list) {
        const QJsonArray array = list.toArray();
        into.reserve(into.size() + array.size());
        for (qsizetype k = 0; k < array.size() && !r.error; ++k) {
            const QString runAt = path + u"[%1]"_s.arg(k);
            r.expect(array[k], runAt, objectType, [&](const QJsonValue& item) {
                const QJsonObject run = item.toObject();
                // Filled by the callbacks below. An entry stays empty when its number is a
                // fraction or does not fit in 32 bits.
                std::optional<qint64> values[3];
                const QLatin1StringView keys[3] = {"start"_L1, "length"_L1, "style"_L1};
                for (int m = 0; m < 3; ++m) {
                    r.expect(r.member(run, runAt, keys[m]), runAt + u'.' + keys[m],
                             QJsonValue::Double,
                             [&](const QJsonValue& n) { values[m] = wholeNumber(n); });
                }
                // A missing or mistyped member is already reported as a format error; without this
                // return it would be passed to `badRun` as a value out of range as well.
                if (r.error)
                    return;
                // The style is stored in eight bits, so 256 would turn into 0 without this test.
                // Whether the bits name real styles, and whether the run fits its text, is checked
                // later, when the whole paragraph is known.
                if (!values[0] || !values[1] || !values[2] || *values[2] < 0 || *values[2] > 0xFF) {
                    badRun(k);
                    return;
                }
                into.append(StyleRun{*values[0], *values[1], quint8(*values[2])});
            });
        }
    });
}

// The members versions 2 and later may add to a paragraph: its style runs, its dual-dialogue
// mark and its own scene number, and from version 3 a section's level, a centred mark and a card's
// colour. A version-1 file that holds them (hand-edited, or written by a later program as version
// 1) has them read too: dropping them would lose what someone meant. A wrong type is a reader
// error; a value out of range sets `outOfRange` to what is wrong, naming paragraph `number`.
void readProductionMembers(Reader& r, const QJsonObject& o, const QString& at, qsizetype number,
                           ScriptLine& line, std::optional<QString>& outOfRange) {
    // These members are optional, so each is looked up here directly: Reader::member() would make
    // its absence an error. An absent one leaves the default in `line`.
    if (const auto it = o.constFind("centred"_L1); it != o.constEnd()) {
        r.expect(*it, at + u".centred"_s, QJsonValue::Bool,
                 [&](const QJsonValue& b) { line.centred = b.toBool(); });
    }
    if (const auto it = o.constFind("colour"_L1); it != o.constEnd()) {
        r.expect(*it, at + u".colour"_s, QJsonValue::Double, [&](const QJsonValue& n) {
            const std::optional<qint64> colour = wholeNumber(n);
            // 0 in the model means that a card has no colour, and the writer leaves the member out
            // then, so an explicit 0 in a file is out of range. Only the first such problem is
            // kept, which makes the message name the earliest paragraph at fault.
            if (colour && *colour >= 1 && *colour <= cardColourCount)
                line.colour = quint8(*colour);
            else if (!outOfRange)
                outOfRange = Screenplay::tr("paragraph %1 has a card colour that is not a whole "
                                            "number from 1 to %2")
                                 .arg(number)
                                 .arg(cardColourCount);
        });
    }
    if (const auto it = o.constFind("level"_L1); it != o.constEnd()) {
        r.expect(*it, at + u".level"_s, QJsonValue::Double, [&](const QJsonValue& n) {
            const std::optional<qint64> level = wholeNumber(n);
            // As with the colour, 0 stands for no level and cannot be written out in a file.
            if (level && *level >= 1 && *level <= 6)
                line.level = quint8(*level);
            else if (!outOfRange)
                outOfRange = Screenplay::tr("paragraph %1 has a level that is not a whole "
                                            "number from 1 to 6")
                                 .arg(number);
        });
    }
    if (const auto it = o.constFind("dualDialogue"_L1); it != o.constEnd()) {
        r.expect(*it, at + u".dualDialogue"_s, QJsonValue::Bool,
                 [&](const QJsonValue& b) { line.dualDialogue = b.toBool(); });
    }
    if (const auto it = o.constFind("sceneNumber"_L1); it != o.constEnd()) {
        r.expect(*it, at + u".sceneNumber"_s, QJsonValue::String,
                 [&](const QJsonValue& s) { line.sceneNumber = s.toString(); });
    }
    const auto it = o.constFind("styles"_L1);
    if (it == o.constEnd())
        return;
    // The callback gets a 0-based index, and the message counts runs from 1. The runs are only
    // collected here; decoded() checks them against the paragraph's text.
    readRuns(r, *it, at + u".styles"_s, line.styles, [&](qsizetype k) {
        if (!outOfRange) {
            outOfRange = Screenplay::tr("style run %1 of paragraph %2 has a start, length or "
                                        "style that is not a whole number in range")
                             .arg(k + 1)
                             .arg(number);
        }
    });
}

// What is wrong with the style runs of `line`, paragraph `number`, which StyleRuns::valid
// refused.
QString runProblem(const ScriptLine& line, qsizetype number) {
    // Where the run before ended. The tests go through the runs in order, so the message names the
    // first one at fault.
    qsizetype end = 0;
    for (qsizetype k = 0; k < line.styles.size(); ++k) {
        const StyleRun& run = line.styles[k];
        if (run.styles == 0 || (run.styles & ~TextStyle::all)) {
            return Screenplay::tr(
                       "style run %1 of paragraph %2 has no style or one that does not exist")
                .arg(k + 1)
                .arg(number);
        }
        // Comparing with the size less the length avoids adding two numbers taken from the file.
        // In a text of 10, a run from 8 of length 3 is refused because 8 > 7, while one from 7 may
        // end exactly at the end of the text.
        if (run.start < 0 || run.length <= 0 || run.start > line.text.size() - run.length) {
            return Screenplay::tr(
                       "style run %1 of paragraph %2 is empty or reaches outside its text")
                .arg(k + 1)
                .arg(number);
        }
        // Equal is allowed: a run from 0 of length 4 may be followed by one from 4. Normalising
        // joins such neighbours when their styles are the same.
        if (run.start < end) {
            return Screenplay::tr(
                       "style run %1 of paragraph %2 starts before the run before it ends")
                .arg(k + 1)
                .arg(number);
        }
        end = run.start + run.length;
    }
    // A general message for a refusal that none of the tests above can explain.
    return Screenplay::tr("the style runs of paragraph %1 do not fit its text").arg(number);
}

// The members a title page holds beyond its title, author, contact and switch, which files of
// version 3 add; read from any version, as the paragraphs' later members are. A run list that
// breaks the rules sets `outOfRange`.
void readTitleMembers(Reader& r, const QJsonObject& page, TitlePage& out,
                      std::optional<QString>& outOfRange) {
    const QString at = u"titlePage"_s;
    // A list of runs, checked against `text` once all is read.
    auto runs = [&](const QJsonValue& v, const QString& path, QList<StyleRun>& into) {
        // Out of any range a run can take: one no text can hold.
        readRuns(r, v, path, into, [&](qsizetype) { into.append(StyleRun{-1, 0, 0}); });
    };
    // Starts at the credit because decoded() has already read the title, author and contact as
    // required members. This relies on those three coming first in TitleField.
    for (int f = int(TitleField::credit); f < titleFieldCount; ++f) {
        const QLatin1StringView key(titleMemberNames[f]);
        if (const auto it = page.constFind(key); it != page.constEnd()) {
            r.expect(*it, at + u'.' + key, QJsonValue::String,
                     [&](const QJsonValue& v) { out.text(TitleField(f)) = v.toString(); });
        }
    }
    if (const auto it = page.constFind("styles"_L1); it != page.constEnd()) {
        r.expect(*it, at + u".styles"_s, objectType, [&](const QJsonValue& v) {
            const QJsonObject styles = v.toObject();
            for (auto m = styles.constBegin(); m != styles.constEnd() && !r.error; ++m) {
                // The position of the name in the table is also its TitleField and its index in
                // `styles`, which is why the iterator is turned into an index below.
                const auto name =
                    std::find_if(std::begin(titleMemberNames), std::end(titleMemberNames),
                                 [&](const char* n) { return m.key() == QLatin1StringView(n); });
                // A name that is no field is an error here, since its runs would have no text to
                // belong to.
                if (name == std::end(titleMemberNames)) {
                    r.fail(Screenplay::tr("The project file is not in the right format: "
                                          "titlePage.styles names \"%1\", which is no field of "
                                          "the title page.")
                               .arg(m.key()));
                    return;
                }
                runs(m.value(), at + u".styles."_s + m.key(),
                     out.styles[size_t(name - std::begin(titleMemberNames))]);
            }
        });
    }
    if (const auto it = page.constFind("others"_L1); it != page.constEnd()) {
        r.expect(*it, at + u".others"_s, QJsonValue::Array, [&](const QJsonValue& v) {
            const QJsonArray entries = v.toArray();
            for (qsizetype i = 0; i < entries.size() && !r.error; ++i) {
                const QString entryAt = at + u".others[%1]"_s.arg(i);
                r.expect(entries[i], entryAt, objectType, [&](const QJsonValue& item) {
                    const QJsonObject o = item.toObject();
                    TitleEntry e;
                    // An entry needs both its key and its text, and only the styles may be left
                    // out.
                    r.expect(r.member(o, entryAt, "key"_L1), entryAt + u".key"_s,
                             QJsonValue::String,
                             [&](const QJsonValue& k) { e.key = k.toString(); });
                    r.expect(r.member(o, entryAt, "text"_L1), entryAt + u".text"_s,
                             QJsonValue::String,
                             [&](const QJsonValue& t) { e.text = t.toString(); });
                    if (const auto st = o.constFind("styles"_L1); st != o.constEnd())
                        runs(*st, entryAt + u".styles"_s, e.styles);
                    out.others.append(std::move(e));
                });
            }
        });
    }
    // Runs are checked only after everything is read, because a styles member can only be measured
    // once the text it belongs to is known.
    if (r.error || outOfRange)
        return;
    // Every run inside its text, then normalised as a paragraph's are.
    auto check = [&](QList<StyleRun>& list, const QString& text, const QString& name) {
        if (list.isEmpty())
            return true;
        if (!StyleRuns::valid(list, text.size())) {
            outOfRange = Screenplay::tr("the emphasis of the %1 on the title page reaches outside "
                                        "its text or has no style")
                             .arg(name);
            return false;
        }
        // Validity comes first, since normalising and widening to whole characters work on runs
        // that lie inside the text.
        list =
            StyleRuns::onWholeCharacters(StyleRuns::normalised(std::move(list), text.size()), text);
        return true;
    };
    for (int f = 0; f < titleFieldCount; ++f) {
        if (!check(out.styles[size_t(f)], out.text(TitleField(f)),
                   QString::fromLatin1(titleMemberNames[f])))
            return;
    }
    for (TitleEntry& e : out.others) {
        // A key of only blanks is refused like an empty one. This comes before the entry's runs
        // are checked, because their message quotes the key.
        if (Text::trimmed(e.key).isEmpty() || containsNewline(e.key)) {
            outOfRange = Screenplay::tr("a field of the title page has an empty name or one "
                                        "that holds a line break");
            return;
        }
        if (!check(e.styles, e.text, u"“%1”"_s.arg(e.key)))
            return;
    }
}

} // namespace

bool canonicallyEqual(const QString& a, const QString& b) {
    // Identical strings are by far the cheapest case to settle, so they are tested before anything
    // is scanned or normalised.
    if (a == b)
        return true;
    // Distinct ASCII texts are never equivalent; only other texts need normalising.
    if (isAscii(a) && isAscii(b))
        return false;
    // Decomposing both sides makes spellings of one character compare equal: U+00E9 becomes "e"
    // followed by U+0301, the same as a text already written that way.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

const QString TitlePage::defaultCredit = u"Written by"_s;

// Reuses the const overload so that the mapping from field to member stands in one place. Without
// std::as_const the call would choose this function again and never end. The cast only gives back
// the write access that the caller's non-const object already had.
QString& TitlePage::text(TitleField field) {
    return const_cast<QString&>(std::as_const(*this).text(field));
}

const QString& TitlePage::text(TitleField field) const {
    switch (field) {
    case TitleField::title:
        return title;
    case TitleField::author:
        return author;
    case TitleField::contact:
        return contact;
    case TitleField::credit:
        return credit;
    case TitleField::source:
        return source;
    case TitleField::draftDate:
        return draftDate;
    case TitleField::copyright:
        return copyright;
    // The notes are returned after the switch, so every path gives a reference even though the
    // switch has no default.
    case TitleField::notes:
        break;
    }
    return notes;
}

// Decides between the two ways encoded() writes the title page, and makes the version 3. The
// `enabled` switch plays no part, since the plain form holds it too.
bool TitlePage::extended() const {
    if (!others.isEmpty())
        return true;
    for (int f = 0; f < titleFieldCount; ++f) {
        // Emphasis counts on any field, but text only on those after the contact: a plain title
        // stays in the short form, and the same title with a style run does not.
        if (!styles[size_t(f)].isEmpty() ||
            (f > int(TitleField::contact) && !text(TitleField(f)).isEmpty()))
            return true;
    }
    return false;
}

namespace {

// A JSON string as Qt's JSON writer spells it: UTF-8, with \" \\ \b \f \n \r \t, other
// control characters and lone surrogates as lower-case \u escapes.
void appendJsonString(QByteArray& out, QStringView text) {
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes for each UTF-16 unit, and the quotes.
    const qsizetype at = out.size();
    out.resize(at + 6 * text.size() + 2);
    char* o = out.data() + at;
    auto escape = [&](char16_t u) {
        *o++ = '\\';
        *o++ = 'u';
        *o++ = hex[(u >> 12) & 0xF];
        *o++ = hex[(u >> 8) & 0xF];
        *o++ = hex[(u >> 4) & 0xF];
        *o++ = hex[u & 0xF];
    };
    *o++ = '"';
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            char e = 0;
            switch (u) {
            case u'"':
                e = '"';
                break;
            case u'\\':
                e = '\\';
                break;
            case u'\b':
                e = 'b';
                break;
            case u'\f':
                e = 'f';
                break;
            case u'\n':
                e = 'n';
                break;
            case u'\r':
                e = 'r';
                break;
            case u'\t':
                e = 't';
                break;
            default:
                break;
            }
            if (e) {
                *o++ = '\\';
                *o++ = e;
            } else if (u < 0x20) {
                escape(u);
            } else {
                *o++ = char(u);
            }
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // Takes the second unit of the pair too, so the loop does not meet it again as a lone
            // surrogate. D83D DE00 is U+1F600 and becomes the bytes F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(u, *p++);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            escape(u);
        } else {
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    *o++ = '"';
    // Cuts off the part of the worst-case room that was not used.
    out.truncate(o - out.constData());
}

// What appendJsonString adds for `text`.
qsizetype jsonStringSize(QStringView text) {
    // The two quotes. The branches below have to follow appendJsonString() case by case: "a", a
    // quote, a newline and "é" count 1 + 2 + 2 + 2, which makes 9 with the quotes.
    qsizetype size = 2;
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p != end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            if (u >= 0x20)
                size += u == u'"' || u == u'\\' ? 2 : 1;
            else
                size += u == u'\b' || u == u'\f' || u == u'\n' || u == u'\r' || u == u'\t' ? 2 : 6;
        } else if (u < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            // The pair's second unit is consumed here as in the writer, so four bytes cover both.
            ++p;
            size += 4;
        } else {
            size += QChar::isSurrogate(u) ? 6 : 3;
        }
    }
    return size;
}

// The characters a number takes in the file, a minus sign included.
qsizetype digits(qint64 n) {
    return QByteArray::number(n).size();
}

// Style runs as a member's array value, its brackets at `indent` spaces.
void appendRuns(QByteArray& out, const QList<StyleRun>& runs, int indent) {
    // Entries stand four spaces deeper than the brackets and their members eight, with the members
    // in key order: length, start, style. Nothing follows the closing bracket, so the caller can
    // add a comma or a newline.
    const QByteArray pad(indent, ' ');
    out += "[\n";
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const StyleRun& run = runs[k];
        out += pad + "    {\n" + pad + "        \"length\": " + QByteArray::number(run.length);
        out += ",\n" + pad + "        \"start\": " + QByteArray::number(run.start);
        out += ",\n" + pad + "        \"style\": " + QByteArray::number(run.styles);
        out += "\n" + pad + (k + 1 < runs.size() ? "    },\n" : "    }\n");
    }
    out += pad + "]";
}

// The members of a title page that holds more than a plain title, author and contact, from
// the line after its opening brace, keys sorted; the plain page is written inline by encoded().
void appendExtendedTitlePage(QByteArray& out, const TitlePage& page) {
    // Each member and its value, written after the key.
    QList<std::pair<QByteArray, std::function<void()>>> members;
    // The title, author and contact are written even when empty, because decoded() requires them;
    // the others only when they hold text. The stored function keeps a reference into `page`,
    // which outlives the list.
    auto text = [&](TitleField f) {
        const QString& t = page.text(f);
        if (f <= TitleField::contact || !t.isEmpty())
            members.append({titleMemberNames[int(f)], [&out, &t] { appendJsonString(out, t); }});
    };
    for (int f = 0; f < titleFieldCount; ++f)
        text(TitleField(f));
    members.append({"enabled", [&] { out += page.enabled ? "true" : "false"; }});
    if (!page.others.isEmpty()) {
        // Only registered here and run in the last loop, once the members are sorted, so the value
        // lands right behind its key. Within an entry the order is key, styles, text, again
        // sorted.
        members.append({"others", [&] {
                            out += "[\n";
                            for (qsizetype i = 0; i < page.others.size(); ++i) {
                                const TitleEntry& e = page.others[i];
                                out += "            {\n                \"key\": ";
                                appendJsonString(out, e.key);
                                if (!e.styles.isEmpty()) {
                                    out += ",\n                \"styles\": ";
                                    appendRuns(out, e.styles, 16);
                                }
                                out += ",\n                \"text\": ";
                                appendJsonString(out, e.text);
                                out += i + 1 < page.others.size() ? "\n            },\n"
                                                                  : "\n            }\n";
                            }
                            out += "        ]";
                        }});
    }
    // Name and field index of each field with emphasis. The names are sorted because the nested
    // object promises sorted keys as well, and the index still finds the runs afterwards.
    QList<std::pair<QByteArray, int>> styled;
    for (int f = 0; f < titleFieldCount; ++f) {
        if (!page.styles[size_t(f)].isEmpty())
            styled.append({titleMemberNames[f], f});
    }
    if (!styled.isEmpty()) {
        std::sort(styled.begin(), styled.end());
        members.append({"styles", [&] {
                            out += "{\n";
                            for (qsizetype i = 0; i < styled.size(); ++i) {
                                out += "            \"" + styled[i].first + "\": ";
                                appendRuns(out, page.styles[size_t(styled[i].second)], 12);
                                out += i + 1 < styled.size() ? ",\n" : "\n";
                            }
                            out += "        }";
                        }});
    }
    // TitleField order is not alphabetical ("title" comes first there), so the members are put in
    // key order here. Only the names are compared, since functions have no order.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < members.size(); ++i) {
        out += "        \"" + members[i].first + "\": ";
        // Writes the value into `out`, directly after the key added on the line above.
        members[i].second();
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
}

} // namespace

namespace {

// The opening of a paragraph that has production members, up to its text: they stand only
// where they hold something, so a project without them stays as version 1 wrote it.
Q_NEVER_INLINE void appendProductionLine(QByteArray& out, const ScriptLine& line,
                                         const QByteArray& element) {
    // The members follow in alphabetical order: centred, colour, dualDialogue, element, level,
    // sceneNumber, styles, text. A new member has to be put in at its sorted place and counted in
    // encodedSize().
    out += "        {\n";
    if (line.centred)
        out += "            \"centred\": true,\n";
    if (line.colour != 0) {
        out += "            \"colour\": ";
        out += QByteArray::number(line.colour);
        out += ",\n";
    }
    if (line.dualDialogue)
        out += "            \"dualDialogue\": true,\n";
    out += "            \"element\": \"";
    out += element;
    out += "\",\n";
    if (line.level != 0) {
        out += "            \"level\": ";
        out += QByteArray::number(line.level);
        out += ",\n";
    }
    if (!line.sceneNumber.isEmpty()) {
        out += "            \"sceneNumber\": ";
        appendJsonString(out, line.sceneNumber);
        out += ",\n";
    }
    if (!line.styles.isEmpty()) {
        // The same layout as appendRuns() gives at 12 spaces, followed by a comma because the text
        // always comes after it.
        out += "            \"styles\": [\n";
        for (qsizetype k = 0; k < line.styles.size(); ++k) {
            const StyleRun& run = line.styles[k];
            out += "                {\n                    \"length\": ";
            out += QByteArray::number(run.length);
            out += ",\n                    \"start\": ";
            out += QByteArray::number(run.start);
            out += ",\n                    \"style\": ";
            out += QByteArray::number(run.styles);
            out += k + 1 < line.styles.size() ? "\n                },\n" : "\n                }\n";
        }
        out += "            ],\n";
    }
    // Ends right after the key. encoded() adds the text itself and closes the object, as it does
    // for a plain paragraph.
    out += "            \"text\": ";
}

} // namespace

QByteArray Screenplay::encoded() const {
    // Written directly, byte for byte what QJsonDocument::toJson(Indented) gives for the same
    // value (keys sorted: the order the file promises), at a fraction of the cost of building
    // QJsonObjects for every paragraph.
    QByteArray out;
    // Only an estimate to save reallocations. It need not be exact, since the array grows when it
    // falls short; encodedSize() gives the exact count.
    qsizetype size =
        256 + titlePage.title.size() + titlePage.author.size() + titlePage.contact.size();
    for (const ScriptLine& line : lines)
        size += 96 + line.text.size() * 3 / 2 + line.styles.size() * 128;
    out.reserve(size);

    out += "{\n    \"lines\": [\n";
    // Whether anything needs version 2 or 3: requiredVersion(), found on the way.
    bool production = showSceneNumbers;
    // Anything that sets this needs version 3, while `production` alone needs version 2.
    bool outline = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Indexed by Element::position(), so the order has to match that of the kinds, and
        // elementSizes in encodedSize() has to list the lengths in the same order.
        static const QByteArray raw[] = {"scene",         "action",     "character", "dialogue",
                                         "parenthetical", "transition", "shot",      "section",
                                         "synopsis",      "note",       "lyric",     "pageBreak"};
        const ScriptLine& line = lines[i];
        // The kinds from the section onwards in the table above all need version 3, lyrics and
        // page breaks included.
        if (line.element.position() >= Element::section || line.centred || line.colour != 0)
            outline = true;
        // A plain paragraph, by far the simplest to write: its two members go out as fixed text
        // around the kind and the text.
        if (!line.dualDialogue && line.sceneNumber.isEmpty() && line.styles.isEmpty() &&
            !line.centred && line.level == 0 && line.colour == 0) {
            out += "        {\n            \"element\": \"";
            out += raw[line.element.position()];
            out += "\",\n            \"text\": ";
        } else {
            production = true;
            // Omitted text is kept as a style bit, so it can only be found by going through the
            // runs.
            for (const StyleRun& run : line.styles)
                outline = outline || (run.styles & TextStyle::hidden);
            appendProductionLine(out, line, raw[line.element.position()]);
        }
        appendJsonString(out, line.text);
        out += i + 1 < lines.size() ? "\n        },\n" : "\n        }\n";
    }
    // An extended title page needs version 3 whatever the paragraphs hold, so the version is part
    // of the literal and the two flags are not consulted.
    if (titlePage.extended()) {
        out += showSceneNumbers ? "    ],\n    \"showSceneNumbers\": true,\n    \"titlePage\": {\n"
                                : "    ],\n    \"titlePage\": {\n";
        appendExtendedTitlePage(out, titlePage);
        out += "    },\n    \"version\": 3\n}\n";
        return out;
    }
    // The plain title page has four members in key order: author, contact, enabled, title. They
    // are written in place, with the switch and the key after it joined into one literal.
    out += showSceneNumbers ? "    ],\n    \"showSceneNumbers\": true,\n    \"titlePage\": {\n"
                              "        \"author\": "
                            : "    ],\n    \"titlePage\": {\n        \"author\": ";
    appendJsonString(out, titlePage.author);
    out += ",\n        \"contact\": ";
    appendJsonString(out, titlePage.contact);
    out += titlePage.enabled ? ",\n        \"enabled\": true,\n        \"title\": "
                             : ",\n        \"enabled\": false,\n        \"title\": ";
    appendJsonString(out, titlePage.title);
    out += "\n    },\n    \"version\": ";
    // The higher need wins. A project with only a dual-dialogue mark is written as 2, one that
    // also has a section as 3, and one with neither and no printed scene numbers as 1.
    out += outline ? "3" : production ? "2" : "1";
    out += "\n}\n";
    return out;
}

// Gives the size of encoded() without building it, so that limits can be tested cheaply. It has to
// be exact, because sizeProblem() compares it with the limit.
qsizetype Screenplay::encodedSize() const {
    // Each count is the length of the literal encoded() writes at that place.
    static constexpr qsizetype elementSizes[] = {5, 6, 9, 8, 13, 10, 4, 7, 8, 4, 5, 9};
    // The opening brace and the line that starts the "lines" array.
    qsizetype size = 17;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        // The opening brace line, the element key, the kind, the end of that line and the text
        // key. For the last paragraph, action with the text "Hi", this is 10 + 24 + 6 + 3 + 20 =
        // 63; the quoted text adds 4 and the closing 11, which gives 78.
        size += 10 + 24 + elementSizes[line.element.position()] + 3 + 20;
        if (line.dualDialogue)
            size += 34;
        if (line.centred)
            size += 29;
        if (line.level != 0)
            size += 21 + digits(line.level) + 2;
        // The key with its indentation, the digits, then a comma and a newline. The other optional
        // members are counted the same way.
        if (line.colour != 0)
            size += 22 + digits(line.colour) + 2;
        if (!line.sceneNumber.isEmpty())
            size += 27 + jsonStringSize(line.sceneNumber) + 2;
        if (!line.styles.isEmpty()) {
            // The line that opens the array and the line that closes it.
            size += 24 + 15;
            for (qsizetype k = 0; k < line.styles.size(); ++k) {
                const StyleRun& run = line.styles[k];
                // The three keys with what stands around them and their numbers, then the closing
                // brace, which is one byte longer when a comma follows.
                size += 48 + digits(run.length) + 31 + digits(run.start) + 31 + digits(run.styles) +
                        (k + 1 < line.styles.size() ? 20 : 19);
            }
        }
        // Between paragraphs the closing brace takes a comma, so each one but the last ends in 12
        // bytes and the last in 11.
        size += jsonStringSize(line.text) + (i + 1 < lines.size() ? 12 : 11);
    }
    if (titlePage.extended()) {
        // Rare and small next to the paragraphs: counted by writing it.
        QByteArray page;
        appendExtendedTitlePage(page, titlePage);
        // 56 or 26 bytes end the array and open the title page, with or without the
        // showSceneNumbers member; the final 26 close the page and write the version.
        return size + (showSceneNumbers ? 56 : 26) + page.size() + 26;
    }
    // The same opening as for the extended page, plus 18 bytes for the author key.
    size += showSceneNumbers ? 74 : 44;
    size += jsonStringSize(titlePage.author) + 21 + jsonStringSize(titlePage.contact);
    size += titlePage.enabled ? 44 : 45;
    // The 1 is the version's digit. Versions 1 to 3 all take one, so the count does not need to
    // know which of them will be written.
    size += jsonStringSize(titlePage.title) + 23 + 1 + 3;
    return size;
}

// Returns the message for the first limit that is exceeded, or nothing when the screenplay can be
// saved. The cheap counts come first, and they can name the paragraph or field at fault, which the
// total size cannot.
std::optional<QString> Screenplay::sizeProblem() const {
    if (lines.size() > maxParagraphs)
        return tooLarge();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Lengths are in UTF-16 units, so a character outside the basic plane counts as two. A
        // text of exactly the maximum is accepted.
        if (const qsizetype n = lines[i].text.size(); n > maxParagraphLength) {
            return Screenplay::tr(
                       "The screenplay is too large: paragraph %1 holds %2 characters, and a "
                       "paragraph can hold at most %3.")
                .arg(i + 1)
                .arg(n)
                .arg(maxParagraphLength);
        }
    }
    // Holds pointers to the texts rather than copies. They stay valid because the title page is
    // not changed while the list lives.
    QList<std::pair<QString, const QString*>> fields = {
        {Screenplay::tr("title"), &titlePage.title},
        {Screenplay::tr("author"), &titlePage.author},
        {Screenplay::tr("contact"), &titlePage.contact},
        {Screenplay::tr("credit"), &titlePage.credit},
        {Screenplay::tr("source"), &titlePage.source},
        {Screenplay::tr("draft date"), &titlePage.draftDate},
        {Screenplay::tr("copyright"), &titlePage.copyright},
        {Screenplay::tr("notes"), &titlePage.notes},
    };
    // The extra entries have no fixed name, so the message quotes their key.
    for (const TitleEntry& e : titlePage.others)
        fields.append({Screenplay::tr("“%1”").arg(e.key), &e.text});
    for (const auto& [name, text] : fields) {
        if (text->size() > maxParagraphLength) {
            return Screenplay::tr(
                       "The screenplay is too large: the %1 of its title page holds %2 characters, "
                       "and a field of the title page can hold at most %3.")
                .arg(name)
                .arg(text->size())
                .arg(maxParagraphLength);
        }
    }
    if (const qsizetype size = encodedSize(); size > maxFileSize)
        return tooLarge(size);
    return std::nullopt;
}

QString Screenplay::tooLarge(qsizetype size) {
    const double mb = 1024 * 1024;
    // A negative size means that none was measured, as when there are too many paragraphs to go
    // on, so the message gives only the limit.
    if (size < 0) {
        return tr("The screenplay is too large: saved as a project it would take more than %1 MB, "
                  "the most a project can hold.")
            .arg(maxFileSize / mb);
    }
    // Rounded up, so a size just over the limit never reads as the limit itself.
    return tr("The screenplay is too large: saved as a project it would take %1 MB, and a "
              "project can hold at most %2 MB.")
        .arg(std::ceil(double(size) / mb * 10) / 10, 0, 'f', 1)
        .arg(maxFileSize / mb);
}

// Checks run from the outside in: JSON syntax, the types and names of the members, the version,
// the rules for paragraphs and title page, and the size. Each step relies on those before it, and
// the first failure is returned.
Result<Screenplay> Screenplay::decoded(const QByteArray& data, Limits limits) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    const bool parsed = parseError.error == QJsonParseError::NoError;
    // Whichever fault comes first is the one reported, as a parser would.
    if (const std::optional<qsizetype> control =
            rawControlInString(parsed ? QByteArrayView(data)
                                      : QByteArrayView(data).first(std::clamp<qsizetype>(
                                            parseError.offset, 0, data.size())))) {
        // Reached also when Qt accepted the data. When Qt refused it, only the bytes before its
        // error are searched, so a control character found there really comes first.
        return readerError(
            tr("The project file is not valid JSON: %1 at %2.")
                .arg(tr("unescaped control character in string"), position(data, *control)));
    }
    if (!parsed) {
        return readerError(tr("The project file is not valid JSON: %1 at %2.")
                               .arg(parseError.errorString(), position(data, parseError.offset)));
    }
    if (!doc.isObject()) {
        return readerError(
            tr("The project file is not in the right format: the top level should be an "
               "object but is %1.")
                .arg(doc.isArray() ? tr("an array") : typeName(QJsonValue())));
    }

    // Shared by all the reads below. After its first error the remaining ones do nothing, so
    // `error` is looked at once, after the last of them.
    Reader r;
    Screenplay result;
    const QJsonObject root = doc.object();
    const QString top = tr("the project");
    // A production member's value that breaks the paragraphs' rules (a run outside its text, a
    // style that does not exist): the paragraphs are invalid, said once the version is known.
    std::optional<QString> outOfRange;
    // More paragraphs than any project holds: refused before they are converted.
    bool tooMany = false;
    // Read before the paragraphs, whose count is only judged for versions this program knows.
    qint64 fileVersion = 1;
    // The same for the title page's emphasis and entries.
    std::optional<QString> titleProblem;

    // Optional, unlike the three members after it; without it the default of the model stands.
    if (const auto it = root.constFind("showSceneNumbers"_L1); it != root.constEnd()) {
        r.expect(*it, u"showSceneNumbers"_s, QJsonValue::Bool,
                 [&](const QJsonValue& b) { result.showSceneNumbers = b.toBool(); });
    }

    r.expect(r.member(root, top, "version"_L1), u"version"_s, QJsonValue::Double,
             [&](const QJsonValue& v) {
                 // A whole number in range, whatever way it was written (1, 1.0, 1e0).
                 const qint64 a = v.toInteger(0), b = v.toInteger(1);
                 // The two defaults differ only for a value that is no whole 64-bit number, such
                 // as 1.5, as in wholeNumber(). The full 64 bits are kept here, so that a very
                 // high version is still reported as a newer one.
                 if (a != b) {
                     r.fail(tr("The project file is not in the right format: version %1 is "
                               "not a whole number that fits in 64 bits.")
                                .arg(v.toDouble()));
                 }
                 fileVersion = a;
             });

    r.expect(r.member(root, top, "titlePage"_L1), u"titlePage"_s, objectType,
             [&](const QJsonValue& v) {
                 const QJsonObject page = v.toObject();
                 const QString at = u"titlePage"_s;
                 auto text = [&](QLatin1StringView key, QString& out) {
                     r.expect(r.member(page, at, key), at + u'.' + key, QJsonValue::String,
                              [&](const QJsonValue& s) { out = s.toString(); });
                 };
                 text("title"_L1, result.titlePage.title);
                 text("author"_L1, result.titlePage.author);
                 text("contact"_L1, result.titlePage.contact);
                 r.expect(r.member(page, at, "enabled"_L1), at + u".enabled"_s, QJsonValue::Bool,
                          [&](const QJsonValue& b) { result.titlePage.enabled = b.toBool(); });
                 // The four members read above are all required, so more than four means that
                 // there are others to look for.
                 if (page.size() > 4)
                     readTitleMembers(r, page, result.titlePage, titleProblem);
             });

    r.expect(r.member(root, top, "lines"_L1), u"lines"_s, QJsonValue::Array,
             [&](const QJsonValue& v) {
                 const QJsonArray array = v.toArray();
                 // With a version outside the known range the list is read on, so that the message
                 // below can be about the version instead of the size.
                 if (limits == Limits::savable && array.size() > maxParagraphs &&
                     fileVersion >= 1 && fileVersion <= newestVersion) {
                     tooMany = true;
                     return;
                 }
                 // Drops whatever a new Screenplay starts with, so the result holds the file's
                 // paragraphs only.
                 result.lines.clear();
                 result.lines.reserve(array.size());
                 for (qsizetype i = 0; i < array.size() && !r.error; ++i) {
                     const QString at = u"lines[%1]"_s.arg(i);
                     ScriptLine line;
                     r.expect(array[i], at, objectType, [&](const QJsonValue& item) {
                         const QJsonObject o = item.toObject();
                         r.expect(r.member(o, at, "element"_L1), at + u".element"_s,
                                  QJsonValue::String, [&](const QJsonValue& s) {
                                      const QString raw = s.toString();
                                      // A kind that is not known is a format error and ends the
                                      // reading; it is not replaced by a default kind.
                                      if (auto e = Element::fromRawValue(raw)) {
                                          line.element = *e;
                                      } else {
                                          r.fail(tr("The project file is not in the right "
                                                    "format: %1.element \"%2\" is not a "
                                                    "paragraph kind.")
                                                     .arg(at, raw));
                                      }
                                  });
                         r.expect(r.member(o, at, "text"_L1), at + u".text"_s, QJsonValue::String,
                                  [&](const QJsonValue& s) { line.text = s.toString(); });
                         // A paragraph of version 1 holds its two members only.
                         if (o.size() > 2)
                             readProductionMembers(r, o, at, i + 1, line, outOfRange);
                     });
                     // Appended even when the paragraph failed. That does no harm, because the
                     // whole result is dropped when `error` is set.
                     result.lines.append(std::move(line));
                 }
             });

    if (r.error)
        return *r.error;
    // Every version reads into the same model; the next write picks the version again.
    if (fileVersion < 1) {
        return FileError{FileError::readerError,
                         tr("The file is not a valid project: its version is %1, and project "
                            "versions start at 1.")
                             .arg(fileVersion)};
    }
    if (fileVersion > newestVersion)
        return FileError{FileError::fileReadUnknown,
                         tr("This project needs a newer version of OrlithScripts.")};
    // Has to come before the paragraphs are looked at, since the list was never read in this case.
    if (tooMany)
        return FileError{FileError::fileReadCorruptFile, tooLarge()};
    // A paragraph that breaks the rules, said with its number as a writer counts.
    const auto badParagraph = [](const QString& why) {
        return FileError{FileError::fileReadCorruptFile,
                         tr("The project contains invalid screenplay paragraphs: %1.").arg(why)};
    };
    if (result.lines.isEmpty())
        return badParagraph(tr("it has none, and a screenplay has at least one"));
    // Found while reading, but held back until here so that a project from a newer version is
    // reported as such and not as invalid.
    if (outOfRange)
        return badParagraph(*outOfRange);
    if (titleProblem)
        return FileError{FileError::fileReadCorruptFile,
                         tr("The project contains an invalid title page: %1.").arg(*titleProblem)};
    // From here on the types are right and the rules between members are checked. The first
    // paragraph that breaks one ends the loop, and messages count from 1.
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        ScriptLine& line = result.lines[i];
        const qsizetype n = i + 1;
        // A paragraph is one line of text by definition of the model, so a line break inside it
        // would have to be a second paragraph.
        if (containsNewline(line.text))
            return badParagraph(tr("paragraph %1 holds a line break").arg(n));
        if (line.dualDialogue && !line.element.holdsDualMark()) {
            return badParagraph(
                tr("paragraph %1 is marked as dual dialogue, which only a character cue can be")
                    .arg(n));
        }
        if (line.level != 0 && !line.element.holdsLevel()) {
            return badParagraph(
                tr("paragraph %1 has a level, which only a section can have").arg(n));
        }
        if (line.colour != 0 && !line.element.holdsColour()) {
            return badParagraph(tr("paragraph %1 has a card colour, which only a scene heading "
                                   "or a section can have")
                                    .arg(n));
        }
        if (line.centred && !line.element.holdsCentredMark()) {
            return badParagraph(
                tr("paragraph %1 is marked as centred, which only action can be").arg(n));
        }
        if (!line.sceneNumber.isEmpty()) {
            if (!line.element.holdsSceneNumber()) {
                return badParagraph(
                    tr("paragraph %1 has a scene number, which only a scene heading can have")
                        .arg(n));
            }
            // Tested apart from validSceneNumber(), which covers both length and line breaks, so
            // that a failure of that call below can only mean a line break.
            if (line.sceneNumber.size() > ProductionMarks::sceneNumberMaxLength) {
                return badParagraph(tr("the scene number of paragraph %1 is longer than %2 "
                                       "characters")
                                        .arg(n)
                                        .arg(ProductionMarks::sceneNumberMaxLength));
            }
            if (!ProductionMarks::validSceneNumber(line.sceneNumber))
                return badParagraph(
                    tr("the scene number of paragraph %1 holds a line break").arg(n));
        }
        if (!line.styles.isEmpty()) {
            // Tested on the runs as the file has them, before they are normalised, so runProblem()
            // counts them as they stand in the file.
            if (!StyleRuns::valid(line.styles, line.text.size()))
                return badParagraph(runProblem(line, n));
            // Touching runs of the same styles are one run, and a run never ends inside a
            // character: a run that does takes the whole character (files that split one exist).
            line.styles = StyleRuns::onWholeCharacters(
                StyleRuns::normalised(std::move(line.styles), line.text.size()), line.text);
        }
    }
    // Only a file written by hand (without the indentation this program writes) can hold more
    // than a project can once saved.
    if (limits == Limits::none)
        return result;
    // Measured after the runs were normalised and in the layout encoded() writes, so it is the
    // size of the next save that counts and not the size of `data`.
    if (std::optional<QString> problem = result.sizeProblem())
        return FileError{FileError::fileReadCorruptFile, *problem};
    return result;
}
