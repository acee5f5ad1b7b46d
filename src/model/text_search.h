#pragma once

#include "model/screenplay.h"

#include <QList>
#include <QString>
#include <QStringView>

// Finding a text in a screenplay's paragraphs. A match lies within one paragraph; matches are
// found left to right and never overlap. Without "match case" letters compare by full case
// folding ("straße" finds "STRASSE"); a match starts and ends between whole characters (never
// between a letter and its accent); "whole words" asks for a Unicode word boundary at both ends.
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
    // The emphasis of a paragraph after `replaced`: runs move with the text around them, lose
    // what was replaced, and runs left touching with the same emphasis are merged.
    static QList<StyleRun> movedStyles(const QList<StyleRun>& styles, const QList<Match>& matches,
                                       qsizetype replacementLength);

    // Full case folding of `text`; `origins`, when given, receives for every unit of the result
    // the index in `text` of the character it comes from, and one more entry, text.size().
    static QString folded(QStringView text, QList<qsizetype>* origins = nullptr);

private:
    QString m_original;
    QString m_pattern; // folded unless matching case
    Options m_options;
    bool m_asciiPattern = true;
};
