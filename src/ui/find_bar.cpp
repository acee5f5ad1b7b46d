/*
 * Searches a script's lines, steps through the matches in the editor and replaces them. A change
 * of pattern or option rebuilds m_matches from the whole script; edits then patch it through
 * linesChanged, keeping it sorted by line and start as the binary searches need. The current match
 * is not stored: currentIndex() compares the editor's selection with the list, so the selection is
 * the state that the count, the stepping and the highlights share. While the bar is hidden the
 * list is not kept up to date, and open() searches again before it is used.
 */
#include "ui/find_bar.h"

#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "theme/brand.h"
#include "ui/brand/brand_button.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Marks the editor's extra selections that are the bar's, so others' (if any) are kept.
constexpr int findHighlight = QTextFormat::UserProperty + 0x5f1;

bool before(const TextSearch::Match& match, qsizetype line, qsizetype start) {
    return match.line < line || (match.line == line && match.start < start);
}

// The arguments fill %1 to %5 in order. The border goes through styleSheetColor because
// QColor::name() on its own would drop any opacity.
QString fieldStyle() {
    return uR"(
        QLineEdit { background: %1; color: white; border: 1px solid %2; border-radius: 6px;
                    padding: 3px 8px; selection-background-color: %3; selection-color: %4; }
        QLineEdit:focus { border-color: %3; }
        QCheckBox { color: %5; spacing: 6px; }
        QCheckBox:focus { color: white; }
        QToolButton { color: %5; border: none; padding: 2px 6px; border-radius: 4px; }
        QToolButton:hover, QToolButton:focus { color: white; background: %2; }
    )"_s.arg(Brand::page().name(), Brand::styleSheetColor(Brand::border()), Brand::accent().name(),
             Brand::ink().name(), Brand::muted().name());
}

} // namespace

FindBar::FindBar(ScriptDocument* document, ScriptTextView* view, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_view(view) {
    setObjectName(u"FindBar"_s);
    setStyleSheet(fieldStyle());
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(20, 8, 20, 8);
    rows->setSpacing(6);

    // Find: the field, its options, what it found, and the way out.
    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(10);
    auto* findLabel = Brand::captionLabel(tr("Find"), Brand::muted(), this);
    m_findField = new QLineEdit(this);
    m_findField->setObjectName(u"FindField"_s);
    m_findField->setAccessibleName(tr("Find"));
    m_findField->setPlaceholderText(tr("Text to find"));
    m_findField->setClearButtonEnabled(true);
    findLabel->setBuddy(m_findField);
    m_matchCase = new QCheckBox(tr("Match Case"), this);
    m_matchCase->setObjectName(u"MatchCase"_s);
    m_wholeWords = new QCheckBox(tr("Whole Words"), this);
    m_wholeWords->setObjectName(u"WholeWords"_s);
    m_count = Brand::captionLabel(QString(), Brand::accent(), this);
    m_count->setObjectName(u"FindCount"_s);
    m_count->setMinimumWidth(90);
    m_message = Brand::captionLabel(QString(), Brand::muted(), this);
    m_message->setObjectName(u"FindMessage"_s);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(u"FindClose"_s);
    m_closeButton->setText(u"✕"_s);
    m_closeButton->setToolTip(tr("Close (Escape)"));
    m_closeButton->setAccessibleName(tr("Close the find bar"));
    m_closeButton->setFocusPolicy(Qt::TabFocus);
    connect(m_closeButton, &QToolButton::clicked, this, &FindBar::dismiss);
    findRow->addWidget(findLabel);
    findRow->addWidget(m_findField, 1);
    findRow->addWidget(m_matchCase);
    findRow->addWidget(m_wholeWords);
    findRow->addWidget(m_count);
    findRow->addWidget(m_message);
    findRow->addStretch(0);
    findRow->addWidget(m_closeButton);
    rows->addLayout(findRow);

    // Replace: shown by Edit › Replace….
    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(10);
    auto* replaceLabel = Brand::captionLabel(tr("Replace"), Brand::muted(), m_replaceRow);
    m_replaceField = new QLineEdit(m_replaceRow);
    m_replaceField->setObjectName(u"ReplaceField"_s);
    m_replaceField->setAccessibleName(tr("Replace with"));
    m_replaceField->setPlaceholderText(tr("Replacement"));
    replaceLabel->setBuddy(m_replaceField);
    m_replaceButton = new BrandButton(tr("Replace"), false, m_replaceRow);
    m_replaceButton->setObjectName(u"ReplaceButton"_s);
    m_replaceButton->setToolTip(tr("Replace this match and find the next (Return)"));
    m_replaceAllButton = new BrandButton(tr("Replace All"), false, m_replaceRow);
    m_replaceAllButton->setObjectName(u"ReplaceAllButton"_s);
    m_replaceAllButton->setToolTip(tr("Replace every match (Ctrl+Alt+Return)"));
    // Tab reaches these buttons, but a click does not move the focus to them, so the writer can
    // click Replace again and again and still type in the field.
    for (QPushButton* button : {m_replaceButton, m_replaceAllButton}) {
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
    }
    connect(m_replaceButton, &QPushButton::clicked, this, &FindBar::replaceCurrent);
    connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    replaceRow->addWidget(replaceLabel);
    replaceRow->addWidget(m_replaceField, 1);
    replaceRow->addWidget(m_replaceButton);
    replaceRow->addWidget(m_replaceAllButton);
    // Leaves free the close button's width and the find row's spacing of 10, so the replace
    // buttons end where the close button above them begins.
    replaceRow->addSpacing(m_closeButton->sizeHint().width() + 10);
    rows->addWidget(m_replaceRow);
    // The two labels line up, so the fields do.
    const int labelWidth =
        std::max(findLabel->sizeHint().width(), replaceLabel->sizeHint().width());
    findLabel->setFixedWidth(labelWidth);
    replaceLabel->setFixedWidth(labelWidth);

    // Tab goes from the find field straight to the replace field.
    setTabOrder(m_findField, m_replaceField);
    setTabOrder(m_replaceField, m_matchCase);
    setTabOrder(m_matchCase, m_wholeWords);
    setTabOrder(m_wholeWords, m_replaceButton);
    setTabOrder(m_replaceButton, m_replaceAllButton);
    setTabOrder(m_replaceAllButton, m_closeButton);
    // The filter sits on every control of the bar, so Escape closes it wherever the focus is.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_findField, m_replaceField, m_matchCase, m_wholeWords,
                                         m_replaceButton, m_replaceAllButton, m_closeButton})
        w->installEventFilter(this);

    auto* replaceAllKey = new QAction(this);
    replaceAllKey->setShortcuts(
        {QKeySequence(u"Ctrl+Alt+Return"_s), QKeySequence(u"Ctrl+Alt+Enter"_s)});
    replaceAllKey->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut belongs to the whole bar and also fires while the replace row is hidden; it
    // must change nothing then.
    connect(replaceAllKey, &QAction::triggered, this, [this] {
        if (m_replacing)
            replaceAll();
    });
    addAction(replaceAllKey);

    connect(m_findField, &QLineEdit::textChanged, this, &FindBar::patternChanged);
    connect(m_matchCase, &QCheckBox::toggled, this, &FindBar::patternChanged);
    connect(m_wholeWords, &QCheckBox::toggled, this, &FindBar::patternChanged);

    // With a single shot at interval 0, the many changes of one step restart the same timer and
    // end in one highlight pass, run when control returns to the event loop.
    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(0);
    connect(&m_highlightTimer, &QTimer::timeout, this, &FindBar::highlight);
    if (document) {
        connect(document, &ScriptDocument::linesChanged, this, &FindBar::linesChanged);
        // "Replaced 17" speaks of the last step; an undo or redo is a step of its own.
        connect(document, &ScriptDocument::historyStepStarted, m_message, &QLabel::clear);
    }
    if (view) {
        // Moving the caret or selection can change which match is current, and scrolling changes
        // which are on screen, so these signals share one refresh. A hidden bar ignores them.
        auto later = [this] {
            if (isVisible()) {
                showCount();
                m_highlightTimer.start();
            }
        };
        connect(view, &QTextEdit::cursorPositionChanged, this, later);
        connect(view, &QTextEdit::selectionChanged, this, later);
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, later);
        // Text that reflows can move matches into view without the scroll bar's value changing.
        connect(view->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this, later);
    }
    m_replaceRow->hide();
    hide();
}

FindBar::~FindBar() = default;

void FindBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Brand::panel());
    p.fillRect(QRect(0, height() - 1, width(), 1), Brand::border());
}

// --- Opening and closing ---------------------------------------------------------------------

void FindBar::open(bool replace) {
    if (!m_view)
        return;
    m_replacing = replace;
    m_replaceRow->setVisible(replace);
    // Read before show(), as it decides both whether to search again and whether the old message
    // and count are replaced.
    const bool wasVisible = isVisible();
    if (!wasVisible)
        searchAll(); // the lines may have changed while the bar was away
    const QTextCursor cursor = m_view->textCursor();
    // A line break inside a paragraph is a space in the lines the bar searches.
    const QString selected = cursor.selectedText().replace(QChar::LineSeparator, u' ');
    // A selection within one paragraph, other than a match, is what the writer wants to find.
    const bool takeSelection = !selected.isEmpty() && selected.size() <= 200 &&
                               !selected.contains(QChar::ParagraphSeparator) && currentIndex() < 0;
    // Has to be set before the field's text, since patternChanged searches from it. Being the
    // selection's start, it lets the selected text itself be the first match found.
    m_origin = cursor.selectionStart();
    show();
    if (takeSelection && selected != m_findField->text()) {
        m_findField->setText(selected); // searches
    } else if (!wasVisible) {
        m_message->clear();
        showCount();
    }
    m_findField->setFocus(Qt::ShortcutFocusReason);
    m_findField->selectAll();
    m_highlightTimer.start();
}

void FindBar::dismiss() {
    // Hiding comes first: a highlight pass still waiting on the timer then finds the bar hidden
    // and does not bring the marks back.
    hide();
    clearHighlights();
    m_message->clear();
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries the keypad modifier; without it, that key passes for a plain
    // Return below.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        dismiss();
        return true;
    }
    const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Return on a button or check box is left to that widget; only the two fields give it a
    // meaning here.
    if (!isReturn || (watched != m_findField && watched != m_replaceField))
        return QWidget::eventFilter(watched, event);
    // The key is consumed even when the replace row is hidden, so nothing else acts on it.
    if (mods == (Qt::ControlModifier | Qt::AltModifier)) {
        if (m_replacing)
            replaceAll();
    } else if (mods == Qt::ShiftModifier) {
        findPrevious();
    } else if (mods == Qt::NoModifier) {
        if (watched == m_replaceField)
            replaceCurrent();
        else
            findNext();
    } else {
        return QWidget::eventFilter(watched, event);
    }
    return true;
}

// --- Searching -------------------------------------------------------------------------------

void FindBar::patternChanged() {
    m_message->clear();
    searchAll();
    if (!m_view)
        return;
    // Only a selection is collapsed; a caret without one stays where the writer put it.
    if (m_matches.isEmpty()) {
        // Nothing to show: the caret goes back to where the search began.
        if (m_view->textCursor().hasSelection())
            m_view->setSelection(TextSelection{m_origin, 0});
        showCount();
        m_highlightTimer.start();
        return;
    }
    // As the writer types, the first match from where the search began.
    int index = matchFrom(m_origin);
    QString message;
    // matchFrom gives the size of the list when no match follows: with 5 matches, an index of 5
    // wraps to 0.
    if (index >= int(m_matches.size())) {
        index = 0;
        message = tr("Wrapped to the top");
    }
    select(index, message);
}

// m_search is kept as well as its results, because linesChanged must search changed paragraphs
// with the same pattern and options.
void FindBar::searchAll() {
    m_search =
        TextSearch(m_findField->text(), {m_matchCase->isChecked(), m_wholeWords->isChecked()});
    m_matches =
        m_document ? m_search.findAll(m_document->script().lines) : QList<TextSearch::Match>();
}

void FindBar::linesChanged(qsizetype first, qsizetype removed, qsizetype added) {
    if (!isVisible() || !m_document)
        return;
    // Only the paragraphs that changed are searched again; the matches after them move.
    const QList<ScriptLine>& lines = m_document->script().lines;
    auto from =
        std::lower_bound(m_matches.begin(), m_matches.end(), first,
                         [](const TextSearch::Match& m, qsizetype line) { return m.line < line; });
    auto to =
        std::lower_bound(from, m_matches.end(), first + removed,
                         [](const TextSearch::Match& m, qsizetype line) { return m.line < line; });
    // The shift is done while the iterators are still good and the old matches still in place; the
    // removal below would invalidate `to`.
    for (auto it = to; it != m_matches.end(); ++it)
        it->line += added - removed;
    QList<TextSearch::Match> fresh;
    for (qsizetype i = first; i < first + added && i < lines.size(); ++i)
        m_search.findIn(lines[i].text, i, fresh);
    // Kept as an index, since removing and inserting invalidate the iterators.
    const qsizetype at = from - m_matches.begin();
    m_matches.remove(at, to - from);
    // The fresh matches come in line order and go where the old ones were, so the list stays
    // sorted without a sort.
    for (qsizetype i = 0; i < fresh.size(); ++i)
        m_matches.insert(at + i, fresh[i]);
    showCount();
    m_highlightTimer.start();
}

// Relies on the editor holding one text block for each script line, in the same order. In a block
// that begins at 120, a match with start 7 is at 127. Gives -1 when the editor has no such block.
int FindBar::positionOf(const TextSearch::Match& match) const {
    const QTextBlock block = m_view->document()->findBlockByNumber(int(match.line));
    return block.isValid() ? block.position() + int(match.start) : -1;
}

// The reverse of positionOf: turns an editor position into line and start, then gives the index of
// the first match at or after it. The list's size means there is none, so callers compare with it
// before indexing.
int FindBar::matchFrom(int position) const {
    if (!m_view)
        return int(m_matches.size());
    const QTextBlock block = m_view->document()->findBlock(position);
    if (!block.isValid())
        return int(m_matches.size());
    const qsizetype line = block.blockNumber();
    const qsizetype start = position - block.position();
    // The 0 is only a filler that the comparison ignores; the place sought comes in through the
    // captured line and start.
    const auto it =
        std::lower_bound(m_matches.cbegin(), m_matches.cend(), 0,
                         [&](const TextSearch::Match& m, int) { return before(m, line, start); });
    return int(it - m_matches.cbegin());
}

// A match is current only when the selection covers it exactly. One character more or less, or a
// bare caret, gives -1.
int FindBar::currentIndex() const {
    if (!m_view)
        return -1;
    const QTextCursor cursor = m_view->textCursor();
    if (!cursor.hasSelection())
        return -1;
    const int index = matchFrom(cursor.selectionStart());
    if (index >= int(m_matches.size()))
        return -1;
    const TextSearch::Match& match = m_matches[index];
    const bool same = positionOf(match) == cursor.selectionStart() &&
                      match.length == cursor.selectionEnd() - cursor.selectionStart();
    return same ? index : -1;
}

void FindBar::findNext() {
    // Opening the bar can take a selected word as the pattern and select it as a match; the step
    // below then goes on to the one after it.
    if (!isVisible())
        open(false);
    if (m_matches.isEmpty() || !m_view)
        return showCount();
    const int current = currentIndex();
    // From a current match the next index is taken; otherwise the search starts at the caret, and
    // a match beginning right there counts.
    int index = current >= 0 ? current + 1 : matchFrom(m_view->textCursor().selectionStart());
    QString message;
    if (index >= int(m_matches.size())) {
        index = 0;
        message = tr("Wrapped to the top");
    }
    select(index, message);
}

void FindBar::findPrevious() {
    if (!isVisible())
        open(false);
    if (m_matches.isEmpty() || !m_view)
        return showCount();
    const int current = currentIndex();
    // matchFrom gives the first match at or after the caret, so one less is the last before it.
    // From match 0, or with none before the caret, this is -1 and wraps to the end.
    int index = (current >= 0 ? current : matchFrom(m_view->textCursor().selectionStart())) - 1;
    QString message;
    if (index < 0) {
        index = int(m_matches.size()) - 1;
        message = tr("Wrapped to the bottom");
    }
    select(index, message);
}

void FindBar::select(int index, const QString& message) {
    if (!m_view || index < 0 || index >= int(m_matches.size()))
        return;
    const TextSearch::Match& match = m_matches[index];
    const int position = positionOf(match);
    // Selecting the text is what makes this match current, as currentIndex() reads the selection
    // back; the count is therefore shown after it.
    m_view->setSelection(TextSelection{position, int(match.length)});
    m_view->ensureCursorVisible();
    // Later typing in the field finds from here.
    m_origin = position;
    m_message->setText(message);
    showCount();
    m_highlightTimer.start();
}

// --- Replacing -------------------------------------------------------------------------------

void FindBar::replaceCurrent() {
    if (!m_document || !m_view)
        return;
    const int current = currentIndex();
    if (current < 0)
        return findNext(); // first show the writer what would be replaced
    // Found without regard to case, a replacement takes the case of what it replaces.
    const bool keepCase = !m_search.options().matchCase;
    // The match goes in as a copy in a list of its own, because m_matches changes through
    // linesChanged when the document's lines do.
    m_document->replace({m_matches[current]}, m_replaceField->text(), m_view->selection(),
                        keepCase);
    // The list has been patched by now, so it is empty when the last match was replaced by text
    // that does not match.
    if (m_matches.isEmpty()) {
        m_message->clear();
        return showCount();
    }
    // The caret stands after the replacement: the next match from there, around the end.
    int index = matchFrom(m_view->textCursor().position());
    QString message;
    // Going on from behind the replacement keeps a new text that contains the pattern, such as
    // "cats" for "cat", from being matched again at once. It can come up again only after the
    // wrap.
    if (index >= int(m_matches.size())) {
        index = 0;
        message = tr("Wrapped to the top");
    }
    select(index, message);
}

// Hands over the whole list in one call, with the same case rule as replaceCurrent. Returns the
// document's own count, or 0 when there is nothing to replace.
int FindBar::replaceAll() {
    if (!m_document || !m_view || m_matches.isEmpty())
        return 0;
    const int count = m_document->replace(m_matches, m_replaceField->text(), m_view->selection(),
                                          !m_search.options().matchCase);
    // Set after the replacement, because a history step clears m_message when it starts.
    m_message->setText(tr("Replaced %1").arg(count));
    showCount();
    return count;
}

// --- Showing ---------------------------------------------------------------------------------

void FindBar::showCount() {
    // An empty pattern shows nothing at all, which keeps it apart from a pattern that was searched
    // for and not found.
    if (m_search.isEmpty()) {
        m_count->clear();
        return;
    }
    const int total = int(m_matches.size());
    if (total == 0) {
        m_count->setText(tr("No matches"));
        return;
    }
    // Indexes start at 0 and the display at 1: index 2 among 17 reads "3 of 17". With no match
    // selected it reads "17 matches".
    const int current = currentIndex();
    if (current >= 0)
        m_count->setText(tr("%1 of %2").arg(current + 1).arg(total));
    else
        m_count->setText(total == 1 ? tr("1 match") : tr("%1 matches").arg(total));
}

void FindBar::clearHighlights() {
    if (!m_view)
        return;
    QList<QTextEdit::ExtraSelection> kept;
    bool had = false;
    for (const QTextEdit::ExtraSelection& s : m_view->extraSelections()) {
        if (s.format.hasProperty(findHighlight))
            had = true;
        else
            kept.append(s);
    }
    // The editor is given a new list only if some mark of the bar's was taken out, which spares it
    // a needless update.
    if (had)
        m_view->setExtraSelections(kept);
}

void FindBar::highlight() {
    // The timer may fire after the bar was closed; marking then would undo clearHighlights.
    if (!m_view || !isVisible())
        return;
    // Only the matches on screen are handed to the editor: a common word in a long script has
    // thousands, and the editor looks at every one it holds on every paint.
    const QRect area = m_view->viewport()->rect();
    // The viewport's two corners give the first and last visible positions. They are widened to
    // whole paragraphs below, so a match in a paragraph only partly on screen is marked too.
    const int top = m_view->cursorForPosition(area.topLeft()).position();
    const int bottom = m_view->cursorForPosition(area.bottomRight()).position();
    const QTextBlock firstBlock = m_view->document()->findBlock(top);
    const QTextBlock lastBlock = m_view->document()->findBlock(bottom);
    const qsizetype firstLine = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
    const qsizetype lastLine = lastBlock.isValid() ? lastBlock.blockNumber() : firstLine;
    const int current = currentIndex();
    QList<QTextEdit::ExtraSelection> selections;
    // The list set at the end replaces the editor's whole list, so selections that are not the
    // bar's are carried over first.
    for (const QTextEdit::ExtraSelection& s : m_view->extraSelections()) {
        if (!s.format.hasProperty(findHighlight))
            selections.append(s);
    }
    auto it =
        std::lower_bound(m_matches.cbegin(), m_matches.cend(), firstLine,
                         [](const TextSearch::Match& m, qsizetype line) { return m.line < line; });
    // As the matches are sorted by line, the walk starts at the first visible one and stops at the
    // first past lastLine, without visiting the rest.
    for (; it != m_matches.cend() && it->line <= lastLine; ++it) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(m_view->document());
        const int position = positionOf(*it);
        s.cursor.setPosition(position);
        // KeepAnchor leaves the anchor at the match's start, so the cursor spans the match instead
        // of just moving to its end.
        s.cursor.setPosition(position + int(it->length), QTextCursor::KeepAnchor);
        if (it - m_matches.cbegin() == current) {
            s.format.setBackground(Brand::accent());
            s.format.setForeground(Brand::ink());
        } else {
            s.format.setBackground(Brand::withOpacity(Brand::accent(), 0.3));
        }
        // This property is how the next pass and clearHighlights recognise the bar's own marks;
        // without it they would be kept as someone else's and pile up.
        s.format.setProperty(findHighlight, true);
        selections.append(s);
    }
    m_view->setExtraSelections(selections);
}
