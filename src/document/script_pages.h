#pragma once

#include "typesetter/page_breaks.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class ScriptDocument;

namespace ScriptPDF {
class PangoMeasurer;
}

// The pages of a document's screenplay while it is written: where each page breaks, exactly as
// the PDF breaks it, kept up to date with every change of the lines, and where the writer is
// (page and scene) for the status bar. Changes are followed as they come, on the thread of the
// document: each one wraps only the paragraphs it brought and walks only the pages it moved.
class ScriptPages : public QObject {
    Q_OBJECT

public:
    explicit ScriptPages(ScriptDocument* document, QObject* parent = nullptr);
    ~ScriptPages() override;

    const ScriptPDF::PageBreaks& breaks() const { return m_breaks; }
    int pageCount() const { return m_breaks.pageCount(); }
    int sceneCount() const { return int(m_breaks.scenes().size()); }

    // Where character `offset` of paragraph `paragraph` is; out of range is clamped.
    struct Position {
        int page = 1;
        int pages = 1;
        int scene = 0; // 0: before the first scene heading
        int scenes = 0;
    };
    Position at(qsizetype paragraph, qsizetype offset) const;
    // The page where body page `page` (from 1) begins: its first line as a paragraph and a
    // character of its text. Out of range: none.
    std::optional<std::pair<qsizetype, qsizetype>> pageStart(int page) const;
    // "Page 12 of 124 · Scene 31 of 192 · about 2 h 4 min": a page is a minute on screen.
    static QString describe(const Position& position);
    static QString runningTime(int minutes);

signals:
    // The pages changed with paragraphs [first, first + count) (which the change brought);
    // breaks().moved() names the other paragraphs whose breaks moved.
    void changed(qsizetype first, qsizetype count);

private:
    QPointer<ScriptDocument> m_document;
    std::unique_ptr<ScriptPDF::PangoMeasurer> m_measurer;
    ScriptPDF::PageBreaks m_breaks;

    void follow(qsizetype first, qsizetype removed, qsizetype added);
};
