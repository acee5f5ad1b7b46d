#pragma once

#include "typesetter/paginator.h"

namespace ScriptPDF {

class GlyphStore;
class Shaper;

struct FontSpec {
    const char* family; // resolved through fontconfig
    double size;        // points
};

// The only font of the document.
inline constexpr FontSpec font{"Courier", 12};

// Measures with Pango in `font`. Text whose every character Pango would set as one Courier glyph
// of the fixed advance takes a shortcut: it is broken at Pango's break opportunities and counted
// in advances, without shaping, which gives the same lines and glyphs for much less.
//
// Pango objects are not to be shared between threads, so each thread measures with Pango
// objects of its own, made on first use; a measurer is for the thread that made it.
class PangoMeasurer final : public Measurer {
public:
    // Given a store, the glyphs of every line measured go there, and a line's key is theirs.
    explicit PangoMeasurer(GlyphStore* store = nullptr);

    MeasuredText wrap(const QString& text, double width, bool widths) override;
    QList<MeasuredText> wrap(const QStringList& texts, double width, bool widths) override;
    MeasuredLine line(const QString& text) override;
    int styledLine(const QString& text, const QList<StyleRun>& runs) override;

    // Tests compare the shortcut with Pango's own shaping: these turn it off and on for the
    // calling thread and count the texts it has set there.
    static void setFixedPitchShortcut(bool enabled);
    static qsizetype fixedPitchTexts();

    // Starts setting up the font for the calling thread on another thread, so that what the
    // caller does meanwhile hides its cost; the first measurer of the calling thread waits
    // for it.
    static void prepare();

    // The family fontconfig gave for `font` ("Nimbus Mono PS"); empty when it gave none.
    static QString fontFamily();

private:
    Shaper& m_shaper;
    GlyphStore* m_store;
};

} // namespace ScriptPDF
