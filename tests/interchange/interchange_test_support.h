/*
 * Builds script paragraphs and whole screenplays for tests, checks what a converter returns and
 * loads sample files. The small builders return ScriptLine values, so a test can write its
 * expected lines as plain lists. everyElementScreenplay chains them into a script where some texts
 * look like another kind of paragraph, so a converter has to keep the kind it was given. Broken
 * checks and files that do not open are reported through GoogleTest, so these helpers belong
 * inside a running test.
 */
#pragma once

#include "model/screenplay.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

inline ScriptLine L(Element e, const QString& text) {
    return ScriptLine{e, text};
}

// A paragraph with style runs, given as {start, length, styles}.
inline ScriptLine L(Element e, const QString& text, const QList<StyleRun>& styles) {
    return ScriptLine{e, text, styles};
}

// A cue marked as the second speaker of a dual dialogue.
inline ScriptLine dualCue(const QString& text, const QList<StyleRun>& styles = {}) {
    return ScriptLine{Element::character, text, styles, true};
}

// A scene heading with its own number.
inline ScriptLine numbered(const QString& text, const QString& number,
                           const QList<StyleRun>& styles = {}) {
    // The values go in by position: false fills the dual dialogue place so that the number lands
    // in its own.
    return ScriptLine{Element::scene, text, styles, false, number};
}

// The model's invariant that every converter must keep.
inline void expectNoNewlines(const Screenplay& s) {
    for (const ScriptLine& l : s.lines)
        EXPECT_FALSE(containsNewline(l.text))
            << "paragraph holds a line break: " << l.text.toStdString();
    EXPECT_FALSE(containsNewline(s.titlePage.title));
    EXPECT_FALSE(containsNewline(s.titlePage.author));
    // A script without text still has one paragraph, so a list with no lines is a failure too.
    EXPECT_FALSE(s.lines.isEmpty());
}

inline QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/") + QString::fromUtf8(name));
    // EXPECT records the failure and goes on, since ASSERT cannot be used in a function that
    // returns a value. The caller then gets an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A screenplay that uses every element, with texts that need forcing or escaping in one
// format or another.
inline Screenplay everyElementScreenplay(int scenes = 6) {
    Screenplay s;
    s.titlePage = TitlePage{u"The Long Night"_s, u"Ada Brook & Cal Dunn"_s,
                            u"ada@example.org\n+1 555 0100\nDraft 3"_s, true};
    // Drops whatever a new Screenplay starts with, so the script holds just the lines added below:
    // 18 for each scene and two at the end, 110 for the default six scenes.
    s.lines.clear();
    const QString headings[] = {
        u"INT. LIGHTHOUSE - NIGHT"_s, u"ext. cliff path - dawn"_s, u"The Void"_s,
        u"INT./EXT. CAR - MOVING"_s,  u"EST. HARBOUR TOWN"_s,      u"I/E TRUCK CAB"_s};
    for (int i = 0; i < scenes; ++i) {
        const QString n = QString::number(i + 1);
        s.lines << L(Element::scene, headings[i % 6]);
        s.lines << L(Element::action, u"Rain lashes the glass. Scene "_s + n + u"."_s);
        s.lines << L(Element::action, u"BOOM!"_s);
        s.lines << L(Element::action, u"INT. is painted on the door, nothing more."_s);
        s.lines << L(Element::shot, u"CLOSE ON THE LAMP"_s);
        s.lines << L(Element::character, u"MARA"_s);
        s.lines << L(Element::parenthetical, u"(quietly)"_s);
        s.lines << L(Element::dialogue, u"It’s *still* turning, after all these years."_s);
        s.lines << L(Element::dialogue, u"Every night_at nine."_s);
        s.lines << L(Element::character, u"old Tom (V.O.)"_s);
        s.lines << L(Element::dialogue, u"(not a parenthetical)"_s);
        s.lines << L(Element::parenthetical, u"(beat)"_s);
        s.lines << L(Element::dialogue, u"Ça va, Mara? Tab\there. Path C:\\temp\\*"_s);
        s.lines << L(Element::action, u"She writes [[not a note]] on the wall."_s);
        s.lines << L(Element::action, u"    Indented, with a\ttab."_s);
        s.lines << L(Element::action, u"CUT TO: is what the sign says"_s);
        s.lines << L(Element::action, u"#hashtag ~wave @home"_s);
        s.lines << L(Element::transition, i % 2 ? u"CUT TO:"_s : u"Fade out."_s);
    }
    s.lines << L(Element::shot, u"wide on the sea"_s);
    s.lines << L(Element::transition, u"FADE OUT."_s);
    return s;
}
