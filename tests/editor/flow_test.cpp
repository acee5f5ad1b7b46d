#include "editor_fixture.h"

// "(" at the start of an empty dialogue paragraph opens a parenthetical; anywhere else it is
// only typed. Keys as in the completion tests: "<Return>", "<Tab>", the rest typed.
TEST_F(EditorTest, AnOpeningParenthesisStartsAParenthetical) {
    struct Case {
        QString name;
        QList<ScriptLine> start; // the caret at the end of the last paragraph
        QString keys;
        QList<ScriptLine> expected;
    };
    const auto c = [](const QString& t) { return line(Element::character, t); };
    const auto d = [](const QString& t) { return line(Element::dialogue, t); };
    const auto p = [](const QString& t) { return line(Element::parenthetical, t); };
    const QList<Case> cases = {
        {u"after a cue, then dialogue"_s,
         {c(u"ANNA"_s)},
         u"<Return>(beat<Return>Tea?"_s,
         {c(u"ANNA"_s), p(u"(beat)"_s), d(u"Tea?"_s)}},
        {u"a parenthetical closed by hand keeps one pair"_s,
         {c(u"ANNA"_s)},
         u"<Return>(softly)<Return>"_s,
         {c(u"ANNA"_s), p(u"(softly)"_s), d(QString())}},
        {u"an empty dialogue paragraph made with Tab"_s,
         {c(u"ANNA"_s), d(u"Tea?"_s)},
         u"<Return><Tab><Tab>(beat"_s, // action, then a cue, then dialogue
         {c(u"ANNA"_s), d(u"Tea?"_s), p(u"(beat"_s)}},
        {u"dialogue that has text stays dialogue"_s,
         {c(u"ANNA"_s), d(u"Tea?"_s)},
         u" (or not)"_s,
         {c(u"ANNA"_s), d(u"Tea? (or not)"_s)}},
        {u"action stays action"_s,
         {line(Element::action, QString())},
         u"(aside"_s,
         {line(Element::action, u"(aside"_s)}},
        {u"a cue stays a cue"_s, {c(QString())}, u"(V.O.)"_s, {c(u"(V.O.)"_s)}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name.toStdString());
        load(t.start);
        caretAtEnd();
        for (qsizetype i = 0; i < t.keys.size();) {
            if (t.keys[i] != u'<') {
                type(t.keys.mid(i, 1));
                ++i;
                continue;
            }
            const qsizetype end = t.keys.indexOf(u'>', i);
            press(t.keys.mid(i + 1, end - i - 1) == "Tab"_L1 ? Qt::Key_Tab : Qt::Key_Return);
            i = end + 1;
        }
        EXPECT_EQ(lines(), t.expected);
    }

    // Return after a cue, then "(": the paragraph is a parenthetical at once, and one undo takes
    // back the "(" and the next the element.
    load({c(u"ANNA"_s)});
    caretAtEnd();
    press(Qt::Key_Return);
    type(u"("_s);
    EXPECT_EQ(lines().last(), p(u"("_s));
    EXPECT_EQ(document->activeElement(), Element::parenthetical);
    document->undoStack()->undo();
    EXPECT_EQ(lines().last(), p(QString()));
    document->undoStack()->undo();
    EXPECT_EQ(lines().last(), d(QString()));
}

// Headings, cues, transitions and shots are drawn in capitals while they are typed; the text
// keeps what was typed until the paragraph is formatted.
TEST_F(EditorTest, CapitalisedElementsShowCapitalsAsTyped) {
    for (Element e : Element::allCases()) {
        SCOPED_TRACE(e.rawValue().toStdString());
        load({line(e, QString())});
        caretAtEnd();
        type(u"ferry"_s);
        ASSERT_EQ(lines()[0].element, e);
        EXPECT_EQ(lines()[0].text, u"ferry"_s);
        const QTextCharFormat shown = view->document()->begin().begin().fragment().charFormat();
        EXPECT_EQ(shown.fontCapitalization() == QFont::AllUppercase, e.capitalised());
        // As laid out: the capitals are as wide as the typed letters would be (monospaced), and
        // the line is drawn in them. The caret, at the start in both, is left out.
        const auto picture = [this] {
            caretAt(0);
            const int from = view->cursorRect().right() + 2;
            QImage image(view->viewport()->size(), QImage::Format_ARGB32);
            image.fill(Qt::black);
            view->viewport()->render(&image);
            return image.copy(from, 0, image.width() - from, image.height());
        };
        const QImage typed = picture();
        load({line(e, u"FERRY"_s)});
        const QImage capitals = picture();
        EXPECT_EQ(typed == capitals, e.capitalised());
    }
}
