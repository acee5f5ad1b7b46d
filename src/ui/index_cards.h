#pragma once

#include "document/script_document.h"
#include "model/screenplay.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// One scene as a card: its heading and everything up to the next heading.
struct SceneCard {
    qsizetype first = 0; // the heading's index in the lines
    qsizetype last = 0;  // the scene's last paragraph
    QString number;      // as the pages print it, or its place when numbers are not shown
    QString heading;     // as shown: upper-cased, trimmed
    QString summary;     // the opening of the scene's first action, to recognise it by

    friend bool operator==(const SceneCard&, const SceneCard&) = default;
};

// The scenes of `script` as cards, in reading order. What stands before the first heading
// belongs to no card.
QList<SceneCard> sceneCards(const Screenplay& script);

// The cards as a list model; a drop of a card onto another position moves its scene.
class IndexCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { NumberRole = Qt::UserRole + 1, SummaryRole, ParagraphRole };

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

// The grid of cards; a drag or Alt+Left/Right asks for a move, Return or a double click for the
// scene in the editor.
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
    void cardChosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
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

    // Moves the scene of card `row` to stand before card `before` (the count: to the end), as
    // one entry of the history, "Move Scene". False when that changes nothing.
    bool moveCard(int row, int before);
    // Makes the cards the lines' again now (they follow changes a moment later otherwise).
    void refresh();

signals:
    // The writer chose the scene whose heading is paragraph `paragraph`.
    void sceneChosen(int paragraph);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<ScriptDocument> m_document;
    IndexCardModel* m_model;
    IndexCardView* m_view;
    QLabel* m_count;
    QLabel* m_placeholder;
    QTimer m_pending; // the lines changed: the cards follow once typing pauses
};
