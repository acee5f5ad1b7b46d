#pragma once

#include "document/completion_index.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class ScriptDocument;
class ScriptTextView;

// The small list of completions under the caret while the writer types a cue, a scene heading
// or a transition. It lives inside the view's viewport and never takes the focus: the view
// keeps it, and the list reads the keys it needs on their way to the view. Up and Down choose,
// Return accepts the chosen row (and goes on to do what Return does when the completion ends the
// paragraph), or with none chosen is Return as without the list; Escape dismisses, every other
// key goes to the view as it would without the list.
class CompletionPopup : public QWidget {
    Q_OBJECT

public:
    explicit CompletionPopup(ScriptTextView* view);
    ~CompletionPopup() override;

    // What the list offers now, best first; empty while it is hidden.
    const QList<CompletionIndex::Candidate>& candidates() const { return m_candidates; }
    QStringList rows() const;
    // The chosen row; -1 while none is, until the writer types some of one or picks one.
    int current() const { return m_current; }
    const CompletionIndex& index() const { return m_index; }

    // Offers what completes the active paragraph at the caret, or hides.
    void offer();
    void dismiss();

    static constexpr int maximumRows = CompletionIndex::maximumCandidates;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    ScriptTextView* m_view;
    QPointer<ScriptDocument> m_document;
    CompletionIndex m_index;
    QList<CompletionIndex::Candidate> m_candidates;
    int m_current = -1;
    // A key that types (or Tab) is being handled: the change it makes may offer completions.
    bool m_typing = false;
    QTimer m_keyDone;

    void follow(ScriptDocument* document);
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    void caretMoved();
    // Puts the candidate in; true when the paragraph is complete with it.
    bool accept(int row);
    void place();
    int rowHeight() const;
};
