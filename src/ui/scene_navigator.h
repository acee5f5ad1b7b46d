#pragma once

#include "document/script_document.h"
#include "model/screenplay.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;
class QListWidget;

// One row of the scene list: a scene heading or a section above scenes, and where it sits in
// the screenplay.
struct SceneEntry {
    qsizetype paragraph = 0;          // index of the heading in the screenplay's lines
    QString heading;                  // the heading as shown: trimmed and upper-cased
    QString number = {};              // the heading's own scene number, if it has one
    quint8 colour = 0;                // its card's colour, if it has one
    Element element = Element::scene; // a scene heading or a section
    // Sections above it: 0 at the top; a section of level n stands at n - 1 and the scenes
    // under it at n.
    int depth = 0;
    QString synopsis = {}; // the synopsis right under it, as shown

    bool isSection() const { return element == Element::section; }

    friend bool operator==(const SceneEntry&, const SceneEntry&) = default;
};

// The outline of `lines`, in order: every section, and the scene paragraphs whose text holds
// more than blanks, each with the synopsis under it. Omitted paragraphs are left out. Scene
// numbers are those the pages print (ProductionMarks::sceneNumber).
QList<SceneEntry> sceneList(const QList<ScriptLine>& lines);

// The scene list as a list model. Updates change only the rows whose heading changed, so the
// view lays out and paints only what it must.
class SceneListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ParagraphRole = Qt::UserRole + 1,
        NumberRole,  // a scene's number; empty on a section
        CurrentRole, // whether the row is drawn as the caret's
        ColourRole,
        SectionRole, // whether the row is a section
        DepthRole,
        SynopsisRole,
        CollapsedRole, // on a section: the rows under it are hidden
    };

    using QAbstractListModel::QAbstractListModel;

    void setScenes(QList<SceneEntry> scenes);
    // With printed scene numbers, a heading's own number stands in place of its position.
    void setShowNumbers(bool show);
    // The rows, sections among the scenes.
    const QList<SceneEntry>& scenes() const { return m_scenes; }
    // How many rows are scene headings.
    qsizetype sceneCount() const { return m_sceneCount; }
    // The first scene row after `row`, and the last at or before it; -1 for none.
    int sceneRowAfter(int row) const;
    int sceneRowAtOrBefore(int row) const;
    // The rows under section row `row`: those after it up to the next section of its depth or
    // less. Empty for a scene.
    int lastRowUnder(int row) const;
    // A section row closed (its rows hidden) or open. Rows keep the state while their text is
    // edited; new ones come open.
    void setCollapsed(int row, bool collapsed);
    bool isCollapsed(int row) const;
    qsizetype collapsedCount() const { return m_collapsedCount; }
    // The row drawn as the caret's scene (CurrentRole), or -1.
    void setCurrentRow(int row);
    int currentRow() const { return m_current; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // The numbers the rows show, as the pages print them.
    void renumber();

    QList<SceneEntry> m_scenes;
    QList<QString> m_numbers; // row by row, while numbers are shown or sections stand between
    QList<bool> m_collapsed;  // row by row
    qsizetype m_sceneCount = 0;
    qsizetype m_sectionCount = 0;
    qsizetype m_collapsedCount = 0;
    bool m_showNumbers = false;
    int m_current = -1;
};

// The left column of the writing window: "Scenes" with their count, a placeholder while there
// are none, and the numbered headings under the sections they belong to; a click puts the
// editor's caret on that heading or section. A section's triangle, or Left and Right on it,
// closes and opens it.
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
    // Closes or opens section row `row`, hiding or showing the rows under it.
    void setCollapsed(int row, bool collapsed);
    // Marks the scene that paragraph `paragraph` belongs to and scrolls it into view; none
    // before the first heading.
    void setCurrentParagraph(qsizetype paragraph);
    // The row of the scene or section marked, or -1. While it is hidden in a closed section, the
    // section is drawn marked in its place.
    int currentRow() const { return m_currentRow; }
    // The row of the scene or section paragraph `paragraph` is in, or -1 before the first.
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
    qsizetype m_hiddenRows = 0;

    void showCount();
    // Hides the rows under closed sections and shows the others; touches only rows that change.
    void showCollapsed();
    void showCurrent();
    void showNotes();
};
