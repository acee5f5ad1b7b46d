#include "script_editor.h"

#include "script_document.h"
#include "script_text_view.h"

#include <QVBoxLayout>

ScriptEditor::ScriptEditor(ScriptDocument* document, QWidget* parent)
    : QWidget(parent)
    , m_textView(new ScriptTextView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    m_textView->setScriptDocument(document);
    if (document)
        document->setEditor(m_textView);
}

ScriptEditor::~ScriptEditor() = default;
