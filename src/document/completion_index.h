#pragma once

#include "model/element.h"
#include "model/screenplay.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

// What the script already uses, for completing cues, scene headings and transitions as the
// writer types: character names and their extensions, heading prefixes, locations and times of
// day, transitions, each with how many paragraphs use it. It follows the lines one change at a
// time, so a keystroke costs the paragraphs it touched, never a pass over the script.
class CompletionIndex {
public:
    struct Candidate {
        QString text;
        // Where in the paragraph the candidate starts: it replaces the text from there up to
        // the caret.
        qsizetype start = 0;
        // Whether the paragraph is usually complete with it: Return goes on to the next one.
        // A heading's prefix is not; its location follows. Nor is a heading's location: the
        // time of day follows it.
        bool endsParagraph = true;
        // What taking it puts in after it: " - " after a heading's location, so the times of
        // day come straight on.
        QString then = {};

        friend bool operator==(const Candidate&, const Candidate&) = default;
    };

    static constexpr int maximumCandidates = 8;

    // Takes the whole script afresh.
    void reset(const QList<ScriptLine>& lines);
    // `removed` lines from `first` on became `added` lines, which `lines` holds now.
    void linesChanged(const QList<ScriptLine>& lines, qsizetype first, qsizetype removed,
                      qsizetype added);

    // The completions for a paragraph of `element` whose text before the caret is `before`
    // (the caret at the paragraph's end), best first, at most `limit`. `line` is the
    // paragraph's own index: what it holds itself is not counted as used.
    QList<Candidate> candidates(Element element, QStringView before, qsizetype line = -1,
                                int limit = maximumCandidates) const;

    // How many paragraphs use `text` as a cue name, extension, heading prefix, location, time
    // of day or transition.
    enum class Kind : std::uint8_t { name, extension, prefix, location, time, transition };
    int uses(Kind kind, const QString& text) const;
    qsizetype lineCount() const { return m_entries.size(); }

private:
    // What one paragraph contributes; empty for the kinds that complete nothing.
    struct Entry {
        QString first;  // the cue's name, the heading's prefix, the transition
        QString second; // the heading's location
        QString third;  // the heading's time of day
        QList<QString> extensions;
        Element::Kind element = Element::action;
    };

    QList<Entry> m_entries;
    QHash<QString, int> m_counts[6];

    static Entry entryOf(const ScriptLine& line);
    void count(const Entry& entry, int delta);
    void add(Kind kind, const QString& text, int delta);
    int ownUses(const Entry* own, Kind kind, const QString& text) const;
    void collect(Kind kind, QStringView typed, qsizetype start, bool endsParagraph,
                 const Entry* own, QStringView exclude, QList<Candidate>& out, int limit,
                 const QString& then = {}) const;
};
