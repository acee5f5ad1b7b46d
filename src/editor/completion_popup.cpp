#include "editor/completion_popup.h"

#include "document/script_document.h"
#include "editor/script_text_view.h"
#include "theme/brand.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace {

constexpr int padding = 8; // left and right of a row's text
constexpr int rowGap = 6;  // above and below it
constexpr int offsetY = 3; // between the caret's line and the list
constexpr int narrowest = 120;

QColor rowText() {
    return QColor::fromRgbF(0.91f, 0.91f, 0.91f);
}

bool isReturn(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

Qt::KeyboardModifiers plainModifiers(const QKeyEvent* key) {
    return key->modifiers() & ~Qt::KeypadModifier;
}

// A key that changes the paragraph's text or element as the writer goes: the list follows it.
bool typesOrTabs(const QKeyEvent* key) {
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
               Qt::NoModifier;
    default:
        break;
    }
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    return !text.isEmpty() && QChar::isPrint(char32_t(text.toUcs4().constFirst()));
}

} // namespace

CompletionPopup::CompletionPopup(ScriptTextView* view)
    : QWidget(view->viewport())
    , m_view(view) {
    setObjectName(QStringLiteral("completionPopup"));
    setAccessibleName(tr("Completions"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::ArrowCursor);
    setFont(ScriptTextView::editorFont());
    hide();

    m_keyDone.setSingleShot(true);
    m_keyDone.setInterval(0);
    connect(&m_keyDone, &QTimer::timeout, this, [this] { m_typing = false; });

    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view, &QTextEdit::cursorPositionChanged, this, &CompletionPopup::caretMoved);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (isVisible())
            place();
    });
    follow(view->scriptDocument());
}

CompletionPopup::~CompletionPopup() = default;

QStringList CompletionPopup::rows() const {
    QStringList result;
    for (const auto& candidate : m_candidates)
        result.append(candidate.text);
    return result;
}

void CompletionPopup::follow(ScriptDocument* document) {
    if (document == m_document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    dismiss();
    if (!document) {
        m_index.reset({});
        return;
    }
    m_index.reset(document->script().lines);
    connect(document, &ScriptDocument::linesChanged, this, &CompletionPopup::linesChanged);
    // A key that the view turns into steps (Tab) is followed once they are all applied.
    connect(document, &ScriptDocument::historyStepFinished, this, [this] {
        if (m_typing)
            offer();
    });
}

void CompletionPopup::linesChanged(qsizetype first, qsizetype removed, qsizetype added) {
    m_index.linesChanged(m_document->script().lines, first, removed, added);
    if (m_typing && !m_document->isReplayingHistory())
        offer();
}

void CompletionPopup::caretMoved() {
    // The caret moved by typing: the list follows; moved any other way: it goes.
    if (m_typing)
        offer();
    else
        dismiss();
}

void CompletionPopup::offer() {
    follow(m_view->scriptDocument());
    // Most keystrokes are in action and dialogue: they cost no more than this.
    const Element element = m_document ? m_document->activeElement() : Element(Element::action);
    if (!element.completes()) {
        dismiss();
        return;
    }
    const QTextCursor cursor = m_view->textCursor();
    const QTextBlock block = cursor.block();
    const int caret = cursor.position() - block.position();
    // Only at the end of the paragraph, and only for the kinds that complete.
    if (!m_document || m_view->isReadOnly() || cursor.hasSelection() ||
        caret != block.length() - 1) {
        dismiss();
        return;
    }
    const QString text = block.text();
    m_candidates = m_index.candidates(element, QStringView(text).first(caret), block.blockNumber());
    if (m_candidates.isEmpty()) {
        dismiss();
        return;
    }
    // Nothing of the best row typed yet (an empty cue, a space after a name): the list shows
    // what there is, but Return must not put in a name the writer never asked for.
    m_current = m_candidates.front().start < caret ? 0 : -1;
    place();
    show();
    raise();
    update();
}

void CompletionPopup::dismiss() {
    if (isHidden() && m_candidates.isEmpty())
        return;
    m_candidates.clear();
    m_current = -1;
    hide();
}

bool CompletionPopup::accept(int row) {
    if (row < 0 || row >= m_candidates.size())
        return false;
    const CompletionIndex::Candidate chosen = m_candidates[row];
    dismiss();
    m_view->insertCompletion(int(chosen.start), chosen.text + chosen.then);
    // After a heading's prefix the location comes next, after its location the time of day.
    if (!chosen.endsParagraph) {
        offer();
        // The writer asked for what follows the dash by taking the location: the best time
        // is chosen, so Return or Tab finishes the heading.
        if (!chosen.then.isEmpty() && !m_candidates.isEmpty()) {
            m_current = 0;
            update();
        }
    }
    return chosen.endsParagraph;
}

int CompletionPopup::rowHeight() const {
    return fontMetrics().height() + rowGap;
}

void CompletionPopup::place() {
    if (m_candidates.isEmpty())
        return;
    const QFontMetrics metrics = fontMetrics();
    int width = narrowest;
    for (const auto& candidate : std::as_const(m_candidates))
        width = std::max(width, metrics.horizontalAdvance(candidate.text) + 2 * padding);
    const int height = int(m_candidates.size()) * rowHeight() + 2;
    // The rows' text starts where the completed text starts.
    QTextCursor start = m_view->textCursor();
    const QRect caret = m_view->cursorRect(start);
    start.setPosition(start.block().position() + int(m_candidates.front().start));
    const QRect from = m_view->cursorRect(start);
    const QRect area = m_view->viewport()->rect();
    if (!area.intersects(caret)) {
        hide();
        return;
    }
    int x = from.left() - padding;
    int y = caret.bottom() + offsetY;
    if (y + height > area.bottom() && caret.top() - offsetY - height >= area.top())
        y = caret.top() - offsetY - height;
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - width));
    setGeometry(x, y, width, height);
}

bool CompletionPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport()) {
        // A click in the text, even where the caret already is.
        if (event->type() == QEvent::MouseButtonPress)
            dismiss();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_view)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The list's keys reach it even where the window has a shortcut on them (Escape).
        auto* key = static_cast<QKeyEvent*>(event);
        if (isVisible() && plainModifiers(key) == Qt::NoModifier &&
            (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Up ||
             key->key() == Qt::Key_Down || isReturn(key))) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        follow(m_view->scriptDocument());
        const bool plain = plainModifiers(key) == Qt::NoModifier;
        if (isVisible() && plain) {
            const int count = int(m_candidates.size());
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                const bool down = key->key() == Qt::Key_Down;
                if (m_current < 0)
                    m_current = down ? 0 : count - 1;
                else
                    m_current = (m_current + (down ? 1 : count - 1)) % count;
                update();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                dismiss();
                return true;
            }
            // Tab takes the chosen row and stays in the paragraph; with none chosen it changes
            // the element as without the list.
            if (key->key() == Qt::Key_Tab && m_current >= 0) {
                m_typing = false;
                accept(m_current);
                return true;
            }
            if (isReturn(key)) {
                m_typing = false;
                if (m_current < 0) {
                    // No row chosen: Return is the view's, as without the list.
                    dismiss();
                    break;
                }
                // Return goes on to the view when the completion ends the paragraph.
                return !accept(m_current);
            }
        }
        m_typing = typesOrTabs(key);
        if (m_typing && !m_keyDone.isActive())
            m_keyDone.start();
        else
            dismiss();
        break;
    }
    case QEvent::InputMethod:
        m_typing = true;
        if (!m_keyDone.isActive())
            m_keyDone.start();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        dismiss();
        break;
    case QEvent::Resize:
        if (isVisible())
            place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CompletionPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Brand::border());
    painter.setBrush(Brand::panel());
    painter.drawRoundedRect(frame, 4, 4);
    const int height = rowHeight();
    for (int i = 0; i < m_candidates.size(); ++i) {
        const QRect row(1, 1 + i * height, width() - 2, height);
        if (i == m_current) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::accent());
            painter.drawRoundedRect(row.adjusted(2, 1, -2, -1), 3, 3);
            painter.setPen(Brand::ink());
        } else {
            painter.setPen(rowText());
        }
        painter.drawText(row.adjusted(padding - 1, 0, -padding, 0),
                         Qt::AlignVCenter | Qt::AlignLeft, m_candidates[i].text);
    }
}

void CompletionPopup::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_typing = false;
    accept(int(event->position().y() - 1) / rowHeight());
    event->accept();
}
