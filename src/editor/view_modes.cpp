#include "editor/view_modes.h"

#include "editor/script_layout.h"
#include "editor/script_text_view.h"
#include "theme/brand.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// Marks the extra selection that colours the paper page, so other selections (Find's) are
// told from it.
constexpr int paperText = QTextFormat::UserProperty + 0x7a1;

QColor paperInk() {
    return QColor::fromRgbF(0.07f, 0.07f, 0.08f);
}

// "(MORE)", the continued cue, page and scene numbers: the dark page's grey is too pale on
// white.
QColor paperMarks() {
    return QColor::fromRgbF(0.36f, 0.38f, 0.42f);
}

QColor paperCaret() {
    return QColor::fromRgbF(0.0f, 0.42f, 0.66f);
}

// Lies over the viewport in focus mode and veils everything but the caret's paragraph. It
// takes no clicks, so the text below gets them.
class Veil : public QWidget {
public:
    Veil(ScriptTextView* view, const ViewModes* modes)
        : QWidget(view->viewport())
        , m_view(view)
        , m_modes(modes) {
        setObjectName(u"focusVeil"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QTextBlock block = m_view->textCursor().block();
        QRectF shown = m_view->document()->documentLayout()->blockBoundingRect(block);
        // From the paragraph's text (the space above it is not in the rectangle) to its end.
        shown.translate(0, -m_view->verticalScrollBar()->value());
        QColor veil = m_modes->paper() ? QColor(Qt::white) : Brand::page();
        veil.setAlphaF(float(ViewModes::dimming));
        QPainter p(this);
        const QRectF all = rect();
        p.fillRect(QRectF(all.left(), all.top(), all.width(), std::max(0.0, shown.top())), veil);
        p.fillRect(QRectF(all.left(), shown.bottom(), all.width(), all.bottom() - shown.bottom()),
                   veil);
    }

private:
    ScriptTextView* m_view;
    const ViewModes* m_modes;
};

} // namespace

ViewModes::ViewModes(ScriptTextView* view)
    : QObject(view)
    , m_view(view) {
    setObjectName(u"viewModes"_s);
    m_centre.setSingleShot(true);
    m_centre.setInterval(0);
    connect(&m_centre, &QTimer::timeout, this, &ViewModes::centreCaret);
    // The caret is centred once the key that moved it is done: the text edit scrolls it into
    // view on its own after a key.
    connect(view, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_focus) {
            m_centre.start();
            if (m_veil)
                m_veil->update();
        }
    });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_veil)
            m_veil->update();
    });
    connect(view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ViewModes::widenScrollRange);
    // The paper's colour covers what is typed after it was laid.
    connect(view->document(), &QTextDocument::contentsChanged, this, [this] {
        if (m_paper)
            paperSelection();
        if (m_focus)
            m_centre.start();
    });
}

ViewModes::~ViewModes() = default;

bool ViewModes::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && m_veil && watched == m_view->viewport()) {
        m_veil->setGeometry(m_view->viewport()->rect());
        widenScrollRange();
        if (m_focus)
            m_centre.start();
    }
    return QObject::eventFilter(watched, event);
}

ViewModes* ViewModes::of(ScriptTextView* view) {
    if (auto* found = view->findChild<ViewModes*>(u"viewModes"_s, Qt::FindDirectChildrenOnly))
        return found;
    return new ViewModes(view);
}

void ViewModes::setPaper(bool paper) {
    if (paper == m_paper)
        return;
    m_paper = paper;
    applyColours();
}

void ViewModes::applyColours() {
    const QColor marks = m_paper ? paperMarks() : Brand::muted();
    if (auto* layout = qobject_cast<ScriptLayout*>(m_view->document()->documentLayout())) {
        layout->setCaretColour(m_paper ? paperCaret() : Brand::accentNS());
        layout->setMarginColour(marks);
    }
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Mid, m_paper ? QColor::fromRgbF(0, 0, 0, 0.22f) : Brand::border());
    palette.setColor(QPalette::PlaceholderText, marks);
    m_view->setPalette(palette);
    paperSelection();
    m_view->viewport()->update();
    if (m_veil)
        m_veil->update();
}

void ViewModes::paperSelection() {
    QList<QTextEdit::ExtraSelection> selections = m_view->extraSelections();
    const qsizetype at = std::find_if(selections.cbegin(), selections.cend(),
                                      [](const QTextEdit::ExtraSelection& s) {
                                          return s.format.hasProperty(paperText);
                                      }) -
                         selections.cbegin();
    const int end = m_view->document()->characterCount() - 1;
    if (!m_paper) {
        if (at < selections.size()) {
            selections.removeAt(at);
            m_view->setExtraSelections(selections);
        }
        return;
    }
    if (at < selections.size() && selections[at].cursor.selectionStart() == 0 &&
        selections[at].cursor.selectionEnd() == end)
        return;
    // Black over the whole text, first of the selections so that Find's marks and the
    // writer's selection are drawn over it.
    QTextEdit::ExtraSelection ink;
    ink.cursor = QTextCursor(m_view->document());
    ink.cursor.setPosition(0);
    ink.cursor.setPosition(end, QTextCursor::KeepAnchor);
    ink.format.setForeground(paperInk());
    ink.format.setProperty(paperText, true);
    if (at < selections.size())
        selections[at] = ink;
    else
        selections.prepend(ink);
    m_view->setExtraSelections(selections);
}

void ViewModes::setFocusMode(bool on) {
    if (on == m_focus)
        return;
    m_focus = on;
    if (on) {
        if (!m_veil) {
            m_veil = new Veil(m_view, this);
            m_veil->setGeometry(m_view->viewport()->rect());
            m_view->viewport()->installEventFilter(this);
        }
        m_veil->setGeometry(m_view->viewport()->rect());
        m_veil->show();
        // The completion list raises itself over it whenever it shows.
        m_veil->raise();
    } else if (m_veil) {
        m_veil->hide();
    }
    widenScrollRange();
    if (on)
        centreCaret();
}

void ViewModes::widenScrollRange() {
    // Outside focus mode the text edit's own range stands; it is put back once on leaving.
    if (m_widening || (!m_focus && !m_widened))
        return;
    m_widened = m_focus;
    // Room below the last line (and above the first) for half a view, so that even the end of
    // the script can stand at the middle.
    QScrollBar* bar = m_view->verticalScrollBar();
    const QSizeF size = m_view->document()->documentLayout()->documentSize();
    const int natural = std::max(0, qCeil(size.height()) - m_view->viewport()->height());
    const int wanted = m_focus ? natural + m_view->viewport()->height() / 2 : natural;
    if (bar->maximum() == wanted)
        return;
    m_widening = true;
    bar->setRange(0, wanted);
    m_widening = false;
}

void ViewModes::centreCaret() {
    if (!m_focus)
        return;
    widenScrollRange();
    QScrollBar* bar = m_view->verticalScrollBar();
    const QRect caret = m_view->cursorRect();
    const int middle = m_view->viewport()->height() / 2;
    bar->setValue(bar->value() + caret.center().y() - middle);
    if (m_veil) {
        m_veil->setGeometry(m_view->viewport()->rect());
        m_veil->update();
    }
}
