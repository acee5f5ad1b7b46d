#include "typesetter/pango_measurer.h"

#include "model/style_runs.h"
#include "typesetter/glyph_store.h"
#include "typesetter/pango_cairo_support.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace ScriptPDF {
namespace {

// The font, its rendering options and the attributes of every text: made once, read-only
// afterwards, so any thread may use them.
struct Style {
    FontDescriptionHolder description;
    AttrListHolder attributes;
    FontOptionsHolder options;
};

const Style& style() {
    static const Style s = [] {
        FontDescriptionHolder d(pango_font_description_new());
        pango_font_description_set_family(d.get(), font.family);
        // Absolute size: user-space units, which are points on a PDF surface.
        pango_font_description_set_absolute_size(d.get(), font.size * PANGO_SCALE);
        AttrListHolder attrs(pango_attr_list_new());
        pango_attr_list_insert(attrs.get(), pango_attr_font_desc_new(d.get()));
        // A word broken across lines gets no hyphen: the line holds exactly its characters.
        pango_attr_list_insert(attrs.get(), pango_attr_insert_hyphens_new(FALSE));
        // Every character takes one fixed cell. Nimbus Mono PS, the usual Courier on Linux,
        // would join "ff", "fi", "fl", "ffi" into single-cell ligatures.
        pango_attr_list_insert(attrs.get(), pango_attr_font_features_new("liga 0, clig 0"));
        // Widths straight from the font's metrics: no hinting, no rounding to device pixels.
        FontOptionsHolder o(cairo_font_options_create());
        cairo_font_options_set_hint_metrics(o.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o.get(), CAIRO_HINT_STYLE_NONE);
        return Style{std::move(d), std::move(attrs), std::move(o)};
    }();
    return s;
}

// Pango rounds every advance to a whole Pango unit (Courier's 7.2 pt becomes 7.2002 pt), so a
// full line of 60 characters would miss 432 pt by a hair. Allow that rounding; it is far less
// than any glyph.
constexpr int roundingSlack = PANGO_SCALE / 20;

// A line-break character that ends a line has no glyph and no width of its own.
QString withoutLineBreaks(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && isNewline(text[end - 1].unicode()))
        --end;
    return text.first(end);
}
QStringView withoutLineBreaks(QStringView text) {
    while (!text.isEmpty() && isNewline(text.back().unicode()))
        text.chop(1);
    return text;
}

// The widest line Pango is asked for, in its units.
int lineLimit(double width) {
    return width < 0 ? -1 : int(std::floor(width * PANGO_SCALE)) + roundingSlack;
}

// Whether `text` holds a right-to-left letter or a bidirectional control character.
bool hasRightToLeft(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x0590)
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Whether two white characters stand side by side somewhere in `text` (QChar::isSpace takes
// in every character Pango counts as white).
bool hasWhiteRun(QStringView text) {
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isSpace() && text[i - 1].isSpace())
            return true;
    }
    return false;
}

// Counts UTF-16 units along the UTF-8 text Pango was given, forward only: Pango's lines come
// in order.
class Utf16Counter {
public:
    explicit Utf16Counter(const QByteArray& utf8)
        : m_bytes(reinterpret_cast<const unsigned char*>(utf8.constData()))
        , m_size(int(utf8.size())) {}

    qsizetype unitAt(int byte) {
        while (m_byte < byte && m_byte < m_size) {
            const unsigned char b = m_bytes[m_byte];
            const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            m_byte += len;
            m_unit += len == 4 ? 2 : 1;
        }
        return m_unit;
    }

private:
    const unsigned char* m_bytes;
    int m_size;
    int m_byte = 0;
    qsizetype m_unit = 0;
};

// A line runs from its start to the next line's start, so a line-break character stays on the
// line it ends.
QList<TypesetLine> linesFrom(const QString& text, const QList<qsizetype>& starts) {
    QList<TypesetLine> result;
    result.reserve(starts.size());
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        result.append({text.sliced(starts[k], end - starts[k]), 0});
    }
    return result;
}

// The line-breaking classes of the characters `plainBreaks` knows; `none` for the rest.
enum class Lb : quint8 {
    none,
    letter,
    number,
    space,
    infix,       // . , ; :
    exclamation, // ! ?
    quote,       // ' " and the curly quotes
    hyphen,
    open,
    close,
    slash,
    enDash,  // a break after it, not before
    emDash,  // a break before and after it, not between two
    ellipsis // no break before it
};

constexpr std::array<Lb, 128> lineBreakClasses = [] {
    std::array<Lb, 128> c{};
    for (char ch = 'a'; ch <= 'z'; ++ch)
        c[size_t(ch)] = Lb::letter;
    for (char ch = 'A'; ch <= 'Z'; ++ch)
        c[size_t(ch)] = Lb::letter;
    for (const char ch : std::string_view("&*#@_=~<>^`"))
        c[size_t(ch)] = Lb::letter;
    for (char ch = '0'; ch <= '9'; ++ch)
        c[size_t(ch)] = Lb::number;
    c[' '] = Lb::space;
    for (const char ch : std::string_view(".,;:"))
        c[size_t(ch)] = Lb::infix;
    c['!'] = c['?'] = Lb::exclamation;
    c['\''] = c['"'] = Lb::quote;
    c['-'] = Lb::hyphen;
    c['('] = Lb::open;
    c[')'] = Lb::close;
    c['/'] = Lb::slash;
    return c;
}();

Lb lineBreakClass(char16_t u) {
    if (u < 128)
        return lineBreakClasses[u];
    if (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7)
        return Lb::letter; // the accented letters of Latin-1
    switch (u) {
    case u'\u2018':
    case u'\u2019':
    case u'\u201C':
    case u'\u201D':
        return Lb::quote;
    case u'\u2013':
        return Lb::enDash;
    case u'\u2014':
        return Lb::emDash;
    case u'\u2026':
        return Lb::ellipsis;
    default:
        return Lb::none;
    }
}

// Pango's break opportunities for text of ASCII and Latin-1 letters, digits, spaces and the
// punctuation `Lb` names (curly quotes, dashes and the ellipsis among them), found without Pango
// (whose analysis costs far more): the Unicode line-breaking rules reduced to those classes, as
// Pango applies them, its customisation for numbers included. Only what the shortcut reads is set:
// line and character breaks and white space. Tests hold it to Pango's own line breaking. False for
// any other text.
bool plainBreaks(const QString& text, std::vector<PangoLogAttr>& out) {
    const qsizetype n = text.size();
    out.assign(size_t(n) + 1, PangoLogAttr{});
    Lb before = Lb::none;   // the class of the character before
    Lb lastSeen = Lb::none; // of the last one that is not a space
    bool inNumber = false;  // the text so far ends in a digit, then digits, infixes or slashes
    for (qsizetype i = 0; i < n; ++i) {
        const Lb c = lineBreakClass(text[i].unicode());
        if (c == Lb::none)
            return false;
        PangoLogAttr& a = out[size_t(i)];
        a.is_char_break = 1;
        a.is_white = c == Lb::space;
        if (i > 0) {
            bool breaks;
            if (c == Lb::space || c == Lb::close || c == Lb::exclamation || c == Lb::infix ||
                c == Lb::slash)
                breaks = false; // never before these, after spaces too
            else if (lastSeen == Lb::open || (lastSeen == Lb::quote && c == Lb::open) ||
                     (lastSeen == Lb::emDash && c == Lb::emDash))
                breaks = false; // nor after "(", or between a quote and "(" or two em dashes,
                                // spaces or not
            else if (before == Lb::space)
                breaks = true;
            else if (c == Lb::quote || before == Lb::quote || c == Lb::hyphen || c == Lb::enDash ||
                     c == Lb::ellipsis)
                breaks = false;
            else if (c == Lb::number)
                breaks = !(inNumber || before == Lb::hyphen || before == Lb::letter ||
                           before == Lb::close);
            else if (c == Lb::letter)
                breaks = !(before == Lb::number || before == Lb::letter || before == Lb::infix ||
                           before == Lb::close);
            else if (c == Lb::open)
                breaks = !(before == Lb::letter || before == Lb::number);
            else
                breaks = true;
            a.is_line_break = breaks;
        }
        inNumber = c == Lb::number || (inNumber && (c == Lb::infix || c == Lb::slash));
        before = c;
        if (c != Lb::space)
            lastSeen = c;
    }
    PangoLogAttr& end = out[size_t(n)];
    end.is_line_break = end.is_char_break = end.is_white = 1;
    return true;
}

// Pango's break opportunities of `text`, one more than its UTF-16 units, from Pango: for text
// of the Basic Multilingual Plane alone, which is all the fixed-pitch shortcut takes.
void pangoBreaks(const QString& text, PangoLanguage* language, std::vector<PangoLogAttr>& out) {
    const QByteArray utf8 = text.toUtf8();
    out.resize(size_t(text.size()) + 1);
    pango_get_log_attrs(utf8.constData(), int(utf8.size()), -1, language, out.data(),
                        int(out.size()));
}

} // namespace

// The Pango objects of one thread, made on first use and reused by every later call, and the
// two line breakers that use them.
class Shaper {
public:
    Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // With a store, the glyphs of every line go there and the result's keys are theirs.
    MeasuredText wrap(const QString& text, double width, bool measure, GlyphStore* store);
    MeasuredLine lineWidth(const QString& text, GlyphStore* store);
    // One line set in the faces its runs ask for, kept in `store`.
    int styledLine(const QString& text, const QList<StyleRun>& runs, GlyphStore& store);

    // Wraps several paragraphs of one width in one layout, which costs Pango less than one
    // layout each. Pango breaks every paragraph of a layout on its own, so the lines are
    // those `wrap` gives; no text may hold a line-break character.
    QList<MeasuredText> wrapBatch(const QStringList& texts, double width, GlyphStore* store);

    static Shaper& forThisThread() {
        thread_local const std::unique_ptr<Shaper> t = made();
        return *t;
    }

    // Starts making the calling thread's Shaper on a thread of its own; its first use waits
    // for it. Nothing when the calling thread has one already; one made or being made for a
    // thread that asked before goes to the calling thread instead.
    static void prepare();

    // The family of the face a plain letter is set in.
    QString family() const {
        if (!m_face)
            return {};
        const FontDescriptionHolder d(pango_font_describe(m_face.get()));
        return QString::fromUtf8(pango_font_description_get_family(d.get()));
    }

    // False gives Pango's own lines, without the fixed-pitch shortcut.
    bool shortcut = true;
    qsizetype fixedTexts = 0;

    // The shortcut for text Pango would set as one run of Courier glyphs of one advance, each
    // character one glyph: Pango's break opportunities, with widths counted in advances.
    // Gives false, and nothing, for any other text.
    bool wrapFixed(const QString& text, double width, bool measure, GlyphStore* store,
                   MeasuredText& out, const std::vector<PangoLogAttr>* attrs = nullptr);

    // The break opportunities of each text `wrapFixed` would need them for at `width`; those
    // Pango must find, on several threads at once (its analysis is most of the time of wrapping
    // and touches no Pango object). Empty for the rest.
    std::vector<std::vector<PangoLogAttr>> breakAttributes(const QStringList& texts, double width);

private:
    // The Shaper `prepare` made for the calling thread, or a new one.
    static std::unique_ptr<Shaper> made();

    void setText(const QString& text, double width);
    qsizetype carriedEnd(const QString& rest, qsizetype start, qsizetype end, double width,
                         std::vector<qsizetype>& unitOf);
    // Sets `text` unwrapped in a layout of its own, which leaves the wrapped one as it is.
    PangoLayoutLine* setLine(QStringView text);
    bool isFixed(const QString& text);
    void classify(char16_t c);

    // Per character of the Basic Multilingual Plane: 0 not yet known, 1 not for the
    // shortcut, else its glyph in `m_face` plus 2.
    std::vector<unsigned> m_glyphOf = std::vector<unsigned>(0x10000, 0);
    std::vector<PangoLogAttr> m_attrs;
    std::vector<unsigned> m_glyphs;
    QByteArray m_utf8;

    // Each made from the one before and released before it: members go in reverse order.
    GObjectHolder<PangoFontMap> m_fontMap;
    GObjectHolder<PangoContext> m_context;
    GObjectHolder<PangoLayout> m_layout;
    GObjectHolder<PangoLayout> m_styledLayout; // for lines in more than one face
    GObjectHolder<PangoLayout> m_lineLayout;   // for lines set alone while wrapping
    GObjectHolder<PangoFont> m_face;
    cairo_scaled_font_t* m_scaledFace = nullptr; // held by `m_face`
    int m_advance = 0;                           // Pango units

    // The bold, italic and bold italic faces for the shortcut, by TextStyle bits (bold 1,
    // italic 2), found on first use; index 0 stays empty (the reference face).
    struct Face {
        bool tried = false;
        GObjectHolder<PangoFont> font;
        cairo_scaled_font_t* scaled = nullptr;
        std::vector<unsigned> glyphOf; // as m_glyphOf
    };
    Face m_faces[4];
    std::vector<cairo_scaled_font_t*> m_lineFonts;

    void setStyledText(const QString& line, const QList<StyleRun>& runs);
    // The glyph of `c` in face `f` plus 2, or 1 when the shortcut cannot set it there.
    unsigned faceGlyph(int f, char16_t c);
    bool styledFixed(const QString& line, const QList<StyleRun>& runs, GlyphStore& store, int& key);
};

Shaper::Shaper() {
    const Style& s = style();
    m_fontMap.reset(pango_cairo_font_map_new());
    m_context.reset(pango_font_map_create_context(m_fontMap.get()));
    pango_cairo_context_set_font_options(m_context.get(), s.options.get());
    pango_cairo_context_set_resolution(m_context.get(), 72);
    pango_context_set_round_glyph_positions(m_context.get(), FALSE);
    pango_context_set_font_description(m_context.get(), s.description.get());
    m_layout.reset(pango_layout_new(m_context.get()));
    pango_layout_set_attributes(m_layout.get(), s.attributes.get());
    pango_layout_set_wrap(m_layout.get(), PANGO_WRAP_WORD_CHAR);
    m_styledLayout.reset(pango_layout_new(m_context.get()));
    m_lineLayout.reset(pango_layout_new(m_context.get()));
    pango_layout_set_attributes(m_lineLayout.get(), s.attributes.get());

    // The face and advance Pango gives a plain letter: the shortcut's reference.
    setText(u"M"_s, -1);
    PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout.get(), 0);
    if (line && line->runs && !line->runs->next) {
        const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
        if (run->glyphs->num_glyphs == 1 && run->item->analysis.font) {
            m_face = retained(run->item->analysis.font);
            m_scaledFace = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(m_face.get()));
            m_advance = run->glyphs->glyphs[0].geometry.width;
        }
    }
}

namespace {

// Setting up fontconfig and opening the font take several milliseconds that need nothing
// from the script; a Shaper made meanwhile on another thread is handed to the thread that
// asked for it. Pango objects may move between threads; they are never used by two at once.
struct PreparedShaper {
    std::mutex mutex;
    std::thread::id owner;
    std::unique_ptr<Shaper> shaper;
    std::thread maker;

    ~PreparedShaper() {
        if (maker.joinable())
            maker.join();
    }
};

PreparedShaper& preparedShaper() {
    // Made after the style, so it goes first at exit, while a Shaper still in it may use that.
    style();
    static PreparedShaper p;
    return p;
}

// Whether the calling thread has made or taken its Shaper.
thread_local bool shaperMadeHere = false;

} // namespace

void Shaper::prepare() {
    if (shaperMadeHere)
        return;
    PreparedShaper& p = preparedShaper();
    const std::lock_guard lock(p.mutex);
    p.owner = std::this_thread::get_id();
    if (p.maker.joinable() || p.shaper)
        return;
    try {
        p.maker = std::thread([&p] {
            auto shaper = std::make_unique<Shaper>();
            const std::lock_guard made(p.mutex);
            p.shaper = std::move(shaper);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the Shaper is made on first use, as without preparing.
    }
}

std::unique_ptr<Shaper> Shaper::made() {
    shaperMadeHere = true;
    PreparedShaper& p = preparedShaper();
    std::thread maker;
    bool asked = false;
    {
        const std::lock_guard lock(p.mutex);
        if (p.owner == std::this_thread::get_id()) {
            asked = true;
            p.owner = {};
            maker = std::move(p.maker);
        }
    }
    std::unique_ptr<Shaper> out;
    if (asked) {
        if (maker.joinable())
            maker.join();
        const std::lock_guard lock(p.mutex);
        out = std::move(p.shaper);
    }
    return out ? std::move(out) : std::make_unique<Shaper>();
}

void Shaper::setText(const QString& text, double width) {
    m_utf8 = printable(text).toUtf8();
    pango_layout_set_width(m_layout.get(), lineLimit(width));
    pango_layout_set_text(m_layout.get(), m_utf8.constData(), int(m_utf8.size()));
}

// Decides once per character whether Pango would set it alone as one glyph of the reference
// face with the reference advance, unmoved: letters, digits, punctuation, symbols and spaces
// of Latin and common script that read left to right or are neutral. Marks, controls, format
// characters, tabs, line breaks, right-to-left text and anything drawn from another face keep
// to Pango's own shaping.
void Shaper::classify(char16_t c) {
    unsigned verdict = 1;
    const QChar ch(c);
    const QChar::Script script = ch.script();
    const QChar::Category category = ch.category();
    const QChar::Direction direction = ch.direction();
    const bool plainCategory =
        category >= QChar::Number_DecimalDigit && category != QChar::Separator_Line &&
        category != QChar::Separator_Paragraph && category != QChar::Other_Control &&
        category != QChar::Other_Format && category != QChar::Other_Surrogate &&
        category != QChar::Other_PrivateUse && category != QChar::Other_NotAssigned;
    const bool plainDirection = direction == QChar::DirL || direction == QChar::DirEN ||
                                direction == QChar::DirES || direction == QChar::DirET ||
                                direction == QChar::DirCS || direction == QChar::DirON ||
                                direction == QChar::DirWS;
    if (m_face && (script == QChar::Script_Latin || script == QChar::Script_Common) &&
        plainCategory && plainDirection && !ch.isSurrogate()) {
        setText(QString(ch), -1);
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout.get(), 0);
        if (line && line->runs && !line->runs->next &&
            pango_layout_get_line_count(m_layout.get()) == 1) {
            const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
            const PangoGlyphString* g = run->glyphs;
            if (run->item->analysis.font == m_face.get() && run->item->analysis.level % 2 == 0 &&
                g->num_glyphs == 1) {
                const PangoGlyphInfo& info = g->glyphs[0];
                if (!(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info.glyph != PANGO_GLYPH_EMPTY &&
                    info.geometry.width == m_advance && info.geometry.x_offset == 0 &&
                    info.geometry.y_offset == 0)
                    verdict = info.glyph + 2;
            }
        }
    }
    m_glyphOf[c] = verdict;
}

bool Shaper::isFixed(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (m_glyphOf[c] == 0)
            classify(c);
        if (m_glyphOf[c] == 1)
            return false;
    }
    return true;
}

bool Shaper::wrapFixed(const QString& text, double width, bool measure, GlyphStore* store,
                       MeasuredText& out, const std::vector<PangoLogAttr>* attrs) {
    if (!shortcut || text.isEmpty() || !m_face)
        return false;
    const int limit = lineLimit(width);
    // Narrow widths, where a line may hold less than a word, stay with Pango.
    if (limit >= 0 && limit < 8 * m_advance)
        return false;
    if (!isFixed(text))
        return false;

    ++fixedTexts;
    const int n = int(text.size());
    const qint64 a = m_advance;
    // A text that fits on one line needs no break opportunities.
    if (limit >= 0 && qint64(n) * a > limit) {
        if (attrs && attrs->size() == size_t(n) + 1)
            m_attrs = *attrs;
        else if (!plainBreaks(text, m_attrs))
            pangoBreaks(text, pango_context_get_language(m_context.get()), m_attrs);
    }

    // Greedy: the last break opportunity whose line fits, where the white characters just
    // before the break do not count (they hang past the width); failing any, the last
    // character break. What counts only grows along the line, so the first break that does not
    // fit ends the search.
    QList<qsizetype> starts;
    int s = 0;
    while (s < n) {
        starts.append(s);
        if (limit < 0 || qint64(n - s) * a <= limit)
            break;
        int wordBreak = -1, charBreak = -1;
        int ink = s; // the end of the line's last character that is not white
        for (int b = s + 1; b <= n; ++b) {
            if (!m_attrs[size_t(b - 1)].is_white)
                ink = b;
            if (qint64(ink - s) * a > limit)
                break;
            if (b == n || m_attrs[size_t(b)].is_line_break)
                wordBreak = b;
            if (b == n || m_attrs[size_t(b)].is_char_break)
                charBreak = b;
        }
        const int next = wordBreak > s ? wordBreak : charBreak > s ? charBreak : s + 1;
        s = next;
    }
    out.lines = linesFrom(text, starts);
    if (measure) {
        for (TypesetLine& line : out.lines)
            line.width = double(qint64(line.text.size()) * a) / PANGO_SCALE;
    }
    if (store) {
        for (qsizetype k = 0; k < out.lines.size(); ++k) {
            const QString& line = out.lines[k].text;
            m_glyphs.clear();
            for (const QChar ch : line)
                m_glyphs.push_back(m_glyphOf[ch.unicode()] - 2);
            // Pango draws nothing for the white character a line was broken after.
            const qsizetype end = starts[k] + line.size();
            if (k + 1 < out.lines.size() && m_attrs[size_t(end - 1)].is_white)
                m_glyphs.pop_back();
            out.keys.append(
                store->addFixed(m_scaledFace, m_glyphs.data(), qsizetype(m_glyphs.size()), int(a)));
        }
    }
    return true;
}

std::vector<std::vector<PangoLogAttr>> Shaper::breakAttributes(const QStringList& texts,
                                                               double width) {
    std::vector<std::vector<PangoLogAttr>> out(size_t(texts.size()));
    const int limit = lineLimit(width);
    if (!shortcut || !m_face || limit < 8 * m_advance)
        return out;
    // The texts that take the shortcut over more than one line and need Pango's analysis.
    std::vector<qsizetype> wanted;
    qint64 characters = 0;
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const QString& text = texts[k];
        if (qint64(text.size()) * m_advance > limit && isFixed(text) &&
            !plainBreaks(text, out[size_t(k)])) {
            wanted.push_back(k);
            characters += text.size();
        }
    }
    // Each thread costs about as much as analysing a few thousand characters, and one more than
    // the processors the program may run on gains nothing.
    cpu_set_t allowed;
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : int(std::thread::hardware_concurrency());
    const size_t threads =
        size_t(std::clamp<qint64>(std::min<qint64>(cores, characters / 8000 + 1), 1, 4));
    PangoLanguage* language = pango_context_get_language(m_context.get());
    auto analyse = [&](size_t part) {
        for (size_t i = part; i < wanted.size(); i += threads)
            pangoBreaks(texts[wanted[i]], language, out[size_t(wanted[i])]);
    };
    std::vector<std::thread> helpers;
    for (size_t part = 1; part < threads; ++part) {
        try {
            helpers.emplace_back(analyse, part);
        } catch (const std::system_error&) {
            break; // no thread to be had: the rest is found below, one by one
        }
    }
    analyse(0);
    for (std::thread& t : helpers)
        t.join();
    return out;
}

// Pango lets only the one white character before a break hang past the width, so it pushes a
// word that fills its line on to the next when two spaces follow it. Where a run of white
// characters follows one of its lines, the line is carried on over the run while what is not
// white still fits, and the text after it is wrapped afresh: a window of it at a time, of
// which the last lines, which the window's end may have cut short, are wrapped again with the
// next window. Right-to-left and bidirectional control characters keep Pango's lines, since
// a window could read their direction otherwise than the whole paragraph does.
//
// `measure` asks for each line's width; lines are measured on their own, because Pango gives
// the space a line was broken at no width and the width here counts trailing spaces.
MeasuredText Shaper::wrap(const QString& text, double width, bool measure, GlyphStore* store) {
    MeasuredText out;
    if (text.isEmpty() || wrapFixed(text, width, measure, store, out))
        return out;

    // Pango never breaks inside a character, so no surrogate pair is split.
    const qsizetype n = text.size();
    const bool carries = hasWhiteRun(text) && !hasRightToLeft(text);
    QList<qsizetype> starts;
    qsizetype window = 512;
    for (qsizetype from = 0; from < n;) {
        qsizetype end = n;
        if (from > 0 && n - from > 2 * window) {
            end = from + window;
            if (text[end - 1].isHighSurrogate())
                ++end;
        }
        const QString rest = from == 0 && end == n ? text : text.sliced(from, end - from);
        setText(rest, width);
        std::vector<std::pair<qsizetype, PangoLayoutLine*>> lines; // from `from` on
        Utf16Counter counter(m_utf8);
        for (GSList* l = pango_layout_get_lines_readonly(m_layout.get()); l; l = l->next) {
            auto* line = static_cast<PangoLayoutLine*>(l->data);
            const qsizetype start = counter.unitAt(line->start_index);
            // The last test drops the empty line Pango adds after a final line break.
            if (start < rest.size() && (lines.empty() || start > lines.back().first))
                lines.emplace_back(start, line);
        }
        size_t taken = lines.size();
        if (end < n) {
            if (lines.size() < 4) {
                window *= 2; // lines too long for the window
                continue;
            }
            taken = lines.size() - 2;
        }
        std::vector<qsizetype> unitOf; // made on first use
        qsizetype carried = -1;        // where a line carried over a run of white ends, in `rest`
        for (size_t k = 0; k < taken && carried < 0; ++k) {
            const qsizetype start = lines[k].first;
            if (starts.isEmpty() && start != 0) {
                starts.append(0); // not reached: Pango's first line starts the text
                if (store)
                    out.keys.append(-1);
            }
            starts.append(from + start);
            if (carries && k + 1 < lines.size())
                carried = carriedEnd(rest, start, lines[k + 1].first, width, unitOf);
            if (!store)
                continue;
            if (carried < 0) {
                out.keys.append(store->add(lines[k].second));
            } else {
                // Drawn as Pango draws a line it broke: without the white character it was
                // broken after, and without a line-break character.
                QStringView drawn = QStringView(rest).first(carried).sliced(start);
                if (isNewline(drawn.back().unicode()))
                    drawn = withoutLineBreaks(drawn);
                else if (from + carried < n)
                    drawn.chop(1);
                out.keys.append(store->add(setLine(drawn)));
            }
        }
        if (starts.isEmpty()) {
            starts.append(0); // not reached: Pango gives every text a line
            if (store)
                out.keys.append(-1);
        }
        if (carried >= 0) {
            from += carried;
            window = 512;
        } else if (end < n) {
            from += lines[taken].first;
            window = std::min<qsizetype>(window * 2, 1 << 16);
        } else {
            break;
        }
    }
    out.lines = linesFrom(text, starts);
    if (measure) {
        for (TypesetLine& line : out.lines)
            line.width = lineWidth(line.text, nullptr).width;
    }
    return out;
}

// The line of `rest` from `start` that Pango ended at `end`, carried on over the runs of white
// characters that follow: where it then ends, or -1 when it stays as Pango broke it. Reads the
// break opportunities of the text set last; `unitOf` is where each of its characters starts.
qsizetype Shaper::carriedEnd(const QString& rest, qsizetype start, qsizetype end, double width,
                             std::vector<qsizetype>& unitOf) {
    if (isNewline(rest[end - 1].unicode()))
        return -1; // a line-break character ends its line
    int count = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(m_layout.get(), &count);
    const int chars = count - 1;
    // Characters (what Pango's attributes count) against UTF-16 units.
    if (unitOf.empty()) {
        unitOf.reserve(size_t(rest.size()) + 1);
        for (qsizetype u = 0; u < rest.size(); ++u) {
            unitOf.push_back(u);
            if (rest[u].isHighSurrogate() && u + 1 < rest.size() && rest[u + 1].isLowSurrogate())
                ++u;
        }
        unitOf.push_back(rest.size());
    }
    if (qsizetype(unitOf.size()) != qsizetype(chars) + 1)
        return -1; // not reached: Pango counts the characters of the text it was given
    const auto charOf = [&](qsizetype unit) {
        return int(std::lower_bound(unitOf.cbegin(), unitOf.cend(), unit) - unitOf.cbegin());
    };
    const int first = charOf(start);
    const int limit = lineLimit(width);
    int at = charOf(end);
    int carried = -1;
    for (;;) {
        int next = at + 1;
        while (next < chars && !attrs[next].is_line_break)
            ++next;
        if (next > chars)
            break;
        int ink = next;
        while (ink > first && attrs[ink - 1].is_white)
            --ink;
        // With no more than one white character before it, Pango weighed this break already.
        if (next - ink < 2)
            break;
        const qsizetype from = unitOf[size_t(first)];
        setLine(QStringView(rest).sliced(from, unitOf[size_t(ink)] - from));
        PangoRectangle logical;
        pango_layout_get_extents(m_lineLayout.get(), nullptr, &logical);
        if (logical.width > limit)
            break;
        carried = next;
        at = next;
        if (next == chars || isNewline(rest[unitOf[size_t(next)] - 1].unicode()))
            break;
    }
    // No word break fits and Pango broke between characters: the white characters that follow
    // hang past the width as well.
    if (carried < 0 && !attrs[at].is_line_break) {
        for (int next = at; next < chars && attrs[next].is_white &&
                            !isNewline(rest[unitOf[size_t(next)]].unicode());) {
            ++next;
            if (next == chars || attrs[next].is_char_break)
                carried = next;
        }
    }
    return carried < 0 ? -1 : unitOf[size_t(carried)];
}

PangoLayoutLine* Shaper::setLine(QStringView text) {
    const QByteArray utf8 = printable(text.toString()).toUtf8();
    pango_layout_set_text(m_lineLayout.get(), utf8.constData(), int(utf8.size()));
    return pango_layout_get_line_readonly(m_lineLayout.get(), 0);
}

QList<MeasuredText> Shaper::wrapBatch(const QStringList& texts, double width, GlyphStore* store) {
    const qsizetype n = texts.size();
    QString joined;
    QList<qsizetype> from(n); // where each paragraph starts in the joined text
    for (qsizetype k = 0; k < n; ++k) {
        if (k)
            joined += u'\n';
        from[k] = joined.size();
        joined += texts[k];
    }
    setText(joined, width);

    Utf16Counter counter(m_utf8);
    QList<QList<qsizetype>> starts(n);
    QList<MeasuredText> result(n);
    qsizetype p = 0;
    for (GSList* l = pango_layout_get_lines_readonly(m_layout.get()); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        const qsizetype start = counter.unitAt(line->start_index);
        while (p + 1 < n && start >= from[p + 1])
            ++p;
        const qsizetype at = start - from[p];
        if (at >= texts[p].size() || (!starts[p].isEmpty() && at <= starts[p].last()))
            continue;
        starts[p].append(at);
        if (store)
            result[p].keys.append(store->add(line));
    }
    for (qsizetype k = 0; k < n; ++k) {
        if (starts[k].isEmpty() || starts[k].first() != 0) {
            starts[k].prepend(0); // not reached: every paragraph starts a line
            if (store)
                result[k].keys.prepend(-1);
        }
        result[k].lines = linesFrom(texts[k], starts[k]);
    }
    return result;
}

MeasuredLine Shaper::lineWidth(const QString& text, GlyphStore* store) {
    const QString line = withoutLineBreaks(text);
    MeasuredLine out;
    if (shortcut && m_face && !line.isEmpty() && isFixed(line)) {
        if (store) {
            m_glyphs.clear();
            for (const QChar ch : line)
                m_glyphs.push_back(m_glyphOf[ch.unicode()] - 2);
            out.key = store->addFixed(m_scaledFace, m_glyphs.data(), qsizetype(m_glyphs.size()),
                                      m_advance);
        }
        out.width = double(qint64(line.size()) * m_advance) / PANGO_SCALE;
        return out;
    }
    setText(line, -1);
    PangoRectangle logical;
    pango_layout_get_extents(m_layout.get(), nullptr, &logical);
    if (store)
        out.key = store->add(pango_layout_get_line_readonly(m_layout.get(), 0));
    out.width = double(logical.width) / PANGO_SCALE;
    return out;
}

// One glyph per character, each from the face of its run, all of the reference advance.
bool Shaper::styledFixed(const QString& line, const QList<StyleRun>& runs, GlyphStore& store,
                         int& key) {
    if (!shortcut || !m_face || line.isEmpty() || !isFixed(line))
        return false;
    m_glyphs.clear();
    m_lineFonts.clear();
    const QList<quint8> styles = StyleRuns::perCharacter(runs, line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        const int f = styles[i] & (TextStyle::bold | TextStyle::italic);
        const unsigned glyph = f == 0 ? m_glyphOf[c] : faceGlyph(f, c);
        if (glyph < 2)
            return false;
        m_glyphs.push_back(glyph - 2);
        m_lineFonts.push_back(f == 0 ? m_scaledFace : m_faces[f].scaled);
    }
    key =
        store.addFixed(m_lineFonts.data(), m_glyphs.data(), qsizetype(m_glyphs.size()), m_advance);
    return true;
}

unsigned Shaper::faceGlyph(int f, char16_t c) {
    Face& face = m_faces[f];
    if (!face.tried) {
        face.tried = true;
        face.glyphOf.assign(0x10000, 0);
        setStyledText(u"M"_s, {StyleRun{0, 1, quint8(f)}});
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_styledLayout.get(), 0);
        if (line && line->runs && !line->runs->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
            if (run->glyphs->num_glyphs == 1 && run->item->analysis.font &&
                run->glyphs->glyphs[0].geometry.width == m_advance) {
                face.font = retained(run->item->analysis.font);
                face.scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(face.font.get()));
            }
        }
    }
    if (!face.font)
        return 1;
    if (face.glyphOf[c] != 0)
        return face.glyphOf[c];
    unsigned verdict = 1;
    setStyledText(QString(QChar(c)), {StyleRun{0, 1, quint8(f)}});
    PangoLayoutLine* line = pango_layout_get_line_readonly(m_styledLayout.get(), 0);
    if (line && line->runs && !line->runs->next &&
        pango_layout_get_line_count(m_styledLayout.get()) == 1) {
        const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
        const PangoGlyphString* g = run->glyphs;
        if (run->item->analysis.font == face.font.get() && g->num_glyphs == 1) {
            const PangoGlyphInfo& info = g->glyphs[0];
            if (!(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info.glyph != PANGO_GLYPH_EMPTY &&
                info.geometry.width == m_advance && info.geometry.x_offset == 0 &&
                info.geometry.y_offset == 0)
                verdict = info.glyph + 2;
        }
    }
    face.glyphOf[c] = verdict;
    return verdict;
}

int Shaper::styledLine(const QString& text, const QList<StyleRun>& runs, GlyphStore& store) {
    const QString line = printable(withoutLineBreaks(text));
    if (int key = -1; styledFixed(line, runs, store, key))
        return key;
    setStyledText(line, runs);
    return store.add(pango_layout_get_line_readonly(m_styledLayout.get(), 0));
}

void Shaper::setStyledText(const QString& line, const QList<StyleRun>& runs) {
    // Where each UTF-16 unit starts in the UTF-8 text Pango reads.
    std::vector<guint> byteAt(size_t(line.size()) + 1, 0);
    guint bytes = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        byteAt[size_t(i)] = bytes;
        const char16_t u = line[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < line.size()) {
            byteAt[size_t(i) + 1] = bytes;
            bytes += 4;
            ++i;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
    }
    byteAt[size_t(line.size())] = bytes;
    AttrListHolder attrs(pango_attr_list_copy(style().attributes.get()));
    for (const StyleRun& run : runs) {
        const qsizetype from = std::clamp<qsizetype>(run.start, 0, line.size());
        const qsizetype to = std::clamp<qsizetype>(run.start + run.length, from, line.size());
        if (to == from)
            continue;
        auto add = [&](PangoAttribute* a) {
            a->start_index = byteAt[size_t(from)];
            a->end_index = byteAt[size_t(to)];
            pango_attr_list_insert(attrs.get(), a);
        };
        if (run.styles & TextStyle::bold)
            add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (run.styles & TextStyle::italic)
            add(pango_attr_style_new(PANGO_STYLE_ITALIC));
    }
    const QByteArray utf8 = line.toUtf8();
    pango_layout_set_attributes(m_styledLayout.get(), attrs.get());
    pango_layout_set_text(m_styledLayout.get(), utf8.constData(), int(utf8.size()));
}

PangoMeasurer::PangoMeasurer(GlyphStore* store)
    : m_shaper(Shaper::forThisThread())
    , m_store(store) {}

MeasuredText PangoMeasurer::wrap(const QString& text, double width, bool widths) {
    return m_shaper.wrap(text, width, widths, m_store);
}

// Texts the shortcut takes, texts with line breaks and texts with runs of white are wrapped
// alone; the rest go to Pango a few at a time.
QList<MeasuredText> PangoMeasurer::wrap(const QStringList& texts, double width, bool widths) {
    QList<MeasuredText> out(texts.size());
    if (widths) {
        for (qsizetype k = 0; k < texts.size(); ++k)
            out[k] = m_shaper.wrap(texts[k], width, true, m_store);
        return out;
    }
    const std::vector<std::vector<PangoLogAttr>> attrs = m_shaper.breakAttributes(texts, width);
    constexpr qsizetype batchSize = 6;
    QStringList batch;
    QList<qsizetype> at; // where each text of the batch goes in `out`
    auto flush = [&] {
        QList<MeasuredText> wrapped = m_shaper.wrapBatch(batch, width, m_store);
        for (qsizetype k = 0; k < batch.size(); ++k)
            out[at[k]] = std::move(wrapped[k]);
        batch.clear();
        at.clear();
    };
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const QString& text = texts[k];
        if (m_shaper.wrapFixed(text, width, false, m_store, out[k], &attrs[size_t(k)]))
            continue;
        if (text.isEmpty() || containsNewline(text) || hasWhiteRun(text)) {
            out[k] = m_shaper.wrap(text, width, false, m_store);
            continue;
        }
        batch.append(text);
        at.append(k);
        if (batch.size() == batchSize)
            flush();
    }
    if (!batch.isEmpty())
        flush();
    return out;
}

MeasuredLine PangoMeasurer::line(const QString& text) {
    return m_shaper.lineWidth(text, m_store);
}

int PangoMeasurer::styledLine(const QString& text, const QList<StyleRun>& runs) {
    return m_store ? m_shaper.styledLine(text, runs, *m_store) : -1;
}

void PangoMeasurer::setFixedPitchShortcut(bool enabled) {
    Shaper::forThisThread().shortcut = enabled;
}

qsizetype PangoMeasurer::fixedPitchTexts() {
    return Shaper::forThisThread().fixedTexts;
}

void PangoMeasurer::prepare() {
    Shaper::prepare();
}

QString PangoMeasurer::fontFamily() {
    return Shaper::forThisThread().family();
}

} // namespace ScriptPDF
