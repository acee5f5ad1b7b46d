#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringView>

// Finding a text in a screenplay's paragraphs. A match lies within one paragraph; matches are
// found left to right and never overlap. Texts compare as Unicode's canonical equivalence has
// it ("é" finds "e" with a combining acute, and the other way round); without "match case"
// letters compare by full case folding as well ("straße" finds "STRASSE"). A match starts and
// ends between whole characters of the text (never between a letter and its accent); "whole
// words" asks for a Unicode word boundary at both ends.
class TextSearch {
public:
    struct Options {
        bool matchCase = false;
        bool wholeWords = false;
    };

    // UTF-16 range [start, start + length) of the text of paragraph `line`.
    struct Match {
        qsizetype line = 0;
        qsizetype start = 0;
        qsizetype length = 0;

        qsizetype end() const { return start + length; }
        friend bool operator==(const Match&, const Match&) = default;
    };

    TextSearch(QStringView pattern, Options options);

    // An empty pattern finds nothing.
    bool isEmpty() const { return m_pattern.isEmpty(); }
    QString pattern() const { return m_original; }
    Options options() const { return m_options; }

    // Appends the matches in `text`, the text of paragraph `line`, to `out`.
    void findIn(QStringView text, qsizetype line, QList<Match>& out) const;
    QList<Match> findIn(QStringView text, qsizetype line = 0) const;
    QList<Match> findAll(const QList<ScriptLine>& lines) const;

    // `text` with each of `matches` (sorted, none overlapping, all in this text) replaced by
    // `replacement`. `ranges`, when given, receives where each replacement stands in the result.
    static QString replaced(QStringView text, const QList<Match>& matches, QStringView replacement,
                            QList<Match>* ranges = nullptr);
    // The same with a replacement of its own for each match, in the order of `matches`.
    static QString replaced(QStringView text, const QList<Match>& matches,
                            const QList<QString>& replacements, QList<Match>* ranges = nullptr);
    // The emphasis of a paragraph after `replaced`: runs move with the text around them, lose
    // what was replaced, and runs left touching with the same emphasis are merged.
    static QList<StyleRun> movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                       qsizetype replacementLength);
    // The same with each match's own replacement length.
    static QList<StyleRun> movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                       const QList<qsizetype>& replacementLengths);

    // `replacement` written in the case of `replaced`, the text it replaces: in capitals when
    // that is in capitals ("TOBIAH"), capitalised when it is ("Tobiah"; "Tobiah Reed" has each
    // word capitalised), otherwise as typed.
    static QString inCaseOf(QStringView replaced, QStringView replacement);

    // What texts are compared by: `text` in Unicode's composed normal form (NFC) and, unless
    // `matchCase`, fully case-folded. `origins`, when given, receives for every unit of the result
    // the index in `text` of the character it comes from (a letter with its combining marks counts
    // as one), and one more entry, text.size().
    static QString key(QStringView text, bool matchCase, QList<qsizetype>* origins = nullptr);
    // The key without matching case.
    static QString folded(QStringView text, QList<qsizetype>* origins = nullptr);

private:
    QString m_original;
    QString m_pattern; // its key
    Options m_options;
    bool m_asciiPattern = true;
};
