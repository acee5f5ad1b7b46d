#include "editor/script_editor.h"

#include "document/script_document.h"
#include "editor/completion_popup.h"
#include "editor/script_text_view.h"
#include "editor/spell_highlighter.h"

#include <QTimer>
#include <QVBoxLayout>

ScriptEditor::ScriptEditor(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_textView(new ScriptTextView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    setFocusProxy(m_textView);

    m_textView->setScriptDocument(document);
    new SpellHighlighter(m_textView);
    if (document) {
        const QList<ScriptLine>& lines = document->script().lines;
        m_textView->load(lines, TextSelection{0, 0},
                         lines.isEmpty() ? Element(Element::scene) : lines.last().element);
    }
    // Completes cues, headings and transitions as the writer types.
    new CompletionPopup(m_textView);

    // Once the window is up: typing goes into the screenplay unless something else of the
    // window already has the focus.
    QPointer<ScriptTextView> view = m_textView;
    QTimer::singleShot(0, m_textView, [view] {
        if (!view || !view->window())
            return;
        QWidget* focused = view->window()->focusWidget();
        if (!focused || focused == view->window())
            view->setFocus(Qt::OtherFocusReason);
    });
}

ScriptEditor::~ScriptEditor() = default;
