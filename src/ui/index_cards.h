#pragma once

#include "document/script_document.h"
#include "model/screenplay.h"

#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// One scene or section as a card. A scene runs from its heading up to the next heading or
// section; a section, with everything under it, up to the next section of its level or a
// higher one.
struct SceneCard {
    qsizetype first = 0; // the heading's (or section's) index in the lines
    qsizetype last = 0;  // the last paragraph it moves with
    QString number;      // as the pages print it, or its place when numbers are not shown
    QString heading;     // as shown: upper-cased, trimmed; a section's title as written
    QString summary;     // its synopsis, or else the opening of the scene's first action
    bool section = false;
    int depth = 0;           // sections above it (a section of level n stands at n - 1)
    qsizetype synopsis = -1; // the synopsis paragraph under its heading, if any
    quint8 colour = 0;       // 1 to cardColourCount, 0 for none

    friend bool operator==(const SceneCard&, const SceneCard&) = default;
};

// The scenes and sections of `script` as cards, in reading order. What stands before the first
// heading or section belongs to no card.
QList<SceneCard> sceneCards(const Screenplay& script);

// The cards as a list model; a drop of a card onto another position moves its scene.
class IndexCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        NumberRole = Qt::UserRole + 1,
        SummaryRole,
        ParagraphRole,
        SectionRole,
        DepthRole,
        ColourRole
    };

    using QAbstractListModel::QAbstractListModel;

    void setCards(QList<SceneCard> cards);
    const QList<SceneCard>& cards() const { return m_cards; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    QList<SceneCard> m_cards;
};

// The grid of cards; a drag or Alt+Left/Right asks for a move, Return for the scene in the
// editor, F2 or a double click for editing the card's synopsis, a digit (0 for none) or the
// context menu for its colour.
class IndexCardView : public QListView {
    Q_OBJECT
public:
    explicit IndexCardView(QWidget* parent = nullptr);

    static constexpr QSize cardSize{212, 132};
    static constexpr int gap = 14;

    // Where a card dropped at `point` (in the viewport) goes: before this card, or the number
    // of cards for the end. Cards in a row take it from the half of the card under the pointer,
    // left or right; cards in one column, from the upper or lower half.
    int dropSlot(const QPoint& point) const;

signals:
    // Card `row` is to stand before card `before` (the number of cards for the end).
    void moveRequested(int row, int before);
    // Card `row` is to go one place back (-1) or on (+1).
    void stepRequested(int row, int direction);
    void cardChosen(int row);
    void editRequested(int row);
    void colourRequested(int row, int colour);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool oneColumn() const;
    int m_dropSlot = -1; // while a card is dragged over the view
};

// View › Index Cards: the script as scene cards beside the page. Moving a card moves the scene
// with everything in it, as one step of the document's history; the cards follow every change
// of the lines, wherever it was made.
class IndexCards : public QWidget {
    Q_OBJECT
public:
    explicit IndexCards(ScriptDocument* document, QWidget* parent = nullptr);

    IndexCardModel* model() const { return m_model; }
    IndexCardView* view() const { return m_view; }
    QLabel* countLabel() const { return m_count; }

    // Moves the scene or section of card `row` to stand before card `before` (the count: to
    // the end), as one entry of the history, "Move Scene" or "Move Section". False when that
    // changes nothing or would put a section inside itself.
    bool moveCard(int row, int before);
    // Moves card `row` one place back (-1) or on (+1), as Alt+Left and Alt+Right do: a scene
    // past the card beside it (into or out of a section), a section past the section beside it
    // of its level, or into or out of the one above it.
    bool stepCard(int row, int direction);
    // Gives card `row` `text` as its synopsis, as one entry of the history, "Edit Synopsis": the
    // text of its synopsis paragraph, a new one right under its heading, or none for empty text.
    bool setSynopsis(int row, const QString& text);
    // Opens the in-place editor of card `row`'s synopsis: Return keeps what was typed, Escape
    // leaves the synopsis as it was.
    void editSynopsis(int row);
    // Gives card `row` colour `colour` (0 for none), as one entry of the history, "Card Colour".
    bool setColour(int row, int colour);
    // The palette's names, 0 for none.
    static QString colourName(int colour);
    QLineEdit* synopsisEditor() const { return m_editor; }
    // Makes the cards the lines' again now (they follow changes a moment later otherwise).
    void refresh();

signals:
    // The writer chose the scene whose heading is paragraph `paragraph`.
    void sceneChosen(int paragraph);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeEditor(bool keep);
    int rowOfParagraph(ParagraphId id) const;

    QPointer<ScriptDocument> m_document;
    QPointer<QLineEdit> m_editor;
    ParagraphId m_editing = ParagraphId::none; // the heading whose synopsis is being edited
    IndexCardModel* m_model;
    IndexCardView* m_view;
    QLabel* m_count;
    QLabel* m_placeholder;
    QTimer m_pending; // the lines changed: the cards follow once typing pauses
};
