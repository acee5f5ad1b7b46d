/*
 * Drives a text view and its document through key presses, pastes, clicks and direct calls, then
 * compares the document's lines with the paragraphs, formats and geometry the view shows. A
 * typical test loads lines, places the caret, acts, and reads back lines, selection, active
 * element and undo count. Positions are counted in UTF-16 units over the whole text, with one unit
 * for the line feed between two paragraphs, so expected carets are sums of paragraph lengths. The
 * layout tests build a second layout of the same text and compare the two paragraph by paragraph
 * or line by line.
 */
#include "editor_fixture.h"

#include "editor/script_layout.h"
#include "theme/brand.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>

// --- Paragraphs, tags and load ---------------------------------------------------------------

TEST_F(EditorTest, EmptyTextIsOneParagraphOfTheTrailingElement) {
    // With no lines to load, the third argument is the only source of an element. The text stays
    // empty, yet the document reports one line, because an empty text still has a paragraph the
    // caret can stand in.
    load({}, {0, 0}, Element::dialogue);
    EXPECT_EQ(text(), QString());
    const auto paragraphs = view->paragraphs();
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].range, (TextSelection{0, 0}));
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::dialogue, QString())}));
    EXPECT_EQ(document->activeElement(), Element::dialogue);
}

// A paragraph's range takes in the line feed that ends it, and the last paragraph has none. "Hi"
// therefore spans 3 units from 0, and the empty paragraph after it starts at 3 with length 0.
TEST_F(EditorTest, ParagraphRangesAndActiveParagraph) {
    load({line(Element::action, u"Hi"_s), line(Element::action, QString())});
    const auto paragraphs = view->paragraphs();
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[0].range, (TextSelection{0, 3}));
    EXPECT_EQ(paragraphs[1].range, (TextSelection{3, 0}));
    // Position 2 is after "Hi" but before its line feed, so it still belongs to the first
    // paragraph. Position 3 is past the line feed and belongs to the second.
    caretAt(2);
    EXPECT_EQ(view->activeIndex(), 0);
    caretAt(3);
    EXPECT_EQ(view->activeIndex(), 1);
}

// The lines say what each paragraph is: formats changed behind the view's back are drawn from
// the lines again and never read as an element.
TEST_F(EditorTest, ElementsComeFromTheLinesNotFromTheFormats) {
    // The trailing element differs from both lines, so a paragraph that wrongly took it would show
    // up as a character.
    load({line(Element::scene, u"one"_s), line(Element::scene, u"two"_s)}, {0, 0},
         Element::character);
    QTextCursor cursor(view->document());
    QTextCharFormat wrong;
    wrong.setProperty(ScriptTextView::screenplayElement, u"Dialogue"_s);
    // Positions 0 to 3 cover "one" and 4 to 7 cover "two"; position 3 itself holds the break
    // between them. The first word gets a wrong element merged into its format.
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(wrong);
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    QTextCharFormat untagged;
    untagged.setFont(ScriptTextView::editorFont());
    // Setting the format replaces it whole, where the merge above changed one property. The second
    // word is thus left with no element property at all, the other way a format can stop agreeing
    // with its line.
    cursor.setCharFormat(untagged);
    EXPECT_EQ(tagOf(0), Element::scene);
    EXPECT_EQ(tagOf(1), Element::scene);
    EXPECT_EQ(lines(),
              (QList<ScriptLine>{line(Element::scene, u"one"_s), line(Element::scene, u"two"_s)}));
    EXPECT_EQ(document->undoStack()->count(), 0);
    // Both blocks hold text, so each has a first fragment to ask. Its property must again name the
    // element of the line with the same number.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QTextCharFormat shown = block.begin().fragment().charFormat();
        EXPECT_EQ(shown.property(ScriptTextView::screenplayElement),
                  QVariant(lines()[block.blockNumber()].element.rawValue()));
    }
}

TEST_F(EditorTest, LoadClampsTheSelectionAndKeepsTheTrailingElement) {
    load({line(Element::action, u"twenty units of text"_s)}, {500, 10});
    // The text is 20 units long, so a start of 500 is pulled back to 20, which leaves no room for
    // a length.
    EXPECT_EQ(selection(), (TextSelection{20, 0}));
    load({line(Element::action, u"abc"_s)}, {1, 10});
    // The start is valid here and only the length is cut: from 1, "abc" has 2 units left of the 10
    // asked for.
    EXPECT_EQ(selection(), (TextSelection{1, 2}));

    // An empty last paragraph has no character that could carry a format. What is typed there must
    // still come out as dialogue, not as the action before it.
    load({line(Element::action, u"a"_s), line(Element::dialogue, QString())});
    caretAtEnd();
    type(u"x"_s);
    EXPECT_EQ(lines().last(), line(Element::dialogue, u"x"_s));
}

// Nothing is loaded here, so this is the state a new document starts in. The empty heading
// paragraph must not count as an edit.
TEST_F(EditorTest, NewDocumentOpensWithAnEmptySceneParagraph) {
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::scene, QString())}));
    EXPECT_EQ(view->trailing(), Element::scene);
    EXPECT_FALSE(document->isEdited());
}

// --- Styling ---------------------------------------------------------------------------------

TEST_F(EditorTest, EveryElementHasItsStyle) {
    for (Element e : Element::allCases()) {
        SCOPED_TRACE(e.rawValue().toStdString());
        const auto a = ScriptTextView::attributes(e);
        EXPECT_EQ(a.paragraph.leftMargin(), e.left());
        // The whole indent is in the left margin, so wrapped lines start at the same place as the
        // first.
        EXPECT_EQ(a.paragraph.textIndent(), 0);
        EXPECT_EQ(a.paragraph.rightMargin(), e.right());
        EXPECT_EQ(a.paragraph.topMargin(), e.gap());
        EXPECT_EQ(a.paragraph.lineHeight(), 16);
        // The height of 16 is a minimum, not a fixed value: a line with taller glyphs may grow
        // instead of being cut.
        EXPECT_EQ(a.paragraph.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        // The mask drops the vertical alignment bits, so only the horizontal side is compared.
        EXPECT_EQ(a.paragraph.alignment() & Qt::AlignHorizontal_Mask,
                  e == Element::transition ? Qt::AlignRight : Qt::AlignLeft);
        EXPECT_EQ(a.characters.property(ScriptTextView::screenplayElement).toString(),
                  e.rawValue());
        const QColor colour = a.characters.foreground().color();
        if (e == Element::scene) {
            EXPECT_EQ(colour, Brand::accentNS());
        } else {
            // The tolerance leaves room for a channel rounded to 8 bits: 0.91 of 255 is 232.05,
            // and 232 / 255 is about 0.9098.
            EXPECT_NEAR(colour.redF(), 0.91, 0.005);
            EXPECT_NEAR(colour.greenF(), 0.91, 0.005);
            EXPECT_NEAR(colour.blueF(), 0.91, 0.005);
            EXPECT_EQ(colour.alphaF(), 1.0);
        }
        // The size comes from the document's font, which the zoom scales.
        const QFont font = a.characters.font().resolve(view->document()->defaultFont());
        EXPECT_EQ(font.pixelSize(), 14);
        // QFontInfo describes the font the system really matched, so a proportional substitute for
        // the requested family fails here.
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
    // The text column is inset inside the view.
    const QTextFrameFormat frame = view->document()->rootFrame()->frameFormat();
    EXPECT_EQ(frame.leftMargin(), ScriptTextView::horizontalInset);
    EXPECT_EQ(frame.rightMargin(), ScriptTextView::horizontalInset);
    EXPECT_EQ(frame.topMargin(), ScriptTextView::verticalInset);
    EXPECT_EQ(frame.bottomMargin(), ScriptTextView::verticalInset);
}

// The block format and the character format are compared whole, not property by property, so a
// stray setting left on a loaded paragraph fails as well as a missing one.
TEST_F(EditorTest, LoadedParagraphsCarryTheirElementsStyle) {
    load({line(Element::scene, u"INT. HOUSE"_s), line(Element::character, u"ANNA"_s),
          line(Element::transition, u"CUT TO:"_s)});
    int index = 0;
    for (QTextBlock block = view->document()->begin(); block.isValid();
         block = block.next(), ++index) {
        const auto a = ScriptTextView::attributes(lines()[index].element);
        EXPECT_EQ(block.blockFormat(), a.paragraph);
        // A paragraph may be split into several fragments, and each of them has to carry the
        // element's format.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat(), a.characters);
    }
}

// --- Refresh: recognition, cleaning, the document's lines -----------------------------------

TEST_F(EditorTest, TypingASceneHeadingRetagsTheParagraph) {
    load({line(Element::action, QString())}, {0, 0}, Element::action);
    // Three letters are not yet a heading. The full stop in the next piece completes the prefix,
    // and the element changes while typing goes on, without a Return. The letters keep the case
    // they were typed in; Return is what puts them in capitals.
    type(u"int"_s);
    EXPECT_EQ(lines()[0].element, Element::action);
    type(u". house"_s);
    EXPECT_EQ(lines()[0], line(Element::scene, u"int. house"_s));
    EXPECT_EQ(tagOf(0), Element::scene);
    EXPECT_EQ(view->document()->begin().begin().fragment().charFormat().foreground().color(),
              Brand::accentNS());
    EXPECT_EQ(document->activeElement(), Element::scene);
    // Deleting the prefix keeps what it became.
    caretAt(0);
    // Five deletions from the start remove "int. ", the blank included, and leave "house".
    // Recognition can make a paragraph a heading, but losing the prefix does not turn it back.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Delete);
    EXPECT_EQ(lines()[0], line(Element::scene, u"house"_s));
}

// A paragraph holds no line break: Shift+Return types the space it keeps, and the editor shows
// what the paragraph holds, as the file and the PDF do.
TEST_F(EditorTest, ALineBreakInsideAParagraphIsTheSpaceItKeeps) {
    load({line(Element::action, u"ab"_s)});
    caretAt(1);
    press(Qt::Key_Return, Qt::ShiftModifier);
    // Qt stores a typed line break as a separator character of its own. The block's text must hold
    // a plain space instead, so the view and the lines have the same characters, and the caret
    // after it stays at 2.
    EXPECT_EQ(view->document()->begin().text(), u"a b"_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::action, u"a b"_s)}));
    EXPECT_EQ(selection(), (TextSelection{2, 0}));
    // A later change of element restyles the paragraph, and the line break must not come back with
    // it.
    press(Qt::Key_Tab);
    EXPECT_EQ(view->document()->begin().text(), u"a b"_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"a b"_s)}));
}

// Laying out only the changed paragraphs puts every paragraph where laying out the whole text
// afresh puts it.
static void expectSameLayout(QTextDocument* a, QTextDocument* b) {
    // The loop below checks only the first document's block for validity while it steps both, so
    // the counts have to agree first.
    ASSERT_EQ(a->blockCount(), b->blockCount());
    QTextBlock x = a->begin();
    QTextBlock y = b->begin();
    for (; x.isValid(); x = x.next(), y = y.next()) {
        const QRectF r = a->documentLayout()->blockBoundingRect(x);
        const QRectF s = b->documentLayout()->blockBoundingRect(y);
        // A failed ASSERT leaves this helper at the first paragraph that differs, which is the
        // useful one, since a wrong height shifts the paragraphs below it too. The calling test
        // goes on.
        ASSERT_NEAR(r.top(), s.top(), 0.01) << "paragraph " << x.blockNumber();
        ASSERT_NEAR(r.height(), s.height(), 0.01) << "paragraph " << x.blockNumber();
        ASSERT_EQ(r.left(), s.left());
    }
    EXPECT_EQ(a->documentLayout()->documentSize(), b->documentLayout()->documentSize());
}

void EditorTest::expectLayoutOfAFreshCopy() {
    // The clone has the text and formats but not the layout, so everything the fresh layout
    // computes comes from a first pass over the whole text, with nothing kept from earlier edits.
    std::unique_ptr<QTextDocument> copy(view->document()->clone());
    auto* original = static_cast<ScriptLayout*>(view->document()->documentLayout());
    auto* layout = new ScriptLayout(copy.get(), 32);
    // The same printed lines: the copy's paragraphs are the view's.
    layout->setBandSource(original->bandSource());
    copy->setDocumentLayout(layout);
    // Both documents need the same page size, or the comparison would measure that difference and
    // not the incremental layout.
    copy->setPageSize(view->document()->pageSize());
    expectSameLayout(view->document(), copy.get());
}

// Without the printed lines (a paragraph on its way to the pages), a paragraph holding a word far
// longer than a line breaks where the text layout left to itself breaks it: at word boundaries,
// and anywhere only in a word that fills lines. The editor lays such words out by lines of its
// own, which must not move a break.
TEST_F(EditorTest, LongWordsBreakWhereTheTextLayoutBreaksThem) {
    // This gives 2200 letters with no place between them where a word may break, so lines can end
    // only by cutting the word.
    const QString word = u"ab"_s.repeated(1100);
    struct Case {
        const char* name;
        QString text;
        bool styled;
    };
    // The cases vary what stands around the long word: spaces that fall at a line's end, a second
    // word of 301 letters, and 55 units of short words before it. In the last one, the i and its
    // combining accent are two units but one character, so a break must not fall between them.
    const Case cases[] = {
        {"one word", word, false},
        {"one word, every other letter bold", word, true},
        {"words around it", u"a few words "_s + word + u" and more words after it"_s.repeated(6),
         true},
        {"spaces after it", word + u"     "_s + u"x"_s.repeated(300) + u" y"_s, false},
        {"two long words", word + u' ' + word.left(301), true},
        {"a line of words, then one long", u"word "_s.repeated(11) + word + u" end"_s, false},
        {"letters of two widths", u"W\u00E9i\u0301"_s.repeated(700), false},
    };
    auto* layout = static_cast<ScriptLayout*>(view->document()->documentLayout());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptLine paragraph = line(Element::action, c.text);
        // Bold on every second letter gives 1100 runs in the word alone, so borders between
        // formats fall all through it. When the case is not styled, the condition fails at once
        // and no run is added.
        for (qsizetype k = 0; c.styled && k < c.text.size(); k += 2)
            paragraph.styles.append({k, 1, TextStyle::bold});
        load({paragraph});
        // The view's paragraph in a layout that knows no printed lines.
        std::unique_ptr<QTextDocument> copy(view->document()->clone());
        // This layout is given no band source, unlike the copy in expectLayoutOfAFreshCopy, so
        // printed lines cannot decide its breaks.
        auto* own = new ScriptLayout(copy.get(), ScriptTextView::verticalInset);
        copy->setDocumentLayout(own);
        // Character formats take their size from the document's font, so the copy needs the view's
        // font for its letters to have the widths the reference measures.
        copy->setDefaultFont(view->document()->defaultFont());
        const QTextBlock block = copy->begin();
        // The rectangle itself is not used. Asking for it gets the paragraph laid out before its
        // lines are read below.
        own->blockBoundingRect(block);
        const QTextLayout* shown = block.layout();

        // The same text and formats in a layout of their own, broken by the text layout alone.
        QList<QTextLayout::FormatRange> formats;
        // Fragments give their position in the document, while format ranges count from the start
        // of the paragraph, so the block's position is subtracted.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            formats.append({it.fragment().position() - block.position(), it.fragment().length(),
                            it.fragment().charFormat()});
        QTextLayout reference(block.text(), view->document()->defaultFont());
        reference.setFormats(formats);
        QTextOption option = view->document()->defaultTextOption();
        // This mode breaks at a word boundary where there is one and inside a word only where
        // there is none, the rule the editor's own lines have to reproduce.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(Qt::LeftToRight);
        reference.setTextOption(option);
        const QTextBlockFormat format = block.blockFormat();
        // Margins are in paper units and go through onScreen before they are taken from the
        // column, which is already in screen units. Mixing the two would give the reference
        // another width and other breaks.
        const qreal width =
            layout->columnWidth() - layout->onScreen(format.leftMargin() + format.rightMargin());
        reference.beginLayout();
        // createLine returns an invalid line once the text is used up, which ends the loop. Each
        // line needs its width before the next is made, because the width decides where the next
        // one starts.
        for (QTextLine l = reference.createLine(); l.isValid(); l = reference.createLine())
            l.setLineWidth(width);
        reference.endLayout();

        // This guards the test itself: a case that hardly wrapped would compare almost no breaks
        // and still pass.
        ASSERT_GT(reference.lineCount(), 20);
        // The counts must agree before the loop indexes both layouts with the same number.
        ASSERT_EQ(shown->lineCount(), reference.lineCount());
        for (int i = 0; i < shown->lineCount(); ++i)
            ASSERT_EQ(shown->lineAt(i).textStart(), reference.lineAt(i).textStart())
                << "line " << i;
    }
}

// A paragraph of thousands of lines keeps its glyphs between layouts: without them, every
// blink of the caret and every line drawn shaped the whole paragraph again, and an idle window
// over a long one kept a core busy. A paragraph of a few lines is shaped again cheaply.
TEST_F(EditorTest, OnlyLongParagraphsKeepTheirGlyphs) {
    // The first paragraph has 20000 units and the second has six, far to either side of the point
    // where keeping the glyphs pays.
    load({line(Element::action, u"tide lamp "_s.repeated(2000)),
          line(Element::action, u"Short."_s)});
    QAbstractTextDocumentLayout* layout = view->document()->documentLayout();
    const QTextBlock first = view->document()->begin();
    // Both paragraphs are laid out before their flags are read, so the flags reflect a finished
    // layout.
    layout->blockBoundingRect(first);
    layout->blockBoundingRect(first.next());
    EXPECT_TRUE(first.layout()->cacheEnabled());
    EXPECT_FALSE(first.next().layout()->cacheEnabled());
}

// The incremental refresh must give the same lines as deriving every paragraph afresh, after
// any mix of edits, pastes, element changes and undo.
TEST_F(EditorTest, IncrementalRefreshMatchesAFullDerivation) {
    QList<ScriptLine> start;
    for (int i = 0; i < 40; ++i)
        start.append(line(Element::allCases()[i % 7], u"Paragraph %1 text"_s.arg(i)));
    load(start);
    // The fixed seed repeats the same 300 steps in each run, so the step number in a failure
    // message can be reached again.
    QRandomGenerator generator(7);
    QRandomGenerator* random = &generator;
    // The snippets cover a plain letter, a heading prefix, a bare line feed, a heading between two
    // split halves, and blanks alone.
    const QStringList snippets = {u"x"_s, u"int. "_s, u"\n"_s, u"a\nEXT. ROAD\nb"_s, u"  "_s};
    for (int step = 0; step < 300; ++step) {
        // characterCount includes the separator that ends the last paragraph, so one less is the
        // last position the caret can take.
        const int length = view->document()->characterCount() - 1;
        // bounded leaves out its upper limit; the added 1 lets the caret also land at the very
        // end.
        const int at = int(random->bounded(length + 1));
        const int op = int(random->bounded(7));
        switch (op) {
        case 0:
        case 1:
            caretAt(at);
            type(u"ab"_s);
            break;
        case 2: {
            // The span is at most 30 and never reaches past the text: at the end, bounded(1) can
            // only give 0. With a span of 0, Backspace removes the unit before the caret, which at
            // the start of a paragraph joins it to the one above.
            const int span = int(random->bounded(std::min(30, length - at) + 1));
            caretAt(at, span);
            press(Qt::Key_Backspace);
            break;
        }
        case 3: {
            caretAt(at);
            auto* data = new QMimeData;
            data->setText(snippets[random->bounded(snippets.size())]);
            // The clipboard takes ownership of the data, so each paste needs a new object.
            QGuiApplication::clipboard()->setMimeData(data);
            view->paste();
            break;
        }
        case 4:
            caretAt(at);
            press(Qt::Key_Return);
            break;
        case 5:
            caretAt(at, int(random->bounded(std::min(40, length - at) + 1)));
            press(Qt::Key_Tab);
            break;
        case 6:
            // With no step left to take back, undo does nothing, so this needs no check of the
            // history.
            document->undoStack()->undo();
            break;
        }
        // What a full pass over the paragraphs gives now.
        QList<ScriptLine> derived;
        // Each paragraph is derived from the view's text and its present element alone. The lines
        // match only if inferring again changes nothing, so a paragraph the refresh missed, such
        // as one that now opens like a heading, shows up here.
        for (const auto& p : view->paragraphs()) {
            QString cleaned = p.text;
            cleaned.replace(QChar::LineSeparator, u' ');
            derived.append(line(Element::inferred(cleaned, view->element(p.range)), cleaned));
        }
        // The first mismatch ends the test, since later steps would only build on a wrong state.
        ASSERT_EQ(lines(), derived)
            << "after step " << step << " (operation " << op << " at " << at << ")";
    }
}

// --- Tab and Backtab -------------------------------------------------------------------------

TEST_F(EditorTest, TabAndBacktabFollowTheirTables) {
    struct Case {
        Element from, tab, backtab;
    };
    // Six elements form a ring that Tab walks one way and Backtab the other. Shot stands outside
    // it: it leads into the ring at action or scene, and no row leads to it.
    const Case cases[] = {
        {Element::scene, Element::action, Element::transition},
        {Element::action, Element::character, Element::scene},
        {Element::character, Element::dialogue, Element::action},
        {Element::dialogue, Element::parenthetical, Element::character},
        {Element::parenthetical, Element::transition, Element::dialogue},
        {Element::transition, Element::scene, Element::parenthetical},
        {Element::shot, Element::action, Element::scene},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.rawValue().toStdString());
        load({line(c.from, u"text"_s)}, {2, 0});
        press(Qt::Key_Tab);
        EXPECT_EQ(lines(), (QList<ScriptLine>{line(c.tab, u"text"_s)}));
        EXPECT_EQ(document->activeElement(), c.tab);
        EXPECT_EQ(selection(), (TextSelection{2, 0}));

        // The line is loaded again so that Backtab starts from the row's own element and not from
        // what Tab has just made of it.
        load({line(c.from, u"text"_s)}, {2, 0});
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(lines(), (QList<ScriptLine>{line(c.backtab, u"text"_s)}));
    }
}

// An empty text has no character to hold the element, so the trailing element has to carry it. The
// second Tab proves that it is read back: action becomes character, then character becomes
// dialogue.
TEST_F(EditorTest, TabInAnEmptyParagraphInsertsNothingAndKeepsFocus) {
    load({line(Element::action, QString())}, {0, 0}, Element::action);
    press(Qt::Key_Tab);
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(view->trailing(), Element::character);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, QString())}));
    press(Qt::Key_Tab);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::dialogue, QString())}));
    // Tab normally moves the focus to the next control, so the view has to keep the key for itself
    // even when there is nothing to insert.
    EXPECT_TRUE(view->hasFocus());
    type(u"hello"_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::dialogue, u"hello"_s)}));
}

// The first touched paragraph decides for all of them. Its action becomes character, and the
// others take that too; by their own rows, "two" would have become dialogue and "three" a
// parenthetical.
TEST_F(EditorTest, TabOverASelectionChangesEveryTouchedParagraph) {
    load({line(Element::action, u"one"_s), line(Element::character, u"two"_s),
          line(Element::dialogue, u"three"_s), line(Element::action, u"four"_s)});
    caretAt(1, 9); // from inside "one" into "three"
    press(Qt::Key_Tab);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"one"_s),
                                          line(Element::character, u"two"_s),
                                          line(Element::character, u"three"_s),
                                          line(Element::action, u"four"_s)}));
    EXPECT_EQ(selection(), (TextSelection{1, 9}));
    // A selection that ends just after a line feed touches that paragraph's line feed only.
    load({line(Element::action, u"ab"_s), line(Element::action, u"cd"_s)});
    // "ab" and its line feed fill positions 0 to 3, so the selection ends exactly where "cd"
    // starts without holding a unit of it.
    caretAt(0, 3);
    press(Qt::Key_Tab);
    EXPECT_EQ(lines()[0].element, Element::character);
    EXPECT_EQ(lines()[1].element, Element::action);
}

TEST_F(EditorTest, ApplyingTheSameElementChangesNothing) {
    open({line(Element::dialogue, u"hi"_s)});
    // The spy is made after open, so signals sent while opening are not counted.
    QSignalSpy changes(document.get(), &ScriptDocument::scriptChanged);
    view->apply(Element::dialogue);
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(document->isEdited());
}

// The view is used by itself here, so the keys go to it directly and not through the fixture. Tab
// neither inserts a tab character nor changes the text, and Return only breaks the line: "anna" is
// not put in capitals.
TEST_F(EditorTest, WithoutADocumentTabDoesNothingAndReturnIsPlain) {
    ScriptTextView bare;
    bare.show();
    bare.setFocus();
    bare.load({line(Element::character, u"anna"_s)}, {4, 0}, Element::character);
    QTest::keyClick(&bare, Qt::Key_Tab);
    EXPECT_EQ(bare.toPlainText(), u"anna"_s);
    QTest::keyClick(&bare, Qt::Key_Return);
    EXPECT_EQ(bare.toPlainText(), u"anna\n"_s);
}

// --- Return ----------------------------------------------------------------------------------

TEST_F(EditorTest, ReturnFinishesTheParagraphAndPicksTheNextElement) {
    struct Case {
        const char* name;
        Element element;
        QString text;
        int caret;
        int length;
        QList<ScriptLine> expected;
    };
    // Text is finished only when the caret is at its end. A split at 5 keeps the blank in "INT. "
    // and the element on both sides, and replacing "llo" leaves "he" and " there" as dialogue. An
    // empty cue is followed by action, but one with only blanks by dialogue, as a filled one is.
    const QList<Case> cases = {
        {"character is upper-cased, dialogue follows",
         Element::character,
         u"john"_s,
         4,
         0,
         {line(Element::character, u"JOHN"_s), line(Element::dialogue, QString())}},
        {"dialogue is followed by action",
         Element::dialogue,
         u"Hi."_s,
         3,
         0,
         {line(Element::dialogue, u"Hi."_s), line(Element::action, QString())}},
        {"parenthetical gets parentheses",
         Element::parenthetical,
         u"beat"_s,
         4,
         0,
         {line(Element::parenthetical, u"(beat)"_s), line(Element::dialogue, QString())}},
        {"action typed as a heading becomes one",
         Element::action,
         u"int. house - day"_s,
         16,
         0,
         {line(Element::scene, u"INT. HOUSE - DAY"_s), line(Element::action, QString())}},
        {"transition is upper-cased, a heading follows",
         Element::transition,
         u"cut to:"_s,
         7,
         0,
         {line(Element::transition, u"CUT TO:"_s), line(Element::scene, QString())}},
        {"trailing blanks go",
         Element::action,
         u"Hello  "_s,
         7,
         0,
         {line(Element::action, u"Hello"_s), line(Element::action, QString())}},
        {"only blanks stay",
         Element::character,
         u"   "_s,
         3,
         0,
         {line(Element::character, u"   "_s), line(Element::dialogue, QString())}},
        {"empty paragraph keeps its element",
         Element::character,
         QString(),
         0,
         0,
         {line(Element::character, QString()), line(Element::action, QString())}},
        {"split in the middle keeps the element",
         Element::scene,
         u"INT. HOUSE"_s,
         5,
         0,
         {line(Element::scene, u"INT. "_s), line(Element::scene, u"HOUSE"_s)}},
        {"a selection is replaced",
         Element::dialogue,
         u"hello there"_s,
         2,
         3,
         {line(Element::dialogue, u"he"_s), line(Element::dialogue, u" there"_s)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({line(c.element, c.text)}, {c.caret, c.length}, c.element);
        press(Qt::Key_Return);
        EXPECT_EQ(lines(), c.expected);
        // The caret ends in the new paragraph, which is the last one in each case, so the active
        // element has to be that paragraph's.
        EXPECT_EQ(document->activeElement(), c.expected.last().element);
    }
}

// Follows a cue, a speech and an action typed in one go. Each Return leaves an empty last
// paragraph whose element lives only in the trailing element, and the next letters typed have to
// pick it up.
TEST_F(EditorTest, ReturnAtTheEndLeavesATrailingParagraphThatTypingFills) {
    load({line(Element::character, u"anna"_s)}, {4, 0});
    press(Qt::Key_Return);
    EXPECT_EQ(view->trailing(), Element::dialogue);
    // "ANNA" and its line feed take 5 units, so the caret stands at the start of the new
    // paragraph.
    EXPECT_EQ(selection(), (TextSelection{5, 0}));
    type(u"Hello."_s);
    press(Qt::Key_Return);
    type(u"She leaves."_s);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::character, u"ANNA"_s),
                                          line(Element::dialogue, u"Hello."_s),
                                          line(Element::action, u"She leaves."_s)}));
    EXPECT_EQ(tagOf(1), Element::dialogue);
    // The new paragraph is styled as its element.
    const QTextBlock dialogue = view->document()->findBlockByNumber(1);
    EXPECT_EQ(dialogue.blockFormat().leftMargin(), Element(Element::dialogue).left());
}

// Position 2 follows "a" and its line feed, inside the empty cue. Return must leave the cue as it
// is and put the new action after it, although here the caret is not at the end of the text and
// the trailing element has no part in it.
TEST_F(EditorTest, ReturnInAnEmptyParagraphBetweenOthersKeepsItsTag) {
    load({line(Element::action, u"a"_s), line(Element::character, QString()),
          line(Element::action, u"b"_s)},
         {2, 0});
    press(Qt::Key_Return);
    EXPECT_EQ(lines(),
              (QList<ScriptLine>{line(Element::action, u"a"_s), line(Element::character, QString()),
                                 line(Element::action, QString()), line(Element::action, u"b"_s)}));
}

// --- Paste -----------------------------------------------------------------------------------

TEST_F(EditorTest, PasteNormalisesLineBreaksAndTakesTheCaretParagraphsElement) {
    load({line(Element::dialogue, QString())}, {0, 0}, Element::dialogue);
    auto* data = new QMimeData;
    // The text mixes three kinds of line break. The pair of carriage return and line feed counts
    // as one, so the result is four paragraphs with no empty one between "a" and "b".
    data->setText(u"a\r\nb\rc\nEXT. ROAD"_s);
    // The same clipboard also offers rich text, and the plain text has to win: neither the word
    // nor its bold may arrive.
    data->setHtml(u"<b>rich</b>"_s);
    QGuiApplication::clipboard()->setMimeData(data);
    press(Qt::Key_V, Qt::ControlModifier);
    // The first three paragraphs take the caret's dialogue, while the last is recognised as a
    // heading from its own text.
    EXPECT_EQ(lines(), (QList<ScriptLine>{
                           line(Element::dialogue, u"a"_s), line(Element::dialogue, u"b"_s),
                           line(Element::dialogue, u"c"_s), line(Element::scene, u"EXT. ROAD"_s)}));
    // One undo takes the whole paste back.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lines(), (QList<ScriptLine>{line(Element::dialogue, QString())}));
}

// --- Jump and focus --------------------------------------------------------------------------

TEST_F(EditorTest, JumpMovesTheCaretToAParagraph) {
    QList<ScriptLine> many;
    for (int i = 0; i < 200; ++i)
        many.append(line(i % 20 == 0 ? Element::scene : Element::action, u"line %1"_s.arg(i)));
    load(many);
    // Valid indexes run from 0 to 199, so 200 is one past the end. It and -1 must leave the caret
    // where it is.
    view->jump(200);
    EXPECT_EQ(selection(), (TextSelection{0, 0}));
    view->jump(-1);
    EXPECT_EQ(selection(), (TextSelection{0, 0}));
    view->jump(180);
    const int location = view->paragraphs()[180].range.location;
    EXPECT_EQ(selection(), (TextSelection{location, 0}));
    EXPECT_EQ(document->activeElement(), Element::scene);
    // The view has to scroll with the caret, or the heading would be active but out of sight.
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    view->jump(0);
    EXPECT_EQ(selection(), (TextSelection{0, 0}));
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect()));
}

// An editor added to a window takes the focus only if nothing there has it. The first half gives
// the focus to a field before the editor exists; the second has no other control.
TEST_F(EditorTest, FocusTaskLeavesAnotherControlsFocusAlone) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    ScriptDocument other;
    window.show();
    field->setFocus();
    auto* hosted = new ScriptEditor(&other);
    layout->addWidget(hosted);
    // Events are processed before the check, so that focus work put off until after the editor is
    // shown has had its chance to run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->hasFocus());

    QWidget empty;
    auto* emptyLayout = new QVBoxLayout(&empty);
    ScriptDocument third;
    auto* alone = new ScriptEditor(&third);
    emptyLayout->addWidget(alone);
    empty.show();
    QCoreApplication::processEvents();
    // focusWidget names the child that the window would give the focus to, so the check does not
    // depend on the window being active.
    EXPECT_EQ(empty.focusWidget(), alone->textView());
}

// The layout of the view: clicks land where the text is drawn, and the caret moves between
// lines and paragraphs of different indents.
TEST_F(EditorTest, ClicksAndArrowKeysFollowTheLayout) {
    load({line(Element::scene, u"INT. HOUSE"_s), line(Element::character, u"ANNA"_s),
          line(Element::dialogue, u"Hello there."_s)});
    QCoreApplication::processEvents();
    // The heading and its line feed take 11 units and the cue 5, so the dialogue starts at 16. The
    // targets fall inside each of the three paragraphs, at three different indents.
    for (int target : {2, 12, 13, 20, 25}) {
        QTextCursor probe(view->document());
        probe.setPosition(target);
        const QRect rect = view->cursorRect(probe);
        // cursorRect is in the viewport's coordinates, so the click goes to the viewport. One
        // pixel right of the caret is still nearest to the same position.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rect.center().x() + 1, rect.center().y()));
        EXPECT_EQ(selection(), (TextSelection{target, 0})) << target;
    }
    caretAt(0);
    press(Qt::Key_Down);
    EXPECT_EQ(view->activeIndex(), 1);
    EXPECT_EQ(document->activeElement(), Element::character);
    press(Qt::Key_Down);
    EXPECT_EQ(view->activeIndex(), 2);
    // Paragraphs sit at their element's indent, below the space before them.
    const QRect scene = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(0)));
    const QRect character = view->cursorRect(QTextCursor(view->document()->findBlockByNumber(1)));
    // The indent as on paper, in the editor's characters.
    const auto* layout = static_cast<ScriptLayout*>(view->document()->documentLayout());
    // Element margins are paper measures, so onScreen converts them before they are compared with
    // pixels; one pixel is left for rounding.
    EXPECT_NEAR(character.left() - scene.left(),
                layout->onScreen(Element(Element::character).left()), 1);
    EXPECT_GE(character.top() - scene.bottom(), Element(Element::character).gap() - 1);
}

// --- Selections ------------------------------------------------------------------------------

// Every selection change publishes the element of the paragraph where the selection starts,
// also when the caret itself stays where it was.
TEST_F(EditorTest, ASelectionChangeAroundAStillCaretPublishesTheElement) {
    const QList<ScriptLine> start{line(Element::character, u"ANNA"_s),
                                  line(Element::dialogue, u"Hello."_s),
                                  line(Element::action, u"She leaves."_s)};
    open(start);
    caretAt(7); // in the dialogue
    // The two keys extend the selection from 7 to the end of the text, so it starts in the
    // dialogue while the caret is in the action.
    press(Qt::Key_Down, Qt::ShiftModifier);
    press(Qt::Key_End, Qt::ShiftModifier);
    ASSERT_EQ(document->activeElement(), Element::dialogue);
    press(Qt::Key_Right); // the selection collapses at its end, where the caret already is
    // Collapsing leaves the caret's position unchanged, so a view that listened only for caret
    // moves would go on publishing dialogue.
    EXPECT_EQ(selection(), (TextSelection{view->document()->characterCount() - 1, 0}));
    EXPECT_EQ(document->activeElement(), Element::action);
    // Tab shows why the published element matters: only the action where the caret stands may
    // change, not the dialogue where the old selection started.
    press(Qt::Key_Tab);
    EXPECT_EQ(lines()[2].element, Element(Element::action).nextOnTab());
    EXPECT_EQ(lines()[1].element, Element::dialogue);

    // Select All from the end: the caret does not move either.
    open(start);
    caretAtEnd();
    ASSERT_EQ(document->activeElement(), Element::action);
    press(Qt::Key_A, Qt::ControlModifier);
    // The selection now starts in the first paragraph, so the element is the cue's, although the
    // caret is still in the action. Tab then gives all three lines what follows a cue.
    EXPECT_EQ(document->activeElement(), Element::character);
    press(Qt::Key_Tab);
    for (const ScriptLine& l : lines())
        EXPECT_EQ(l.element, Element(Element::character).nextOnTab());
}

// Typing or pasting over a selection gives the result the element of the paragraph where the
// selection starts, whichever way the selection was made, and whatever character is typed.
TEST_F(EditorTest, ReplacingASelectionTakesTheElementWhereItStarts) {
    const QList<ScriptLine> start{line(Element::character, u"ANNA"_s),
                                  line(Element::dialogue, u"Hello."_s),
                                  line(Element::action, u"She leaves."_s)};
    // The cue and its line feed take 5 units, the dialogue with its own 7, and "She " 4, so the
    // selection runs from 5 to 16. Replacing it joins two paragraphs and leaves "leaves." after
    // the new text.
    const int from = 5;       // the start of the dialogue
    const int to = 5 + 7 + 4; // after "She "
    enum How { typed, typedBeyond16Bits, pasted };
    for (bool forwards : {true, false}) {
        for (How how : {typed, typedBeyond16Bits, pasted}) {
            SCOPED_TRACE(std::string(forwards ? "forwards" : "backwards") + ", " +
                         std::to_string(int(how)));
            open(start);
            QTextCursor cursor(view->document());
            // The first position sets the anchor and the second moves the caret. Backwards, the
            // caret ends at 5 with the anchor at 16, though the selected text is the same.
            cursor.setPosition(forwards ? from : to);
            cursor.setPosition(forwards ? to : from, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
            // The emoji takes two UTF-16 units, so code that looks at a single unit to decide
            // whether a key types would miss it.
            const QString x = how == typedBeyond16Bits ? u"\U0001F600"_s : u"X"_s;
            if (how == pasted) {
                auto* data = new QMimeData;
                data->setText(x);
                QGuiApplication::clipboard()->setMimeData(data);
                press(Qt::Key_V, Qt::ControlModifier);
            } else if (how == typedBeyond16Bits) {
                // An emoji, as a keyboard layout or a compose key sends it.
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, x);
                // The event has key code 0 and only its text says what to insert. It is sent by
                // hand, since it stands for no key that a key click could name.
                QCoreApplication::sendEvent(view, &key);
            } else {
                type(x);
            }
            const QList<ScriptLine> expected{line(Element::character, u"ANNA"_s),
                                             line(Element::dialogue, x + u"leaves."_s)};
            EXPECT_EQ(lines(), expected);
            EXPECT_EQ(document->activeElement(), Element::dialogue);
            EXPECT_EQ(tagOf(1), Element::dialogue);
        }
    }
}

// Alt and Meta chords are commands for the window (Alt+F opens the File menu): they type
// nothing, leave no step in the history and go on unhandled. AltGr, as X11 reports it, types.
TEST_F(EditorTest, AltChordsTypeNothingButAltGrTypes) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool types;
    };
    // The events carry their text even when they must type nothing, so the modifiers have to
    // decide. Control with Alt is a command, while GroupSwitch alone or with Shift still types.
    const QList<Case> cases{
        {Qt::Key_F, Qt::AltModifier, u"f"_s, false},
        {Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier, u"F"_s, false},
        {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, u"f"_s, false},
        {Qt::Key_F, Qt::MetaModifier, u"f"_s, false},
        {Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, u"2"_s, false},
        {Qt::Key_F, Qt::NoModifier, u"f"_s, true},
        {Qt::Key_At, Qt::GroupSwitchModifier, u"@"_s, true},
        {Qt::Key_E, Qt::GroupSwitchModifier, u"€"_s, true},
        {Qt::Key_BracketLeft, Qt::GroupSwitchModifier | Qt::ShiftModifier, u"["_s, true},
    };
    for (bool selected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(
                QString(c.text + (selected ? u" over a selection"_s : QString())).toStdString());
            // The document is opened anew for each case, so the history starts empty. A selection
            // of 4 covers "Rain" and leaves the full stop, so a typed letter gives "f." there and
            // "fRain." without it.
            open({line(Element::action, u"Rain."_s)}, {0, selected ? 4 : 0});
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
            QCoreApplication::sendEvent(view, &press);
            QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.text);
            QCoreApplication::sendEvent(view, &release);
            const QString expected =
                c.types ? (selected ? c.text + u"."_s : c.text + u"Rain."_s) : u"Rain."_s;
            EXPECT_EQ(text(), expected);
            // sendEvent returns after the event has been handled, so its flag can be read at once.
            // An event left unaccepted is one the window may still use as a command.
            EXPECT_EQ(press.isAccepted(), c.types);
            EXPECT_EQ(document->undoStack()->count(), c.types ? 1 : 0);
            EXPECT_EQ(document->isEdited(), c.types);
        }
    }
    // Through QTest's own key clicks too.
    open({line(Element::action, u"Rain."_s)});
    QTest::keyClick(view, 'x', Qt::AltModifier);
    EXPECT_EQ(text(), u"Rain."_s);
    EXPECT_EQ(document->undoStack()->count(), 0);
    QTest::keyClick(view, 'x');
    EXPECT_EQ(text(), u"xRain."_s);
}

// Shift+F10 is the desktop's other key for the context menu: the same menu as the Menu key,
// about the caret's place and shown there, whatever the pointer does.
TEST_F(EditorTest, ShiftF10OpensTheContextMenuAtTheCaret) {
    open({line(Element::action, u"Rain on the glass."_s), line(Element::action, u"Wind."_s)});
    editor->activateWindow();
    // The window has to be active before the key is sent, and activation may take a while to
    // arrive from the desktop.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    caretAt(8);
    QSignalSpy preparing(view, &ScriptTextView::contextMenuPreparing);
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(preparing.size(), 1);
    // The signal's second argument is the position in the text that the menu is about, here the
    // caret's 8.
    EXPECT_EQ(preparing.first().at(1).toInt(), 8);
    // The key press returns while the menu is still open, so the test can look at it and has to
    // close it itself.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->findChild<QAction*>(u"edit-copy"_s));
    // The caret's rectangle is moved to screen coordinates, because the menu gives its position in
    // those.
    const QRect caret(view->viewport()->mapToGlobal(view->cursorRect().topLeft()),
                      view->cursorRect().size());
    EXPECT_LE((menu->pos() - caret.center()).manhattanLength(), caret.height())
        << "the menu opens at the caret";
    menu->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(text(), u"Rain on the glass.\nWind."_s) << "the key types nothing";
    EXPECT_EQ(document->undoStack()->count(), 0);

    // F10 alone and other chords with it are not the menu's.
    press(Qt::Key_F10);
    press(Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(preparing.size(), 1);
    EXPECT_FALSE(QApplication::activePopupWidget());
}

// --- Where the view stands -------------------------------------------------------------------

TEST_F(EditorTest, ALongScriptOpensAtTheVeryTop) {
    QList<ScriptLine> many;
    for (int i = 0; i < 400; ++i)
        many.append(line(i % 10 == 0 ? Element::scene : Element::action, u"line %1"_s.arg(i)));
    open(many);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    // The first line sits the column's inset below the top edge, as on a printed page.
    EXPECT_EQ(
        view->cursorRect().top(),
        view->document()->documentLayout()->blockBoundingRect(view->document()->begin()).top());
}

// The targets go down, further down and back up, so a heading reached from below must land in the
// same place as one reached from above. All are multiples of 20 and therefore headings.
TEST_F(EditorTest, AJumpShowsTheSceneFromItsHeadingOn) {
    QList<ScriptLine> many;
    for (int i = 0; i < 400; ++i)
        many.append(line(i % 20 == 0 ? Element::scene : Element::action, u"line %1"_s.arg(i)));
    open(many);
    QCoreApplication::processEvents();
    for (int index : {200, 300, 20}) {
        SCOPED_TRACE(index);
        view->jump(index);
        QCoreApplication::processEvents();
        const QRect caret = view->cursorRect();
        EXPECT_TRUE(view->viewport()->rect().contains(caret));
        // Near the top: the heading's line where the page's first line would be.
        EXPECT_LE(caret.top(), ScriptTextView::verticalInset + 2);
        EXPECT_GE(caret.top(), ScriptTextView::verticalInset - 2);
    }
    // Near the end the script cannot scroll further: the heading is shown wherever that leaves
    // it, fully.
    view->jump(380);
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect()));
}

// The insertion point is drawn in the accent colour, whatever text colour the palette around
// the editor gives.
TEST_F(EditorTest, TheCaretIsTheAccent) {
    // The paragraph is empty, so the caret is the only thing the layout has to draw.
    load({line(Element::action, QString())});
    auto* layout = view->document()->documentLayout();
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    // A context without a cursor position draws no caret, so it has to be set.
    context.cursorPosition = 0;
    // The palette's text colour is unlike both the accent and the black background, so a caret
    // drawn with it would be counted as other.
    context.palette.setColor(QPalette::Text, QColor(0xf4, 0xec, 0xd8)); // a cream
    context.clip = QRectF(image.rect());
    layout->draw(&painter, context);
    // The painter has to finish before the image's pixels are read.
    painter.end();
    int accent = 0;
    int other = 0;
    // Pixels are compared exactly. A caret with softened edges would leave blended colours, which
    // count as other, so the caret must be drawn in the pure accent.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == Brand::accentNS().rgb())
                ++accent;
            else if (pixel != QColor(Qt::black).rgb())
                ++other;
        }
    }
    EXPECT_GE(accent, 10); // one pixel wide, a line high
    EXPECT_EQ(other, 0);
}
