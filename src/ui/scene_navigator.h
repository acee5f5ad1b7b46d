#pragma once

#include "document/script_document.h"
#include "model/screenplay.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QListWidget;

// One entry of the scene list: a scene heading and where it sits in the screenplay.
struct SceneEntry {
    qsizetype paragraph = 0; // index of the heading in the screenplay's lines
    QString heading;         // the heading as shown: trimmed and upper-cased
    QString number = {};     // the heading's own scene number, if it has one
    quint8 colour = 0;       // its card's colour, if it has one

    friend bool operator==(const SceneEntry&, const SceneEntry&) = default;
};

// The scene headings of `lines`, in order: scene paragraphs whose text holds more than blanks.
// Their numbers are those the pages print (ProductionMarks::sceneNumber).
QList<SceneEntry> sceneList(const QList<ScriptLine>& lines);

// The scene list as a list model. Updates change only the rows whose heading changed, so the
// view lays out and paints only what it must.
class SceneListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ParagraphRole = Qt::UserRole + 1, NumberRole, CurrentRole, ColourRole };

    using QAbstractListModel::QAbstractListModel;

    void setScenes(QList<SceneEntry> scenes);
    // With printed scene numbers, a heading's own number stands in place of its position.
    void setShowNumbers(bool show);
    const QList<SceneEntry>& scenes() const { return m_scenes; }
    // The row drawn as the caret's scene (CurrentRole), or -1.
    void setCurrentRow(int row);
    int currentRow() const { return m_current; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // The numbers the rows show, as the pages print them.
    void renumber();

    QList<SceneEntry> m_scenes;
    QList<QString> m_numbers; // row by row, while numbers are shown
    bool m_showNumbers = false;
    int m_current = -1;
};

// The left column of the writing window: "Scenes" with their count, a placeholder while there
// are none, and the numbered headings; a click puts the editor's caret on that heading.
class SceneNavigator : public QWidget {
    Q_OBJECT
public:
    explicit SceneNavigator(ScriptDocument* document, QWidget* parent = nullptr);

    SceneListModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    QLabel* placeholder() const { return m_placeholder; }
    // Every note of the script, in order; a click jumps to its paragraph (sceneChosen).
    QListWidget* notesList() const { return m_notes; }

    // Re-derives the list from the document's lines.
    void refresh();
    // Follows a change of lines [first, first + removed) into `added` lines: only the changed
    // paragraphs are looked at again, the rest of the list is kept and shifted.
    void linesChanged(qsizetype first, qsizetype removed, qsizetype added);
    // What a click on row `row` does: says which heading was chosen.
    void activate(int row);
    // Marks the scene that paragraph `paragraph` belongs to and scrolls it into view; none
    // before the first heading.
    void setCurrentParagraph(qsizetype paragraph);
    // The row of the scene marked, or -1.
    int currentRow() const { return m_currentRow; }
    // The row of the scene paragraph `paragraph` is in, or -1 before the first heading.
    int rowOf(qsizetype paragraph) const;

signals:
    // The writer chose the scene whose heading is paragraph `paragraph`, or a note in it.
    void sceneChosen(int paragraph);

private:
    QPointer<ScriptDocument> m_document;
    SceneListModel* m_model;
    QListView* m_list;
    QLabel* m_count;
    QListWidget* m_notes;
    QLabel* m_noteCount;
    QLabel* m_placeholder;
    qsizetype m_currentParagraph = -1;
    int m_currentRow = -1;

    void showCount();
    void showCurrent();
    void showNotes();
};
