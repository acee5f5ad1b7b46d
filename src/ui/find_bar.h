#pragma once

#include "model/text_search.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ScriptDocument;
class ScriptTextView;

// Find and Replace over one document, shown under the writing window's toolbar. It searches the
// document's lines (never the text widget), keeps its matches up to date as the lines change,
// highlights those on screen in the editor and selects the current one there.
class FindBar : public QWidget {
    Q_OBJECT

public:
    FindBar(ScriptDocument* document, ScriptTextView* view, QWidget* parent = nullptr);
    ~FindBar() override;

    // Shows the bar with the focus in its find field, all of it selected; with `replace`, the
    // replace field too. A selection within one paragraph becomes the text to find.
    void open(bool replace);
    // Hides the bar; the editor takes the focus with the current match still selected.
    void dismiss();
    // The next or previous match from the editor's selection, wrapping around the script.
    void findNext();
    void findPrevious();
    // Replaces the current match, if the editor has it selected, and goes on to the next one.
    void replaceCurrent();
    // Replaces every match as one step of the history; returns how many.
    int replaceAll();

    bool isReplacing() const { return m_replacing; }
    const QList<TextSearch::Match>& matches() const { return m_matches; }
    // The match the editor has selected, or -1.
    int currentIndex() const;

    QLineEdit* findField() const { return m_findField; }
    QLineEdit* replaceField() const { return m_replaceField; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QCheckBox* wholeWordsBox() const { return m_wholeWords; }
    QPushButton* replaceButton() const { return m_replaceButton; }
    QPushButton* replaceAllButton() const { return m_replaceAllButton; }
    // "3 of 17", "No matches".
    QLabel* countLabel() const { return m_count; }
    // "Wrapped to the top", "Replaced 17": what the last step did, until the next.
    QLabel* messageLabel() const { return m_message; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<ScriptDocument> m_document;
    QPointer<ScriptTextView> m_view;
    QWidget* m_replaceRow = nullptr;
    QLineEdit* m_findField = nullptr;
    QLineEdit* m_replaceField = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wholeWords = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_message = nullptr;
    bool m_replacing = false;

    TextSearch m_search{QString(), {}};
    QList<TextSearch::Match> m_matches; // sorted by paragraph and start
    int m_origin = 0;                   // where the search began: typing finds from here
    QTimer m_highlightTimer;            // the highlights follow the view once it settled

    void patternChanged();
    void searchAll();
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    // The first match at or after `position` in the editor's text.
    int matchFrom(int position) const;
    int positionOf(const TextSearch::Match& match) const;
    void select(int index, const QString& message = QString());
    void showCount();
    void highlight();
    void clearHighlights();
};
