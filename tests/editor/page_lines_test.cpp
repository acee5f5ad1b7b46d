// The editor's lines against the printed lines: every paragraph drawn in the lines the PDF sets
// it in, at the places the PDF sets them, whatever the zoom and the window's width.

#include "document/script_pages.h"
#include "editor/script_layout.h"
#include "editor_fixture.h"
#include "layout_breaks.h"
#include "screenplay_generator.h"
#include "typesetter/pango_measurer.h"

#include <QHash>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

namespace {

// One line as the PDF prints it.
struct PrintedLine {
    QString text;
    double x = 0; // from the paper's left edge, in points
    double y = 0; // the baseline, up from the paper's foot
    qsizetype page = 0;
};

// The printed lines of every paragraph of `script`, by paragraph (empty for one that prints
// nothing), read from the PDF's own pages: each body line is known by its measurement's key.
QList<QList<PrintedLine>> printedLines(const Screenplay& script) {
    using namespace ScriptPDF;
    PangoMeasurer pango;
    KeyingMeasurer keyed(pango);
    const Paginator paginator(keyed);
    const QList<Block> blocks = paginator.blocks(script);
    QList<qsizetype> paragraphOf;
    for (qsizetype i = 0; i < script.lines.size(); ++i) {
        if (!Paginator::blockOf(script.lines[i]).text.isEmpty())
            paragraphOf.append(i);
    }
    // A text printed again is measured once, so its keys repeat: each paragraph's lines are
    // read from where its first line went on.
    const PageLayout layout = paginator.layOut(script.titlePage, blocks);
    QList<QList<PrintedLine>> out(script.lines.size());
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        LinePlace at = layout.blockStarts[b];
        const int first = layout.pageKeys[at.page][at.line];
        const Block& block = blocks[b];
        const QList<int>& keys =
            !block.dualMeasured.keys.isEmpty() && block.dualMeasured.keys[0] == first &&
                    (block.measured.keys.isEmpty() || block.measured.keys[0] != first)
                ? block.dualMeasured.keys
                : block.measured.keys;
        QList<PrintedLine>& lines = out[paragraphOf[b]];
        while (lines.size() < keys.size() && at.page < layout.pageKeys.size()) {
            if (at.line >= layout.pageKeys[at.page].size()) {
                ++at.page;
                at.line = 0;
                continue;
            }
            if (layout.pageKeys[at.page][at.line] == keys[lines.size()]) {
                const PlacedLine& placed = layout.pagination.pages[at.page].lines[at.line];
                lines.append(PrintedLine{placed.text, placed.x, placed.y, at.page});
            }
            ++at.line;
        }
    }
    return out;
}

// A line of a paragraph's own text as it prints: capitals where the kind prints them, the
// parentheses a parenthetical prints around it, without the white space trimmed off its ends.
QString asPrinted(Element e, QString line, bool first, bool last) {
    if (first) {
        while (!line.isEmpty() && line.front().isSpace())
            line.remove(0, 1);
    }
    if (last) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    if (e == Element::parenthetical) {
        if (first) {
            while (line.startsWith(u'('))
                line.remove(0, 1);
            line.prepend(u'(');
        }
        if (last) {
            while (line.endsWith(u')'))
                line.chop(1);
            line.append(u')');
        }
    }
    if (e == Element::scene || e == Element::character || e == Element::transition ||
        e == Element::shot)
        line = line.toUpper();
    return line;
}

class PageLinesTest : public EditorTest {
protected:
    // Opens `script` as a file would, with its marks and emphasis.
    void openScript(const Screenplay& script) {
        editor.reset();
        document = std::make_unique<ScriptDocument>();
        ASSERT_FALSE(document->read(script.encoded()));
        editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(700, 500);
        editor->show();
        view = editor->textView();
        view->setFocus();
        QCoreApplication::processEvents();
    }

    ScriptLayout* layout() const {
        return qobject_cast<ScriptLayout*>(view->document()->documentLayout());
    }

    // Every paragraph's drawn lines hold the characters of its printed lines, one for one, and
    // start where the printed ones start on the paper.
    void expectPrintedLines(const QString& where, int atLeast = 1) {
        const Screenplay& script = document->script();
        const QList<QList<PrintedLine>> printed = printedLines(script);
        ASSERT_EQ(view->document()->blockCount(), script.lines.size());
        ScriptLayout* lay = layout();
        int checked = 0;
        // Lines printed level with each other (the speeches of a dual dialogue) are drawn level.
        QHash<std::pair<qsizetype, double>, qreal> level;
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            const int i = block.blockNumber();
            const QList<PrintedLine>& expected = printed[i];
            if (expected.isEmpty())
                continue;                  // prints nothing
            lay->blockBoundingRect(block); // laid out now
            const QTextLayout* lines = block.layout();
            const ScriptLine& own = script.lines[i];
            ASSERT_EQ(lines->lineCount(), expected.size())
                << where.toStdString() << ": paragraph " << i << " \"" << own.text.toStdString()
                << "\"";
            for (int k = 0; k < lines->lineCount(); ++k) {
                const QTextLine line = lines->lineAt(k);
                const QString drawn = block.text().mid(line.textStart(), line.textLength());
                ASSERT_EQ(asPrinted(own.element, drawn, k == 0, k == lines->lineCount() - 1),
                          expected[k].text)
                    << where.toStdString() << ": paragraph " << i << ", line " << k;
                // Where the line starts on the page, in points of the paper: its indent (or its
                // column's) as printed, within a fraction of a character.
                const qreal x = (lines->position().x() + line.x()) / lay->onScreen(1);
                ASSERT_NEAR(x, expected[k].x, 1.0)
                    << where.toStdString() << ": paragraph " << i << ", line " << k;
                const qreal y = lines->position().y() + line.y() + line.ascent();
                const std::pair key{expected[k].page, expected[k].y};
                if (const auto it = level.constFind(key); it != level.constEnd())
                    ASSERT_NEAR(y, *it, 0.5) << where.toStdString() << ": paragraph " << i
                                             << ", line " << k << " not level with its pair";
                else
                    level.insert(key, y);
                ++checked;
            }
        }
        EXPECT_GE(checked, atLeast);
    }
};

// A produced screenplay of about 120 pages: every kind of paragraph, emphasis, dual dialogues and
// printed scene numbers.
TEST_F(PageLinesTest, EveryDrawnLineIsThePrintedLineAtEveryZoomAndWidth) {
    const Screenplay script = ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(120));
    openScript(script);
    ASSERT_GE(view->pages()->pageCount(), 110);
    for (const Element e : Element::allCases())
        ASSERT_TRUE(std::any_of(script.lines.cbegin(), script.lines.cend(),
                                [&](const ScriptLine& l) { return l.element == e; }));
    for (const qreal zoom : {0.7, 1.0, 2.0}) {
        for (const int width : {420, 1500}) {
            view->setZoom(zoom);
            editor->resize(width, 600);
            QCoreApplication::processEvents();
            expectPrintedLines(u"zoom %1, width %2"_s.arg(zoom).arg(width), 3000);
            // The page keeps the paper's width: a window narrower than it scrolls sideways.
            EXPECT_EQ(view->horizontalScrollBar()->maximum() > 0,
                      view->viewport()->width() < layout()->pageWidth() - 1)
                << zoom << " " << width;
        }
    }
}

// The paper's proportions at every zoom: the text column as many characters wide as the printed
// one, its indents likewise, whatever the window.
TEST_F(PageLinesTest, ThePageHasThePapersProportions) {
    load({line(Element::action, u"x"_s)});
    for (const qreal zoom : {0.7, 1.0, 1.5, 2.0}) {
        view->setZoom(zoom);
        for (const int width : {300, 1600}) {
            editor->resize(width, 500);
            QCoreApplication::processEvents();
            const qreal advance =
                QFontMetricsF(view->document()->defaultFont()).horizontalAdvance(u'M');
            EXPECT_NEAR(layout()->columnWidth() / advance, 60, 1e-6);
            EXPECT_NEAR(layout()->columnLeft() / advance, 15, 1e-6);
            EXPECT_NEAR(layout()->pageWidth() / advance, 85, 1e-6);
            EXPECT_EQ(view->pageWidth(), int(std::ceil(layout()->pageWidth())));
        }
    }
}

// Typing that takes a word over the line's end, and deleting it again, gives the lines the PDF
// gives the paragraph as it is now; so does a paragraph with text the printed one trims or adds.
TEST_F(PageLinesTest, EditedAndUntidyParagraphsKeepThePrintedLines) {
    const QString speech = u"Last boat left at six. Next one's Thursday, if the wind lets it."_s;
    open({line(Element::scene, u"int. ferry terminal - night"_s),
          line(Element::action, u"  A half-empty waiting hall, lit by one flickering tube over the "
                                u"ticket window, rain on the glass.   "_s),
          line(Element::character, u"clerk"_s), line(Element::parenthetical, u"not looking up"_s),
          line(Element::dialogue, speech), line(Element::transition, u"cut to:"_s)});
    expectPrintedLines(u"opened"_s);
    // "Next one's" ends the dialogue's first printed line: a letter more moves "one's" down.
    const QTextBlock dialogue = view->document()->findBlockByNumber(4);
    caretAt(dialogue.position() + int(speech.indexOf(u" one's")));
    type(u"x"_s);
    QCoreApplication::processEvents();
    expectPrintedLines(u"typed"_s);
    press(Qt::Key_Backspace);
    QCoreApplication::processEvents();
    expectPrintedLines(u"deleted"_s);
}

// Centred action stands where the paper centres it, on each of its lines; lyrics are set as
// their speech prints them, and what never prints takes no printed line.
TEST_F(PageLinesTest, CentredLinesAndLyricsKeepThePrintedLines) {
    Screenplay script;
    ScriptLine end{Element::action, u"THE END"_s};
    end.centred = true;
    ScriptLine card{Element::action, u"Three years later, on the far side of the harbour, the "
                                     u"lighthouse is dark and the keeper's house stands empty."_s};
    card.centred = true;
    script.lines = {{Element::section, u"ACT TWO"_s},
                    {Element::scene, u"EXT. PIER - NIGHT"_s},
                    card,
                    {Element::character, u"MARA"_s},
                    {Element::lyric, u"Home again, home again, over the water and home again"_s},
                    {Element::note, u"Shorter?"_s},
                    end};
    openScript(script);
    expectPrintedLines(u"opened"_s, 5);
    view->setZoom(1.5);
    QCoreApplication::processEvents();
    expectPrintedLines(u"zoomed"_s, 5);
}

// Capitals that print as more characters than were typed (ß as SS, the ligature ﬁ as FI) move
// no line's end: each drawn line holds the characters its printed line comes from, as opened
// and as typed, before the paragraph is finished in capitals.
TEST_F(PageLinesTest, CapitalsThatGrowKeepThePrintedLines) {
    open({line(Element::scene, u"int. die große straße an der ecke beim alten fußballplatz neben "
                               u"dem schloß - nacht"_s),
          line(Element::action, u"Rain."_s),
          line(Element::shot, u"ﬁnal shot of the strasse that goes on and on and on to the "
                              u"end of the ﬁeld - ßß"_s),
          line(Element::scene, u"ext. 𐐨𐐨 weg ßßßßßßßßßßßßßßßßßßßß neben dem alten schloß am see - "
                               u"tag"_s)});
    expectPrintedLines(u"opened"_s, 6);
    const QTextBlock heading = view->document()->begin();
    caretAt(heading.position() + 5);
    type(u"ß"_s);
    QCoreApplication::processEvents();
    expectPrintedLines(u"typed"_s, 6);
}

// A dual dialogue stands side by side as printed: a click on either speech puts the caret in it,
// and what is typed there goes into that speech, whose lines stay the printed ones.
TEST_F(PageLinesTest, EitherSpeechOfADualDialogueIsEditedInItsColumn) {
    QList<ScriptLine> script{line(Element::action, u"The two of them at once."_s),
                             line(Element::character, u"ANNA"_s),
                             line(Element::dialogue, u"You said you would be back before dark."_s),
                             line(Element::character, u"BEN"_s),
                             line(Element::parenthetical, u"(at the same time)"_s),
                             line(Element::dialogue, u"I said nothing of the kind."_s),
                             line(Element::action, u"Silence."_s)};
    script[3].dualDialogue = true;
    open(script);
    load(script);
    editor->resize(1000, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->pages()->breaks().inColumns(3));
    expectPrintedLines(u"opened"_s);
    QAbstractTextDocumentLayout* lay = view->document()->documentLayout();
    const auto rectOf = [&](int i) {
        return lay->blockBoundingRect(view->document()->findBlockByNumber(i));
    };
    // The cues level, the second speech in the right half of the column, and what follows
    // below the taller speech.
    EXPECT_NEAR(rectOf(3).top(), rectOf(1).top(), 0.5);
    EXPECT_GE(rectOf(6).top(), std::max(rectOf(2).bottom(), rectOf(5).bottom()));
    const auto clickAt = [&](int paragraph, int offset) {
        const QTextBlock block = view->document()->findBlockByNumber(paragraph);
        const QTextLine first = block.layout()->lineAt(0);
        const QPointF at = block.layout()->position() +
                           QPointF(first.cursorToX(offset), first.y() + first.height() / 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          QPoint(qRound(at.x()) - view->horizontalScrollBar()->value(),
                                 qRound(at.y()) - view->verticalScrollBar()->value()));
    };
    for (const int paragraph : {2, 5, 1, 4}) {
        SCOPED_TRACE(paragraph);
        clickAt(paragraph, 3);
        EXPECT_EQ(view->textCursor().blockNumber(), paragraph);
        EXPECT_EQ(view->textCursor().positionInBlock(), 3);
    }
    clickAt(5, 2);
    type(u"really "_s);
    EXPECT_EQ(lines()[5].text, u"I really said nothing of the kind."_s);
    clickAt(2, 0);
    type(u"Ben, "_s);
    EXPECT_EQ(lines()[2].text, u"Ben, You said you would be back before dark."_s);
    QCoreApplication::processEvents();
    expectPrintedLines(u"edited"_s);
    // Unmarked, the second speech goes back below the first, across the column.
    view->setSelection({view->document()->findBlockByNumber(3).position(), 0});
    view->setDualDialogue(false, u"Dual Dialogue"_s);
    QCoreApplication::processEvents();
    EXPECT_GT(rectOf(3).top(), rectOf(2).bottom() - 0.5);
    expectPrintedLines(u"unmarked"_s);
}

// The caret moves by the drawn lines: Home and End go to the ends of the printed line, Down to
// the next printed line.
TEST_F(PageLinesTest, HomeEndAndDownFollowTheDrawnLines) {
    const QString speech = u"Last boat left at six. Next one's Thursday, if the wind lets it."_s;
    open({line(Element::character, u"CLERK"_s), line(Element::dialogue, speech)});
    const QTextBlock dialogue = view->document()->findBlockByNumber(1);
    const QList<QList<PrintedLine>> printed = printedLines(document->script());
    ASSERT_EQ(printed[1].size(), 2);
    const int firstLength = int(printed[1][0].text.size());
    caretAt(dialogue.position() + 3);
    press(Qt::Key_End);
    // At the end of the first line, before the space that hangs there.
    const int end = view->textCursor().position() - dialogue.position();
    EXPECT_TRUE(end == firstLength || end == firstLength - 1) << end;
    press(Qt::Key_Home);
    EXPECT_EQ(view->textCursor().position(), dialogue.position());
    press(Qt::Key_Down);
    EXPECT_GE(view->textCursor().position() - dialogue.position(), firstLength);
    press(Qt::Key_Home);
    EXPECT_EQ(view->textCursor().position() - dialogue.position(), firstLength);
}

// Scene numbers stand in both margins beside their heading when the script shows them.
TEST_F(PageLinesTest, SceneNumbersStandInBothMargins) {
    open({line(Element::scene, u"INT. FERRY TERMINAL - NIGHT"_s),
          line(Element::action, u"Rain on the glass."_s)});
    view->setZoom(1);
    editor->resize(1000, 400);
    QCoreApplication::processEvents();
    const QRectF heading = layout()->blockBoundingRect(view->document()->begin());
    // What is drawn on the heading's line in the left margin before the column, and in the
    // right one after it.
    const auto margins = [&] {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::black);
        view->viewport()->render(&image);
        const int top = int(heading.top()) - view->verticalScrollBar()->value();
        const int left = int(layout()->columnLeft());
        const int right = int(std::ceil(layout()->columnLeft() + layout()->columnWidth()));
        return std::pair{image.copy(0, top, left - 2, 18),
                         image.copy(right + 2, top, int(layout()->pageWidth()) - right - 2, 18)};
    };
    const auto without = margins();
    document->setShowSceneNumbers(true);
    QCoreApplication::processEvents();
    const auto with = margins();
    EXPECT_NE(with.first, without.first);
    EXPECT_NE(with.second, without.second);
    document->setShowSceneNumbers(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(margins(), without);
}

} // namespace
