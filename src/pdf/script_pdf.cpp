#include "script_pdf.h"

#include <QCoreApplication>
#include <QHash>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace ScriptPDF {
namespace {

constexpr double linePitch = 12;
constexpr double topBaseline = body.y + body.height - linePitch; // 708
constexpr double bottomLimit = body.y;                           // 72
constexpr double pageNumberBaseline = 746;
constexpr double titlePitch = 14;
constexpr double titleBaseline = 475;
constexpr double contactBaseline = 74;
constexpr int contactLineLimit = 18;
constexpr int lookAheadLimit = 42;

// The font, its rendering options and the attributes of every text: made once, read-only
// afterwards, so any thread may use them.
struct Style {
    PangoFontDescription* description;
    PangoAttrList* attributes;
    cairo_font_options_t* options;
};

const Style& style() {
    static const Style s = [] {
        PangoFontDescription* d = pango_font_description_new();
        pango_font_description_set_family(d, font.family);
        // Absolute size: user-space units, which are points on a PDF surface.
        pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_desc_new(d));
        // A word broken across lines gets no hyphen: the line holds exactly its characters.
        pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
        // Every character takes one fixed cell. Nimbus Mono PS, the usual Courier on Linux,
        // would join "ff", "fi", "fl", "ffi" into single-cell ligatures.
        pango_attr_list_insert(attrs, pango_attr_font_features_new("liga 0, clig 0"));
        // Widths straight from the font's metrics: no hinting, no rounding to device pixels.
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        return Style{d, attrs, o};
    }();
    return s;
}

// The glyphs of typeset lines, kept from line breaking to drawing so no text is shaped twice.
// Positions are relative to the line's baseline origin.
class GlyphStore {
public:
    GlyphStore() = default;
    GlyphStore(const GlyphStore&) = delete;
    GlyphStore& operator=(const GlyphStore&) = delete;
    ~GlyphStore() {
        for (cairo_scaled_font_t* f : m_fonts)
            cairo_scaled_font_destroy(f);
    }

    // Room for about `glyphs` glyphs, so the store does not grow by copying.
    void reserve(size_t glyphs) {
        m_glyphs.reserve(glyphs);
        m_runs.reserve(glyphs / 16);
        m_lines.reserve(glyphs / 16);
    }

    // Keeps the glyphs of one layout line; returns the reference to draw it with.
    int add(PangoLayoutLine* line) {
        Line out{m_runs.size(), m_runs.size()};
        double x = 0;
        for (GSList* r = line->runs; r; r = r->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(r->data);
            cairo_scaled_font_t* font =
                pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(run->item->analysis.font));
            const size_t begin = m_glyphs.size();
            const PangoGlyphString* g = run->glyphs;
            for (int k = 0; k < g->num_glyphs; ++k) {
                const PangoGlyphInfo& info = g->glyphs[k];
                // Empty glyphs and missing ones (which Pango would draw as boxes) leave a gap.
                if (!(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) && info.glyph != PANGO_GLYPH_EMPTY) {
                    m_glyphs.push_back({info.glyph,
                                        x + double(info.geometry.x_offset) / PANGO_SCALE,
                                        double(info.geometry.y_offset) / PANGO_SCALE});
                }
                x += double(info.geometry.width) / PANGO_SCALE;
            }
            if (font)
                addRun(font, begin);
        }
        return finishLine(out);
    }

    // Keeps a line of glyphs set one fixed advance apart (Pango units).
    int addFixed(cairo_scaled_font_t* font, const unsigned* glyphs, qsizetype count, int advance) {
        Line out{m_runs.size(), m_runs.size()};
        const size_t begin = m_glyphs.size();
        // Summed as Pango's advances are, so both ways give the same positions.
        double x = 0;
        for (qsizetype k = 0; k < count; ++k) {
            m_glyphs.push_back({glyphs[k], x, 0});
            x += double(advance) / PANGO_SCALE;
        }
        addRun(font, begin);
        return finishLine(out);
    }

    // Glyphs of one font are gathered across lines and drawn together at a font change or by
    // `flush`: cairo's cost is mostly per call, not per glyph.
    void draw(cairo_t* cr, int ref, double x, double y) {
        if (ref < 0)
            return;
        const Line& line = m_lines[size_t(ref)];
        for (size_t r = line.runBegin; r < line.runEnd; ++r) {
            const Run& run = m_runs[r];
            if (run.font != m_pendingFont) {
                flush(cr);
                m_pendingFont = run.font;
            }
            for (size_t k = run.begin; k < run.end; ++k) {
                const cairo_glyph_t& g = m_glyphs[k];
                m_scratch.push_back({g.index, g.x + x, g.y + y});
            }
        }
    }

    void flush(cairo_t* cr) {
        if (!m_scratch.empty()) {
            cairo_set_scaled_font(cr, m_pendingFont);
            cairo_show_glyphs(cr, m_scratch.data(), int(m_scratch.size()));
            m_scratch.clear();
        }
        m_pendingFont = nullptr;
    }

private:
    struct Run {
        cairo_scaled_font_t* font;
        size_t begin, end;
    };
    struct Line {
        size_t runBegin, runEnd;
    };
    std::vector<cairo_glyph_t> m_glyphs;
    std::vector<Run> m_runs;
    std::vector<Line> m_lines;
    std::vector<cairo_scaled_font_t*> m_fonts; // one reference each
    std::vector<cairo_glyph_t> m_scratch;
    cairo_scaled_font_t* m_pendingFont = nullptr;

    // The glyphs from `begin` on, in one font, as a run of the line being built.
    void addRun(cairo_scaled_font_t* font, size_t begin) {
        if (m_glyphs.size() == begin)
            return;
        if (std::find(m_fonts.begin(), m_fonts.end(), font) == m_fonts.end())
            m_fonts.push_back(cairo_scaled_font_reference(font));
        m_runs.push_back({font, begin, m_glyphs.size()});
    }

    int finishLine(Line out) {
        out.runEnd = m_runs.size();
        m_lines.push_back(out);
        return int(m_lines.size() - 1);
    }
};

// The lines of one paragraph and, when glyphs are kept, their references in the store.
struct Wrapped {
    QList<TypesetLine> lines;
    QList<int> glyphs;
};

// Pango font maps and layouts are not to be shared between threads, so every thread that
// typesets gets its own, made on first use and reused by every later call.
class Typesetter {
public:
    Typesetter() {
        const Style& s = style();
        m_fontMap = pango_cairo_font_map_new();
        m_context = pango_font_map_create_context(m_fontMap);
        pango_cairo_context_set_font_options(m_context, s.options);
        pango_cairo_context_set_resolution(m_context, 72);
        pango_context_set_round_glyph_positions(m_context, FALSE);
        pango_context_set_font_description(m_context, s.description);
        m_layout = pango_layout_new(m_context);
        pango_layout_set_attributes(m_layout, s.attributes);
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);

        // The face and advance Pango gives a plain letter: the shortcut's reference.
        setText(u"M"_s, -1);
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout, 0);
        if (line && line->runs && !line->runs->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
            if (run->glyphs->num_glyphs == 1 && run->item->analysis.font) {
                m_face = PANGO_FONT(g_object_ref(run->item->analysis.font));
                m_scaledFace = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(m_face));
                m_advance = run->glyphs->glyphs[0].geometry.width;
            }
        }
    }
    ~Typesetter() {
        if (m_face)
            g_object_unref(m_face);
        g_object_unref(m_layout);
        g_object_unref(m_context);
        g_object_unref(m_fontMap);
    }
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // With a store, the glyphs of every line go there and `refs` gets their references.
    QList<TypesetLine> wrap(const QString& text, double width, bool measure,
                            GlyphStore* store = nullptr, QList<int>* refs = nullptr);
    double lineWidth(const QString& text, GlyphStore* store = nullptr, int* ref = nullptr);

    // Wraps several paragraphs of one width in one layout, which costs Pango less than one
    // layout each. Pango breaks every paragraph of a layout on its own, so the lines are
    // those `wrap` gives; no text may hold a line-break character.
    QList<Wrapped> wrapBatch(const QStringList& texts, double width, GlyphStore* store);

    static Typesetter& forThisThread() {
        thread_local Typesetter t;
        return t;
    }

    // Pango's own lines, without the fixed-pitch shortcut.
    bool shortcut = true;
    qsizetype fixedTexts = 0;

    // The shortcut for text Pango would set as one run of Courier glyphs of one advance, each
    // character one glyph: Pango's break opportunities, with widths counted in advances.
    // Gives false, and nothing, for any other text.
    bool wrapFixed(const QString& text, double width, bool measure, GlyphStore* store,
                   Wrapped& out);

private:
    void setText(const QString& text, double width);
    bool isFixed(const QString& text);
    void classify(char16_t c);

    // Per character of the Basic Multilingual Plane: 0 not yet known, 1 not for the
    // shortcut, else its glyph in `m_face` plus 2.
    std::vector<unsigned> m_glyphOf = std::vector<unsigned>(0x10000, 0);
    PangoFont* m_face = nullptr;
    cairo_scaled_font_t* m_scaledFace = nullptr;
    int m_advance = 0; // Pango units
    std::vector<PangoLogAttr> m_attrs;
    std::vector<unsigned> m_glyphs;

    PangoFontMap* m_fontMap;
    PangoContext* m_context;
    PangoLayout* m_layout;
    QByteArray m_utf8;
};

// Pango reads UTF-8 and stops at a NUL, and a lone surrogate has no UTF-8 form: both become
// U+FFFD, one UTF-16 unit each, so ranges stay the same in the text and in the layout.
QString printable(const QString& text) {
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < n && out[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.unicode() == 0 || c.isSurrogate()) {
            out[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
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

void Typesetter::setText(const QString& text, double width) {
    m_utf8 = printable(text).toUtf8();
    pango_layout_set_width(m_layout,
                           width < 0 ? -1 : int(std::floor(width * PANGO_SCALE)) + roundingSlack);
    pango_layout_set_text(m_layout, m_utf8.constData(), int(m_utf8.size()));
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

// Decides once per character whether Pango would set it alone as one glyph of the reference
// face with the reference advance, unmoved: letters, digits, punctuation, symbols and spaces
// of Latin and common script that read left to right or are neutral. Marks, controls, format
// characters, tabs, line breaks, right-to-left text and anything drawn from another face keep
// to Pango's own shaping.
void Typesetter::classify(char16_t c) {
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
        PangoLayoutLine* line = pango_layout_get_line_readonly(m_layout, 0);
        if (line && line->runs && !line->runs->next && pango_layout_get_line_count(m_layout) == 1) {
            const auto* run = static_cast<const PangoGlyphItem*>(line->runs->data);
            const PangoGlyphString* g = run->glyphs;
            if (run->item->analysis.font == m_face && run->item->analysis.level % 2 == 0 &&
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

bool Typesetter::isFixed(const QString& text) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (m_glyphOf[c] == 0)
            classify(c);
        if (m_glyphOf[c] == 1)
            return false;
    }
    return true;
}

bool Typesetter::wrapFixed(const QString& text, double width, bool measure, GlyphStore* store,
                           Wrapped& out) {
    if (!shortcut || text.isEmpty() || !m_face)
        return false;
    const int limit = width < 0 ? -1 : int(std::floor(width * PANGO_SCALE)) + roundingSlack;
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
        m_utf8 = text.toUtf8();
        m_attrs.resize(size_t(n) + 1);
        pango_get_log_attrs(m_utf8.constData(), int(m_utf8.size()), -1,
                            pango_context_get_language(m_context), m_attrs.data(), n + 1);
    }

    // Greedy, as Pango breaks: the last break opportunity whose line fits, where a white
    // character just before the break does not count; failing any, the last character break.
    QList<qsizetype> starts;
    int s = 0;
    while (s < n) {
        starts.append(s);
        if (limit < 0 || qint64(n - s) * a <= limit)
            break;
        int wordBreak = -1, charBreak = -1;
        for (int b = s + 1; b <= n; ++b) {
            const qint64 w = qint64(b - s) * a - (m_attrs[size_t(b - 1)].is_white ? a : 0);
            if (w > limit) {
                if (qint64(b - s - 1) * a > limit)
                    break;
                continue;
            }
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
            out.glyphs.append(
                store->addFixed(m_scaledFace, m_glyphs.data(), qsizetype(m_glyphs.size()), int(a)));
        }
    }
    return true;
}

// `measure` asks for each line's width; lines are measured on their own, because Pango gives
// the space a line was broken at no width and the width here counts trailing spaces.
QList<TypesetLine> Typesetter::wrap(const QString& text, double width, bool measure,
                                    GlyphStore* store, QList<int>* refs) {
    if (text.isEmpty())
        return {};
    if (Wrapped fixed; wrapFixed(text, width, measure, store, fixed)) {
        if (refs)
            refs->append(fixed.glyphs);
        return fixed.lines;
    }
    setText(text, width);

    // Pango never breaks inside a character, so no surrogate pair is split.
    Utf16Counter counter(m_utf8);
    QList<qsizetype> starts;
    for (GSList* l = pango_layout_get_lines_readonly(m_layout); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        const qsizetype start = counter.unitAt(line->start_index);
        // The last test drops the empty line Pango adds after a final line break.
        if (start < text.size() && (starts.isEmpty() || start > starts.last())) {
            starts.append(start);
            if (store)
                refs->append(store->add(line));
        }
    }
    if (starts.isEmpty() || starts.first() != 0) {
        starts.prepend(0); // not reached: Pango's first line starts the text
        if (store)
            refs->prepend(-1);
    }
    QList<TypesetLine> result = linesFrom(text, starts);
    if (measure) {
        for (TypesetLine& line : result)
            line.width = lineWidth(line.text);
    }
    return result;
}

QList<Wrapped> Typesetter::wrapBatch(const QStringList& texts, double width, GlyphStore* store) {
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
    QList<Wrapped> result(n);
    qsizetype p = 0;
    for (GSList* l = pango_layout_get_lines_readonly(m_layout); l; l = l->next) {
        auto* line = static_cast<PangoLayoutLine*>(l->data);
        const qsizetype start = counter.unitAt(line->start_index);
        while (p + 1 < n && start >= from[p + 1])
            ++p;
        const qsizetype at = start - from[p];
        if (at >= texts[p].size() || (!starts[p].isEmpty() && at <= starts[p].last()))
            continue;
        starts[p].append(at);
        if (store)
            result[p].glyphs.append(store->add(line));
    }
    for (qsizetype k = 0; k < n; ++k) {
        if (starts[k].isEmpty() || starts[k].first() != 0) {
            starts[k].prepend(0); // not reached: every paragraph starts a line
            if (store)
                result[k].glyphs.prepend(-1);
        }
        result[k].lines = linesFrom(texts[k], starts[k]);
    }
    return result;
}

double Typesetter::lineWidth(const QString& text, GlyphStore* store, int* ref) {
    const QString line = withoutLineBreaks(text);
    if (shortcut && m_face && !line.isEmpty() && isFixed(line)) {
        if (store) {
            m_glyphs.clear();
            for (const QChar ch : line)
                m_glyphs.push_back(m_glyphOf[ch.unicode()] - 2);
            *ref = store->addFixed(m_scaledFace, m_glyphs.data(), qsizetype(m_glyphs.size()),
                                   m_advance);
        }
        return double(qint64(line.size()) * m_advance) / PANGO_SCALE;
    }
    setText(line, -1);
    PangoRectangle logical;
    pango_layout_get_extents(m_layout, nullptr, &logical);
    if (store)
        *ref = store->add(pango_layout_get_line_readonly(m_layout, 0));
    return double(logical.width) / PANGO_SCALE;
}

struct Block {
    Element element;
    QList<TypesetLine> lines;
    QString text;
    QList<int> glyphs; // references into the glyph store, when there is one
};

double textWidth(Element e) {
    return body.width - e.left() - e.right();
}

// Lays out a screenplay. Given a glyph store, it also keeps every line's glyphs there, and
// `glyphRefs` tells, page by page and line by line, which glyphs draw the line.
class Paginator {
public:
    Paginator(Typesetter& t, GlyphStore* store)
        : m_t(t)
        , m_store(store) {}

    Pagination result;
    QList<int> titleGlyphRefs;
    QList<QList<int>> glyphRefs;

    void run(const Screenplay& screenplay) {
        titlePage(screenplay.titlePage);

        QList<Block> blocks;
        blocks.reserve(screenplay.lines.size());
        for (const ScriptLine& line : screenplay.lines) {
            QString text = line.element.formatted(line.text);
            if (!text.isEmpty())
                blocks.append(Block{line.element, {}, std::move(text), {}});
        }
        wrapAll(blocks);

        beginPage();
        m_counter = 1;
        m_y = topBaseline;
        for (qsizetype i = 0; i < blocks.size(); ++i)
            layOut(blocks, i);
    }

private:
    // Wraps every block. Screenplays repeat many short paragraphs (cues above all), so each
    // distinct text of a width is wrapped once; the rest go to Pango a few at a time.
    void wrapAll(QList<Block>& blocks) {
        if (m_store) {
            size_t characters = 0;
            for (const Block& b : std::as_const(blocks))
                characters += size_t(b.text.size());
            m_store->reserve(characters + characters / 8); // and the page furniture
        }
        constexpr qsizetype batchSize = 6;
        QHash<std::pair<QString, double>, Wrapped> done;
        QHash<double, QStringList> pending;
        auto flush = [&](double width) {
            QStringList& texts = pending[width];
            const QList<Wrapped> wrapped = m_t.wrapBatch(texts, width, m_store);
            for (qsizetype k = 0; k < texts.size(); ++k)
                done[{texts[k], width}] = wrapped[k];
            texts.clear();
        };
        for (const Block& b : std::as_const(blocks)) {
            const double width = textWidth(b.element);
            // Transitions alone measure their lines; they get a width class of their own.
            const bool measure = b.element == Element::transition;
            const std::pair<QString, double> key{b.text, measure ? -width : width};
            if (done.contains(key))
                continue;
            if (Wrapped w; !measure && m_t.wrapFixed(b.text, width, false, m_store, w)) {
                done.insert(key, std::move(w));
                continue;
            }
            if (measure || containsNewline(b.text)) {
                Wrapped w;
                w.lines = m_t.wrap(b.text, width, measure, m_store, &w.glyphs);
                done.insert(key, std::move(w));
                continue;
            }
            done.insert(key, Wrapped{}); // filled when its batch is wrapped
            QStringList& texts = pending[width];
            texts.append(b.text);
            if (texts.size() == batchSize)
                flush(width);
        }
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (!it->isEmpty())
                flush(it.key());
        }
        for (Block& b : blocks) {
            const double width = textWidth(b.element);
            const Wrapped& w = done[{b.text, b.element == Element::transition ? -width : width}];
            b.lines = w.lines;
            b.glyphs = w.glyphs;
        }
    }

    int ref(const QList<int>& refs, qsizetype k) const { return m_store ? refs[k] : -1; }

    void titlePage(const TitlePage& page) {
        if (!page.enabled ||
            (page.title.isEmpty() && page.author.isEmpty() && page.contact.isEmpty()))
            return;
        Page out;
        auto add = [&](const QString& text, double x, double y, int glyphs) {
            out.lines.append({text, x, y});
            titleGlyphRefs.append(glyphs);
        };
        auto centred = [&](const QString& text, double width, double y, int glyphs) {
            add(text, body.x + (body.width - width) / 2, y, glyphs);
        };

        QList<int> refs;
        const QString title =
            page.title.isEmpty() ? u"UNTITLED SCREENPLAY"_s : page.title.toUpper();
        const QList<TypesetLine> titleLines = m_t.wrap(title, body.width, true, m_store, &refs);
        for (qsizetype k = 0; k < titleLines.size(); ++k) {
            centred(titleLines[k].text, titleLines[k].width, titleBaseline - titlePitch * double(k),
                    ref(refs, k));
        }
        const double y = titleBaseline - titlePitch * double(titleLines.size());

        if (!page.author.isEmpty()) {
            const QString writtenBy = u"Written by"_s;
            int glyphs = -1;
            const double width = m_t.lineWidth(writtenBy, m_store, &glyphs);
            centred(writtenBy, width, y - 15, glyphs);
            refs.clear();
            const QList<TypesetLine> author =
                m_t.wrap(page.author, body.width, true, m_store, &refs);
            for (qsizetype k = 0; k < author.size(); ++k)
                centred(author[k].text, author[k].width, y - 33 - titlePitch * double(k),
                        ref(refs, k));
        }

        QList<TypesetLine> contact;
        refs.clear();
        const QString& c = page.contact;
        qsizetype from = 0;
        for (qsizetype i = 0; i <= c.size(); ++i) {
            if (i == c.size() || isNewline(c[i].unicode())) {
                contact.append(
                    m_t.wrap(c.sliced(from, i - from), body.width, false, m_store, &refs));
                from = i + 1;
            }
        }
        const qsizetype kept = std::min<qsizetype>(contact.size(), contactLineLimit);
        for (qsizetype m = 0; m < kept; ++m) {
            add(contact[m].text, body.x, contactBaseline + linePitch * double(kept - 1 - m),
                ref(refs, m));
        }
        result.titlePage = std::move(out);
    }

    struct Needed {
        int lines = 0;
        double gaps = 0; // above the following blocks counted in `lines`
    };

    // A keep-with-next block needs room for the first lines of the blocks it keeps with and
    // for the gaps above them, so the chain fits as a whole or moves as a whole.
    Needed needed(const QList<Block>& blocks, qsizetype i) const {
        const Block& b = blocks[i];
        const int n = int(b.lines.size());
        if (!b.element.keepWithNext())
            return {std::min(n, 2), 0};
        if (n >= lookAheadLimit)
            return {2, 0};
        Needed sum{n, 0};
        for (qsizetype k = i + 1; k < blocks.size(); ++k) {
            const bool keeps = blocks[k].element.keepWithNext();
            sum.lines += std::min(int(blocks[k].lines.size()), keeps ? 4 : 2);
            sum.gaps += blocks[k].element.gap();
            if (!keeps || sum.lines > lookAheadLimit)
                break;
        }
        return sum;
    }

    void layOut(const QList<Block>& blocks, qsizetype i) {
        const Block& b = blocks[i];
        const Element e = b.element;
        if (e == Element::character)
            m_cue = b.text;
        else if (e != Element::dialogue && e != Element::parenthetical)
            m_cue.reset();

        double gap = m_y == topBaseline ? 0 : e.gap();
        const Needed need = needed(blocks, i);
        // A block first on its page stays: with the gaps a long chain may need more than a
        // page, and moving would only leave this one blank.
        if (m_y != topBaseline &&
            m_y - gap - need.gaps - linePitch * std::max(need.lines - 1, 0) < bottomLimit) {
            newPage();
            gap = 0;
            m_y = topBaseline;
        }
        m_y -= gap;

        const qsizetype n = b.lines.size();
        const double x0 = body.x + e.left();
        const double width = textWidth(e);
        const double align = e == Element::transition ? 1 : 0;
        for (qsizetype j = 0; j < n; ++j) {
            const bool speech = e == Element::dialogue && m_cue.has_value();
            if (m_y < bottomLimit) {
                pageBreak(speech && j > 0);
            } else if (j != n - 1 && m_y < bottomLimit + linePitch && speech) {
                pageBreak(j > 0);
            }
            const TypesetLine& line = b.lines[j];
            place({line.text, x0 + (width - line.width) * align, m_y}, ref(b.glyphs, j));
            m_y -= linePitch;
        }
    }

    void pageBreak(bool speechSplit) {
        if (!speechSplit) {
            newPage();
            m_y = topBaseline;
            return;
        }
        const double cueX = body.x + Element(Element::character).left();
        if (m_y >= bottomLimit)
            placeUnwrapped(u"(MORE)"_s, cueX, m_y);
        newPage();
        QList<int> refs;
        const QList<TypesetLine> cue =
            m_t.wrap(*m_cue + u" (CONT’D)"_s, body.width - Element(Element::character).left(),
                     false, m_store, &refs);
        const qsizetype count = std::min<qsizetype>(cue.size(), 2);
        for (qsizetype k = 0; k < count; ++k)
            place({cue[k].text, cueX, topBaseline - linePitch * double(k)}, ref(refs, k));
        m_y = topBaseline - linePitch * double(count);
    }

    void newPage() {
        beginPage();
        ++m_counter;
        if (m_counter >= 2) {
            const QString number = QString::number(m_counter) + u'.';
            int glyphs = -1;
            const double width = m_t.lineWidth(number, m_store, &glyphs);
            place({number, body.x + body.width - width, pageNumberBaseline}, glyphs);
        }
    }

    void placeUnwrapped(const QString& text, double x, double y) {
        int glyphs = -1;
        m_t.lineWidth(text, m_store, &glyphs);
        place({text, x, y}, glyphs);
    }

    void beginPage() {
        result.pages.append(Page{});
        if (m_store)
            glyphRefs.append(QList<int>{});
    }

    void place(PlacedLine line, int glyphs) {
        result.pages.last().lines.append(std::move(line));
        if (m_store)
            glyphRefs.last().append(glyphs);
    }

    Typesetter& m_t;
    GlyphStore* m_store;
    int m_counter = 0;
    double m_y = topBaseline;
    std::optional<QString> m_cue;
};

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data),
                                              qsizetype(length));
    return CAIRO_STATUS_SUCCESS;
}

FileError writeFailure() {
    return FileError{FileError::fileWriteUnknown,
                     QCoreApplication::translate("ScriptPDF", "The file couldn’t be saved.")};
}

} // namespace

QList<TypesetLine> wrap(const QString& text, double width) {
    return Typesetter::forThisThread().wrap(text, width, true);
}

double lineWidth(const QString& text) {
    return Typesetter::forThisThread().lineWidth(text);
}

void setFixedPitchShortcut(bool enabled) {
    Typesetter::forThisThread().shortcut = enabled;
}

qsizetype fixedPitchTexts() {
    return Typesetter::forThisThread().fixedTexts;
}

Pagination paginate(const Screenplay& screenplay) {
    Paginator p(Typesetter::forThisThread(), nullptr);
    p.run(screenplay);
    return std::move(p.result);
}

Result<QByteArray> render(const Screenplay& screenplay) {
    GlyphStore glyphs;
    Paginator p(Typesetter::forThisThread(), &glyphs);
    p.run(screenplay);

    QByteArray out;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendTo, &out, mediaBox.width, mediaBox.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return writeFailure();
    }
    const TitlePage& info = screenplay.titlePage;
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                   printable(info.title).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR,
                                   printable(info.author).toUtf8().constData());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "OrlithScripts");

    cairo_t* cr = cairo_create(surface);
    auto drawPage = [&](const Page& page, const QList<int>& refs) {
        for (qsizetype k = 0; k < page.lines.size(); ++k) {
            const PlacedLine& line = page.lines[k];
            glyphs.draw(cr, refs[k], line.x, mediaBox.height - line.y);
        }
        glyphs.flush(cr);
        cairo_show_page(cr);
    };
    if (p.result.titlePage)
        drawPage(*p.result.titlePage, p.titleGlyphRefs);
    for (qsizetype k = 0; k < p.result.pages.size(); ++k)
        drawPage(p.result.pages[k], p.glyphRefs[k]);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return writeFailure();
    return out;
}

} // namespace ScriptPDF
