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

bool holdsSeparator(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return isSeparator(c.unicode()); });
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

// The paragraph's text as the model stores it (`model`: one space for every newline character
// shown inside the paragraph) and as typed (`typed`: those kept; null when it is the same).
// Stand-ins give back their characters in both.
void paragraphTexts(const QTextBlock& block, QString& model, QString& typed) {
    const QString shown = block.text();
    bool standIns = false;
    bool newlines = false;
    for (QChar c : shown) {
        if (isNewline(c.unicode()))
            newlines = true;
        else if (c == QChar(ScriptTextView::standIn))
            standIns = true;
    }
    QString text = shown;
    if (standIns)
        giveBack(text, block.position(), block);
    typed = newlines ? text : QString();
    if (newlines) {
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (isNewline(shown[i].unicode()))
                text[i] = u' ';
        }
    }
    model = text;
}

// A pasted text's line endings: CR LF, CR and LF end a paragraph; a paragraph separator stays
// inside the paragraph as a line break, as the model stores it (a space).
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

ScriptTextView::Marks keptMarks(const ScriptTextView::Attributes& a,
                                const ScriptTextView::Marks& marks) {
    const QTextBlockFormat f = paragraphFormat(a, marks);
    return {f.boolProperty(ScriptTextView::dualDialogueMark),
            f.stringProperty(ScriptTextView::sceneNumberMark),
            quint8(f.intProperty(ScriptTextView::levelMark)),
            f.boolProperty(ScriptTextView::centredMark)};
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
        const QColor faint = Brand::withOpacity(Brand::muted(), 0.75);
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
        painter->setPen(QPen(Brand::border(), 1));
        painter->drawLine(QPointF(rect.left(), ruleY),
                          QPointF(columnRight - numberWidth - 8 * scale, ruleY));
        painter->setPen(Brand::muted());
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
};

ScriptTextView::ScriptTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_pageBands(std::make_unique<PageBands>(*this)) {
    setAcceptRichText(false);
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Screenplay editor"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The characters carry their own colours; the layout paints the caret.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Brand::accentNS());
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);

    auto* text = new QTextDocument(this);
    auto* layout = new ScriptLayout(text, horizontalInset, verticalInset);
    layout->setCaretColour(Brand::accentNS());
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
        if (!m_refreshing)
            refresh();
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
    if (textLength(block) == 0) {
        // An empty paragraph's only unit is its line feed, whose tag is the block's own.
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

bool ScriptTextView::isStyled(const QTextBlock& block, const Attributes& a) const {
    return block.blockFormat() == paragraphFormat(a, marksOf(block)) && charactersStyled(block, a);
}

bool ScriptTextView::shows(const QTextBlock& block, const ScriptLine& line) {
    const Attributes a = attributes(line.element);
    return block.blockFormat() == paragraphFormat(a, marksOf(line)) && charactersStyled(block, a) &&
           runsOf(block) == line.styles;
}

void ScriptTextView::showLine(QTextCursor& cursor, const QTextBlock& block,
                              const ScriptLine& line) {
    style(cursor, block, attributes(line.element), line.styles, marksOf(line));
}

void ScriptTextView::style(QTextCursor& cursor, const QTextBlock& block, const Attributes& a) {
    style(cursor, block, a, runsOf(block), marksOf(block));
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

void ScriptTextView::insertTyped(const QString& text, bool breaks, std::optional<quint8> styles,
                                 const QList<StyleRun>& runs) {
    QTextCursor cursor = textCursor();
    if (!styles) {
        // Typed over a selection, the text takes the emphasis of the first character it
        // replaces; else that of the character before the caret, as typing does.
        QTextCursor probe(document());
        probe.setPosition(cursor.hasSelection() ? cursor.selectionStart() + 1 : cursor.position());
        styles = cursor.hasSelection() ? emphasisOf(probe.charFormat())
                                       : emphasisOf(cursor.charFormat());
    }
    const QTextCharFormat format =
        emphasised(attributes(activeParagraphElement()).characters, *styles);
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    insertText(cursor, text, format, breaks);
    if (!runs.isEmpty()) {
        // Each character of the text is one position of the document, a line feed too.
        QTextCursor marker(document());
        for (const StyleRun& run : runs) {
            if (run.start < 0 || run.start + run.length > text.size())
                continue;
            marker.setPosition(start + int(run.start));
            marker.setPosition(start + int(run.start + run.length), QTextCursor::KeepAnchor);
            marker.mergeCharFormat(emphasisFormat(run.styles & TextStyle::all));
        }
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// --- Refresh ---------------------------------------------------------------------------------

void ScriptTextView::noteChange(int position, int removed, int added) {
    if (m_inRefresh)
        return; // refresh's own restyling of paragraphs it has just derived
    // A run of keystrokes, typing or deleting at one place within a paragraph, is one step of
    // the document's history.
    const bool contiguous =
        m_lastEditEnd >= 0 &&
        (position == m_lastEditEnd || (added == 0 && position + removed == m_lastEditStart) ||
         (added == 0 && position == m_lastEditStart));
    m_keystroke = !m_dirty && added <= 1;
    m_continuesRun = !m_dirty && contiguous;
    m_lastEditStart = position;
    m_lastEditEnd = position + added;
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

void ScriptTextView::refresh() {
    if (m_refreshing)
        return;
    m_refreshing = true;
    m_inRefresh = true;
    QTextDocument* text = document();
    const int blockCount = text->blockCount();

    // Only the paragraphs a change touched can have new text or a new element; every other
    // one kept both since the last refresh, which left them consistent.
    int first = 0;
    int last = blockCount - 1;
    qsizetype oldCount = m_lineCount;
    if (m_fullRefresh) {
        m_fullRefresh = false;
    } else if (m_dirty) {
        const int end = text->characterCount() - 1;
        QTextBlock firstBlock = text->findBlock(std::clamp(m_dirtyStart, 0, end));
        QTextBlock lastBlock = text->findBlock(std::clamp(m_dirtyEnd, 0, end));
        first = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
        last = lastBlock.isValid() ? lastBlock.blockNumber() : blockCount - 1;
        oldCount = m_lineCount - first - (blockCount - 1 - last);
    } else {
        first = 0;
        last = -1;
        oldCount = 0;
    }
    m_dirty = false;
    const int active = activeIndex();

    QTextCursor cursor(text);
    bool editing = false;
    QList<ScriptLine> lines;
    QList<QString> typed;
    lines.reserve(std::max(0, last - first + 1));
    std::optional<ScriptLine> activeLine;
    QString activeTyped;

    auto process = [&](const QTextBlock& block, int index, QString& typedText) {
        QString model;
        paragraphTexts(block, model, typedText);
        const Element stored = storedElement(block);
        // Opening changes no paragraph: a heading is recognised once the writer edits it.
        const Element computed = m_loading ? stored : Element::inferred(model, stored);
        if (rangeLength(block) > 0) {
            const Attributes a = attributes(computed);
            // The active paragraph is always brought to its element's style; rewriting equal
            // formats would only make the history's step larger.
            const bool restyle = stored != computed || (index == active && !isStyled(block, a));
            if (restyle) {
                if (!editing) {
                    cursor.beginEditBlock();
                    editing = true;
                }
                style(cursor, block, a);
            }
        }
        ScriptLine line{computed, model, runsOf(block)};
        const Marks marks = keptMarks(attributes(computed), marksOf(block));
        line.dualDialogue = marks.dualDialogue;
        line.sceneNumber = marks.sceneNumber;
        line.level = marks.level;
        line.centred = marks.centred;
        return line;
    };

    QTextBlock block = first <= last ? text->findBlockByNumber(first) : QTextBlock();
    bool anyTyped = false;
    for (int i = first; i <= last && block.isValid(); ++i, block = block.next()) {
        QString typedText;
        lines.append(process(block, i, typedText));
        anyTyped = anyTyped || !typedText.isNull();
        typed.append(typedText);
    }
    if (!anyTyped)
        typed.clear();
    if (active < first || active > last) {
        const QTextBlock activeBlock = text->findBlockByNumber(active);
        if (activeBlock.isValid())
            activeLine = process(activeBlock, active, activeTyped);
    }
    // An empty last paragraph is of the trailing element; its own tag must say the same, or
    // text typed into it later would take whatever tag a paste or a deletion left on it.
    if (const QTextBlock lastBlock = text->lastBlock();
        textLength(lastBlock) == 0 && tagOf(lastBlock.blockFormat()) != m_trailing) {
        if (!editing) {
            cursor.beginEditBlock();
            editing = true;
        }
        cursor.setPosition(lastBlock.position());
        cursor.setBlockFormat(attributes(m_trailing).paragraph);
    }
    if (editing)
        cursor.endEditBlock();
    m_inRefresh = false;

    Element activeElement = m_trailing;
    if (active >= first && active <= last && active - first < lines.size())
        activeElement = lines[active - first].element;
    else if (activeLine)
        activeElement = activeLine->element;
    if (m_document)
        m_document->setActiveElement(activeElement);
    setTypingAttributes(activeElement);

    // A change of paragraphs is no keystroke of a typing run.
    const bool keystroke = m_keystroke && blockCount == m_lineCount;
    const bool continues = keystroke && m_continuesRun;
    m_keystroke = m_continuesRun = false;
    m_lineCount = blockCount;
    if (m_document && m_loading) {
        // Opening is no step of the history.
        if (m_fullLines)
            m_document->updateLines(lines, typed);
        else if (oldCount != 0 || !lines.isEmpty())
            m_document->replaceLines(first, oldCount, lines, typed);
        if (activeLine)
            m_document->replaceLines(active, 1, {*activeLine}, {activeTyped});
    } else if (m_document) {
        // One step of the history: what the change touched, and the active paragraph when it
        // was restyled apart from that.
        EditStep edit;
        edit.kind = EditStep::Kind::typing;
        if (oldCount != 0 || !lines.isEmpty())
            edit.changes.append(LineChange{first, oldCount, lines, typed});
        if (activeLine)
            edit.changes.append(LineChange{active, 1, {*activeLine}, {activeTyped}});
        edit.before = m_selectionBefore;
        edit.after = selection();
        edit.keystroke = keystroke && m_stepName.isEmpty();
        edit.continuesRun = continues && m_stepName.isEmpty();
        edit.name = m_stepName;
        if (!edit.changes.isEmpty())
            m_document->edit(edit);
    }
    m_selectionBefore = selection();
    m_fullLines = false;
    m_refreshing = false;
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
    const bool wasRefreshing = m_refreshing;
    m_refreshing = true;
    setCurrentCharFormat(wanted);
    m_refreshing = wasRefreshing;
}

void ScriptTextView::setTrailing(Element element) {
    m_trailing = element;
}

void ScriptTextView::load(const QList<ScriptLine>& lines, TextSelection selection,
                          Element trailing) {
    m_refreshing = true;
    QTextDocument* text = document();
    QTextCursor cursor(text);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Attributes a = attributes(lines[i].element);
        if (i == 0) {
            cursor.setBlockFormat(a.paragraph);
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
    if (lines.isEmpty()) {
        cursor.setBlockFormat(attributes(trailing).paragraph);
    }
    const QTextBlock lastBlock = text->lastBlock();
    if (textLength(lastBlock) == 0) {
        // The tag an empty last paragraph keeps when text follows it, and after undo.
        cursor.movePosition(QTextCursor::End);
        cursor.setBlockFormat(attributes(trailing).paragraph);
    }
    cursor.endEditBlock();
    setTrailing(trailing);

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
    m_refreshing = false;

    if (m_document)
        m_document->historyReset();
    m_dirty = false;
    m_fullRefresh = true;
    m_fullLines = true;
    m_loading = true;
    refresh();
    m_loading = false;
    m_lastEditStart = m_lastEditEnd = -1;
    m_selectionBefore = this->selection();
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
    const QTextBlock block = document()->findBlockByNumber(activeIndex());
    return block.isValid() && rangeLength(block) > 0 ? storedElement(block) : m_trailing;
}

void ScriptTextView::selectionDidChange() {
    if (m_refreshing)
        return;
    // Where an edit starts from, for its undo; not a caret the edit itself moved.
    if (!m_dirty)
        m_selectionBefore = selection();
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
    QTextDocument* text = document();
    if (!m_document || isReadOnly()) {
        if (isReadOnly())
            return;
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertBlock();
        cursor.endEditBlock();
        setTextCursor(cursor);
        return;
    }

    const QTextBlock paragraph = text->findBlockByNumber(activeIndex());
    const QString t = originalText(paragraph, false);
    const int location = paragraph.position();
    const Element c = Element::inferred(t, storedElement(paragraph));
    const TextSelection s = selection();
    const bool atEnd = s.length == 0 && s.location == location + t.size();

    // The formatting of the finished paragraph and the new paragraph are one edit, and so one
    // step of the history: one undo takes back one press of Return.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const Marks marks = marksOf(paragraph);
    if (atEnd) {
        const QString f = c.formatted(t);
        if (!f.isEmpty() && f != t) {
            const QList<StyleRun> runs = runsOf(paragraph);
            cursor.setPosition(location);
            cursor.setPosition(location + t.size(), QTextCursor::KeepAnchor);
            insertText(cursor, f, attributes(c).characters);
            QTextCursor styler(text);
            style(styler, paragraph, attributes(c), StyleRuns::carried(t, runs, f), marks);
            cursor.setPosition(location + f.size());
        }
    }
    const Element e = t.isEmpty() ? Element(Element::action) : atEnd ? c.next() : c;
    const int before = cursor.selectionStart();
    cursor.removeSelectedText();
    cursor.insertBlock();
    const bool inserted = cursor.position() > before;
    if (inserted) {
        const QTextBlock q = cursor.block();
        const Attributes a = attributes(e);
        // The marks stay with the paragraph's first half, unless Return was pressed at its
        // start: then they go with its text to the new paragraph.
        const QTextBlock p = q.previous();
        const bool marksMove = p.isValid() && textLength(p) == 0 && textLength(q) > 0 &&
                               (marks.dualDialogue || !marks.sceneNumber.isEmpty() ||
                                marks.level != 0 || marks.centred);
        if (marksMove) {
            QTextCursor unmark(text);
            unmark.setPosition(p.position());
            QTextBlockFormat f = p.blockFormat();
            f.clearProperty(dualDialogueMark);
            f.clearProperty(sceneNumberMark);
            f.clearProperty(levelMark);
            f.clearProperty(centredMark);
            unmark.setBlockFormat(f);
        }
        if (rangeLength(q) == 0) {
            setTrailing(e);
            // The empty paragraph shows the caret at its element's indent and keeps the tag
            // once text follows it.
            cursor.setBlockFormat(a.paragraph);
        } else {
            QTextCursor styler(text);
            style(styler, q, a, runsOf(q), marksMove ? marks : Marks{});
        }
        cursor.setCharFormat(a.characters);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
    if (!inserted)
        return;
    setTypingAttributes(e);
    m_document->setActiveElement(e);
    refresh();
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
    auto* layout = qobject_cast<ScriptLayout*>(document()->documentLayout());
    if (m_replay.active || !layout) {
        // Laid out once the text has taken the whole step.
        m_bandsPending = true;
    } else if (count >= document()->blockCount()) {
        layout->refreshAllBands();
    } else {
        QList<int> blocks;
        for (qsizetype i = first; i < first + count; ++i)
            blocks.append(int(i));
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
    m_refreshing = true;
    m_inRefresh = true;
    m_replay.cursor = QTextCursor(text);
    m_replay.cursor.beginEditBlock();
}

void ScriptTextView::followHistory(qsizetype first, qsizetype removed, qsizetype added) {
    if (!m_replay.active || !m_document || !m_document->isReplayingHistory())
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
        QTextBlock block = text->findBlockByNumber(int(first));
        for (qsizetype i = 0; i < added && block.isValid(); ++i, block = block.next()) {
            const ScriptLine& line = lines[first + i];
            const Attributes a = attributes(line.element);
            const QString typed = m_document->typedText(first + i);
            const QString shown = originalText(block, false);
            if (shown != typed) {
                m_replay.textChanged = true;
                // Only what differs is written again: the rest keeps its emphasis, which
                // mostly is what the line has.
                qsizetype head = 0;
                const qsizetype most = std::min(shown.size(), typed.size());
                while (head < most && shown[head] == typed[head])
                    ++head;
                qsizetype tail = 0;
                while (tail < most - head &&
                       shown[shown.size() - 1 - tail] == typed[typed.size() - 1 - tail])
                    ++tail;
                // Never between the halves of a surrogate pair.
                if (head > 0 && shown[head - 1].isHighSurrogate())
                    --head;
                if (tail > 0 && shown[shown.size() - tail].isLowSurrogate())
                    --tail;
                cursor.setPosition(block.position() + int(head));
                cursor.setPosition(block.position() + int(shown.size() - tail),
                                   QTextCursor::KeepAnchor);
                insertText(cursor, typed.sliced(head, typed.size() - head - tail), a.characters);
                if (!shows(block, line))
                    showLine(cursor, block, line);
            } else if (!shows(block, line)) {
                showLine(cursor, block, line);
            }
        }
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
        insertText(cursor, m_document->typedText(first + i), a.characters);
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
    m_inRefresh = false;
    m_dirty = false;
    m_lineCount = text->blockCount();
    m_lastEditStart = m_lastEditEnd = -1;
    // The element of an empty last paragraph lives outside the text.
    if (m_document && !m_document->script().lines.isEmpty() && textLength(text->lastBlock()) == 0)
        setTrailing(m_document->script().lines.last().element);
    m_refreshing = false;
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
    m_selectionBefore = this->selection();
    // Typing goes on in the element the paragraph now shows.
    selectionDidChange();
    if (m_bandsPending) {
        m_bandsPending = false;
        if (auto* layout = qobject_cast<ScriptLayout*>(text->documentLayout()))
            layout->refreshAllBands();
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
    if (!isReadOnly() && textCursor().hasSelection()) {
        // Typed over a selection: in the element of the paragraph where the selection starts,
        // whichever way it was made.
        const QString typed = event->text();
        const auto mods = event->modifiers() &
                          ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
        // Judged by the first character, which may lie beyond the 16-bit range (an emoji).
        if (mods == Qt::NoModifier && !typed.isEmpty() &&
            QChar::isPrint(char32_t(typed.toUcs4().constFirst()))) {
            insertTyped(typed, false);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ShiftModifier) {
            // A line break inside the paragraph; the model stores it as a space.
            if (!isReadOnly())
                textCursor().insertText(QString(QChar::LineSeparator));
            event->accept();
            return;
        }
        if (mods == Qt::NoModifier) {
            insertNewline();
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void ScriptTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    // Undo and Redo go through the document's history, the same as the keys.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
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
    const QString commit = event->commitString();
    const bool composing = !event->preeditString().isEmpty() || event->replacementLength() != 0 ||
                           !textCursor().block().layout()->preeditAreaText().isEmpty();
    if (!isReadOnly() && !composing && !commit.isEmpty() &&
        (textCursor().hasSelection() || holdsSeparator(commit))) {
        // Committed text goes in as typing and pasting do.
        insertTyped(withParagraphBreaks(commit), true);
        event->accept();
        return;
    }
    // While composing, the text edit keeps its own account of the preedit text; a committed
    // separator would still split the paragraph behind the refresh's back.
    if (holdsSeparator(commit)) {
        const QString broken = withParagraphBreaks(commit);
        QString mapped = broken;
        for (QChar& c : mapped) {
            if (isSeparator(c.unicode()) && c != u'\n')
                c = QChar(standIn);
        }
        // The text edit puts the commit string where the selection started, moved by the
        // replacement's start.
        const int at = textCursor().selectionStart() + event->replacementStart();
        QInputMethodEvent copy(event->preeditString(), event->attributes());
        copy.setCommitString(mapped, event->replacementStart(), event->replacementLength());
        // The commit and the characters behind its stand-ins are one edit, taken in by one
        // refresh: the lines and the history never hold a stand-in.
        m_refreshing = true;
        QTextEdit::inputMethodEvent(&copy);
        event->setAccepted(copy.isAccepted());
        QTextCursor marker(document());
        marker.beginEditBlock();
        for (qsizetype i = 0; i < broken.size(); ++i) {
            const char16_t u = broken[i].unicode();
            if (!isSeparator(u) || u == u'\n')
                continue;
            marker.setPosition(at + int(i));
            marker.setPosition(at + int(i) + 1, QTextCursor::KeepAnchor);
            if (marker.selectedText() != QString(QChar(standIn)))
                continue;
            QTextCharFormat original;
            original.setProperty(originalCharacter, int(u));
            marker.mergeCharFormat(original);
        }
        marker.endEditBlock();
        m_refreshing = false;
        refresh();
        selectionDidChange();
        return;
    }
    QTextEdit::inputMethodEvent(event);
}

bool ScriptTextView::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

void ScriptTextView::insertFromMimeData(const QMimeData* source) {
    // Nothing to paste, or nothing of text (an image): nothing happens. The text edit's own
    // paste is never asked, so neither rich text nor an empty clipboard reaches it.
    if (isReadOnly() || !source || !source->hasText())
        return;
    const QString text = withParagraphBreaks(source->text());
    if (text.isEmpty())
        return;
    // Copied here: pasted with its own emphasis, in place of the caret's.
    if (source->hasFormat(styledTextMimeType)) {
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
            insertTyped(text, true, quint8(0), StyleRuns::normalised(runs, text.size()));
            return;
        }
    }
    // Typed in place of the selection with the style and tag of the paragraph where the
    // selection starts; the refresh then recognises scene headings among the pasted
    // paragraphs.
    insertTyped(text, true);
}

QMimeData* ScriptTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    if (text.contains(QChar(standIn))) {
        const int start = cursor.selectionStart();
        for (QTextBlock block = document()->findBlock(start);
             block.isValid() && block.position() < cursor.selectionEnd(); block = block.next())
            giveBack(text, start, block);
    }
    data->setText(text);
    // Inside the application the text keeps its emphasis; other applications take the text.
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QJsonArray runs;
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (const StyleRun& run : runsOf(block)) {
            const qsizetype from = std::max<qsizetype>(block.position() + run.start, start);
            const qsizetype to =
                std::min<qsizetype>(block.position() + run.start + run.length, end);
            if (to > from)
                runs.append(QJsonArray{from - start, to - from, int(run.styles)});
        }
    }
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
        const QList<quint8> styles = StyleRuns::perCharacter(runsOf(block), to);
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
        const bool wasRefreshing = m_refreshing;
        m_refreshing = true;
        setCurrentCharFormat(emphasised(attributes(activeParagraphElement()).characters, next));
        m_refreshing = wasRefreshing;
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
    // An empty paragraph keeps the emphasis typing will have in its own format, which showing
    // the paragraph anew resets.
    const std::optional<quint8> empty = textLength(kept.block()) == 0
                                            ? std::optional(emphasisOf(kept.block().charFormat()))
                                            : std::nullopt;
    m_document->apply(transaction, name);
    if (selection() ==
        TextSelection{kept.selectionStart(), kept.selectionEnd() - kept.selectionStart()})
        setTextCursor(kept);
    if (!textCursor().hasSelection()) {
        // Typing goes on in the element the paragraph now has.
        const quint8 typing = empty ? *empty : emphasisOf(textCursor().charFormat());
        const QTextCharFormat wanted =
            emphasised(attributes(activeParagraphElement()).characters, typing);
        if (textCursor().charFormat() != wanted) {
            const bool wasRefreshing = m_refreshing;
            m_refreshing = true;
            setCurrentCharFormat(wanted);
            m_refreshing = wasRefreshing;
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
    const QTextBlock block = document()->findBlockByNumber(activeIndex());
    return block.isValid() && storedElement(block) == Element::character &&
           marksOf(block).dualDialogue;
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
    const QTextBlock block = document()->findBlockByNumber(activeIndex());
    if (!block.isValid() || rangeLength(block) == 0 || storedElement(block) != Element::scene)
        return std::nullopt;
    return marksOf(block).sceneNumber;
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
        const qreal y1 = layout->blockBoundingRect(last).bottom() - scrolled;
        if (y1 < 0 || y0 > viewport()->height())
            continue;
        if (!painter) {
            painter.emplace(viewport());
            QColor colour = Brand::accentNS();
            colour.setAlphaF(0.8f);
            painter->setPen(QPen(colour, 2));
        }
        // Half-way into the page's inset, at the zoom's scale.
        const qreal x = zoom() * horizontalInset / 2;
        painter->drawLine(QPointF(x, y0), QPointF(x, y1));
        const qreal yc = textTop(second) + zoom() * 8;
        painter->drawLine(QPointF(x, yc), QPointF(x + zoom() * 8, yc));
    }
}

// --- Completion ------------------------------------------------------------------------------

void ScriptTextView::insertCompletion(int start, const QString& text) {
    QTextCursor cursor = textCursor();
    if (isReadOnly() || cursor.hasSelection())
        return;
    const QTextBlock block = cursor.block();
    const int end = cursor.position();
    const int from = block.position() + std::clamp(start, 0, end - block.position());
    // As typed text: the emphasis of the first letter it replaces, else that of the caret.
    QTextCursor probe(document());
    probe.setPosition(from < end ? from + 1 : end);
    const quint8 styles = emphasisOf(from < end ? probe.charFormat() : cursor.charFormat());
    // Typing that ended at the caret goes on: the completion joins its step of the history.
    const bool continues = !m_dirty && m_lastEditEnd == end;
    m_refreshing = true;
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    insertText(cursor, text, emphasised(attributes(activeParagraphElement()).characters, styles));
    cursor.endEditBlock();
    setTextCursor(cursor);
    m_refreshing = false;
    m_keystroke = true;
    m_continuesRun = continues;
    m_lastEditStart = from;
    m_lastEditEnd = cursor.position();
    refresh();
    ensureCursorVisible();
}
