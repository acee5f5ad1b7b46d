#include "pdf/pdf_writer.h"

#include "pdf/script_pdf.h"

#include "typesetter/page_drawer.h"
#include "typesetter/pango_cairo_support.h"
#include "typesetter/pango_measurer.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_CID_H
#include <hb-ft.h>
#include <hb-subset.h>
#include <hb.h>
#include <zlib.h>

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ScriptPDF {
namespace {

thread_local bool directWriting = true;

using HbFaceHolder = Holder<hb_face_t, hb_face_destroy>;
using HbFontHolder = Holder<hb_font_t, hb_font_destroy>;
using HbBlobHolder = Holder<hb_blob_t, hb_blob_destroy>;
using HbSetHolder = Holder<hb_set_t, hb_set_destroy>;
using HbSubsetInputHolder = Holder<hb_subset_input_t, hb_subset_input_destroy>;

// A growing run of bytes written at its end with as little checking as a content stream's
// glyphs, which are most of its bytes, can do with.
class Buffer {
public:
    char* room(size_t n) {
        if (m_size + n > m_data.size())
            m_data.resize(std::max(m_data.size() * 2, m_size + n + 4096));
        return m_data.data() + m_size;
    }
    void wrote(size_t n) { m_size += n; }
    void append(const char* p, size_t n) {
        std::memcpy(room(n), p, n);
        m_size += n;
    }
    void append(const char* begin, const char* end) { append(begin, size_t(end - begin)); }
    void append(size_t n, char c) {
        std::memset(room(n), c, n);
        m_size += n;
    }
    Buffer& operator+=(char c) {
        *room(1) = c;
        ++m_size;
        return *this;
    }
    Buffer& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }
    Buffer& operator+=(const std::string& text) {
        append(text.data(), text.size());
        return *this;
    }
    bool empty() const { return m_size == 0; }
    std::string take() {
        m_data.resize(m_size);
        m_size = 0;
        return std::move(m_data);
    }

private:
    std::string m_data;
    size_t m_size = 0;
};

// Appends `v` with at most `decimals` decimals and no trailing zeros; gives back the value
// written, which is what a reader will go on from.
template <class Out> double number(Out& out, double v, int decimals) {
    static constexpr double scales[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    const double scale = scales[decimals];
    long long r = std::llround(v * scale);
    if (r == 0) {
        out += '0';
        return 0;
    }
    const double written = double(r) / scale;
    if (r < 0) {
        out += '-';
        r = -r;
    }
    const auto p = static_cast<long long>(scale);
    char buffer[24];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, r / p).ptr;
    out.append(buffer, end);
    long long fraction = r % p;
    if (fraction != 0) {
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        out += '.';
        end = std::to_chars(buffer, buffer + sizeof buffer, fraction).ptr;
        out.append(size_t(digits - (end - buffer)), '0');
        out.append(buffer, end);
    }
    return written;
}

template <class Out> void integer(Out& out, long long v) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

void hex4(std::string& out, unsigned v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 12) & 15];
    out += digits[(v >> 8) & 15];
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
}

// A PDF text string: literal for printable ASCII, else UTF-16BE after a byte order mark.
std::string textString(const QString& text) {
    std::string out;
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F;
    });
    if (ascii) {
        out += '(';
        for (const QChar c : text) {
            const char b = char(c.unicode());
            if (b == '(' || b == ')' || b == '\\')
                out += '\\';
            out += b;
        }
        out += ')';
    } else {
        out += "<FEFF";
        for (const QChar c : text)
            hex4(out, c.unicode());
        out += '>';
    }
    return out;
}

std::string deflated(const std::string& data, int level) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), level) != Z_OK)
        return {};
    out.resize(size);
    out.shrink_to_fit(); // kept until the document is put together: no room to spare
    return out;
}

// Deflates one page after another with one zlib stream: setting a stream up costs more than
// deflating a page's few kilobytes.
class PageDeflater {
public:
    PageDeflater() { m_ready = deflateInit(&m_stream, 1) == Z_OK; }
    PageDeflater(const PageDeflater&) = delete;
    PageDeflater& operator=(const PageDeflater&) = delete;
    ~PageDeflater() {
        if (m_ready)
            deflateEnd(&m_stream);
    }

    // `data` deflated, or nothing where zlib fails.
    std::string operator()(const std::string& data) {
        if (!m_ready || deflateReset(&m_stream) != Z_OK)
            return {};
        std::string out(deflateBound(&m_stream, uLong(data.size())), '\0');
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_stream.avail_in = uInt(data.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(out.data());
        m_stream.avail_out = uInt(out.size());
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return {};
        out.resize(m_stream.total_out);
        out.shrink_to_fit(); // kept until the document is put together: no room to spare
        return out;
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

// A font the pages use, as it is embedded: a Type 0 font of its glyph indices (Identity-H), so
// the content streams name glyphs, not characters.
struct Font {
    cairo_scaled_font_t* scaled = nullptr;
    double size = 0;
    HbFaceHolder face;
    HbFontHolder metrics;
    unsigned glyphCount = 0;
    unsigned upem = 1000;
    bool cff = false; // else TrueType outlines
    std::string postScriptName;
    std::vector<double> width; // per glyph, thousandths of the size; negative until asked
    std::vector<double> steps; // the same in points, how far a reader moves on after it
    std::vector<char> used;
    // For the font descriptor, in thousandths of an em.
    double bbox[4] = {0, 0, 0, 0};
    double ascent = 0, descent = 0, capHeight = 0, italicAngle = 0;
    bool fixedPitch = false, italic = false;
    std::vector<hb_tag_t> tables;
    std::string program;           // the subset, its outlines as the font descriptor wants them
    std::string packedProgram;     // the same deflated; empty where zlib failed
    std::vector<char32_t> unicode; // per used glyph, 0 for none

    double advance(unsigned glyph) {
        double& w = width[glyph];
        if (w < 0) {
            // As Pango measures: the advance at the size, rounded to its units.
            const double units = double(hb_font_get_glyph_h_advance(metrics.get(), glyph));
            const double points = std::round(units * size * PANGO_SCALE / upem) / PANGO_SCALE;
            w = points * 1000 / size;
            steps[glyph] = w * size / 1000;
        }
        return w;
    }
};

// Whether `scaled` is a font this writer embeds, and what it needs to know of it.
bool describe(cairo_scaled_font_t* scaled, Font& f) {
    if (cairo_scaled_font_get_type(scaled) != CAIRO_FONT_TYPE_FT)
        return false;
    cairo_matrix_t m, ctm;
    cairo_scaled_font_get_font_matrix(scaled, &m);
    cairo_scaled_font_get_ctm(scaled, &ctm);
    if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || m.xx <= 0 || ctm.xx != 1 || ctm.yy != 1 ||
        ctm.xy != 0 || ctm.yx != 0)
        return false;
    if (cairo_ft_font_face_get_synthesize(cairo_scaled_font_get_font_face(scaled)) != 0)
        return false;
    FT_Face ft = cairo_ft_scaled_font_lock_face(scaled);
    if (!ft)
        return false;
    bool ok = FT_IS_SFNT(ft) && !FT_HAS_COLOR(ft) && !FT_HAS_MULTIPLE_MASTERS(ft) &&
              ft->units_per_EM > 0 && FT_Get_Postscript_Name(ft);
    if (ok) {
        f.scaled = scaled;
        f.size = m.xx;
        f.postScriptName = FT_Get_Postscript_Name(ft);
        for (FT_UInt i = 0;; ++i) {
            FT_ULong tag = 0, length = 0;
            if (FT_Sfnt_Table_Info(ft, i, &tag, &length) != 0)
                break;
            f.tables.push_back(hb_tag_t(tag));
        }
        const auto has = [&](hb_tag_t t) {
            return std::find(f.tables.begin(), f.tables.end(), t) != f.tables.end();
        };
        f.cff = has(HB_TAG('C', 'F', 'F', ' '));
        // A CID-keyed CFF font would have a reader look its glyphs up by CID, which the
        // indices written are not.
        FT_Bool cidKeyed = false;
        if (f.cff && FT_Get_CID_Is_Internally_CID_Keyed(ft, &cidKeyed) != 0)
            cidKeyed = false;
        ok = f.cff ? !cidKeyed : has(HB_TAG('g', 'l', 'y', 'f')) && has(HB_TAG('l', 'o', 'c', 'a'));
        // The PostScript name goes into the PDF as a name: only plain characters.
        ok = ok && std::all_of(f.postScriptName.begin(), f.postScriptName.end(), [](char c) {
                 return c > 0x20 && c < 0x7F && !std::strchr("()<>[]{}/%#", c);
             });
    }
    if (ok) {
        const double toThousandths = 1000.0 / ft->units_per_EM;
        f.upem = ft->units_per_EM;
        f.bbox[0] = double(ft->bbox.xMin) * toThousandths;
        f.bbox[1] = double(ft->bbox.yMin) * toThousandths;
        f.bbox[2] = double(ft->bbox.xMax) * toThousandths;
        f.bbox[3] = double(ft->bbox.yMax) * toThousandths;
        f.ascent = double(ft->ascender) * toThousandths;
        f.descent = double(ft->descender) * toThousandths;
        f.capHeight = f.ascent;
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            os2 && os2->version >= 2 && os2->sCapHeight > 0)
            f.capHeight = double(os2->sCapHeight) * toThousandths;
        if (const auto* post =
                static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST)))
            f.italicAngle = double(post->italicAngle) / 65536.0;
        f.fixedPitch = FT_IS_FIXED_WIDTH(ft);
        f.italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        f.face.reset(hb_ft_face_create_referenced(ft));
        f.metrics.reset(hb_font_create(f.face.get()));
        f.glyphCount = hb_face_get_glyph_count(f.face.get());
        ok = f.glyphCount > 0;
        f.width.assign(f.glyphCount, -1);
        f.steps.assign(f.glyphCount, 0);
        f.used.assign(f.glyphCount, 0);
    }
    cairo_ft_scaled_font_unlock_face(scaled);
    return ok;
}

// Makes the subset of the glyphs `f` used, keeping their indices, and finds the character
// each stands for, so that text can be copied out of the PDF.
bool subset(Font& f) {
    FT_Face ft = cairo_ft_scaled_font_lock_face(f.scaled);
    if (!ft)
        return false;
    bool ok = false;
    const HbSubsetInputHolder input(hb_subset_input_create_or_fail());
    if (input) {
        hb_set_t* glyphs = hb_subset_input_set(input.get(), HB_SUBSET_SETS_GLYPH_INDEX);
        hb_set_add(glyphs, 0);
        for (unsigned g = 0; g < f.glyphCount; ++g) {
            if (f.used[g])
                hb_set_add(glyphs, g);
        }
        hb_set_clear(hb_subset_input_set(input.get(), HB_SUBSET_SETS_UNICODE));
        // Only the outlines and what they need: the rest would be subset for nothing.
        const std::vector<hb_tag_t> kept =
            f.cff ? std::vector<hb_tag_t>{HB_TAG('C', 'F', 'F', ' '), HB_TAG('h', 'e', 'a', 'd'),
                                          HB_TAG('m', 'a', 'x', 'p')}
                  : std::vector<hb_tag_t>{HB_TAG('g', 'l', 'y', 'f'), HB_TAG('l', 'o', 'c', 'a'),
                                          HB_TAG('h', 'e', 'a', 'd'), HB_TAG('h', 'h', 'e', 'a'),
                                          HB_TAG('h', 'm', 't', 'x'), HB_TAG('m', 'a', 'x', 'p'),
                                          HB_TAG('c', 'v', 't', ' '), HB_TAG('f', 'p', 'g', 'm'),
                                          HB_TAG('p', 'r', 'e', 'p')};
        hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const hb_tag_t t : f.tables) {
            if (std::find(kept.begin(), kept.end(), t) == kept.end())
                hb_set_add(dropped, t);
        }
        hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS);
        const HbFaceHolder result(hb_subset_or_fail(f.face.get(), input.get()));
        if (result) {
            const HbBlobHolder blob(
                f.cff ? hb_face_reference_table(result.get(), HB_TAG('C', 'F', 'F', ' '))
                      : hb_face_reference_blob(result.get()));
            unsigned length = 0;
            const char* data = hb_blob_get_data(blob.get(), &length);
            if (data && length > 0) {
                f.program.assign(data, length);
                f.packedProgram = deflated(f.program, 6);
                ok = true;
            }
        }
    }
    if (ok) {
        // The lowest character of each glyph, as the font's character map gives them.
        f.unicode.assign(f.glyphCount, 0);
        const HbSetHolder characters(hb_set_create());
        hb_face_collect_unicodes(f.face.get(), characters.get());
        hb_codepoint_t c = HB_SET_VALUE_INVALID;
        while (hb_set_next(characters.get(), &c)) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(f.metrics.get(), c, &g) && g < f.glyphCount &&
                f.used[g] && f.unicode[g] == 0)
                f.unicode[g] = char32_t(c);
        }
    }
    cairo_ft_scaled_font_unlock_face(f.scaled);
    return ok;
}

// Six capitals that name the subset, the same for the same glyphs of the same font.
std::string subsetTag(const Font& f) {
    quint64 h = 1469598103934665603ull;
    const auto mix = [&](unsigned char b) { h = (h ^ b) * 1099511628211ull; };
    for (const char c : f.postScriptName)
        mix(uchar(c));
    for (unsigned g = 0; g < f.glyphCount; ++g) {
        if (f.used[g]) {
            mix(uchar(g));
            mix(uchar(g >> 8));
            mix(uchar(g >> 16));
        }
    }
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// Writes each page's lines as text operators and its underlines as filled rectangles.
class ContentDrawer final : public PageDrawer {
public:
    // Each page goes to `packed`, at its number less one, deflated; where zlib fails, as it is
    // to `pages`.
    ContentDrawer(const GlyphStore& glyphs, const PageLayout& layout, std::vector<Font>& fonts,
                  std::vector<std::string>& pages, std::vector<std::string>& packed)
        : m_glyphs(glyphs)
        , m_layout(layout)
        , m_fonts(fonts)
        , m_pages(pages)
        , m_packed(packed) {}

    bool failed = false;

    bool beginPage(int number) override {
        const bool title = m_layout.pagination.titlePage.has_value();
        m_keys = title && number == 1 ? &m_layout.titleKeys
                                      : &m_layout.pageKeys[number - 1 - (title ? 1 : 0)];
        m_number = number;
        m_out.take();
        m_rules.clear();
        m_font = -1;
        m_inText = m_inArray = m_placed = false;
        return true;
    }

    void drawLine(const PlacedLine&, qsizetype index, double x, double top) override {
        m_placed = false; // every line places its first glyph
        m_glyphs.forEachRun((*m_keys)[index], [&](const GlyphStore::RunView& run) {
            const int f = font(run.font);
            if (f < 0)
                return;
            if (run.indices) {
                // Placed as the cairo drawing places them, bit for bit.
                double gx = run.x;
                for (size_t k = 0; k < run.count; ++k) {
                    glyph(f, run.indices[k], gx + x, 0 + top);
                    gx += double(run.advance) / PANGO_SCALE;
                }
            } else {
                for (size_t k = 0; k < run.count; ++k)
                    glyph(f, unsigned(run.glyphs[k].index), run.glyphs[k].x + x,
                          run.glyphs[k].y + top);
            }
        });
    }

    void drawRule(const Rule& rule) override {
        number(m_rules, rule.x, 4);
        m_rules += ' ';
        number(m_rules, mediaBox.height - rule.top - rule.height, 4);
        m_rules += ' ';
        number(m_rules, rule.width, 4);
        m_rules += ' ';
        number(m_rules, rule.height, 4);
        m_rules += " re\n";
    }

    bool endPage() override {
        closeArray();
        if (m_inText)
            m_out += "ET\n";
        if (!m_rules.empty()) {
            m_out += m_rules;
            m_out += "f\n";
        }
        std::string& page = m_pages[size_t(m_number - 1)];
        std::string& packed = m_packed[size_t(m_number - 1)];
        page = m_out.take();
        packed = m_deflate(page);
        if (!packed.empty())
            std::string().swap(page); // only the deflated page is written

        return !failed;
    }

private:
    const GlyphStore& m_glyphs;
    const PageLayout& m_layout;
    const std::vector<Font>& m_fonts;
    std::vector<std::string>& m_pages;
    std::vector<std::string>& m_packed;
    const QList<int>* m_keys = nullptr;
    int m_number = 0;
    Buffer m_out;
    std::string m_rules;
    PageDeflater m_deflate;
    int m_font = -1; // the current font of the page, in `m_fonts`
    cairo_scaled_font_t* m_lastScaled = nullptr;
    int m_last = -1;
    bool m_inText = false, m_inArray = false, m_placed = false;
    double m_penX = 0, m_y = 0;

    int font(cairo_scaled_font_t* scaled) {
        if (scaled == m_lastScaled)
            return m_last;
        int found = -1;
        for (size_t k = 0; k < m_fonts.size(); ++k) {
            if (m_fonts[k].scaled == scaled)
                found = int(k);
        }
        if (found < 0) {
            failed = true; // not reached: every font of the store was described
            return -1;
        }
        m_lastScaled = scaled;
        m_last = found;
        return found;
    }

    void closeArray() {
        if (m_inArray)
            m_out += ")]TJ\n";
        m_inArray = false;
    }

    // One glyph whose origin is at `x`, `y` (y growing downwards).
    void glyph(int font, unsigned index, double x, double down) {
        const Font& f = m_fonts[size_t(font)];
        if (index >= f.glyphCount || !f.used[index]) {
            failed = true;
            return;
        }
        const double y = mediaBox.height - down;
        // Glyphs follow one another by their advances; a glyph elsewhere is moved there, within
        // the line by a kerning of its string, else by a new text matrix.
        constexpr double tolerance = 1e-4; // points
        if (font != m_font || !m_placed || y != m_y || !(std::abs(x - m_penX) <= tolerance))
            move(f, font, x, y);
        // The index as two bytes of a literal string, escaped where a string needs it.
        char* to = m_out.room(4);
        char* const start = to;
        for (const char b : {char(index >> 8), char(index & 0xFF)}) {
            if (b == '(' || b == ')' || b == '\\' || b == '\r' || b == '\n') {
                *to++ = '\\';
                *to++ = b == '\r' ? 'r' : b == '\n' ? 'n' : b;
            } else {
                *to++ = b;
            }
        }
        m_out.wrote(size_t(to - start));
        m_penX += f.steps[index];
    }

    void move(const Font& f, int font, double x, double y) {
        if (!m_inText) {
            m_out += "BT\n";
            m_inText = true;
        }
        if (font != m_font) {
            closeArray();
            m_out += "/F";
            integer(m_out, font);
            m_out += ' ';
            number(m_out, f.size, 6);
            m_out += " Tf\n";
            m_font = font;
        }
        if (!m_placed || y != m_y || std::abs(x - m_penX) > 100) {
            closeArray();
            m_out += "1 0 0 1 ";
            m_penX = number(m_out, x, 4);
            m_out += ' ';
            number(m_out, y, 4);
            m_out += " Tm\n";
            m_y = y;
            m_placed = true;
        } else if (std::abs(x - m_penX) > 1e-4) {
            if (!m_inArray) {
                m_out += "[(";
                m_inArray = true;
            }
            m_out += ')';
            const double kern = number(m_out, (m_penX - x) * 1000 / f.size, 3);
            m_out += '(';
            m_penX -= kern * f.size / 1000;
        }
        if (!m_inArray) {
            m_out += "[(";
            m_inArray = true;
        }
    }
};

// The objects of the document, numbered from 1, and where each starts.
class Document {
public:
    int reserve() {
        m_offsets.push_back(0);
        return int(m_offsets.size());
    }
    void begin(int object) {
        m_offsets[size_t(object - 1)] = m_out.size();
        integer(m_out, object);
        m_out += " 0 obj\n";
    }
    void end() { m_out += "endobj\n"; }
    // A whole object holding a dictionary.
    void dictionary(int object, const std::string& body) {
        begin(object);
        m_out += "<< ";
        m_out += body;
        m_out += " >>\n";
        end();
    }
    // A whole object holding a stream of `data`, deflated already when `filtered`.
    void stream(int object, const std::string& data, bool filtered, const std::string& more = {}) {
        begin(object);
        m_out += "<< /Length ";
        integer(m_out, qint64(data.size()));
        if (filtered)
            m_out += " /Filter /FlateDecode";
        m_out += more;
        m_out += " >>\nstream\n";
        m_out += data;
        m_out += "\nendstream\n";
        end();
    }
    std::string& out() { return m_out; }

    QByteArray finish(int root, int info) {
        const size_t xref = m_out.size();
        m_out += "xref\n0 ";
        integer(m_out, qint64(m_offsets.size()) + 1);
        m_out += "\n0000000000 65535 f \n";
        for (const size_t at : m_offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
            m_out += line;
        }
        m_out += "trailer\n<< /Size ";
        integer(m_out, qint64(m_offsets.size()) + 1);
        m_out += " /Root ";
        integer(m_out, root);
        m_out += " 0 R /Info ";
        integer(m_out, info);
        m_out += " 0 R >>\nstartxref\n";
        integer(m_out, qint64(xref));
        m_out += "\n%%EOF\n";
        return QByteArray(m_out.data(), qsizetype(m_out.size()));
    }

private:
    std::string m_out;
    std::vector<size_t> m_offsets;
};

std::string reference(int object) {
    std::string s;
    integer(s, object);
    s += " 0 R";
    return s;
}

// The CMap that gives each glyph's character, for text copied or searched.
std::string toUnicode(const Font& f) {
    std::string out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<unsigned> mapped;
    for (unsigned g = 0; g < f.glyphCount; ++g) {
        if (f.used[g] && f.unicode[g] != 0)
            mapped.push_back(g);
    }
    for (size_t i = 0; i < mapped.size(); i += 100) {
        const size_t n = std::min<size_t>(100, mapped.size() - i);
        integer(out, qint64(n));
        out += " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            out += '<';
            hex4(out, mapped[k]);
            out += "> <";
            const char32_t c = f.unicode[mapped[k]];
            if (c > 0xFFFF) {
                hex4(out, QChar::highSurrogate(c));
                hex4(out, QChar::lowSurrogate(c));
            } else {
                hex4(out, unsigned(c));
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// The widths of the used glyphs, as ranges of one width ("first last width"): a reader takes
// a width in thousandths only from here, where it may have decimals (the default width must be
// whole).
std::string widthArray(Font& f) {
    std::string out = "[";
    unsigned g = 0;
    while (g < f.glyphCount) {
        if (!f.used[g]) {
            ++g;
            continue;
        }
        const double w = f.advance(g);
        unsigned last = g;
        for (unsigned h = g + 1; h < f.glyphCount; ++h) {
            if (!f.used[h])
                continue;
            if (f.advance(h) != w)
                break;
            last = h;
        }
        integer(out, g);
        out += ' ';
        integer(out, last);
        out += ' ';
        number(out, w, 6);
        out += ' ';
        g = last + 1;
    }
    out += ']';
    return out;
}

} // namespace

void setDirectPdfWriting(bool enabled) {
    directWriting = enabled;
}

std::optional<QByteArray> writePdf(const PageLayout& layout, const GlyphStore& glyphs,
                                   const DocumentInfo& info, const QList<OutlineEntry>& outline) {
    if (!directWriting)
        return std::nullopt;
    // The fonts of every glyph kept, and which glyphs of each: what the pages draw and perhaps
    // a few more (lines measured and not drawn), so the subsets can be made while the pages are
    // written.
    std::vector<Font> fonts;
    bool embeddable = true;
    {
        cairo_scaled_font_t* last = nullptr;
        Font* font = nullptr;
        glyphs.forEachKeptRun([&](const GlyphStore::RunView& run) {
            if (!embeddable)
                return;
            if (run.font != last) {
                const auto known = std::find_if(fonts.begin(), fonts.end(), [&](const Font& f) {
                    return f.scaled == run.font;
                });
                if (known == fonts.end()) {
                    Font f;
                    if (!describe(run.font, f)) {
                        embeddable = false;
                        return;
                    }
                    fonts.push_back(std::move(f));
                    font = &fonts.back();
                } else {
                    font = &*known;
                }
                last = run.font;
            }
            for (size_t k = 0; k < run.count; ++k) {
                const unsigned g = run.indices ? run.indices[k] : unsigned(run.glyphs[k].index);
                if (g < font->glyphCount)
                    font->used[g] = 1;
            }
        });
    }
    if (!embeddable)
        return std::nullopt;
    for (Font& f : fonts) {
        // HarfBuzz reads the font's tables through FreeType, which cairo's lock guards.
        if (!cairo_ft_scaled_font_lock_face(f.scaled))
            return std::nullopt;
        for (unsigned g = 0; g < f.glyphCount; ++g) {
            if (f.used[g])
                f.advance(g); // read by the page threads
        }
        cairo_ft_scaled_font_unlock_face(f.scaled);
    }

    // The subsets, each on a thread of its own, while the pages are written and deflated a few at
    // a time by the calling thread and a few others.
    std::vector<char> made(fonts.size(), 0);
    std::vector<std::thread> subsets;
    for (size_t k = 0; k < fonts.size(); ++k) {
        try {
            subsets.emplace_back([&, k] { made[k] = subset(fonts[k]); });
        } catch (const std::system_error&) {
            made[k] = subset(fonts[k]); // no thread to be had: made here, in turn
        }
    }
    const int count = pageCount(layout.pagination);
    std::vector<std::string> pages(static_cast<size_t>(count)), packed(static_cast<size_t>(count));
    std::atomic<int> next{0};
    std::atomic<bool> drawn{true};
    constexpr int chunk = 8; // pages a thread takes at a time
    const auto write = [&] {
        ContentDrawer drawer(glyphs, layout, fonts, pages, packed);
        for (int from = next.fetch_add(chunk); from < count; from = next.fetch_add(chunk)) {
            QList<int> sequence;
            for (int n = from; n < std::min(from + chunk, count); ++n)
                sequence.append(n + 1);
            if (!drawPages(layout.pagination, drawer, sequence) || drawer.failed)
                drawn = false;
        }
    };
    {
        const unsigned cores = std::thread::hardware_concurrency();
        const int helpers = std::min(cores > 1 ? int(cores) - 1 : 0, count / (2 * chunk));
        std::vector<std::thread> writers;
        try {
            for (int k = 0; k < std::min(helpers, 3); ++k)
                writers.emplace_back(write);
        } catch (const std::system_error&) {
            // Fewer threads: the calling thread writes what they would have.
        }
        write();
        for (std::thread& t : writers)
            t.join();
    }
    for (std::thread& t : subsets)
        t.join();
    if (!drawn || std::find(made.begin(), made.end(), 0) != made.end())
        return std::nullopt;

    Document doc;
    doc.out() = "%PDF-1.5\n%\xB5\xED\xAE\xFB\n";
    const int catalog = doc.reserve();
    const int pageTree = doc.reserve();
    const int infoObject = doc.reserve();
    const int resources = doc.reserve();
    std::vector<int> pageObjects;
    for (size_t p = 0; p < pages.size(); ++p)
        pageObjects.push_back(doc.reserve());

    for (size_t p = 0; p < pages.size(); ++p) {
        const int content = doc.reserve();
        std::string page = "/Type /Page /Parent " + reference(pageTree) + " /MediaBox [0 0 ";
        number(page, mediaBox.width, 4);
        page += ' ';
        number(page, mediaBox.height, 4);
        page += "] /Resources " + reference(resources) + " /Contents " + reference(content);
        doc.dictionary(pageObjects[p], page);
        if (packed[p].empty())
            doc.stream(content, pages[p], false);
        else
            doc.stream(content, packed[p], true);
    }

    std::string fontResources;
    for (size_t k = 0; k < fonts.size(); ++k) {
        Font& f = fonts[k];
        const int type0 = doc.reserve(), cid = doc.reserve(), descriptor = doc.reserve(),
                  program = doc.reserve(), cmap = doc.reserve();
        fontResources += "/F" + std::to_string(k) + ' ' + reference(type0) + ' ';
        const std::string name = subsetTag(f) + '+' + f.postScriptName;
        doc.dictionary(type0, "/Type /Font /Subtype /Type0 /BaseFont /" + name +
                                  " /Encoding /Identity-H /DescendantFonts [" + reference(cid) +
                                  "] /ToUnicode " + reference(cmap));
        const std::string widths = widthArray(f);
        std::string c = std::string("/Type /Font /Subtype ") +
                        (f.cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont /" + name +
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                        ">> /FontDescriptor " +
                        reference(descriptor) + " /W " + widths;
        if (!f.cff)
            c += " /CIDToGIDMap /Identity";
        doc.dictionary(cid, c);
        std::string d = "/Type /FontDescriptor /FontName /" + name + " /Flags ";
        integer(d, (f.fixedPitch ? 1 : 0) | 4 | (f.italic ? 64 : 0));
        d += " /FontBBox [";
        for (const double v : f.bbox) {
            number(d, v, 3);
            d += ' ';
        }
        d += "] /ItalicAngle ";
        number(d, f.italicAngle, 3);
        d += " /Ascent ";
        number(d, f.ascent, 3);
        d += " /Descent ";
        number(d, f.descent, 3);
        d += " /CapHeight ";
        number(d, f.capHeight, 3);
        d += " /StemV 80 ";
        d += f.cff ? "/FontFile3 " : "/FontFile2 ";
        d += reference(program);
        doc.dictionary(descriptor, d);
        std::string more =
            f.cff ? " /Subtype /CIDFontType0C" : " /Length1 " + std::to_string(f.program.size());
        if (f.packedProgram.empty())
            doc.stream(program, f.program, false, more);
        else
            doc.stream(program, f.packedProgram, true, more);
        doc.stream(cmap, toUnicode(f), false);
    }
    doc.dictionary(resources, "/Font << " + fontResources + ">>");

    std::string kids;
    for (const int p : pageObjects)
        kids += reference(p) + ' ';
    doc.dictionary(pageTree, "/Type /Pages /Kids [ " + kids + "] /Count " +
                                 std::to_string(pageObjects.size()));

    std::string root = "/Type /Catalog /Pages " + reference(pageTree);
    if (!outline.isEmpty()) {
        const int outlines = doc.reserve();
        std::vector<int> items;
        for (qsizetype k = 0; k < outline.size(); ++k)
            items.push_back(doc.reserve());
        for (qsizetype k = 0; k < outline.size(); ++k) {
            const OutlineEntry& e = outline[k];
            std::string item = "/Title " + textString(e.title) + " /Parent " + reference(outlines);
            if (k > 0)
                item += " /Prev " + reference(items[size_t(k - 1)]);
            if (k + 1 < outline.size())
                item += " /Next " + reference(items[size_t(k + 1)]);
            const int page = std::clamp(e.page, 1, int(pageObjects.size()));
            item += " /Dest [" + reference(pageObjects[size_t(page - 1)]) + " /XYZ 0 ";
            number(item, e.top, 6);
            item += " 0]";
            doc.dictionary(items[size_t(k)], item);
        }
        doc.dictionary(outlines, "/Type /Outlines /First " + reference(items.front()) + " /Last " +
                                     reference(items.back()) + " /Count " +
                                     std::to_string(items.size()));
        root += " /Outlines " + reference(outlines);
    }
    doc.dictionary(catalog, root);
    const QString date = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    doc.dictionary(infoObject, "/Title " + textString(info.title) + " /Author " +
                                   textString(info.author) +
                                   " /Creator (OrlithScripts) /Producer (OrlithScripts)"
                                   " /CreationDate (D:" +
                                   date.toStdString() + "Z)");
    QByteArray bytes = doc.finish(catalog, infoObject);
    // A fault of this writer must not become a broken file reported as written: cairo draws it.
    if (!pdfReadsBack(bytes)) {
        qWarning("The PDF written directly does not read back; drawn with cairo instead.");
        return std::nullopt;
    }
    return bytes;
}

bool pdfReadsBack(QByteArrayView pdf) {
    if (!pdf.startsWith("%PDF-") || !pdf.endsWith("%%EOF\n"))
        return false;
    const auto numberAt = [&](qsizetype at, qsizetype* end) -> qint64 {
        qint64 value = 0;
        qsizetype k = at;
        while (k < pdf.size() && k - at < 18 && pdf[k] >= '0' && pdf[k] <= '9')
            value = value * 10 + (pdf[k++] - '0');
        if (end)
            *end = k;
        return k == at ? -1 : value;
    };
    const qsizetype mark = pdf.lastIndexOf(QByteArrayView("startxref\n"));
    if (mark < 0)
        return false;
    const qint64 xref = numberAt(mark + 10, nullptr);
    if (xref < 0 || xref >= mark || !pdf.sliced(xref).startsWith("xref\n0 "))
        return false;
    qsizetype at = 0;
    const qint64 count = numberAt(xref + 7, &at);
    if (count < 1 || at >= pdf.size() || pdf[at] != '\n')
        return false;
    const qsizetype entries = at + 1;
    constexpr qsizetype entrySize = 20; // "0000000123 00000 n \n"
    if (entries + count * entrySize > mark)
        return false;
    for (qint64 object = 1; object < count; ++object) {
        const QByteArrayView entry = pdf.sliced(entries + object * entrySize, entrySize);
        if (!entry.endsWith(" 00000 n \n"))
            return false;
        const qint64 offset = numberAt(entries + object * entrySize, nullptr);
        const QByteArray head = QByteArray::number(object) + " 0 obj\n";
        if (offset < 0 || offset >= xref || !pdf.sliced(offset).startsWith(head))
            return false;
        // A stream ends where its length says.
        const qsizetype body = offset + head.size();
        if (!pdf.sliced(body).startsWith("<< /Length "))
            continue;
        qsizetype after = 0;
        const qint64 length = numberAt(body + 11, &after);
        const qsizetype start = pdf.indexOf(QByteArrayView(">>\nstream\n"), after);
        if (length < 0 || start < 0 || start - after > 4096)
            return false;
        const qsizetype data = start + 10;
        if (data + length > xref || !pdf.sliced(data + length).startsWith("\nendstream\nendobj\n"))
            return false;
    }
    return true;
}

} // namespace ScriptPDF
