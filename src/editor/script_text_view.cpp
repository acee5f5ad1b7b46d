#include "editor/script_text_view.h"

#include "base/text_util.h"
#include "document/script_document.h"
#include "document/script_pages.h"
#include "editor/script_layout.h"
#include "model/production_marks.h"
#include "model/style_runs.h"
#include "theme/brand.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

const QString ScriptTextView::screenplayElementKey = u"tools.orlithtools.screenplay.element"_s;
const QString ScriptTextView::styledTextMimeType =
    u"application/x-tools.orlithtools.orlithscripts.styled-text+json"_s;

namespace {

// What QTextCursor::insertText takes for a paragraph, block or frame boundary instead of a
// character.
constexpr bool isSeparator(char16_t u) {
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Puts the original characters back in place of the stand-ins of `block` in `text`, a copy of
// the document's text from position `start` on.
void giveBack(QString& text, int start, const QTextBlock& block) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QVariant original = fragment.charFormat().property(ScriptTextView::originalCharacter);
        if (!original.isValid())
            continue;
        const QChar unit(char16_t(original.toInt()));
        for (int p = fragment.position(); p < fragment.position() + fragment.length(); ++p) {
            const qsizetype i = p - start;
            if (i >= 0 && i < text.size() && text[i] == QChar(ScriptTextView::standIn))
                text[i] = unit;
        }
    }
}

// The paragraph's text with its original characters. The model's copy (`forModel`) has one
// space for every newline character shown inside the paragraph (the line separator of
// Shift+Return among them); nothing is trimmed.
QString originalText(const QTextBlock& block, bool forModel) {
    QString text = block.text();
    bool standIns = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (forModel && isNewline(u))
            text[i] = u' ';
        else if (u == ScriptTextView::standIn)
            standIns = true;
    }
    if (standIns)
        giveBack(text, block.position(), block);
    return text;
}

// A pasted text's line endings: CR LF, CR and LF end a paragraph; a paragraph separator is a
// line break inside the paragraph, which a paragraph holds as a space.
QString withParagraphBreaks(QString text) {
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
    return text;
}

// The element a format's tag names: none without a text tag, action for an unknown text.
std::optional<Element> tagOf(const QTextFormat& format) {
    const QVariant value = format.property(ScriptTextView::screenplayElement);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return Element::fromRawValue(value.toString()).value_or(Element::action);
}

int textLength(const QTextBlock& block) {
    return block.length() - 1;
}

// --- Emphasis and marks ---

quint8 emphasisOf(const QTextFormat& format) {
    return quint8(format.intProperty(ScriptTextView::emphasis) & TextStyle::all);
}

// What a run's emphasis adds to the characters' format of its element.
QTextCharFormat emphasisFormat(quint8 styles) {
    QTextCharFormat f;
    if (styles == 0)
        return f;
    f.setProperty(ScriptTextView::emphasis, int(styles));
    if (styles & TextStyle::bold)
        f.setFontWeight(QFont::Bold);
    if (styles & TextStyle::italic)
        f.setFontItalic(true);
    if (styles & TextStyle::underline)
        f.setFontUnderline(true);
    // A note is muted on a faint band; omitted text is struck through and muted.
    if (styles & TextStyle::hidden)
        f.setForeground(Brand::muted());
    if (styles & TextStyle::note)
        f.setBackground(QColor::fromRgbF(0.66f, 0.72f, 0.79f, 0.16f));
    if (styles & TextStyle::omitted)
        f.setFontStrikeOut(true);
    return f;
}

QTextCharFormat emphasised(QTextCharFormat base, quint8 styles) {
    base.merge(emphasisFormat(styles));
    return base;
}

// The paragraph's emphasis as runs over its text.
QList<StyleRun> runsOf(const QTextBlock& block) {
    QList<StyleRun> runs;
    const int start = block.position();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const quint8 styles = emphasisOf(fragment.charFormat());
        if (styles == 0)
            continue;
        const qsizetype at = fragment.position() - start;
        if (!runs.isEmpty() && runs.last().styles == styles &&
            runs.last().start + runs.last().length == at)
            runs.last().length += fragment.length();
        else
            runs.append(StyleRun{at, fragment.length(), styles});
    }
    return runs;
}

ScriptTextView::Marks marksOf(const QTextBlock& block) {
    const QTextBlockFormat f = block.blockFormat();
    return {f.boolProperty(ScriptTextView::dualDialogueMark),
            f.stringProperty(ScriptTextView::sceneNumberMark),
            quint8(f.intProperty(ScriptTextView::levelMark)),
            f.boolProperty(ScriptTextView::centredMark)};
}

ScriptTextView::Marks marksOf(const ScriptLine& line) {
    return {line.dualDialogue, line.sceneNumber, line.level, line.centred};
}

// The paragraph format of an element with the marks it takes: the dual mark on a cue, a scene
// number on a heading. A paragraph whose element changes drops the marks it no longer takes.
QTextBlockFormat paragraphFormat(const ScriptTextView::Attributes& a,
                                 const ScriptTextView::Marks& marks) {
    QTextBlockFormat f = a.paragraph;
    const QVariant tag = f.property(ScriptTextView::screenplayElement);
    const Element e = Element::fromRawValue(tag.toString()).value_or(Element::action);
    if (marks.dualDialogue && e == Element::character)
        f.setProperty(ScriptTextView::dualDialogueMark, true);
    if (!marks.sceneNumber.isEmpty() && e == Element::scene)
        f.setProperty(ScriptTextView::sceneNumberMark, marks.sceneNumber);
    if (marks.level != 0 && e.holdsLevel())
        f.setProperty(ScriptTextView::levelMark, int(marks.level));
    if (marks.centred && e.holdsCentredMark()) {
        f.setProperty(ScriptTextView::centredMark, true);
        f.setAlignment(Qt::AlignHCenter);
    }
    return f;
}

bool isLastBlock(const QTextBlock& block) {
    return !block.next().isValid();
}

// Paragraph range length as the model counts it: the line feed belongs to the paragraph
// before it, so only the last paragraph has no extra unit.
int rangeLength(const QTextBlock& block) {
    return isLastBlock(block) ? textLength(block) : block.length();
}

} // namespace

QFont ScriptTextView::editorFont() {
    static const QFont font = [] {
        // Points of the layout are pixels of the view, so the page keeps its proportions on
        // any screen.
        QFont courier(u"Courier"_s);
        courier.setStyleHint(QFont::TypeWriter);
        courier.setPixelSize(14);
        if (QFontInfo(courier).fixedPitch())
            return courier;
        QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fallback.setPixelSize(14);
        fallback.setWeight(QFont::Normal);
        return fallback;
    }();
    return font;
}

ScriptTextView::Attributes ScriptTextView::attributes(Element element) {
    static const std::array<Attributes, Element::everyKind().size()> all = [] {
        std::array<Attributes, Element::everyKind().size()> result;
        for (Element e : Element::everyKind()) {
            Attributes& a = result[e.position()];
            // Everything of the font but its size, which comes from the document's font: the
            // zoom changes that one font.
            QFont face;
            face.setFamilies(editorFont().families());
            face.setStyleHint(editorFont().styleHint());
            face.setWeight(editorFont().weight());
            face.setItalic(false);
            a.characters.setFont(face, QTextCharFormat::FontPropertiesSpecifiedOnly);
            // Headings, cues, transitions and shots show in capitals as they are typed; the text
            // becomes capitals when the paragraph is formatted.
            if (e.capitalised())
                a.characters.setFontCapitalization(QFont::AllUppercase);
            a.characters.setForeground(e == Element::scene ? Brand::accentNS()
                                       : e.outlines()      ? Brand::muted()
                                                           : Brand::scriptText());
            // What never prints stands apart: muted on a faint band, a section in bold, a
            // synopsis, a note and a lyric in italics.
            if (e.outlines()) {
                a.paragraph.setBackground(QColor::fromRgbF(0.66f, 0.72f, 0.79f, 0.10f));
                face.setItalic(e != Element::section);
                face.setBold(e == Element::section);
                a.characters.setFont(face, QTextCharFormat::FontPropertiesSpecifiedOnly);
            } else if (e == Element::lyric) {
                face.setItalic(true);
                a.characters.setFont(face, QTextCharFormat::FontPropertiesSpecifiedOnly);
            }
            a.characters.setProperty(screenplayElement, e.rawValue());
            a.paragraph.setLeftMargin(e.left());
            a.paragraph.setTextIndent(0);
            a.paragraph.setRightMargin(e.right());
            a.paragraph.setTopMargin(e.gap());
            a.paragraph.setBottomMargin(0);
            a.paragraph.setLineHeight(16, QTextBlockFormat::MinimumHeight);
            a.paragraph.setAlignment(e == Element::transition ? Qt::AlignRight : Qt::AlignLeft);
            // The paragraph's own tag: the only one an empty paragraph has.
            a.paragraph.setProperty(screenplayElement, e.rawValue());
        }
        return result;
    }();
    return all[element.position()];
}

// The page breaks as bands of the layout: a rule across the page with the page number at its
// right end, and for a speech that splits "(MORE)" above it and the continued cue below, faint.
class ScriptTextView::PageBands final : public BandSource {
public:
    explicit PageBands(const ScriptTextView& view)
        : m_view(view) {}

    static constexpr qreal ruleRow = 24;
    static constexpr qreal textRow = 16;

    QList<Band> bands(int block) const override {
        const ScriptPages* pages = m_view.m_pages;
        if (!pages || !m_view.m_showsPageBreaks)
            return {};
        const ScriptPDF::PageBreaks& breaks = pages->breaks();
        // The text is a change ahead of the pages while the change is on its way to the
        // document; the bands come once the pages have followed.
        if (breaks.paragraphCount() != m_view.document()->blockCount())
            return {};
        const auto [first, end] = breaks.breaksIn(block);
        QList<Band> out;
        for (qsizetype k = first; k < end; ++k) {
            const ScriptPDF::PageBreaks::Break& b = breaks.breaks()[k];
            qreal height = ruleRow;
            if (b.cue >= 0)
                height += textRow + (b.more ? textRow : 0);
            out.append(Band{int(breaks.offsetOf(block, b.line)), height, int(k)});
        }
        return out;
    }

    // The lines the page prints the paragraph in, once the pages hold its text as it is.
    std::optional<QList<int>> lineStarts(int block, int length) const override {
        const ScriptPages* pages = m_view.m_pages;
        if (!pages)
            return std::nullopt;
        const ScriptPDF::PageBreaks& breaks = pages->breaks();
        if (breaks.paragraphCount() != m_view.document()->blockCount() ||
            breaks.textLength(block) != length)
            return std::nullopt;
        const QList<qsizetype> starts = breaks.lineStarts(block);
        QList<int> out;
        out.reserve(starts.size());
        for (const qsizetype s : starts)
            out.append(int(s));
        return out;
    }

    // A speech of a dual dialogue set in columns, in its column.
    Column column(int block) const override {
        const ScriptPages* pages = m_view.m_pages;
        if (!pages || pages->breaks().paragraphCount() != m_view.document()->blockCount() ||
            !pages->breaks().inColumns(block))
            return {};
        const ScriptPDF::Block& b = pages->breaks().block(block);
        using ScriptPDF::DualColumns;
        const qreal start =
            (b.dualColumn == 2 ? DualColumns::right : DualColumns::left) - ScriptPDF::body.x;
        return {b.dualColumn, start + DualColumns::indent(b.element),
                DualColumns::textWidth(b.element)};
    }

    // The heading's number, as it prints when the script shows them.
    QString marginNumber(int block) const override {
        const ScriptDocument* document = m_view.m_document;
        if (!document || !document->script().showSceneNumbers)
            return {};
        const QList<ScriptLine>& lines = document->script().lines;
        if (block < 0 || block >= lines.size() || lines[block].element != Element::scene)
            return {};
        if (m_numbers.size() != lines.size())
            m_numbers = ProductionMarks::sceneNumbers(lines);
        return m_numbers[block];
    }
    // The numbers are worked out again when next drawn.
    void forgetNumbers() { m_numbers.clear(); }

    void paint(QPainter* painter, const Band& band, const QRectF& rect, qreal columnLeft,
               qreal columnRight, qreal scale) const override {
        const ScriptPages* pages = m_view.m_pages;
        if (!pages || band.tag < 0 || band.tag >= pages->breaks().breaks().size())
            return;
        const ScriptPDF::PageBreaks::Break& b = pages->breaks().breaks()[band.tag];
        painter->save();
        // The document's font is the zoomed one.
        const QFont font = m_view.document()->defaultFont();
        painter->setFont(font);
        const QFontMetricsF metrics(font);
        const qreal text = textRow * scale;
        const qreal rule = ruleRow * scale;
        const qreal cueX = columnLeft + Element(Element::character).left() * scale;
        qreal y = rect.top();
        // The view's palette says the marks' colour too: a grey that reads on either page.
        const QColor marks = m_view.palette().color(QPalette::PlaceholderText);
        const QColor faint = Brand::withOpacity(marks, 0.75);
        if (b.cue >= 0 && b.more) {
            painter->setPen(faint);
            painter->drawText(QRectF(cueX, y, columnRight - cueX, text),
                              Qt::AlignLeft | Qt::AlignBottom, u"(MORE)"_s);
            y += text;
        }
        // The rule, and the number at its right end as on paper.
        const QString number = QString::number(band.tag + 2) + u'.';
        const qreal numberWidth = metrics.horizontalAdvance(number);
        const qreal ruleY = std::floor(y + rule / 2) + 0.5;
        // The view's palette says the rule's colour: it changes with the page's.
        painter->setPen(QPen(m_view.palette().color(QPalette::Mid), 1));
        painter->drawLine(QPointF(rect.left(), ruleY),
                          QPointF(columnRight - numberWidth - 8 * scale, ruleY));
        painter->setPen(marks);
        painter->drawText(QRectF(columnRight - numberWidth, y, numberWidth, rule),
                          Qt::AlignRight | Qt::AlignVCenter, number);
        y += rule;
        if (b.cue >= 0 && b.cue < pages->breaks().paragraphCount()) {
            painter->setPen(faint);
            painter->drawText(QRectF(cueX, y, columnRight - cueX, text),
                              Qt::AlignLeft | Qt::AlignTop,
                              ScriptPDF::continuedCue(pages->breaks().block(b.cue).text));
        }
        painter->restore();
    }

private:
    const ScriptTextView& m_view;
    mutable QList<QString> m_numbers;
};

ScriptTextView::ScriptTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_pageBands(std::make_unique<PageBands>(*this)) {
    setAcceptRichText(false);
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    // The page keeps the paper's width: a narrower window scrolls it sideways.
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAccessibleName(tr("Screenplay editor"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The characters carry their own colours; the layout paints the caret.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Brand::accentNS());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Mid, Brand::border());
    palette.setColor(QPalette::PlaceholderText, Brand::muted());
    setPalette(palette);

    auto* text = new QTextDocument(this);
    auto* layout = new ScriptLayout(text, verticalInset);
    layout->setCaretColour(Brand::accentNS());
    layout->setMarginColour(Brand::muted());
    layout->setBandSource(m_pageBands.get());
    text->setDocumentLayout(layout);
    setDocument(text);
    text->setDefaultFont(editorFont());
    text->setDocumentMargin(0);
    // A screenplay page runs left to right; saying so spares the layout a scan of every
    // paragraph's characters for their direction on each change.
    QTextOption option = text->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setDefaultTextOption(option);
    setLineWrapColumnOrWidth(int(std::ceil(layout->pageWidth())));
    QTextFrameFormat frame = text->rootFrame()->frameFormat();
    frame.setLeftMargin(horizontalInset);
    frame.setRightMargin(horizontalInset);
    frame.setTopMargin(verticalInset);
    frame.setBottomMargin(verticalInset);
    text->rootFrame()->setFrameFormat(frame);
    {
        QTextCursor cursor(text);
        const Attributes a = attributes(m_trailing);
        cursor.setBlockFormat(a.paragraph);
        setCurrentCharFormat(a.characters);
    }
    // The document's history is the only one: its commands change the lines and the view
    // follows them.
    text->setUndoRedoEnabled(false);
    m_lineCount = text->blockCount();

    connect(text, &QTextDocument::contentsChange, this, &ScriptTextView::noteChange);
    connect(text, &QTextDocument::contentsChanged, this, [this] {
        if (!m_writing)
            adopt();
    });
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScriptTextView::selectionDidChange);
    // A selection that grows or collapses around a caret that stays put changes the active
    // paragraph all the same.
    connect(this, &QTextEdit::selectionChanged, this, &ScriptTextView::selectionDidChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ScriptTextView::pagesChanged);
}

ScriptTextView::~ScriptTextView() {
    if (auto* layout = qobject_cast<ScriptLayout*>(document()->documentLayout()))
        layout->setBandSource(nullptr);
    setScriptDocument(nullptr);
}

ScriptDocument* ScriptTextView::scriptDocument() const {
    return m_document.data();
}

void ScriptTextView::setScriptDocument(ScriptDocument* document) {
    if (document == m_document)
        return;
    if (ScriptDocument* old = m_document.data())
        disconnect(old, nullptr, this, nullptr);
    delete m_pages;
    m_pages = nullptr;
    m_document = document;
    if (!document)
        return;
    connect(document, &ScriptDocument::linesChanged, this, &ScriptTextView::followHistory);
    connect(document, &ScriptDocument::historyStepStarted, this,
            &ScriptTextView::historyStepStarted);
    connect(document, &ScriptDocument::historyStepFinished, this,
            &ScriptTextView::historyStepFinished);
    connect(document, &ScriptDocument::contentReplaced, this, [this] {
        const QList<ScriptLine>& lines = m_document->script().lines;
        load(lines, TextSelection{0, 0},
             lines.isEmpty() ? Element(Element::action) : lines.last().element);
    });
    // After the view's own connections: the pages follow a change once the text has.
    m_pages = new ScriptPages(document, this);
    connect(m_pages, &ScriptPages::changed, this, &ScriptTextView::pagesFollowed);
    followSceneNumbers(document);
}

// The paragraphs [first, first + count) and the run of speeches around them: marking or
// changing one speech of a dual dialogue moves its partner into or out of its column.
QList<int> ScriptTextView::speechRunAround(qsizetype first, qsizetype count) const {
    const ScriptPDF::PageBreaks& breaks = m_pages->breaks();
    const auto inRun = [&](qsizetype i) {
        const ScriptPDF::Block& b = breaks.block(i);
        return b.text.isEmpty() || b.element.inSpeech();
    };
    qsizetype from = std::min(first, breaks.paragraphCount());
    qsizetype to = std::min(first + count, breaks.paragraphCount());
    while (from > 0 && inRun(from - 1))
        --from;
    while (to < breaks.paragraphCount() && inRun(to))
        ++to;
    // Only a run that holds a dual dialogue, or held one, can have moved a partner.
    bool dual = false;
    QTextBlock block = document()->findBlockByNumber(int(from));
    for (qsizetype i = from; i < to && block.isValid() && !dual; ++i, block = block.next())
        dual = breaks.block(i).dualColumn != 0 || ScriptLayout::columnLaidOut(block) != 0;
    if (!dual) {
        from = std::min(first, breaks.paragraphCount());
        to = std::min(first + count, breaks.paragraphCount());
    }
    QList<int> blocks;
    for (qsizetype i = from; i < to; ++i)
        blocks.append(int(i));
    return blocks;
}

void ScriptTextView::followSceneNumbers(ScriptDocument* document) {
    connect(document, &ScriptDocument::showSceneNumbersChanged, this, [this] {
        m_pageBands->forgetNumbers();
        viewport()->update();
    });
}

// --- Paragraphs ------------------------------------------------------------------------------

QList<ScriptTextView::Paragraph> ScriptTextView::paragraphs() const {
    QList<Paragraph> result;
    result.reserve(document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const Marks marks = marksOf(block);
        result.append(Paragraph{originalText(block, false),
                                TextSelection{block.position(), rangeLength(block)}, runsOf(block),
                                marks.dualDialogue, marks.sceneNumber});
    }
    return result;
}

int ScriptTextView::activeIndex() const {
    const int location = textCursor().selectionStart();
    const QTextBlock block = document()->findBlock(location);
    if (!block.isValid())
        return std::max(0, document()->blockCount() - 1);
    return block.blockNumber();
}

Element ScriptTextView::element(TextSelection range) const {
    if (range.length <= 0)
        return m_trailing;
    return storedElement(document()->findBlock(range.location));
}

Element ScriptTextView::storedElement(const QTextBlock& block) const {
    if (!block.isValid())
        return m_trailing;
    // The lines say; the formats only show it.
    if (m_document) {
        const QList<ScriptLine>& lines = m_document->script().lines;
        const int index = block.blockNumber();
        if (lines.size() == document()->blockCount() && index < lines.size())
            return lines[index].element;
    }
    if (textLength(block) == 0) {
        if (isLastBlock(block))
            return m_trailing;
        return tagOf(block.blockFormat()).value_or(m_trailing);
    }
    const QTextBlock::iterator first = block.begin();
    return tagOf(first.fragment().charFormat()).value_or(m_trailing);
}

namespace {

// Every character in the element's characters' format with nothing but its emphasis added.
bool charactersStyled(const QTextBlock& block, const ScriptTextView::Attributes& a) {
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        QTextCharFormat format = it.fragment().charFormat();
        // A stand-in is styled like its neighbours.
        format.clearProperty(ScriptTextView::originalCharacter);
        const quint8 styles = emphasisOf(format);
        if (format != (styles ? emphasised(a.characters, styles) : a.characters))
            return false;
    }
    return true;
}

} // namespace

bool ScriptTextView::shows(const QTextBlock& block, const ScriptLine& line) {
    const Attributes a = attributes(line.element);
    return block.blockFormat() == paragraphFormat(a, marksOf(line)) && charactersStyled(block, a) &&
           runsOf(block) == line.styles;
}

void ScriptTextView::showLine(QTextCursor& cursor, const QTextBlock& block,
                              const ScriptLine& line) {
    style(cursor, block, attributes(line.element), line.styles, marksOf(line));
}

void ScriptTextView::style(QTextCursor& cursor, const QTextBlock& block, const Attributes& a,
                           const QList<StyleRun>& runs, const Marks& marks) {
    struct Kept {
        int position;
        int length;
        QVariant original;
    };
    QList<Kept> standIns;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QVariant original = fragment.charFormat().property(originalCharacter);
        if (original.isValid())
            standIns.append(Kept{fragment.position(), fragment.length(), original});
    }
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + textLength(block), QTextCursor::KeepAnchor);
    cursor.setCharFormat(a.characters);
    cursor.setBlockFormat(paragraphFormat(a, marks));
    for (const Kept& kept : std::as_const(standIns)) {
        QTextCharFormat format = a.characters;
        format.setProperty(originalCharacter, kept.original);
        cursor.setPosition(kept.position);
        cursor.setPosition(kept.position + kept.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    const int length = textLength(block);
    for (const StyleRun& run : runs) {
        const int from = int(std::clamp<qsizetype>(run.start, 0, length));
        const int to = int(std::clamp<qsizetype>(run.start + run.length, from, length));
        if (to == from || (run.styles & TextStyle::all) == 0)
            continue;
        cursor.setPosition(block.position() + from);
        cursor.setPosition(block.position() + to, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(emphasisFormat(run.styles & TextStyle::all));
    }
}

void ScriptTextView::insertText(QTextCursor& cursor, const QString& text,
                                const QTextCharFormat& format, bool breaks) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (!isSeparator(u) || (breaks && u == u'\n'))
            continue;
        if (i > from)
            cursor.insertText(text.mid(from, i - from), format);
        QTextCharFormat marked = format;
        marked.setProperty(originalCharacter, int(u));
        cursor.insertText(QString(QChar(standIn)), marked);
        from = i + 1;
    }
    if (from == 0)
        cursor.insertText(text, format);
    else if (from < text.size())
        cursor.insertText(text.mid(from), format);
}

quint8 ScriptTextView::typingStyles() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return emphasisOf(cursor.charFormat());
    // Typed over a selection, the text takes the emphasis of the first character it replaces.
    return stylesAt(cursor.selectionStart());
}

void ScriptTextView::edit(ScriptTransaction transaction, const QString& name) {
    if (!m_document || transaction.steps.isEmpty())
        return;
    transaction.origin = ChangeOrigin::user;
    if (!transaction.selectionBefore) {
        const QTextCursor caret = textCursor();
        transaction.selectionBefore = rangeAt(caret.anchor(), caret.position());
    }
    m_document->applyEdit(transaction, name);
}

void ScriptTextView::replaceRange(int from, int to, const QString& text,
                                  const QList<StyleRun>& runs, const QString& name,
                                  bool keystroke) {
    if (!m_document)
        return;
    ScriptPosition caret;
    ScriptTransaction transaction =
        m_document->textReplacement(positionAt(from), positionAt(to), text, runs, &caret);
    transaction.selectionAfter = ScriptRange{caret, caret};
    transaction.keystroke = keystroke;
    edit(std::move(transaction), name);
    ensureCursorVisible();
}

void ScriptTextView::insertTyped(const QString& text, bool keystroke, std::optional<quint8> styles,
                                 const QList<StyleRun>& runs, const QString& name) {
    const QTextCursor cursor = textCursor();
    QList<StyleRun> emphasis = runs;
    if (runs.isEmpty()) {
        const quint8 all = styles ? *styles : typingStyles();
        if (all != 0 && !text.isEmpty())
            emphasis = {StyleRun{0, text.size(), all}};
    }
    replaceRange(cursor.selectionStart(), cursor.selectionEnd(), text, emphasis,
                 name.isEmpty() ? ScriptDocument::tr("Typing") : name, keystroke);
}

// --- Changes the text edit made on its own -----------------------------------------------------

void ScriptTextView::noteChange(int position, int removed, int added) {
    if (m_writing)
        return; // the view showing the lines
    if (!m_dirty) {
        m_dirty = true;
        m_dirtyStart = position;
        m_dirtyEnd = position + added;
        return;
    }
    // Carry the earlier range over the new change, then widen it to cover the change.
    auto map = [&](int p) {
        if (p >= position + removed)
            return p + added - removed;
        if (p > position)
            return position + added;
        return p;
    };
    m_dirtyStart = std::min(map(m_dirtyStart), position);
    m_dirtyEnd = std::max(map(m_dirtyEnd), position + added);
}

void ScriptTextView::adopt() {
    if (!m_dirty)
        return;
    m_dirty = false;
    QTextDocument* text = document();
    const int blockCount = text->blockCount();
    if (!m_document) {
        m_lineCount = blockCount;
        return;
    }
    // Every edit of the writer's reaches the document as steps; this takes in one the text
    // edit made by itself (a key or a command the view does not know), as the steps that turn
    // the paragraphs it touched into what it left.
    const QList<ScriptLine>& lines = m_document->script().lines;
    const int end = text->characterCount() - 1;
    int first = text->findBlock(std::clamp(m_dirtyStart, 0, end)).blockNumber();
    int last = text->findBlock(std::clamp(m_dirtyEnd, 0, end)).blockNumber();
    qsizetype oldCount = m_lineCount - first - (blockCount - 1 - last);
    if (first < 0 || last < first || oldCount < 1 || first + oldCount > lines.size()) {
        first = 0;
        last = blockCount - 1;
        oldCount = lines.size();
    }
    QString before;
    for (qsizetype i = first; i < first + oldCount; ++i) {
        if (i > first)
            before += u'\n';
        before += lines[i].text;
    }
    QString after;
    QList<StyleRun> runs;
    for (QTextBlock block = text->findBlockByNumber(first);
         block.isValid() && block.blockNumber() <= last; block = block.next()) {
        if (block.blockNumber() > first)
            after += u'\n';
        const qsizetype start = after.size();
        after += originalText(block, false);
        for (const StyleRun& run : runsOf(block))
            runs.append(StyleRun{start + run.start, run.length, run.styles});
    }
    qsizetype head = 0;
    const qsizetype most = std::min(before.size(), after.size());
    while (head < most && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (head > 0 && before[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && before[before.size() - tail].isLowSurrogate())
        --tail;
    // Old offsets into `before` as places in the lines.
    const auto place = [&](qsizetype offset) {
        qsizetype i = first;
        while (i + 1 < first + oldCount && offset > lines[i].text.size()) {
            offset -= lines[i].text.size() + 1;
            ++i;
        }
        return ScriptPosition{lines[i].id, offset};
    };
    const qsizetype length = after.size() - head - tail;
    ScriptPosition caret;
    ScriptTransaction transaction;
    if (head + tail < before.size() || length > 0) {
        transaction = m_document->textReplacement(
            place(head), place(before.size() - tail), after.sliced(head, length),
            StyleRuns::slice(StyleRuns::normalised(runs, after.size()), head, length), &caret);
    }
    m_adopting = true;
    transaction.selectionAfter = ScriptRange{caret, caret};
    transaction.keystroke = length <= 1;
    const bool changed = !transaction.steps.isEmpty();
    if (changed)
        edit(transaction, ScriptDocument::tr("Typing"));
    m_adopting = false;
    // The text shows the lines again: what the text edit typed, in the lines' form.
    m_writing = true;
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    const int count = std::min<int>(text->blockCount(), int(m_document->script().lines.size()));
    showLines(cursor, first, std::min(count, first + int(after.count(u'\n')) + 1) - first);
    cursor.endEditBlock();
    m_writing = false;
    m_lineCount = text->blockCount();
}

void ScriptTextView::showLines(QTextCursor& cursor, qsizetype first, qsizetype count) {
    QTextDocument* text = document();
    const QList<ScriptLine>& lines = m_document->script().lines;
    QTextBlock block = text->findBlockByNumber(int(first));
    for (qsizetype i = 0; i < count && block.isValid() && first + i < lines.size();
         ++i, block = block.next()) {
        const ScriptLine& line = lines[first + i];
        const QString& wanted = line.text;
        const QString shown = originalText(block, false);
        if (shown != wanted) {
            m_replay.textChanged = true;
            // Only what differs is written again: the rest keeps its emphasis, which mostly
            // is what the line has.
            // A character counts as kept only with its emphasis too: where the same letters
            // repeat, the text alone cannot tell which of them is new.
            const QList<StyleRun> drawn = runsOf(block);
            const bool styled = !drawn.isEmpty() || !line.styles.isEmpty();
            const QList<quint8> was =
                styled ? StyleRuns::perCharacter(drawn, shown.size()) : QList<quint8>();
            const QList<quint8> is =
                styled ? StyleRuns::perCharacter(line.styles, wanted.size()) : QList<quint8>();
            qsizetype head = 0;
            const qsizetype most = std::min(shown.size(), wanted.size());
            while (head < most && shown[head] == wanted[head] && (!styled || was[head] == is[head]))
                ++head;
            qsizetype tail = 0;
            while (tail < most - head &&
                   shown[shown.size() - 1 - tail] == wanted[wanted.size() - 1 - tail] &&
                   (!styled || was[shown.size() - 1 - tail] == is[wanted.size() - 1 - tail]))
                ++tail;
            // Never between the halves of a surrogate pair.
            if (head > 0 && shown[head - 1].isHighSurrogate())
                --head;
            if (tail > 0 && shown[shown.size() - tail].isLowSurrogate())
                --tail;
            cursor.setPosition(block.position() + int(head));
            cursor.setPosition(block.position() + int(shown.size() - tail),
                               QTextCursor::KeepAnchor);
            // In the emphasis the line gives each of its characters, so a keystroke in a long
            // paragraph needs no restyling of the rest.
            const QTextCharFormat plain = attributes(line.element).characters;
            const qsizetype length = wanted.size() - head - tail;
            qsizetype at = 0;
            for (const StyleRun& run : StyleRuns::slice(line.styles, head, length)) {
                if (run.start > at)
                    insertText(cursor, wanted.sliced(head + at, run.start - at), plain);
                insertText(cursor, wanted.sliced(head + run.start, run.length),
                           emphasised(plain, run.styles));
                at = run.start + run.length;
            }
            if (at < length || length == 0)
                insertText(cursor, wanted.sliced(head + at, length - at), plain);
        }
        if (!shows(block, line))
            showLine(cursor, block, line);
    }
}

void ScriptTextView::setTypingAttributes(Element element) {
    QTextCursor cursor = textCursor();
    // Typing goes on in the emphasis of the character before the caret (or the one the writer
    // just chose for it).
    const QTextCharFormat current = cursor.charFormat();
    const QTextCharFormat wanted = emphasised(attributes(element).characters, emphasisOf(current));
    // With a selection the format would be applied to the selected text; typed text then
    // takes the format at the selection's start, the paragraph's own.
    if (cursor.hasSelection() || current == wanted)
        return;
    const bool wasWriting = m_writing;
    m_writing = true;
    setCurrentCharFormat(wanted);
    m_writing = wasWriting;
}

void ScriptTextView::setTrailing(Element element) {
    m_trailing = element;
}

void ScriptTextView::load(const QList<ScriptLine>& given, TextSelection selection,
                          Element trailing) {
    // An empty last paragraph is of the trailing element.
    QList<ScriptLine> shown = given;
    if (shown.isEmpty())
        shown.append(ScriptLine{trailing, QString()});
    if (shown.last().text.isEmpty() && shown.last().element != trailing) {
        ScriptLine& last = shown.last();
        last.element = trailing;
        last.dualDialogue = last.dualDialogue && trailing.holdsDualMark();
        if (!trailing.holdsSceneNumber())
            last.sceneNumber.clear();
    }
    if (m_document) {
        // Lines brought from outside become the document's (no step of the history); opening
        // changes no paragraph: a heading is recognised once the writer edits it.
        m_document->updateLines(shown);
        m_document->historyReset();
    }
    const QList<ScriptLine>& lines = m_document ? m_document->script().lines : shown;
    m_writing = true;
    QTextDocument* text = document();
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Attributes a = attributes(lines[i].element);
        if (i == 0) {
            cursor.setBlockFormat(a.paragraph);
            cursor.setBlockCharFormat(a.characters);
        } else {
            cursor.insertBlock(a.paragraph, a.characters);
        }
        insertText(cursor, lines[i].text, a.characters);
    }
    const auto marked = [](const ScriptLine& l) {
        return !l.styles.isEmpty() || l.dualDialogue || !l.sceneNumber.isEmpty() || l.level != 0 ||
               l.centred;
    };
    if (std::any_of(lines.cbegin(), lines.cend(), marked)) {
        QTextBlock block = text->begin();
        for (qsizetype i = 0; i < lines.size() && block.isValid(); ++i, block = block.next()) {
            const ScriptLine& l = lines[i];
            if (marked(l))
                showLine(cursor, block, l);
        }
    }
    cursor.endEditBlock();
    setTrailing(lines.isEmpty() ? trailing : lines.last().element);
    m_dirty = false;
    m_lineCount = text->blockCount();

    const int length = text->characterCount() - 1;
    const int location = std::min(length, std::max(0, selection.location));
    const int selected = std::min(length - location, std::max(0, selection.length));
    QTextCursor select(text);
    select.setPosition(location);
    select.setPosition(location + selected, QTextCursor::KeepAnchor);
    setTextCursor(select);
    // The view may not have its size yet; making the caret visible in a view a few pixels
    // high would leave the script scrolled past the page's top margin.
    const QTextBlock caretBlock = select.block();
    if (caretBlock.blockNumber() == 0)
        verticalScrollBar()->setValue(0);
    else
        revealAtTop(caretBlock);
    m_writing = false;
    selectionDidChange();
}

// --- Writing keys and commands ---------------------------------------------------------------

TextSelection ScriptTextView::selection() const {
    const QTextCursor cursor = textCursor();
    return TextSelection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void ScriptTextView::setSelection(TextSelection selection) {
    const int length = document()->characterCount() - 1;
    const int location = std::min(length, std::max(0, selection.location));
    const int selected = std::min(length - location, std::max(0, selection.length));
    QTextCursor cursor(document());
    cursor.setPosition(location);
    cursor.setPosition(location + selected, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

Element ScriptTextView::activeParagraphElement() const {
    return storedElement(document()->findBlockByNumber(activeIndex()));
}

void ScriptTextView::selectionDidChange() {
    if (m_writing)
        return;
    if (m_document)
        m_document->setViewSelection(selection());
    const Element element = activeParagraphElement();
    if (m_document)
        m_document->setActiveElement(element);
    setTypingAttributes(element);
}

void ScriptTextView::insertTab() {
    const Element current = m_document ? m_document->activeElement() : Element(Element::action);
    apply(current.nextOnTab());
}

void ScriptTextView::insertBacktab() {
    const Element current = m_document ? m_document->activeElement() : Element(Element::action);
    apply(current.previousOnTab());
}

void ScriptTextView::apply(Element element) {
    if (!m_document)
        return;
    const QTextCursor caret = textCursor();
    QTextDocument* text = document();

    // Targets: the active paragraph and every paragraph sharing a unit with the selection.
    const int active = activeIndex();
    int firstTarget = active;
    int lastTarget = active;
    if (caret.hasSelection()) {
        const QTextBlock from = text->findBlock(caret.selectionStart());
        const QTextBlock to = text->findBlock(caret.selectionEnd() - 1);
        if (from.isValid())
            firstTarget = std::min(firstTarget, from.blockNumber());
        if (to.isValid())
            lastTarget = std::max(lastTarget, to.blockNumber());
    }
    ScriptTransaction transaction;
    transaction.steps =
        ScriptSteps::changeElement(m_document->script().lines, firstTarget, lastTarget, element);
    if (transaction.steps.isEmpty())
        return;
    const ScriptRange range = rangeAt(caret.anchor(), caret.position());
    transaction.selectionBefore = transaction.selectionAfter = range;
    transaction.redoKeepsSelection = true;
    applyKeepingSelection(transaction, ScriptDocument::tr("Change Element"));
}

void ScriptTextView::insertNewline() {
    if (isReadOnly())
        return;
    if (!m_document) {
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock();
        cursor.endEditBlock();
        setTextCursor(cursor);
        return;
    }
    // The finished paragraph's form and the new paragraph are one entry of the history: one
    // undo takes back one press of Return.
    const QTextCursor cursor = textCursor();
    // The emphasis typing has goes on into an empty new paragraph.
    const quint8 typing = typingStyles();
    ScriptPosition caret;
    ScriptTransaction transaction = m_document->paragraphBreak(
        positionAt(cursor.selectionStart()), positionAt(cursor.selectionEnd()), &caret);
    transaction.selectionAfter = ScriptRange{caret, caret};
    edit(std::move(transaction), ScriptDocument::tr("Typing"));
    if (typing != 0 && !textCursor().hasSelection() && textLength(textCursor().block()) == 0) {
        const bool wasWriting = m_writing;
        m_writing = true;
        setCurrentCharFormat(emphasised(attributes(activeParagraphElement()).characters, typing));
        m_writing = wasWriting;
    }
}

void ScriptTextView::jump(int index) {
    if (index < 0 || index >= document()->blockCount())
        return;
    const QTextBlock block = document()->findBlockByNumber(index);
    if (window())
        setFocus(Qt::OtherFocusReason);
    QTextCursor cursor(document());
    cursor.setPosition(block.position());
    setTextCursor(cursor);
    // Shown as the start of its scene, not as the last line that came into view.
    revealAtTop(block);
}

void ScriptTextView::revealAtTop(const QTextBlock& block) {
    const QRectF rect = document()->documentLayout()->blockBoundingRect(block);
    // The paragraph's first line where the page's first line would be.
    verticalScrollBar()->setValue(qRound(rect.top() - verticalInset * zoom()));
}

// --- Pages ---------------------------------------------------------------------------------------

void ScriptTextView::pagesFollowed(qsizetype first, qsizetype count) {
    m_pageBands->forgetNumbers();
    auto* layout = qobject_cast<ScriptLayout*>(document()->documentLayout());
    if (m_replay.active || !layout) {
        // Laid out once the text has taken the whole step: the paragraphs this change touched,
        // unless an earlier change of the step moved paragraphs under them.
        const qsizetype lines = m_document ? m_document->script().lines.size() : 0;
        if (!m_bandsPending) {
            m_bandsPending = true;
            m_pendingBands.clear();
            m_pendingAll = false;
        } else if (lines != m_pendingLines) {
            m_pendingAll = true;
        }
        m_pendingLines = lines;
        if (!m_pendingAll && count < lines) {
            for (qsizetype i = first; i < first + count; ++i)
                m_pendingBands.append(int(i));
            for (const qsizetype p : m_pages->breaks().moved())
                m_pendingBands.append(int(p));
        } else {
            m_pendingAll = true;
        }
    } else if (count >= document()->blockCount()) {
        layout->refreshAllBands();
    } else {
        QList<int> blocks = speechRunAround(first, count);
        for (const qsizetype p : m_pages->breaks().moved())
            blocks.append(int(p));
        layout->refreshBands(blocks);
    }
    emit pagesChanged();
}

void ScriptTextView::setShowsPageBreaks(bool show) {
    if (show == m_showsPageBreaks)
        return;
    m_showsPageBreaks = show;
    if (auto* layout = qobject_cast<ScriptLayout*>(document()->documentLayout()))
        layout->refreshAllBands();
}

bool ScriptTextView::goToPage(int page) {
    const auto start = m_pages ? m_pages->pageStart(page) : std::nullopt;
    if (!start)
        return false;
    const QTextBlock block = document()->findBlockByNumber(int(start->first));
    if (!block.isValid())
        return false;
    if (window())
        setFocus(Qt::OtherFocusReason);
    const int position = block.position() + std::min(int(start->second), textLength(block));
    QTextCursor cursor(document());
    cursor.setPosition(position);
    setTextCursor(cursor);
    if (page == 1)
        verticalScrollBar()->setValue(0);
    else
        revealPosition(position);
    return true;
}

bool ScriptTextView::goToScene(int scene) {
    if (!m_pages || scene < 1 || scene > m_pages->sceneCount())
        return false;
    jump(int(m_pages->breaks().scenes()[scene - 1]));
    return true;
}

void ScriptTextView::revealPosition(int position) {
    // The page's rule a little below the top of the view, the line under it.
    const QTextBlock block = document()->findBlock(position);
    const QRectF rect = document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    qreal top = rect.top();
    if (line.isValid())
        top = layout->position().y() + line.y() -
              (PageBands::ruleRow + 2 * PageBands::textRow) * zoom();
    verticalScrollBar()->setValue(
        qRound(std::max(rect.top() - block.blockFormat().topMargin() * zoom(), top) - 8 * zoom()));
}

QString ScriptTextView::positionText() const {
    if (!m_pages)
        return {};
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    return ScriptPages::describe(
        m_pages->at(block.blockNumber(), cursor.position() - block.position()));
}

// --- Following the history -------------------------------------------------------------------

void ScriptTextView::historyStepStarted() {
    QTextDocument* text = document();
    m_replay = Replay{};
    m_replay.active = true;
    m_replay.scrolled = verticalScrollBar()->value();
    const QTextCursor caret = textCursor();
    m_replay.anchor = caret.blockNumber();
    m_replay.anchorY =
        text->documentLayout()->blockBoundingRect(caret.block()).top() - m_replay.scrolled;
    m_writing = true;
    m_replay.cursor = QTextCursor(text);
    m_replay.cursor.beginEditBlock();
}

void ScriptTextView::followHistory(qsizetype first, qsizetype removed, qsizetype added) {
    // Text the text edit put in itself is there already (see adopt).
    if (!m_replay.active || m_adopting || !m_document || !m_document->isReplayingHistory())
        return;
    QTextDocument* text = document();
    const QList<ScriptLine>& lines = m_document->script().lines;
    const int blocks = text->blockCount();
    // The text keeps at least one paragraph: a change that only adds or only removes
    // paragraphs takes a neighbour along.
    if (removed == 0 || added == 0) {
        if (first + added < lines.size() && first + removed < blocks) {
            ++removed;
            ++added;
        } else if (first > 0) {
            --first;
            ++removed;
            ++added;
        }
    }
    if (removed <= 0 || added <= 0 || first + removed > blocks || first + added > lines.size())
        return;
    QTextCursor& cursor = m_replay.cursor;
    if (removed == added) {
        // Paragraph by paragraph: only a changed text is written again, the rest restyled.
        showLines(cursor, first, added);
        return;
    }
    m_replay.textChanged = true;
    const QTextBlock from = text->findBlockByNumber(int(first));
    const QTextBlock to = text->findBlockByNumber(int(first + removed - 1));
    cursor.setPosition(from.position());
    cursor.setPosition(to.position() + textLength(to), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < added; ++i) {
        const Attributes a = attributes(lines[first + i].element);
        if (i == 0) {
            cursor.setBlockFormat(a.paragraph);
            cursor.setBlockCharFormat(a.characters);
        } else {
            cursor.insertBlock(a.paragraph, a.characters);
        }
        insertText(cursor, lines[first + i].text, a.characters);
    }
    QTextBlock block = text->findBlockByNumber(int(first));
    for (qsizetype i = 0; i < added && block.isValid(); ++i, block = block.next()) {
        if (!shows(block, lines[first + i]))
            showLine(cursor, block, lines[first + i]);
    }
}

void ScriptTextView::historyStepFinished(TextSelection selection, bool elementsOnly) {
    if (!m_replay.active)
        return;
    QTextDocument* text = document();
    m_replay.cursor.endEditBlock();
    m_replay.active = false;
    m_replay.cursor = QTextCursor();
    m_dirty = false;
    m_lineCount = text->blockCount();
    if (m_document && !m_document->script().lines.isEmpty())
        setTrailing(m_document->script().lines.last().element);
    m_writing = false;
    QScrollBar* bar = verticalScrollBar();
    if (!elementsOnly || m_replay.textChanged) {
        // The caret goes to the change, shown from where the view was.
        bar->setValue(m_replay.scrolled);
        setSelection(selection);
        ensureCursorVisible();
    } else {
        // Only elements changed: the caret's paragraph stays where it was in the view even
        // when the paragraphs above it changed height.
        const QTextBlock block = text->findBlockByNumber(m_replay.anchor);
        if (block.isValid()) {
            const qreal top = text->documentLayout()->blockBoundingRect(block).top();
            bar->setValue(qRound(top - m_replay.anchorY));
        }
        setSelection(selection);
    }
    // Typing goes on in the element the paragraph now shows.
    selectionDidChange();
    if (m_bandsPending) {
        m_bandsPending = false;
        if (auto* layout = qobject_cast<ScriptLayout*>(text->documentLayout())) {
            if (m_pendingAll) {
                layout->refreshAllBands();
            } else {
                // Now that the text has taken the step: with the partners of a dual dialogue
                // whose speeches it touched.
                QList<int> blocks = m_pendingBands;
                for (const int i : std::as_const(m_pendingBands))
                    blocks.append(speechRunAround(i, 1));
                std::sort(blocks.begin(), blocks.end());
                blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
                layout->refreshBands(blocks);
            }
        }
        m_pendingBands.clear();
        emit pagesChanged();
    }
}

// --- Events ----------------------------------------------------------------------------------

bool ScriptTextView::event(QEvent* event) {
    // Tab and Shift+Tab change the element; they never move the focus out of the editor.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods == Qt::NoModifier &&
            (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            if (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                insertBacktab();
            else
                insertTab();
            key->accept();
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Undo || key == QKeySequence::Redo) {
            key->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void ScriptTextView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Undo) {
        if (m_document)
            m_document->undoStack()->undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo) {
        if (m_document)
            m_document->undoStack()->redo();
        event->accept();
        return;
    }
    // Alt and Meta chords are commands (Alt+F opens the File menu), never text; the text
    // control would type their letter. AltGr on X11 arrives as GroupSwitchModifier, not Alt,
    // so @, € and [ still type. Ignored, the press goes on to the window and its menu bar.
    if ((event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) && !event->text().isEmpty() &&
        QChar::isPrint(char32_t(event->text().toUcs4().constFirst()))) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_F10 &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // The desktop's other key for the context menu; X11 only turns the Menu key into one.
        // The same event the Menu key brings, at the caret.
        const QPoint caret = inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, caret, mapToGlobal(caret),
                               event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    if (isReadOnly() || !m_document) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ShiftModifier) {
            // A line break inside the paragraph: a paragraph holds it as a space, and the
            // editor shows what the paragraph holds.
            insertTyped(u" "_s, true);
            event->accept();
            return;
        }
        if (mods == Qt::NoModifier) {
            insertNewline();
            event->accept();
            return;
        }
    }
    if (event == QKeySequence::Cut) {
        cut();
        event->accept();
        return;
    }
    if (event == QKeySequence::Paste) {
        paste();
        event->accept();
        return;
    }
    if (deleteByKey(event)) {
        event->accept();
        return;
    }
    // "(" in an empty speech starts a parenthetical, and so on: the element first, then the text.
    if (const std::optional<Element> started = elementStartedBy(event))
        apply(*started);
    // Typed text, over a selection in the element of the paragraph where the selection starts,
    // whichever way it was made.
    const QString typed = event->text();
    const auto mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Judged by the first character, which may lie beyond the 16-bit range (an emoji).
    if (mods == Qt::NoModifier && !typed.isEmpty() &&
        QChar::isPrint(char32_t(typed.toUcs4().constFirst()))) {
        insertTyped(typed, true);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
    // A key that brings the caret to the script's first line (Ctrl+Home, Up, Page Up) shows the
    // top of the page with it: the text edit scrolls only as far as the line, leaving the line
    // jammed against the page's edge with the margin above it out of view.
    const QTextCursor caret = textCursor();
    if (caret.block() == document()->firstBlock() && caret.block().layout() &&
        caret.block().layout()->lineForTextPosition(caret.positionInBlock()).lineNumber() == 0)
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

bool ScriptTextView::deleteByKey(QKeyEvent* event) {
    const QTextCursor caret = textCursor();
    const int position = caret.position();
    int from = caret.selectionStart();
    int to = caret.selectionEnd();
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool backspace =
        event->key() == Qt::Key_Backspace && (mods == Qt::NoModifier || mods == Qt::ShiftModifier);
    const bool forward = event == QKeySequence::Delete;
    const bool word = event == QKeySequence::DeleteStartOfWord;
    const bool wordForward = event == QKeySequence::DeleteEndOfWord;
    const bool lineForward = event == QKeySequence::DeleteEndOfLine;
    const bool wholeLine = event == QKeySequence::DeleteCompleteLine;
    if (!backspace && !forward && !word && !wordForward && !lineForward && !wholeLine)
        return false;
    if (!caret.hasSelection()) {
        QTextCursor reach = caret;
        const QTextBlock block = caret.block();
        if (backspace) {
            // One character back, as the text edit deletes: an accent typed after its letter
            // goes alone.
            const QString text = block.text();
            int at = position - block.position();
            if (at > 0) {
                --at;
                if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
                    --at;
                from = block.position() + at;
            } else {
                from = std::max(0, position - 1); // joins the paragraph before
            }
        } else if (forward) {
            reach.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        } else if (word) {
            reach.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        } else if (wordForward) {
            reach.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        } else if (lineForward) {
            if (position == block.position() + textLength(block))
                reach.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            else
                reach.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        } else {
            reach.movePosition(QTextCursor::StartOfBlock);
            reach.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        }
        if (!backspace) {
            from = reach.selectionStart();
            to = reach.selectionEnd();
        }
    }
    if (from < to)
        replaceRange(from, to, QString(), {}, ScriptDocument::tr("Typing"), true);
    return true;
}

void ScriptTextView::cut() {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return;
    copy();
    if (isReadOnly() || !m_document)
        return;
    replaceRange(cursor.selectionStart(), cursor.selectionEnd(), QString(), {},
                 ScriptDocument::tr("Cut"), false);
}

void ScriptTextView::deleteSelection() {
    const QTextCursor cursor = textCursor();
    if (isReadOnly() || !m_document || !cursor.hasSelection())
        return;
    replaceRange(cursor.selectionStart(), cursor.selectionEnd(), QString(), {},
                 ScriptDocument::tr("Delete"), false);
}

std::optional<Element> ScriptTextView::elementStartedBy(const QKeyEvent* event) const {
    const QString typed = event->text();
    const auto mods =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (!m_document || isReadOnly() || typed.size() != 1 || mods != Qt::NoModifier ||
        textCursor().hasSelection() || textLength(textCursor().block()) != 0)
        return std::nullopt;
    const Element current = m_document->activeElement();
    const Element started = current.startedWith(typed.front());
    return started == current ? std::nullopt : std::optional<Element>(started);
}

void ScriptTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    // Undo and Redo go through the document's history, and Cut and Delete are steps, the same
    // as the keys.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == "edit-cut"_L1 || name == "edit-delete"_L1) {
            action->disconnect();
            if (name == "edit-cut"_L1)
                connect(action, &QAction::triggered, this, &ScriptTextView::cut);
            else
                connect(action, &QAction::triggered, this, &ScriptTextView::deleteSelection);
            continue;
        }
        if (name != "edit-undo"_L1 && name != "edit-redo"_L1)
            continue;
        action->disconnect();
        const bool undo = name == "edit-undo"_L1;
        QUndoStack* stack = m_document ? m_document->undoStack() : nullptr;
        action->setEnabled(stack && (undo ? stack->canUndo() : stack->canRedo()));
        if (stack) {
            connect(action, &QAction::triggered, stack, [stack, undo] {
                if (undo)
                    stack->undo();
                else
                    stack->redo();
            });
        }
    }
    // From the keyboard (the Menu key, Shift+F10) the menu is about the caret's place.
    emit contextMenuPreparing(menu, event->reason() == QContextMenuEvent::Keyboard
                                        ? textCursor().position()
                                        : cursorForPosition(event->pos()).position());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ScriptTextView::inputMethodEvent(QInputMethodEvent* event) {
    if (isReadOnly() || !m_document) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text changes the script, as typing does; the text being composed is shown
    // by the text edit and never reaches the lines.
    const QString commit = event->commitString();
    const QTextCursor cursor = textCursor();
    const bool replaces = event->replacementLength() > 0;
    if (!commit.isEmpty() || replaces) {
        int from = cursor.selectionStart();
        int to = cursor.selectionEnd();
        if (replaces && !cursor.hasSelection()) {
            // Relative to the caret, inside its paragraph.
            const QTextBlock block = cursor.block();
            const int start = block.position();
            const int end = start + textLength(block);
            from = std::clamp(cursor.position() + event->replacementStart(), start, end);
            to = std::clamp(from + event->replacementLength(), from, end);
        }
        const QString text = withParagraphBreaks(commit);
        const quint8 styles = typingStyles();
        replaceRange(from, to, text,
                     styles && !text.isEmpty() ? QList<StyleRun>{StyleRun{0, text.size(), styles}}
                                               : QList<StyleRun>{},
                     ScriptDocument::tr("Typing"), !text.contains(u'\n'));
    } else if (!event->preeditString().isEmpty() && cursor.hasSelection()) {
        // Composing over a selection takes the selection away first, as typing would.
        replaceRange(cursor.selectionStart(), cursor.selectionEnd(), QString(), {},
                     ScriptDocument::tr("Typing"), true);
    }
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&preedit);
    event->setAccepted(true);
}

bool ScriptTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

std::pair<QString, std::optional<QList<StyleRun>>> ScriptTextView::textOf(const QMimeData* source) {
    if (!source || !source->hasText())
        return {};
    const QString text = withParagraphBreaks(source->text());
    // Copied here: with its own emphasis.
    if (!text.isEmpty() && source->hasFormat(styledTextMimeType)) {
        const QJsonObject stored =
            QJsonDocument::fromJson(source->data(styledTextMimeType)).object();
        // Line endings made paragraph breaks one for one keep every run in place.
        if (stored.value("text"_L1).toString() == source->text() &&
            text.size() == source->text().size()) {
            QList<StyleRun> runs;
            for (const QJsonValue& value : stored.value("styles"_L1).toArray()) {
                const QJsonArray run = value.toArray();
                runs.append(StyleRun{run.at(0).toInteger(), run.at(1).toInteger(),
                                     quint8(run.at(2).toInt() & TextStyle::all)});
            }
            return {text, StyleRuns::normalised(runs, text.size())};
        }
    }
    return {text, std::nullopt};
}

void ScriptTextView::insertFromMimeData(const QMimeData* source) {
    // Nothing to paste, or nothing of text (an image): nothing happens. The text edit's own
    // paste is never asked, so neither rich text nor an empty clipboard reaches it.
    if (isReadOnly() || !m_document)
        return;
    auto [text, runs] = textOf(source);
    if (text.isEmpty())
        return;
    // In place of the selection, in the element of the paragraph where the selection starts;
    // the rules then recognise scene headings among the pasted paragraphs. Text copied here
    // brings its own emphasis, other text takes the caret's.
    insertTyped(text, false, runs ? std::optional<quint8>(0) : std::nullopt,
                runs.value_or(QList<StyleRun>{}), ScriptDocument::tr("Paste"));
}

void ScriptTextView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (isReadOnly() || !m_document || !data || !data->hasText()) {
        QTextEdit::dropEvent(event);
        return;
    }
    // The text edit's drop caret goes.
    QDragLeaveEvent leave;
    QTextEdit::dragLeaveEvent(&leave);
    const auto [text, styled] = textOf(data);
    QList<StyleRun> runs = styled.value_or(QList<StyleRun>{});
    const int at = cursorForPosition(event->position().toPoint()).position();
    const QTextCursor selected = textCursor();
    const bool move =
        event->source() == this && event->dropAction() == Qt::MoveAction && selected.hasSelection();
    event->acceptProposedAction();
    if (text.isEmpty() ||
        (move && at >= selected.selectionStart() && at <= selected.selectionEnd()))
        return; // onto itself
    // A move is one entry: the text taken from where it was and put where it was dropped.
    ScriptTransaction transaction;
    ScriptPosition target = positionAt(at);
    if (move) {
        const ScriptStep removal = ScriptStep::deleteRange(positionAt(selected.selectionStart()),
                                                           positionAt(selected.selectionEnd()));
        target = removal.map(target).position;
        transaction.add(removal);
    }
    if (!styled) {
        // Dropped text takes the emphasis of the place it lands on, as typing would.
        if (const quint8 styles = stylesAt(std::max(0, at - 1)))
            runs = {StyleRun{0, text.size(), styles}};
    }
    ScriptPosition caret;
    transaction.add(m_document->textReplacement(target, target, text, runs, &caret).steps);
    transaction.selectionAfter = ScriptRange{caret, caret};
    edit(std::move(transaction), ScriptDocument::tr("Drag and Drop"));
    setFocus(Qt::MouseFocusReason);
}

QMimeData* ScriptTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // The lines' text and emphasis; the text edit's copy is only what is drawn.
    QString text;
    QJsonArray runs;
    if (m_document && m_document->script().lines.size() == document()->blockCount()) {
        const QList<ScriptLine>& lines = m_document->script().lines;
        for (QTextBlock block = document()->findBlock(start);
             block.isValid() && block.position() <= end; block = block.next()) {
            const ScriptLine& line = lines[block.blockNumber()];
            const qsizetype from = std::max(start, block.position()) - block.position();
            const qsizetype to = std::min<qsizetype>(end - block.position(), line.text.size());
            if (block.position() > start)
                text += u'\n';
            if (to < from)
                break;
            const qsizetype at = text.size();
            text += QStringView(line.text).sliced(from, to - from);
            for (const StyleRun& run : StyleRuns::slice(line.styles, from, to - from))
                runs.append(QJsonArray{at + run.start, run.length, int(run.styles)});
        }
    } else {
        text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        if (text.contains(QChar(standIn))) {
            for (QTextBlock block = document()->findBlock(start);
                 block.isValid() && block.position() < end; block = block.next())
                giveBack(text, start, block);
        }
    }
    data->setText(text);
    // Inside the application the text keeps its emphasis; other applications take the text.
    const QJsonObject styled{{"text"_L1, text}, {"styles"_L1, runs}};
    data->setData(styledTextMimeType, QJsonDocument(styled).toJson(QJsonDocument::Compact));
    return data;
}

// --- Emphasis and marks ----------------------------------------------------------------------

quint8 ScriptTextView::currentStyles() const {
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return emphasisOf(cursor.charFormat());
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    quint8 common = TextStyle::all;
    bool any = false;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + textLength(block)) - block.position();
        if (to <= from)
            continue;
        any = true;
        const QList<quint8> styles = StyleRuns::perCharacter(stylesOf(block), to);
        for (int i = from; i < to; ++i)
            common &= styles[i];
    }
    return any ? common : 0;
}

void ScriptTextView::toggleStyle(quint8 style, const QString& stepName) {
    style &= TextStyle::all;
    if (isReadOnly() || style == 0)
        return;
    const QTextCursor caret = textCursor();
    if (!caret.hasSelection()) {
        // For what is typed next: the typing format until the caret moves.
        const quint8 next = emphasisOf(caret.charFormat()) ^ style;
        const bool wasWriting = m_writing;
        m_writing = true;
        setCurrentCharFormat(emphasised(attributes(activeParagraphElement()).characters, next));
        m_writing = wasWriting;
        return;
    }
    if (!m_document)
        return;
    const bool on = (currentStyles() & style) != style;
    const ScriptRange range = rangeAt(caret.anchor(), caret.position());
    ScriptTransaction transaction;
    transaction.steps =
        ScriptSteps::style(m_document->script().lines, positionAt(caret.selectionStart()),
                           positionAt(caret.selectionEnd()), style, on);
    transaction.selectionBefore = transaction.selectionAfter = range;
    applyKeepingSelection(transaction, stepName);
}

ScriptPosition ScriptTextView::positionAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const QList<ScriptLine>& lines = m_document->script().lines;
    if (!block.isValid() || block.blockNumber() >= lines.size())
        return lines.isEmpty() ? ScriptPosition{}
                               : ScriptPosition{lines.last().id, lines.last().text.size()};
    return {lines[block.blockNumber()].id, position - block.position()};
}

ScriptRange ScriptTextView::rangeAt(int anchor, int position) const {
    return {positionAt(anchor), positionAt(position)};
}

void ScriptTextView::applyKeepingSelection(const ScriptTransaction& transaction,
                                           const QString& name) {
    // The document hands the selection back as a range; which end the caret was at stays.
    const QTextCursor kept = textCursor();
    // In an empty paragraph the emphasis typing will have is the caret's alone, which showing
    // the paragraph anew resets.
    const bool empty = textLength(kept.block()) == 0;
    const quint8 emptyStyles = emphasisOf(kept.charFormat());
    m_document->apply(transaction, name);
    if (selection() ==
        TextSelection{kept.selectionStart(), kept.selectionEnd() - kept.selectionStart()})
        setTextCursor(kept);
    if (!textCursor().hasSelection()) {
        // Typing goes on in the element the paragraph now has.
        const quint8 typing = empty ? emptyStyles : emphasisOf(textCursor().charFormat());
        const QTextCharFormat wanted =
            emphasised(attributes(activeParagraphElement()).characters, typing);
        if (textCursor().charFormat() != wanted) {
            const bool wasWriting = m_writing;
            m_writing = true;
            setCurrentCharFormat(wanted);
            m_writing = wasWriting;
        }
    }
}

void ScriptTextView::insertNote(const QString& stepName) {
    if (!m_document || isReadOnly())
        return;
    const int at = textCursor().selectionEnd();
    const QTextBlock block = document()->findBlock(at);
    const QList<ScriptLine>& lines = m_document->script().lines;
    if (!block.isValid() || block.blockNumber() >= lines.size())
        return;
    const ScriptLine& line = lines[block.blockNumber()];
    const qsizetype offset = std::min<qsizetype>(at - block.position(), line.text.size());
    // Apart from the word before it, so the page reads on as it did once the note is left out.
    const bool spaced = offset > 0 && !line.text[offset - 1].isSpace();
    const QString placeholder = tr("Note");
    ScriptTransaction t;
    if (spaced)
        t.add(ScriptStep::insertText({line.id, offset}, u" "_s));
    const qsizetype from = offset + (spaced ? 1 : 0);
    t.add(ScriptStep::insertNote({line.id, from}, placeholder));
    t.selectionAfter =
        ScriptRange{{line.id, from}, {line.id, from + qsizetype(placeholder.size())}};
    m_document->apply(t, stepName);
}

bool ScriptTextView::canMarkDualDialogue() const {
    if (!m_document || isReadOnly())
        return false;
    return ProductionMarks::canMarkDual(m_document->script().lines, activeIndex());
}

bool ScriptTextView::isDualDialogue() const {
    const ScriptLine* line = activeLine();
    return line && line->element == Element::character && line->dualDialogue;
}

quint8 ScriptTextView::stylesAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return 0;
    return StyleRuns::stylesAt(stylesOf(block), position - block.position());
}

const ScriptLine* ScriptTextView::activeLine() const {
    if (!m_document)
        return nullptr;
    const QList<ScriptLine>& lines = m_document->script().lines;
    const int index = activeIndex();
    return index < lines.size() ? &lines[index] : nullptr;
}

QList<StyleRun> ScriptTextView::stylesOf(const QTextBlock& block) const {
    if (m_document) {
        const QList<ScriptLine>& lines = m_document->script().lines;
        if (lines.size() == document()->blockCount())
            return lines[block.blockNumber()].styles;
    }
    return runsOf(block);
}

void ScriptTextView::setDualDialogue(bool dual, const QString& stepName) {
    if (!m_document || isReadOnly() || dual == isDualDialogue() || (dual && !canMarkDualDialogue()))
        return;
    const qsizetype index = activeIndex();
    const QList<ScriptLine>& lines = m_document->script().lines;
    if (index >= lines.size())
        return;
    ScriptTransaction transaction;
    transaction.add(ScriptStep::SetDual{lines[index].id, dual});
    const QTextCursor caret = textCursor();
    transaction.selectionBefore = transaction.selectionAfter =
        rangeAt(caret.anchor(), caret.position());
    applyKeepingSelection(transaction, stepName);
    viewport()->update();
}

std::optional<QString> ScriptTextView::sceneNumber() const {
    const ScriptLine* line = activeLine();
    const QTextBlock block = document()->findBlockByNumber(activeIndex());
    if (!line || rangeLength(block) == 0 || line->element != Element::scene)
        return std::nullopt;
    return line->sceneNumber;
}

void ScriptTextView::setSceneNumber(const QString& number, const QString& stepName) {
    const std::optional<QString> current = sceneNumber();
    const QString wanted = number.trimmed();
    if (!m_document || isReadOnly() || !current || *current == wanted ||
        (!wanted.isEmpty() && !ProductionMarks::portableSceneNumber(wanted)))
        return;
    const qsizetype index = activeIndex();
    const QList<ScriptLine>& lines = m_document->script().lines;
    if (index >= lines.size())
        return;
    ScriptTransaction transaction;
    transaction.add(ScriptStep::SetSceneNumber{lines[index].id, wanted});
    const QTextCursor caret = textCursor();
    transaction.selectionBefore = transaction.selectionAfter =
        rangeAt(caret.anchor(), caret.position());
    applyKeepingSelection(transaction, stepName);
}

void ScriptTextView::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    paintDualMarks();
}

// A bar in the left margin beside each dual-dialogue pair, from the first cue to the end of
// the second speech, with a tick at the second cue.
void ScriptTextView::paintDualMarks() {
    if (!m_document)
        return;
    const QList<ScriptLine>& lines = m_document->script().lines;
    if (lines.size() != document()->blockCount())
        return;
    // Only the pairs around what is shown: a speech rarely runs over a few dozen paragraphs.
    constexpr int reach = 64;
    const int firstShown = cursorForPosition(QPoint(0, 0)).blockNumber();
    const int lastShown = cursorForPosition(QPoint(0, viewport()->height())).blockNumber();
    const int from = std::max(0, firstShown - reach);
    const int to = std::min(int(lines.size()), lastShown + reach);
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    const qreal scrolled = verticalScrollBar()->value();
    std::optional<QPainter> painter;
    for (int i = from; i < to; ++i) {
        if (!lines[i].dualDialogue)
            continue;
        const qsizetype partner = ProductionMarks::dualPartner(lines, i);
        if (partner < 0)
            continue;
        const QTextBlock first = document()->findBlockByNumber(int(partner));
        const QTextBlock second = document()->findBlockByNumber(i);
        const QTextBlock last =
            document()->findBlockByNumber(int(ProductionMarks::speechEnd(lines, i) - 1));
        // The bar starts at the text, below the paragraph's spacing and below a page break
        // drawn above the pair.
        const auto textTop = [&](const QTextBlock& block) {
            const qreal top = layout->blockBoundingRect(block).top() - scrolled;
            const QTextLayout* lines = block.layout();
            return lines->lineCount() > 0 ? top + lines->lineAt(0).y() : top;
        };
        const qreal y0 = textTop(first);
        // To the end of the taller speech: side by side, the first may end lower.
        const qreal y1 = std::max(layout->blockBoundingRect(last).bottom(),
                                  layout->blockBoundingRect(second.previous()).bottom()) -
                         scrolled;
        if (y1 < 0 || y0 > viewport()->height())
            continue;
        if (!painter) {
            painter.emplace(viewport());
            QColor colour = Brand::accentNS();
            colour.setAlphaF(0.8f);
            painter->setPen(QPen(colour, 2));
        }
        // Half-way into the page's inset, at the zoom's scale, scrolled with the page.
        const qreal x = zoom() * horizontalInset / 2 - horizontalScrollBar()->value();
        painter->drawLine(QPointF(x, y0), QPointF(x, y1));
        const qreal yc = textTop(second) + zoom() * 8;
        painter->drawLine(QPointF(x, yc), QPointF(x + zoom() * 8, yc));
    }
}

// --- Completion ------------------------------------------------------------------------------

void ScriptTextView::insertCompletion(int start, const QString& text) {
    const QTextCursor cursor = textCursor();
    if (isReadOnly() || cursor.hasSelection() || !m_document)
        return;
    const QTextBlock block = cursor.block();
    const int end = cursor.position();
    const int from = block.position() + std::clamp(start, 0, end - block.position());
    // As typed text: the emphasis of the first letter it replaces, else that of the caret.
    const quint8 styles = from < end ? stylesAt(from) : emphasisOf(cursor.charFormat());
    // A keystroke of typing: it joins the run of typing that ended at the caret.
    replaceRange(from, end, text,
                 styles && !text.isEmpty() ? QList<StyleRun>{StyleRun{0, text.size(), styles}}
                                           : QList<StyleRun>{},
                 ScriptDocument::tr("Typing"), true);
}
