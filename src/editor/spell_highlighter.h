#pragma once

#include "editor/spell_checker.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <optional>

class QMenu;
class QTextBlock;
class ScriptDocument;
class ScriptTextView;

// Marks the misspelt words of a text view with a wavy underline. The marks are painted over
// the view by a widget of their own: neither the text, its formats nor its layout change, so
// nothing of them can reach the document, its file or its history. Only the paragraphs on
// screen are checked, from the event loop; an edit makes only its own paragraph stale.
class SpellHighlighter : public QObject {
    Q_OBJECT

public:
    explicit SpellHighlighter(ScriptTextView* view);
    ~SpellHighlighter() override;

    static SpellHighlighter* of(const ScriptTextView* view);

    struct Word {
        int position = 0; // in the text
        int length = 0;
        QString text;
    };

    // The misspelt words of paragraph `index`, checked now if they are stale.
    QList<Spelling::WordRange> misspellings(int index);
    // The misspelt word at text position `position` (or ending there).
    std::optional<Word> misspeltAt(int position);
    // Accepts `word` in this document from now on.
    void ignore(const QString& word);
    // Puts the suggestions for the misspelt word at `position`, Ignore and Add to Dictionary
    // at the top of `menu`.
    void addToMenu(QMenu* menu, int position);
    // Checks what is on screen now, as the event loop would.
    void checkVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    friend class Overlay;

    QPointer<ScriptTextView> m_view;
    const ScriptTextView* m_key; // in the registry; never used to reach the view
    QPointer<Overlay> m_overlay;
    QTimer m_idle;
    quint64 m_generation = 1; // raised when the names, ignored words or dictionary change
    QSet<QString> m_ignored;
    // The script's names and locations, with how many paragraphs use each word.
    QHash<QString, int> m_names;
    QList<QStringList> m_lineNames;
    bool m_namesReady = false;

    bool isActive() const;
    bool accepted(const QString& key) const;
    void invalidate();
    // Checks `block` unless its marks are current; false when it cannot be checked yet.
    bool ensureChecked(const QTextBlock& block);
    bool isCurrent(const QTextBlock& block) const;
    void rebuildNames();
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    void replaceWord(const Word& word, const QString& replacement);
    void countNames(const QStringList& words, int delta, bool& changed);
};
