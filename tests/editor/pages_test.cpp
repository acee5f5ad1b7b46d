// The pages the editor shows against the pages of the exported PDF: the same breaks, numbers
// and "(MORE)" places, after opening and after editing.

#include "document/script_pages.h"
#include "editor/script_layout.h"
#include "editor/view_modes.h"
#include "editor_fixture.h"
#include "layout_breaks.h"
#include "pagination_cases.h"
#include "pdf/script_pdf.h"
#include "screenplay_generator.h"
#include "theme/brand.h"
#include "typesetter/pango_measurer.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QScrollBar>
#include <QTextLayout>

#include <ostream>

namespace ScriptPDF {
void PrintTo(const PageBreaks::Break& b, std::ostream* os) {
    *os << "{paragraph " << b.paragraph << ", line " << b.line << (b.more ? ", more" : "")
        << ", cue " << b.cue << "}";
}
} // namespace ScriptPDF

namespace {

using Break = ScriptPDF::PageBreaks::Break;

class PagesTest : public EditorTest {
protected:
    const ScriptPages& pages() const { return *view->pages(); }

    // Opens `lines` with their dual-dialogue marks and emphasis, which a project file of the
    // first version does not hold: they come in through the editor.
    void openMarked(const QList<ScriptLine>& lines, bool sceneNumbers = false) {
        open(lines);
        load(lines);
        ASSERT_EQ(document->script().lines, lines);
        document->setShowSceneNumbers(sceneNumbers);
    }

    // Every page break of the exported PDF is where the editor's pages break and where its
    // view draws a rule with that page's number, and there is no other rule.
    void expectPagesOfThePdf() {
        const Screenplay& script = document->script();
        ScriptPDF::PangoMeasurer pango;
        KeyingMeasurer keyed(pango);
        const LayoutBreaks pdf = layoutBreaks(script, keyed);
        // The layout read is the export's very pagination.
        ASSERT_EQ(pdf.pagination, ScriptPDF::paginate(script));
        ASSERT_EQ(pages().breaks().breaks(), pdf.breaks);
        ASSERT_EQ(pages().pageCount(), pdf.pagination.pages.size());

        QList<Band> expected; // by paragraph, in order
        QList<qsizetype> where;
        for (qsizetype k = 0; k < pdf.breaks.size(); ++k) {
            const Break& b = pdf.breaks[k];
            // The page's number, as the PDF prints it at its top.
            ASSERT_EQ(pdf.pagination.pages[k + 1].lines.first().text, u"%1."_s.arg(k + 2));
            where.append(b.paragraph);
            expected.append(Band{int(pages().breaks().offsetOf(b.paragraph, b.line)), 0, int(k)});
        }
        QList<Band> drawn;
        QList<qsizetype> drawnWhere;
        auto* layout = view->document()->documentLayout();
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // laid out now, not when scrolled to
            for (Band band : ScriptLayout::bandsLaidOut(block)) {
                const Break& b = pages().breaks().breaks()[band.tag];
                EXPECT_EQ(band.height > 24, b.cue >= 0) << "the continued cue has its row";
                // The view's line ends where the page does, however much more it could hold.
                const QTextLine line = block.layout()->lineForTextPosition(band.position);
                ASSERT_TRUE(line.isValid());
                EXPECT_EQ(line.textStart(), band.position) << "paragraph " << block.blockNumber();
                band.height = 0;
                drawn.append(band);
                drawnWhere.append(block.blockNumber());
            }
        }
        EXPECT_EQ(drawnWhere, where);
        EXPECT_EQ(drawn, expected);
    }
};

Screenplay example() {
    QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return Screenplay::decoded(f.readAll()).value();
}

TEST_F(PagesTest, OpenedScreenplaysBreakWhereTheirPdfBreaks) {
    for (const int length : {120, 400}) {
        SCOPED_TRACE(length);
        open(ScreenplayGenerator().screenplay(length).lines);
        expectPagesOfThePdf();
        EXPECT_GE(pages().pageCount(), length - length / 10);
    }
    openMarked(ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(120)).lines, true);
    expectPagesOfThePdf();
    open(example().lines);
    expectPagesOfThePdf();
    bool more = false;
    for (const Break& b : pages().breaks().breaks())
        more = more || b.more;
    EXPECT_TRUE(more) << "the example splits a speech";
}

TEST_F(PagesTest, KeepWithNextAndSpeechSplitCasesBreakAsInThePdf) {
    for (const PaginationCases::Case& c : PaginationCases::all()) {
        SCOPED_TRACE(c.name);
        openMarked(c.lines, c.sceneNumbers);
        expectPagesOfThePdf();
    }
}

// A dual dialogue marked, grown past the foot of the page, taken back and unmarked through the
// editor: each time the pages the editor shows are those of the PDF.
TEST_F(PagesTest, DualDialogueEditsKeepThePagesOfThePdf) {
    using namespace PaginationCases;
    QList<ScriptLine> script = {fillTo(120)};
    script.append(pair(3, 2));
    script[4].dualDialogue = false;
    script.append(ScreenplayGenerator().screenplay(6).lines);
    open(script);
    expectPagesOfThePdf();
    const auto caretIn = [&](int paragraph) {
        const QTextBlock block = view->document()->findBlockByNumber(paragraph);
        caretAt(block.position() + block.length() - 1);
    };
    caretIn(4);
    ASSERT_TRUE(view->canMarkDualDialogue());
    view->setDualDialogue(true, u"Dual Dialogue"_s);
    ASSERT_TRUE(lines()[4].dualDialogue);
    const int fits = pages().pageCount();
    expectPagesOfThePdf();
    EXPECT_EQ(pages().breaks().breaks().first().paragraph, 7) << "the pair fits on page 1";

    caretIn(1);
    type(u" more words here now"_s); // a fourth line in the first column
    expectPagesOfThePdf();
    EXPECT_EQ(pages().breaks().breaks().first().paragraph, 1) << "the pair moves whole";
    {
        // Its margin bar starts beside its first line, below the page's rule.
        editor->resize(900, 500); // the whole page's width: nothing scrolled sideways
        caretIn(1);
        QCoreApplication::processEvents();
        const QImage shot = view->viewport()->grab().toImage();
        const QTextBlock cue = view->document()->findBlockByNumber(1);
        const QList<Band> bands = ScriptLayout::bandsLaidOut(cue);
        ASSERT_EQ(bands.size(), 1);
        const int top = qRound(view->document()->documentLayout()->blockBoundingRect(cue).top() -
                               view->verticalScrollBar()->value());
        const int band = int(bands[0].height * view->zoom());
        const int x = qRound(view->zoom() * ScriptTextView::horizontalInset / 2) -
                      view->horizontalScrollBar()->value();
        const auto barAt = [&](int y) { return shot.pixel(x, y) != shot.pixel(x - 6, y); };
        ASSERT_GT(top, 0);
        ASSERT_LT(top + band + 8, shot.height());
        for (int y = top + 1; y < top + band - 1; ++y)
            EXPECT_FALSE(barAt(y)) << "row " << y - top << " of the rule's band";
        EXPECT_TRUE(barAt(top + band + 4));
    }

    document->undoStack()->undo();
    expectPagesOfThePdf();
    EXPECT_EQ(pages().pageCount(), fits);
    caretIn(4);
    view->setDualDialogue(false, u"Dual Dialogue"_s);
    expectPagesOfThePdf();
}

// Edits of every kind through the keys: the pages the editor shows stay those of the PDF of
// what the document now holds.
TEST_F(PagesTest, EditsKeepThePagesOfThePdf) {
    open(ScreenplayGenerator().screenplay(120).lines);
    const int middle = int(lines().size() / 2);
    QTextBlock block = view->document()->findBlockByNumber(middle);
    caretAt(block.position() + block.length() - 1);
    for (int k = 0; k < 30; ++k)
        type(u"more words "_s);
    expectPagesOfThePdf();
    press(Qt::Key_Return);
    type(u"A NEW CUE"_s);
    press(Qt::Key_Return);
    type(u"Spoken over "_s.repeated(40));
    expectPagesOfThePdf();
    // Lines taken away near the top move every page after them.
    block = view->document()->findBlockByNumber(3);
    caretAt(block.position());
    caretAt(view->document()->findBlockByNumber(12).position(), 0);
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(view->document()->findBlockByNumber(3).position());
    cursor.setPosition(view->document()->findBlockByNumber(12).position(), QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    press(Qt::Key_Backspace);
    expectPagesOfThePdf();
    document->undoStack()->undo();
    expectPagesOfThePdf();
    document->undoStack()->undo();
    expectPagesOfThePdf();
    view->apply(Element::character);
    expectPagesOfThePdf();
}

// The page rules as the typesetter keeps them, in the editor, while the text changes: spaces
// that hang past the width, a continued cue repeated on every line it needs, and a heading that
// stays with a dual dialogue too tall to share a page with it.
TEST_F(PagesTest, BreaksFollowTheTypesettersRules) {
    using namespace PaginationCases;
    // 54 sentences, each a full line with two spaces hanging after its full stop, fill a page.
    open({{Element::action, sentenceLines(53)}, {Element::action, u"After."_s}});
    QTextBlock block = view->document()->findBlockByNumber(0);
    caretAt(block.position() + block.length() - 1);
    type(sentenceLines(1));
    expectPagesOfThePdf();
    ASSERT_EQ(pages().breaks().breaks(), (QList<Break>{{1, 0, false, -1}}));

    // A cue of three lines at the cue's width: page 2 holds it and 50 lines, as page 1 does.
    const QString name = words(7, u'N') + u' ' + words(7, u'M') + u' ' + words(4, u'K');
    open({{Element::character, name}, {Element::dialogue, speechLines(110)}});
    expectPagesOfThePdf();
    ASSERT_EQ(pages().breaks().breaks(), (QList<Break>{{1, 50, true, 0}, {1, 100, true, 0}}));

    // The pair and its heading need more than a page: it is set as two speeches, and the
    // heading stays with the first.
    QList<ScriptLine> script = {fillTo(400), {Element::scene, u"int. lamp room - night"_s}};
    script.append(pair(52, 3));
    openMarked(script);
    expectPagesOfThePdf();
    ASSERT_FALSE(pages().breaks().breaks().isEmpty());
    EXPECT_EQ(pages().breaks().breaks().first().paragraph, 3) << "the speech splits";
    EXPECT_EQ(pages().breaks().pageOf(1), 1);
    // Taken down to fit beside the heading, it is a pair again, moved whole to the next page.
    block = view->document()->findBlockByNumber(3);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 30); // a line of it
    view->setTextCursor(cursor);
    press(Qt::Key_Backspace);
    expectPagesOfThePdf();
    EXPECT_EQ(pages().breaks().breaks().first().paragraph, 1) << "the heading goes with the pair";
}

// Paragraphs of several pages, one a single word with a style run every other letter, one of
// bold and plain words in turn: their pages break inside them as in the PDF, after opening and
// after keys typed in their middle.
TEST_F(PagesTest, LongParagraphsBreakAsInThePdfWhenTyped) {
    const QList<ScriptLine> cases[] = {
        {{Element::scene, u"INT. LIGHTHOUSE - NIGHT"_s},
         ScreenplayGenerator::unbrokenWord(4000, true)},
        {ScreenplayGenerator::alternatingEmphasis(12000),
         {Element::character, u"MAREN"_s},
         {Element::dialogue, u"Still here."_s}},
    };
    for (const QList<ScriptLine>& paragraphs : cases) {
        SCOPED_TRACE(paragraphs.first().text.left(20).toStdString());
        open(paragraphs);
        expectPagesOfThePdf();
        ASSERT_GE(pages().pageCount(), 3);
        const QTextBlock block =
            view->document()->findBlockByNumber(paragraphs.size() == 2 ? 1 : 0);
        caretAt(block.position() + block.length() / 2);
        type(u"abc"_s);
        expectPagesOfThePdf();
        press(Qt::Key_Backspace);
        expectPagesOfThePdf();
    }
}

// The status follows the caret; Go to Page puts the caret on the page's first line with its
// rule near the top of the view.
TEST_F(PagesTest, PositionAndGoToPage) {
    open(ScreenplayGenerator().screenplay(120).lines);
    const int count = pages().pageCount();
    const int scenes = pages().sceneCount();
    ASSERT_GT(scenes, 100);
    EXPECT_EQ(view->positionText(),
              u"Page 1 of %1 · Scene 1 of %2 · about 2 h %3 min"_s.arg(count).arg(scenes).arg(
                  count - 120));

    ASSERT_TRUE(view->goToPage(40));
    const Break& b = pages().breaks().breaks()[38];
    const QTextBlock block = view->textCursor().block();
    EXPECT_EQ(block.blockNumber(), b.paragraph);
    EXPECT_EQ(view->textCursor().position() - block.position(),
              pages().breaks().offsetOf(b.paragraph, b.line));
    EXPECT_TRUE(view->positionText().startsWith(u"Page 40 of "_s));
    const QRect caret = view->cursorRect();
    EXPECT_GT(caret.top(), 0);
    EXPECT_LT(caret.top(), view->viewport()->height() / 3) << "the page starts near the top";

    EXPECT_FALSE(view->goToPage(count + 1));
    EXPECT_FALSE(view->goToPage(0));
    ASSERT_TRUE(view->goToScene(31));
    EXPECT_EQ(view->textCursor().blockNumber(), pages().breaks().scenes()[30]);
    EXPECT_TRUE(view->positionText().contains(u"· Scene 31 of "_s));
    ASSERT_TRUE(view->goToPage(1));
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);

    // The keys that bring the caret back to the first line show the top of the page with it,
    // its margin and all, not just the line at the viewport's edge.
    struct Way {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Way& way :
         {Way{"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
          Way{"Page Up", Qt::Key_PageUp, Qt::NoModifier}, Way{"Up", Qt::Key_Up, Qt::NoModifier}}) {
        ASSERT_TRUE(view->goToScene(31));
        // Up from the second line; the others from far down.
        if (way.key == Qt::Key_Up) {
            const QTextLine second = view->document()->firstBlock().layout()->lineAt(1);
            caretAt(second.isValid() ? second.textStart()
                                     : view->document()->firstBlock().next().position());
        }
        for (int n = 0; n < (way.key == Qt::Key_PageUp ? 200 : 1); ++n)
            press(way.key, way.modifiers);
        ASSERT_EQ(view->textCursor().blockNumber(), 0) << way.name;
        EXPECT_EQ(view->verticalScrollBar()->value(), 0) << way.name;
    }
}

// "(MORE)", the continued cue and the page number are drawn in a grey that reads on the paper
// page, where the dark page's pale grey all but vanished into the white; and back on the dark
// page they are as they were. (The fixture's viewport has no dark page behind it to grab.)
TEST_F(PagesTest, TheMarksAtABreakReadOnThePaperPage) {
    using namespace PaginationCases;
    open({{Element::character, u"MAREN"_s}, {Element::dialogue, speechLines(70)}});
    ASSERT_FALSE(pages().breaks().breaks().isEmpty());
    ASSERT_TRUE(pages().breaks().breaks().first().more);
    const QTextBlock speech = view->document()->findBlockByNumber(1);
    const QList<Band> bands = ScriptLayout::bandsLaidOut(speech);
    ASSERT_FALSE(bands.isEmpty());
    const auto luminance = [](QColor c) {
        const auto linear = [](float v) {
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    {
        ViewModes::of(view)->setPaper(true);
        // The band's top a little below the viewport's: the page background above it.
        const QTextLine line = speech.layout()->lineForTextPosition(bands[0].position);
        ASSERT_TRUE(line.isValid());
        const qreal blockTop = view->document()->documentLayout()->blockBoundingRect(speech).top();
        const qreal height = bands[0].height * view->zoom();
        view->verticalScrollBar()->setValue(int(blockTop + line.y() - height) - 20);
        QCoreApplication::processEvents();
        const QImage shot = view->viewport()->grab().toImage();
        const int top = int(blockTop + line.y() - height) - view->verticalScrollBar()->value();
        const QColor page = shot.pixelColor(2, top);
        // The mark furthest from the page's colour in the band: its letters.
        double best = 1;
        for (int y = std::max(0, top); y < std::min(shot.height(), top + int(height)); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const double a = luminance(shot.pixelColor(x, y)) + 0.05;
                const double b = luminance(page) + 0.05;
                best = std::max(best, std::max(a, b) / std::min(a, b));
            }
        EXPECT_GE(best, 3.0);
    }
    ViewModes::of(view)->setPaper(false);
    EXPECT_EQ(view->palette().color(QPalette::PlaceholderText), Brand::muted());
}

TEST(PagesText, RunningTimeAndPosition) {
    EXPECT_EQ(ScriptPages::runningTime(47), u"about 47 min"_s);
    EXPECT_EQ(ScriptPages::runningTime(124), u"about 2 h 4 min"_s);
    EXPECT_EQ(ScriptPages::runningTime(60), u"about 1 h"_s);
    EXPECT_EQ(ScriptPages::describe({12, 124, 31, 192}),
              u"Page 12 of 124 · Scene 31 of 192 · about 2 h 4 min"_s);
    EXPECT_EQ(ScriptPages::describe({1, 3, 0, 5}), u"Page 1 of 3 · 5 scenes · about 3 min"_s);
    EXPECT_EQ(ScriptPages::describe({1, 1, 0, 0}), u"Page 1 of 1 · about 1 min"_s);
}

// Hidden, the rules take no room; the pages are counted all the same.
TEST_F(PagesTest, HiddenBreaksTakeNoRoom) {
    open(ScreenplayGenerator().screenplay(12).lines);
    auto* layout = view->document()->documentLayout();
    const auto height = [&] {
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            layout->blockBoundingRect(b);
        return layout->documentSize().height();
    };
    const qreal shown = height();
    view->setShowsPageBreaks(false);
    const qreal hidden = height();
    EXPECT_LT(hidden, shown - 24 * (pages().pageCount() - 1) + 1);
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(ScriptLayout::bandsLaidOut(b).isEmpty());
    EXPECT_GT(pages().pageCount(), 10);
    view->setShowsPageBreaks(true);
    EXPECT_EQ(height(), shown);
}

} // namespace
