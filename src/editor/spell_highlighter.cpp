/*
 * Draws wavy lines under misspelt words on an overlay above a script view and puts corrections
 * into its context menu. A paragraph carries its own result, stamped with a generation number, so
 * raising m_generation makes the stored results stale without visiting them. Painting checks a few
 * stale paragraphs itself and leaves the others to a zero-interval timer, whose checkVisible does
 * the rest and asks for a repaint. Names from the script's lines are counted as lines come and go,
 * and a paragraph can be checked only once those counts have been built.
 */
#include "editor/spell_highlighter.h"

#include "document/script_document.h"
#include "editor/block_data.h"
#include "editor/script_text_view.h"
#include "theme/brand.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// What was found in one paragraph, kept with the paragraph so it moves with it.
struct SpellMarks : QTextBlockUserData {
    // The highlighter's m_generation at the time of the check. A different value means that names,
    // ignored words, dictionary or setting may have changed since.
    quint64 generation = 0;
    // Set by any change to the paragraph's text, so a paint need not rebuild the text of a
    // paragraph of many pieces only to see that it is the same.
    bool stale = false;
    // The text as it was checked. isCurrent compares only its length, so an edit that keeps the
    // length is caught by `stale` alone.
    QString text;
    // Kept because the same text is checked by other rules once it becomes a cue or a heading.
    Element element = Element::action;
    // Offsets from the paragraph's start, so edits in paragraphs above do not disturb them.
    QList<Spelling::WordRange> words;
};

// Stale paragraphs checked while painting, so a keystroke's own paragraph never flickers; the
// rest wait for the event loop.
constexpr int checkedWhilePainting = 3;

// Filled by the constructor and emptied by the destructor; the map owns neither views nor
// highlighters.
QHash<const ScriptTextView*, SpellHighlighter*>& highlighters() {
    static QHash<const ScriptTextView*, SpellHighlighter*> all;
    return all;
}

// QTextBlock::length() counts the paragraph separator: "INT." has length 5 and gives 4, an empty
// paragraph gives 0.
int textLength(const QTextBlock& block) {
    return block.length() - 1;
}

// The length is at least 1, so an empty paragraph is still asked about with a selection that is
// not empty.
Element elementOf(const ScriptTextView* view, const QTextBlock& block) {
    return view->element(TextSelection{block.position(), std::max(1, textLength(block))});
}

} // namespace

// Paints the marks over the view's text; takes no input.
class SpellHighlighter::Overlay : public QWidget {
public:
    Overlay(SpellHighlighter* owner, QWidget* viewport)
        : QWidget(viewport)
        , m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background of its own, the text beneath stays visible between the marks.
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(viewport->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SpellHighlighter* m_owner;
};

// Walks from the paragraph at the top of the exposed area down to the first one below it.
// Paragraphs left unchecked show no marks in this pass and start the idle timer at the end.
void SpellHighlighter::Overlay::paintEvent(QPaintEvent* event) {
    ScriptTextView* view = m_owner->m_view;
    if (!view || !m_owner->isActive())
        return;
    QTextDocument* text = view->document();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const QPointF offset(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    // Only the part asked for: a blink of the caret repaints a few pixels of one line.
    const QRect area = event->rect();
    // QRect::bottom() is top + height - 1, so an area from 10 with height 20 reports 29, and the 1
    // gives the true edge, 30.
    const qreal bottom = offset.y() + area.bottom() + 1;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Brand::misspelt(), 1.1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Only a word's end is compared with this: in a paragraph at 100, a word at offset 4 of length
    // 5 loses its mark with the caret at 109, but not at 106.
    const int caret = view->textCursor().position();
    int checkedNow = 0;
    bool stale = false;
    // FuzzyHit takes the nearest position when no text lies exactly there. A result of -1 becomes
    // 0 below, the start of the document.
    const int first = layout->hitTest(QPointF(0, offset.y() + area.top()), Qt::FuzzyHit);
    for (QTextBlock block = text->findBlock(std::max(0, first)); block.isValid();
         block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.top() > bottom)
            break;
        if (!m_owner->isCurrent(block)) {
            // The limit is tested first, so past it nothing more is checked here. ensureChecked
            // also fails while the names are not built, which checkVisible puts right.
            if (checkedNow >= checkedWhilePainting || !m_owner->ensureChecked(block)) {
                stale = true;
                // Paragraphs further down may still be current, so the walk goes on.
                continue;
            }
            ++checkedNow;
        }
        // Not null here: isCurrent requires marks, and a successful ensureChecked has created
        // them.
        const auto* marks =
            static_cast<const SpellMarks*>(BlockData::part(block, BlockData::spelling));
        QTextLayout* lines = block.layout();
        for (const Spelling::WordRange& word : marks->words) {
            // The word being typed is not marked until the caret leaves it.
            if (view->hasFocus() && caret == block.position() + word.start + word.length)
                continue;
            int from = word.start;
            const int end = word.start + word.length;
            // Line by line from the word's first; a word of many lines (a paragraph without
            // a space) is marked only where it shows.
            const QTextLine first = lines->lineForTextPosition(from);
            // With no valid line for the word, n starts at lineCount() and the loop does not run.
            for (int n = first.isValid() ? first.lineNumber() : lines->lineCount();
                 from < end && n < lines->lineCount(); ++n) {
                const QTextLine line = lines->lineAt(n);
                const int to = std::min(end, line.textStart() + line.textLength());
                // The layout's position is in document coordinates; taking off the scroll offset
                // gives the overlay's own.
                const QPointF origin = lines->position() - offset;
                const qreal y = origin.y() + line.y() + line.ascent() + 2.5;
                // Lines run downwards, so the later ones lie outside too. The margin of 4 keeps a
                // wave whose height only partly reaches into the area.
                if (y > area.bottom() + 4)
                    break;
                if (y < area.top() - 4 || to <= from) {
                    // Skipping a line must still move `from` past it, or the next line would
                    // measure the word from a position it does not hold.
                    from = std::max(from, to);
                    continue;
                }
                const qreal x1 = line.cursorToX(from);
                const qreal x2 = line.cursorToX(to);
                // A wave two pixels high, four wide.
                QPainterPath wave;
                wave.moveTo(origin.x() + x1, y);
                // From x1 = 10 to x2 = 15 the steps are 2, 2 and 1, giving points (12, y - 1),
                // (14, y + 1) and (15, y - 0.5): the last step is cut so the wave ends with the
                // word.
                for (qreal x = x1; x < x2; x += 2) {
                    const qreal step = std::min<qreal>(2, x2 - x);
                    const bool up = int((x - x1) / 2) % 2 == 0;
                    wave.lineTo(origin.x() + x + step, y + (up ? -1 : 1) * step / 2);
                }
                painter.drawPath(wave);
                from = to;
            }
        }
    }
    if (stale)
        m_owner->m_idle.start();
}

// The view is the QObject parent and deletes this with itself. m_key keeps the address under which
// the destructor unregisters, so that need not ask m_view.
SpellHighlighter::SpellHighlighter(ScriptTextView* view)
    : QObject(view)
    , m_view(view)
    , m_key(view) {
    highlighters().insert(view, this);
    m_overlay = new Overlay(this, view->viewport());
    m_overlay->show();
    view->viewport()->installEventFilter(this);

    // Single shot with no delay: it fires once control is back in the event loop, and several
    // starts before then end in one check.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &SpellHighlighter::checkVisible);
    // Scrolling moves the viewport's children with its pixels; the marks stay over the view.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_overlay)
            return;
        m_overlay->move(0, 0);
        m_overlay->update();
        // Scrolling can bring in paragraphs that have not been checked yet.
        m_idle.start();
    });

    // Flags the paragraphs from the one holding `position` to the one holding the end of the new
    // text: 30 characters inserted at 50 flag those from 50 to 80. The removed count is not
    // needed, as removed paragraphs take their marks with them.
    connect(view->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) {
                const QTextDocument* text = m_view->document();
                const QTextBlock last = text->findBlock(position + added);
                for (QTextBlock block = text->findBlock(position); block.isValid();
                     block = block.next()) {
                    if (auto* marks =
                            static_cast<SpellMarks*>(BlockData::part(block, BlockData::spelling)))
                        marks->stale = true;
                    if (block == last)
                        break;
                }
            });

    SpellService* service = SpellService::instance();
    connect(service, &SpellService::changed, this, &SpellHighlighter::invalidate);
    connect(view, &ScriptTextView::contextMenuPreparing, this, &SpellHighlighter::addToMenu);
    if (ScriptDocument* document = view->scriptDocument()) {
        connect(document, &ScriptDocument::linesChanged, this, &SpellHighlighter::linesChanged);
        connect(document, &ScriptDocument::contentReplaced, this, [this] {
            // Nothing can be patched line by line after a full replacement. Until the next
            // rebuild, linesChanged returns early and ensureChecked refuses stale paragraphs.
            m_namesReady = false;
            invalidate();
        });
    }
    m_idle.start();
}

SpellHighlighter::~SpellHighlighter() {
    highlighters().remove(m_key);
}

// Null when the view has no highlighter.
SpellHighlighter* SpellHighlighter::of(const ScriptTextView* view) {
    return highlighters().value(view);
}

bool SpellHighlighter::eventFilter(QObject* watched, QEvent* event) {
    // Compared, not dereferenced: the viewport also reports while the view is being destroyed.
    if (event->type() == QEvent::Resize && m_overlay && watched == m_overlay->parent())
        m_overlay->setGeometry(static_cast<QWidget*>(watched)->rect());
    return QObject::eventFilter(watched, event);
}

bool SpellHighlighter::isActive() const {
    return SpellService::instance()->isActive();
}

// `key` must be in the form Spelling::key gives, since both sets hold words in that form.
bool SpellHighlighter::accepted(const QString& key) const {
    return m_names.contains(key) || m_ignored.contains(key);
}

// Marks stamped 7 stop being current when the counter reaches 8. The update matters when spelling
// is switched off: checkVisible then returns early, and only this repaint takes the old marks
// away.
void SpellHighlighter::invalidate() {
    ++m_generation;
    if (m_overlay)
        m_overlay->update();
    m_idle.start();
}

// Cheap enough for painting, as it never builds the paragraph's text. The element is compared
// because a change of style can leave the text as it was.
bool SpellHighlighter::isCurrent(const QTextBlock& block) const {
    const auto* marks = static_cast<const SpellMarks*>(BlockData::part(block, BlockData::spelling));
    return marks && !marks->stale && marks->generation == m_generation &&
           marks->text.size() == textLength(block) && marks->element == elementOf(m_view, block);
}

// True promises that the paragraph has current marks. It does not build the names itself, so
// callers needing a result call rebuildNames first.
bool SpellHighlighter::ensureChecked(const QTextBlock& block) {
    if (isCurrent(block))
        return true;
    SpellDictionary* dictionary = SpellService::instance()->dictionary();
    if (!dictionary || !m_namesReady)
        return false;
    auto* marks = static_cast<SpellMarks*>(BlockData::part(block, BlockData::spelling));
    if (!marks) {
        marks = new SpellMarks;
        // Owned by the paragraph from here on; setting it changes nothing of the text.
        BlockData::setPart(block, BlockData::spelling, marks);
    }
    marks->generation = m_generation;
    marks->stale = false;
    marks->text = block.text();
    marks->element = elementOf(m_view, block);
    marks->words = Spelling::misspelt(marks->text, marks->element, *dictionary,
                                      [this](const QString& key) { return accepted(key); });
    return true;
}

// The repaint is asked for only when something was checked. The next paint then finds the visible
// paragraphs current and does not start the timer again, which ends the cycle.
void SpellHighlighter::checkVisible() {
    if (!m_view || !isActive())
        return;
    // Must come before the walk: rebuildNames raises m_generation, which would make results stored
    // earlier stale at once.
    if (!m_namesReady)
        rebuildNames();
    QTextDocument* text = m_view->document();
    QAbstractTextDocumentLayout* layout = text->documentLayout();
    const qreal top = m_view->verticalScrollBar()->value();
    const qreal bottom = top + m_view->viewport()->height();
    bool changed = false;
    const int first = layout->hitTest(QPointF(0, top), Qt::FuzzyHit);
    for (QTextBlock block = text->findBlock(std::max(0, first)); block.isValid();
         block = block.next()) {
        if (layout->blockBoundingRect(block).top() > bottom)
            break;
        if (!isCurrent(block)) {
            ensureChecked(block);
            changed = true;
        }
    }
    if (changed && m_overlay)
        m_overlay->update();
}

// Checks the paragraph on demand, visible or not. An empty list can also mean that spelling is off
// or the index does not exist.
QList<Spelling::WordRange> SpellHighlighter::misspellings(int index) {
    if (!m_view || !isActive())
        return {};
    if (!m_namesReady)
        rebuildNames();
    const QTextBlock block = m_view->document()->findBlockByNumber(index);
    if (!block.isValid() || !ensureChecked(block))
        return {};
    return static_cast<const SpellMarks*>(BlockData::part(block, BlockData::spelling))->words;
}

std::optional<SpellHighlighter::Word> SpellHighlighter::misspeltAt(int position) {
    if (!m_view)
        return std::nullopt;
    const QTextBlock block = m_view->document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // Both ends of a word count: one at offset 4 of length 5 is found from 4 to 9, the last being
    // just behind its final letter.
    const int at = position - block.position();
    for (const Spelling::WordRange& word : misspellings(block.blockNumber())) {
        if (at >= word.start && at <= word.start + word.length)
            return Word{block.position() + word.start, word.length,
                        block.text().sliced(word.start, word.length)};
    }
    return std::nullopt;
}

void SpellHighlighter::ignore(const QString& word) {
    // Stored by key, so ignoring a word also accepts it in other letter case.
    m_ignored.insert(Spelling::key(word));
    invalidate();
}

void SpellHighlighter::addToMenu(QMenu* menu, int position) {
    const std::optional<Word> word = misspeltAt(position);
    if (!word || !menu)
        return;
    // The new items go before this action; with an empty menu it is null, and insertActions
    // appends them.
    QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().constFirst();
    QList<QAction*> items;
    // The dictionary is there: misspeltAt finds a word only while spelling is active.
    const QStringList suggestions = SpellService::instance()->dictionary()->suggestions(word->text);
    for (const QString& suggestion : suggestions) {
        auto* item = new QAction(suggestion, menu);
        item->setObjectName(u"spellSuggestion"_s);
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        // The word is captured by value, since the action runs after this function has returned.
        connect(item, &QAction::triggered, this,
                [this, w = *word, suggestion] { replaceWord(w, suggestion); });
        items.append(item);
    }
    if (suggestions.isEmpty()) {
        auto* none = new QAction(tr("No Suggestions"), menu);
        none->setObjectName(u"spellNoSuggestions"_s);
        none->setEnabled(false);
        items.append(none);
    }
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    items.append(separator);
    auto* ignoreItem = new QAction(tr("Ignore “%1”").arg(word->text), menu);
    ignoreItem->setObjectName(u"spellIgnore"_s);
    connect(ignoreItem, &QAction::triggered, this, [this, text = word->text] { ignore(text); });
    items.append(ignoreItem);
    auto* add = new QAction(tr("Add to Dictionary"), menu);
    add->setObjectName(u"spellAddToDictionary"_s);
    QPointer<ScriptTextView> view = m_view;
    connect(add, &QAction::triggered, this, [view, text = word->text] {
        if (const auto failed = SpellService::instance()->addToPersonalDictionary(text))
            QMessageBox::warning(view, tr("Add to Dictionary"),
                                 tr("“%1” is accepted until you quit, but the word list could "
                                    "not be written: %2")
                                     .arg(text, *failed));
    });
    items.append(add);
    auto* end = new QAction(menu);
    end->setSeparator(true);
    items.append(end);
    menu->insertActions(before, items);
}

void SpellHighlighter::replaceWord(const Word& word, const QString& replacement) {
    if (!m_view || m_view->isReadOnly())
        return;
    QTextDocument* text = m_view->document();
    const QTextBlock block = text->findBlock(word.position);
    // mid() cuts off at the paragraph's end, so a shortened paragraph simply compares unequal.
    if (block.text().mid(word.position - block.position(), word.length) != word.text)
        return; // the text changed since the menu opened
    // In the word's own style, so the paragraph keeps its element.
    QTextCursor probe(text);
    // charFormat() describes the character before the cursor, so one past the start reads the
    // word's first letter; the start itself would read whatever precedes the word.
    probe.setPosition(word.position + 1);
    QTextCursor cursor(text);
    cursor.setPosition(word.position);
    cursor.setPosition(word.position + word.length, QTextCursor::KeepAnchor);
    cursor.insertText(replacement, probe.charFormat());
    m_view->setTextCursor(cursor);
}

// --- Names ----------------------------------------------------------------------------------

void SpellHighlighter::countNames(const QStringList& words, int delta, bool& changed) {
    // Counts occurrences, so a name in two cues stays accepted when one goes (2 to 1) and is
    // dropped with the second (1 to 0). `changed` is set only when a name appears or disappears,
    // and never cleared, so callers can collect it over several calls.
    for (const QString& word : words) {
        int& count = m_names[word];
        // Read before the count changes, and before remove() makes the reference invalid.
        const bool had = count > 0;
        count += delta;
        if (count <= 0) {
            m_names.remove(word);
            changed |= had;
        } else {
            changed |= !had;
        }
    }
}

// Afterwards m_lineNames holds one entry for each script line, in the same order, which
// linesChanged relies on. It asks for no repaint; its callers go on to check paragraphs
// themselves.
void SpellHighlighter::rebuildNames() {
    m_names.clear();
    m_lineNames.clear();
    ScriptDocument* document = m_view ? m_view->scriptDocument() : nullptr;
    if (document) {
        const QList<ScriptLine>& lines = document->script().lines;
        m_lineNames.reserve(lines.size());
        bool changed = false;
        for (const ScriptLine& line : lines) {
            m_lineNames.append(Spelling::nameWords(line.text, line.element));
            countNames(m_lineNames.constLast(), 1, changed);
        }
    }
    m_namesReady = true;
    ++m_generation;
}

void SpellHighlighter::linesChanged(qsizetype first, qsizetype removed, qsizetype added) {
    if (!m_namesReady)
        return;
    ScriptDocument* document = m_view ? m_view->scriptDocument() : nullptr;
    if (!document)
        return;
    const QList<ScriptLine>& lines = document->script().lines;
    // The kept list must fit the reported change: 10 entries with 2 removed and 3 added need 11
    // lines now. If not, the counts cannot be patched and are built anew.
    if (first < 0 || first + removed > m_lineNames.size() || first + added > lines.size() ||
        m_lineNames.size() - removed + added != lines.size()) {
        m_namesReady = false;
        invalidate();
        return;
    }
    bool changed = false;
    const qsizetype same = std::min(removed, added);
    // Typing replaces a line by a line: the list keeps its length.
    for (qsizetype i = first; i < first + same; ++i) {
        const ScriptLine& line = lines[i];
        QStringList words = Spelling::nameWords(line.text, line.element);
        if (words == m_lineNames[i])
            continue;
        // The old words go out first, so a name found on this line alone drops to 0 and returns,
        // setting `changed` although it stays. That costs a recheck but misses none.
        countNames(m_lineNames[i], -1, changed);
        countNames(words, 1, changed);
        m_lineNames[i] = std::move(words);
    }
    if (removed > same) {
        // The counts are taken back while the entries still exist; the removal follows.
        for (qsizetype i = first + same; i < first + removed; ++i)
            countNames(m_lineNames[i], -1, changed);
        m_lineNames.remove(first + same, removed - same);
    } else if (added > same) {
        QList<QStringList> extra;
        for (qsizetype i = first + same; i < first + added; ++i) {
            extra.append(Spelling::nameWords(lines[i].text, lines[i].element));
            countNames(extra.constLast(), 1, changed);
        }
        // One insertion opens the whole gap, so the entries behind it move once rather than for
        // each added line.
        m_lineNames.insert(first + same, extra.size(), QStringList());
        for (qsizetype i = 0; i < extra.size(); ++i)
            m_lineNames[first + same + i] = std::move(extra[i]);
    }
    // A count going from 2 to 3 leaves the accepted names as they were, so stored results remain
    // valid.
    if (changed)
        invalidate();
}
