#pragma once

#include <QPointer>
#include <QWidget>

class ScriptDocument;
class ScriptTextView;

// Hosts the text view for one document: links the two and loads the document's lines. After
// that the document reaches the view only through its load.
class ScriptEditor : public QWidget {
    Q_OBJECT

public:
    explicit ScriptEditor(ScriptDocument* document, QWidget* parent = nullptr);
    ~ScriptEditor() override;

    ScriptTextView* textView() const { return m_textView; }

private:
    ScriptTextView* m_textView = nullptr;
};
