#include "model/element.h"

#include "base/text_util.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Qt::StringLiterals;

TEST(Element, CasesRawValuesAndTitlesInOrder) {
    const QStringList raw{u"scene"_s,         u"action"_s,     u"character"_s, u"dialogue"_s,
                          u"parenthetical"_s, u"transition"_s, u"shot"_s};
    const QStringList titles{u"Scene Heading"_s, u"Action"_s,     u"Character"_s, u"Dialogue"_s,
                             u"Parenthetical"_s, u"Transition"_s, u"Shot"_s};
    const auto all = Element::allCases();
    ASSERT_EQ(all.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(all[i].position(), i);
        EXPECT_EQ(all[i].rawValue(), raw[i]);
        EXPECT_EQ(all[i].title(), titles[i]);
        EXPECT_EQ(Element::fromRawValue(raw[i]), all[i]);
        EXPECT_EQ(qHash(all[i]), qHash(raw[i]));
    }
    EXPECT_EQ(all[4], Element::parenthetical);
}

TEST(Element, RuleTable) {
    struct Row {
        Element e, next, tab;
        double left, right, gap;
        bool keep;
    };
    using E = Element;
    const Row rows[] = {
        {E::scene, E::action, E::action, 0, 0, 12, true},
        {E::action, E::action, E::character, 0, 0, 12, false},
        {E::character, E::dialogue, E::dialogue, 158, 0, 12, true},
        {E::dialogue, E::action, E::parenthetical, 72, 108, 0, false},
        {E::parenthetical, E::dialogue, E::transition, 108, 144, 0, true},
        {E::transition, E::scene, E::scene, 0, 0, 12, false},
        {E::shot, E::action, E::action, 0, 0, 12, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.e.rawValue().toStdString());
        EXPECT_EQ(r.e.next(), r.next);
        EXPECT_EQ(r.e.nextOnTab(), r.tab);
        EXPECT_EQ(r.e.left(), r.left);
        EXPECT_EQ(r.e.right(), r.right);
        EXPECT_EQ(r.e.gap(), r.gap);
        EXPECT_EQ(r.e.keepWithNext(), r.keep);
    }
}

TEST(Element, TabCycleLeavesShotOut) {
    Element e = Element::scene;
    QList<Element> seen;
    for (int i = 0; i < 6; ++i) {
        e = e.nextOnTab();
        seen.append(e);
    }
    EXPECT_EQ(seen, (QList<Element>{Element::action, Element::character, Element::dialogue,
                                    Element::parenthetical, Element::transition, Element::scene}));
    e = Element::shot;
    for (int i = 0; i < 20; ++i) {
        e = e.nextOnTab();
        EXPECT_NE(e, Element::shot);
    }
    // Shift+Tab walks the same cycle back; the shot goes back as action would.
    for (Element k : Element::allCases()) {
        if (k != Element::shot)
            EXPECT_EQ(k.nextOnTab().previousOnTab(), k) << k.rawValue().toStdString();
    }
    EXPECT_EQ(Element(Element::shot).previousOnTab(), Element::scene);
}

// The rules are one table: these hold for every row, so a kind added there is complete.
TEST(Element, EveryKindHasAWholeRowAndTheRowsAgree) {
    QSet<QString> raws, titles, finalDraftNames;
    QSet<QChar> markers;
    for (Element e : Element::everyKind()) {
        SCOPED_TRACE(e.rawValue().toStdString());
        for (const QString& name : {e.rawValue(), e.title()})
            EXPECT_FALSE(name.isEmpty());
        raws << e.rawValue();
        titles << e.title();
        // The seven that print have a Final Draft paragraph type; the others are written in
        // forms of their own.
        EXPECT_EQ(e.finalDraftName().isEmpty(), e.position() >= Element::section);
        if (!e.finalDraftName().isEmpty())
            finalDraftNames << e.finalDraftName().toLower();
        // Only the seven are offered where a menu lists the elements, in the same places.
        EXPECT_EQ(e.position() < int(Element::allCases().size()), e.position() < Element::section);
        // Notes, sections and synopses print only when asked to; a page break never does.
        EXPECT_EQ(e.outlines(), e == Element::section || e == Element::synopsis ||
                                    e == Element::note || e == Element::pageBreak);
        EXPECT_EQ(e.holdsLevel(), e == Element::section);
        EXPECT_EQ(e.holdsCentredMark(), e == Element::action);

        // Each name leads back to its kind, a Final Draft name in any letter case.
        EXPECT_EQ(Element::fromRawValue(e.rawValue()), e);
        if (!e.finalDraftName().isEmpty()) {
            EXPECT_EQ(Element::fromFinalDraftName(e.finalDraftName()), e);
            EXPECT_EQ(Element::fromFinalDraftName(e.finalDraftName().toUpper()), e);
        }
        if (!e.fountainMarker().isNull()) {
            EXPECT_EQ(Element::fromFountainMarker(e.fountainMarker()), e);
            EXPECT_FALSE(markers.contains(e.fountainMarker()));
            markers << e.fountainMarker();
        }

        // The page: inside the body, and a column of a dual speech no wider than its half.
        EXPECT_GE(e.left(), 0);
        EXPECT_GE(e.right(), 0);
        EXPECT_LT(e.left() + e.right(), 432);
        EXPECT_GE(e.dualLeft(), 0);
        EXPECT_LE(e.dualLeft() + e.dualWidth(), 216);

        // The dual mark sets a cue beside the one before: only a cue holds it.
        if (e.holdsDualMark()) {
            EXPECT_EQ(e.speech(), Element::Speech::cue);
        }
        EXPECT_EQ(e.inSpeech(), e.speech() != Element::Speech::none);
        EXPECT_EQ(e.continuesSpeech(), e.speech() == Element::Speech::line);
        // Return after a cue stays in its speech.
        if (e.speech() == Element::Speech::cue) {
            EXPECT_TRUE(e.next().continuesSpeech());
        }
    }
    EXPECT_EQ(raws.size(), 12);
    EXPECT_EQ(titles.size(), 12);
    EXPECT_EQ(finalDraftNames.size(), 7);
    for (const QString& name : {u""_s, u"General"_s, u"Scene"_s, u" Action"_s})
        EXPECT_FALSE(Element::fromFinalDraftName(name).has_value()) << name.toStdString();
    for (QChar c : {QChar(), QChar(u'$'), QChar(u'['), QChar(u'a')})
        EXPECT_FALSE(Element::fromFountainMarker(c).has_value());

    // Tab walks one cycle through every kind but the shot, and the shot leads into it.
    QSet<Element> cycle;
    Element e = Element::scene;
    do {
        cycle << e;
        e = e.nextOnTab();
    } while (e != Element::scene && cycle.size() <= 7);
    EXPECT_EQ(cycle.size(), 6);
    EXPECT_FALSE(cycle.contains(Element::shot));
    EXPECT_TRUE(cycle.contains(Element(Element::shot).nextOnTab()));

    // The table's rules as they stand, one row per kind.
    struct Row {
        Element e;
        Element::Speech speech;
        Element::Alignment alignment;
        bool dual, number, completes, capitals;
        QString finalDraft;
        QChar marker;
        double dualLeft, dualWidth;
    };
    using E = Element;
    using S = Element::Speech;
    using A = Element::Alignment;
    const Row rows[] = {
        {E::scene, S::none, A::left, false, true, true, true, u"Scene Heading"_s, u'.', 9, 198},
        {E::action, S::none, A::left, false, false, false, false, u"Action"_s, u'!', 9, 198},
        {E::character, S::cue, A::left, true, false, true, true, u"Character"_s, u'@', 54, 162},
        {E::dialogue, S::line, A::left, false, false, false, false, u"Dialogue"_s, {}, 9, 198},
        {E::parenthetical,
         S::line,
         A::left,
         false,
         false,
         false,
         false,
         u"Parenthetical"_s,
         {},
         27,
         162},
        {E::transition, S::none, A::right, false, false, true, true, u"Transition"_s, u'>', 9, 198},
        {E::shot, S::none, A::left, false, false, false, true, u"Shot"_s, {}, 9, 198},
        {E::section, S::none, A::left, false, false, false, false, {}, u'#', 9, 198},
        {E::synopsis, S::none, A::left, false, false, false, false, {}, u'=', 9, 198},
        {E::note, S::none, A::left, false, false, false, false, {}, {}, 9, 198},
        // A lyric is set as a line of its speech.
        {E::lyric, S::line, A::left, false, false, false, false, {}, u'~', 9, 198},
        {E::pageBreak, S::none, A::left, false, false, false, false, {}, {}, 9, 198},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.e.rawValue().toStdString());
        EXPECT_EQ(r.e.speech(), r.speech);
        EXPECT_EQ(r.e.alignment(), r.alignment);
        EXPECT_EQ(r.e.holdsDualMark(), r.dual);
        EXPECT_EQ(r.e.holdsSceneNumber(), r.number);
        EXPECT_EQ(r.e.completes(), r.completes);
        EXPECT_EQ(r.e.capitalised(), r.capitals);
        EXPECT_EQ(r.e.finalDraftName(), r.finalDraft);
        EXPECT_EQ(r.e.fountainMarker(), r.marker);
        EXPECT_EQ(r.e.dualLeft(), r.dualLeft);
        EXPECT_EQ(r.e.dualWidth(), r.dualWidth);
    }
}

TEST(Element, FromRawValueIsExact) {
    for (const QString& s : {u"Scene"_s, u" scene"_s, u"scene "_s, u"SCENE"_s, u""_s, u"notes"_s})
        EXPECT_FALSE(Element::fromRawValue(s).has_value()) << s.toStdString();
}

TEST(Element, Formatted) {
    struct Case {
        Element e;
        QString in, out;
    };
    const Case cases[] = {
        {Element::scene, u"  int. house - day\n"_s, u"INT. HOUSE - DAY"_s},
        {Element::character, u"stra\u00DFe"_s, u"STRASSE"_s},
        {Element::shot, u"\u3000close on\u2028"_s, u"CLOSE ON"_s},
        {Element::transition, u"\tcut to:\u0085"_s, u"CUT TO:"_s},
        {Element::action, u" She waits.\r\n"_s, u"She waits."_s},
        {Element::dialogue, u"\u00A0Mixed Case, kept.\u2029"_s, u"Mixed Case, kept."_s},
        {Element::dialogue, u"inner\tspaces  stay"_s, u"inner\tspaces  stay"_s},
        {Element::parenthetical, u"beat"_s, u"(beat)"_s},
        {Element::parenthetical, u"((beat))"_s, u"(beat)"_s},
        {Element::parenthetical, u"( beat )"_s, u"( beat )"_s},
        {Element::parenthetical, u"beat)"_s, u"(beat)"_s},
        {Element::parenthetical, u")(beat()"_s, u"(beat)"_s},
        {Element::parenthetical, u"   "_s, u""_s},
        {Element::parenthetical, u"()"_s, u"()"_s},
        {Element::parenthetical, u"(a (b) c)"_s, u"(a (b) c)"_s},
        // Whitespace uncovered by removing parentheses is not trimmed again.
        {Element::parenthetical, u"( beat"_s, u"( beat)"_s},
        // Characters that are not whitespace stay, even when invisible.
        {Element::action, u"\u200Bzero width\u200B"_s, u"\u200Bzero width\u200B"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.e.formatted(c.in), c.out) << c.in.toStdString();
}

TEST(Element, Inferred) {
    struct Case {
        QString text;
        Element current, result;
    };
    using E = Element;
    const Case cases[] = {
        {u"ext. road"_s, E::action, E::scene},
        {u"EXT."_s, E::dialogue, E::scene},
        {u"  I/E. CAR"_s, E::action, E::scene},
        {u"\tint./ext. house"_s, E::character, E::scene},
        {u"Ext./Int. Car - Moving"_s, E::action, E::scene},
        {u"int. "_s, E::action, E::scene},
        {u"INTERIOR"_s, E::action, E::action},
        {u"INT.HOUSE"_s, E::action, E::action},
        {u"INT./EXT.HOUSE"_s, E::transition, E::transition},
        {u""_s, E::shot, E::shot},
        {u"house"_s, E::scene, E::scene},
        // Newlines are not trimmed, so they keep a prefix from standing alone.
        {u"INT.\n"_s, E::action, E::action},
        {u"INT.\tHOUSE"_s, E::action, E::action},
        {u"int. a very long heading that goes on and on past any short window"_s, E::action,
         E::scene},
        {u"EXT.\u00A0ROAD"_s, E::action, E::action},
        // Whole characters: a space or a full stop that carries a mark is another character.
        {u"INT. \u0301HOUSE"_s, E::action, E::action},
        {u"int. \u0301"_s, E::action, E::action},
        {u"EXT.\u0301 ROAD"_s, E::action, E::action},
        {u"INT./EXT.\u0301 CAR"_s, E::action, E::action},
        {u"I/E. \u200DVAN"_s, E::action, E::action},
        {u"EXT. \u0903YARD"_s, E::action, E::action},
        {u"EXT.\u0301"_s, E::action, E::action},
        {u"INT. \U0001F30A SEA"_s, E::action, E::scene},
        {u"INT. CAFE\u0301"_s, E::action, E::scene},
        // Past the characters that decide, the cut may fall anywhere.
        {u"int. abcdefghij\U0001F30A"_s, E::action, E::scene},
        {u"int. abcdefghij\u0301\u0301"_s, E::action, E::scene},
        {u"int.\u0301abcdefghijklmno"_s, E::action, E::action},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Element::inferred(c.text, c.current), c.result) << c.text.toStdString();
}

// Emptiness of a paragraph agrees everywhere: the formatted text is empty exactly when the
// text holds only blanks (a paragraph holds no newline).
TEST(Element, FormattedEmptyExactlyWhenBlank) {
    for (const QString& text : {u""_s, u" \t "_s, u"\u00A0\u3000"_s, u"\u200B"_s, u" a "_s}) {
        for (Element e : Element::allCases())
            EXPECT_EQ(e.formatted(text).isEmpty(), Text::isBlank(text))
                << e.rawValue().toStdString() << " " << text.toStdString();
    }
}
