#pragma once

#include <QString>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

// What every user of Pango and cairo here needs: owning holders for their C objects, so each is
// released exactly once on every path, and text they can take.
namespace ScriptPDF {

template <auto release> struct Releaser {
    template <class T> void operator()(T* p) const { release(p); }
};

template <class T, auto release> using Holder = std::unique_ptr<T, Releaser<release>>;

// GObjects: font maps, contexts, layouts, fonts.
template <class T> using GObjectHolder = Holder<T, g_object_unref>;

// Takes a new reference to a GObject that someone else owns.
template <class T> GObjectHolder<T> retained(T* object) {
    return GObjectHolder<T>(static_cast<T*>(g_object_ref(object)));
}

using FontDescriptionHolder = Holder<PangoFontDescription, pango_font_description_free>;
using AttrListHolder = Holder<PangoAttrList, pango_attr_list_unref>;
using FontOptionsHolder = Holder<cairo_font_options_t, cairo_font_options_destroy>;
using ScaledFontHolder = Holder<cairo_scaled_font_t, cairo_scaled_font_destroy>;
using SurfaceHolder = Holder<cairo_surface_t, cairo_surface_destroy>;
using CairoHolder = Holder<cairo_t, cairo_destroy>;

// Pango and cairo read UTF-8 and stop at a NUL, and a lone surrogate has no UTF-8 form: both
// become U+FFFD, one UTF-16 unit each, so ranges stay the same in the text and in the layout.
inline QString printable(const QString& text) {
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

// What the PDF outline and document information take: printable() text without the
// noncharacters (U+FDD0 to U+FDEF and the last two code points of every plane), which cairo
// refuses there though the pages print them. Each such character becomes U+FFFD; `replaced`
// counts every character changed.
inline QString outlineText(const QString& text, qsizetype& replaced) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            if (QChar::isNonCharacter(QChar::surrogateToUcs4(c, text[i + 1]))) {
                out += QChar::ReplacementCharacter;
                ++replaced;
            } else {
                out += c;
                out += text[i + 1];
            }
            ++i;
        } else if (c.unicode() == 0 || c.isSurrogate() || QChar::isNonCharacter(c.unicode())) {
            out += QChar::ReplacementCharacter;
            ++replaced;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace ScriptPDF
