// The editor's zoom scales the type and the page's lengths together.
#include "editor_fixture.h"

#include "editor/script_layout.h"

#include <QFontInfo>
#include <QImage>
#include <QTextLayout>

namespace {

// The text of each line the paragraph is broken into.
QStringList brokenLines(const QTextBlock& block) {
    QStringList out;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        out << block.text().mid(line.textStart(), line.textLength());
    }
    return out;
}

// One band of 30 above the second paragraph, while `shown`; what the layout asked it to paint.
class RecordingBands final : public BandSource {
public:
    bool shown = true;
    struct Painted {
        QRectF rect;
        qreal left, right, scale;
    };
    mutable QList<Painted> painted;

    QList<Band> bands(int block) const override {
        return shown && block == 1 ? QList<Band>{Band{0, 30, 0}} : QList<Band>{};
    }
    void paint(QPainter*, const Band&, const QRectF& rect, qreal left, qreal right,
               qreal scale) const override {
        painted.append({rect, left, right, scale});
    }
};

} // namespace

// The room for a band is scaled like the lines around it, estimated or laid out, and the band
// is painted at the zoom across the zoomed column.
TEST_F(EditorTest, BandsScaleWithTheZoom) {
    load({line(Element::scene, u"INT. LAMP ROOM - NIGHT"_s), line(Element::action, u"Rain."_s),
          line(Element::action, u"Wind."_s)});
    QCoreApplication::processEvents();
    auto* layout = qobject_cast<ScriptLayout*>(view->document()->documentLayout());
    ASSERT_TRUE(layout);
    RecordingBands source;
    layout->setBandSource(&source);
    const QTextBlock second = view->document()->findBlockByNumber(1);
    // The band's room: the document's height with it less without it.
    const auto room = [&](bool layOut) {
        const auto height = [&](bool shown) {
            source.shown = shown;
            layout->refreshAllBands();
            if (layOut)
                layout->blockBoundingRect(second);
            return layout->documentSize().height();
        };
        return height(true) - height(false);
    };
    EXPECT_DOUBLE_EQ(room(true), 30);

    view->setZoom(2);
    ASSERT_EQ(view->zoom(), 2);
    ASSERT_EQ(second.layout()->lineCount(), 0); // laid out again when shown
    EXPECT_DOUBLE_EQ(room(false), 60);
    EXPECT_DOUBLE_EQ(room(true), 60);

    source.shown = true;
    layout->refreshAllBands();
    QImage image(view->viewport()->size(), QImage::Format_ARGB32);
    view->viewport()->render(&image);
    ASSERT_EQ(source.painted.size(), 1);
    const RecordingBands::Painted& p = source.painted.first();
    EXPECT_DOUBLE_EQ(p.scale, 2);
    EXPECT_DOUBLE_EQ(p.rect.height(), 60);
    // The text column, where the paper's is, in the zoomed font.
    EXPECT_DOUBLE_EQ(p.left, layout->columnLeft());
    EXPECT_DOUBLE_EQ(p.right, layout->columnLeft() + layout->columnWidth());
    // The band stands right above the paragraph's first line.
    EXPECT_NEAR(p.rect.bottom(), second.layout()->position().y() + second.layout()->lineAt(0).y(),
                2 * ScriptLayout::minimumLineHeight);
    layout->setBandSource(nullptr);
}

TEST_F(EditorTest, ZoomScalesTypeAndPageTogetherAndIsNoEdit) {
    const QString longText =
        u"The lamp turns and she watches the light over the water, counting the seconds "
        u"between each sweep of the beam as the storm comes in from the west."_s;
    load({line(Element::scene, u"INT. LAMP ROOM - NIGHT"_s), line(Element::action, longText),
          line(Element::character, u"MAREN"_s), line(Element::dialogue, longText)});
    caretAt(30);
    editor->resize(600, 500);
    QCoreApplication::processEvents();
    QTextDocument* text = view->document();
    auto laidOut = [&](int index) {
        const QTextBlock block = text->findBlockByNumber(index);
        text->documentLayout()->blockBoundingRect(block); // lays it out
        return block;
    };
    QList<QStringList> actualLines;
    QList<qreal> actualHeights;
    for (int i = 0; i < 4; ++i) {
        actualLines << brokenLines(laidOut(i));
        actualHeights << text->documentLayout()->blockBoundingRect(laidOut(i)).height();
    }
    const qreal caretHeight = view->cursorRect().height();
    const qreal actualIndent = laidOut(3).layout()->lineAt(0).x();
    ASSERT_GT(actualLines[1].size(), 1);

    view->setZoom(2);
    editor->resize(1200, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->zoom(), 2);
    EXPECT_EQ(text->defaultFont().pixelSize(), 28);
    EXPECT_TRUE(QFontInfo(text->defaultFont()).fixedPitch());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The same line breaks, at twice the size (the font's own line height rounds).
        EXPECT_EQ(brokenLines(laidOut(i)), actualLines[i]);
        EXPECT_NEAR(text->documentLayout()->blockBoundingRect(laidOut(i)).height(),
                    2 * actualHeights[i], 0.2 * actualHeights[i]);
    }
    EXPECT_NEAR(view->cursorRect().height(), 2 * caretHeight, 0.2 * caretHeight);
    // The indents scale too: dialogue starts twice as far in.
    const QTextBlock dialogue = laidOut(3);
    EXPECT_NEAR(dialogue.layout()->lineAt(0).x(), 2 * actualIndent, 0.5);

    // No step of the history, no edit, the same lines and selection.
    EXPECT_EQ(document->undoStack()->count(), 0);
    EXPECT_EQ(selection(), (TextSelection{30, 0}));
    type(u"x"_s);
    EXPECT_EQ(lines()[1].text, longText.left(7) + u"x"_s + longText.mid(7));

    // The font's whole pixels decide the scale: 70 % of 14 px is 10 px.
    view->setZoom(0.7);
    EXPECT_EQ(text->defaultFont().pixelSize(), 10);
    EXPECT_NEAR(view->zoom(), 10.0 / 14, 1e-9);
    view->setZoom(1);
    EXPECT_EQ(text->defaultFont().pixelSize(), 14);
    EXPECT_EQ(view->zoom(), 1);
}

// Bold and italic runs take their size from the document's font as plain text does, so a zoomed
// paragraph is set at one size in every face.
TEST_F(EditorTest, ZoomScalesEmphasisedTextWithTheRest) {
    ScriptLine action{Element::action, u"A BANG, then a long hiss from the pipes."_s};
    action.styles = {{2, 4, TextStyle::bold},
                     {13, 4, TextStyle::italic},
                     {18, 4, TextStyle::bold | TextStyle::italic | TextStyle::underline}};
    load({action});
    view->setZoom(2);
    editor->resize(1200, 500);
    QCoreApplication::processEvents();
    QTextDocument* text = view->document();
    const QTextBlock block = text->firstBlock();
    text->documentLayout()->blockBoundingRect(block); // lays it out
    // Each piece of the paragraph as the document sets it: its format over the document's font.
    bool bold = false, italic = false;
    int pieces = 0;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it, ++pieces) {
        const QFont font = it.fragment().charFormat().font().resolve(text->defaultFont());
        const QFontInfo info(font);
        EXPECT_EQ(info.pixelSize(), 28) << it.fragment().text().toStdString();
        EXPECT_TRUE(info.fixedPitch());
        bold = bold || info.bold();
        italic = italic || info.italic();
    }
    EXPECT_GE(pieces, 4);
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
}
