#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class ScriptTextView;
class QWidget;

// How a script view looks beyond its text: the page's colour (dark, or paper: a white page with
// black text) and focus mode (the caret's line kept at the middle of the view as on a
// typewriter, the other paragraphs dimmed). Neither changes the text or its formats: the colours
// are laid over the text at paint time, so the lines, the history and the files never see them.
class ViewModes : public QObject {
    Q_OBJECT

public:
    explicit ViewModes(ScriptTextView* view);
    ~ViewModes() override;

    // The modes of `view`, made on first use.
    static ViewModes* of(ScriptTextView* view);

    bool paper() const { return m_paper; }
    void setPaper(bool paper);
    bool focusMode() const { return m_focus; }
    void setFocusMode(bool on);

    // Opacity of the veil over the paragraphs the caret is not in, in focus mode.
    static constexpr qreal dimming = 0.45;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScriptTextView* m_view;
    QPointer<QWidget> m_veil;
    bool m_paper = false;
    bool m_focus = false;
    bool m_widening = false;
    bool m_widened = false; // the range holds the room focus mode adds
    QTimer m_centre;

    void applyColours();
    void paperSelection();
    void centreCaret();
    void widenScrollRange();
};
