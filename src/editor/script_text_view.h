#pragma once

#include "document/text_selection.h"
#include "model/element.h"
#include "model/screenplay.h"
#include "model/script_step.h"

#include <QList>
#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <optional>

class ScriptDocument;
class QMenu;
class ScriptPages;
class QTextBlock;
class QTextCursor;

// The screenplay text: one block per paragraph, each tagged with its element and styled by it.
// After typing the view hands the document the lines it now holds; a command (emphasis, a mark)
// is steps the document applies, which the view follows as it follows an undo.
class ScriptTextView : public QTextEdit {
    Q_OBJECT

public:
    // The format property that holds a paragraph's element as its raw value: on every
    // character, and on the paragraph itself for an empty one. Qt names properties by number;
    // the key string is the attribute's name wherever a name is needed.
    static constexpr int screenplayElement = QTextFormat::UserProperty + 0x5e1;
    static const QString screenplayElementKey; // "tools.orlithtools.screenplay.element"
    // A character the text cannot hold as itself (a block, frame or paragraph separator, a line
    // feed, a carriage return) is shown as `standIn`, with this property holding the original
    // UTF-16 unit, so the paragraph keeps it exactly. A stand-in without the property is itself.
    static constexpr int originalCharacter = QTextFormat::UserProperty + 0x5e2;
    static constexpr char16_t standIn = u'\uFFFD';
    // A character's emphasis (TextStyle bits), beside the bold, italic and underline it shows.
    static constexpr int emphasis = QTextFormat::UserProperty + 0x5e3;
    // A paragraph's marks: a cue's dual-dialogue mark and a heading's own scene number.
    static constexpr int dualDialogueMark = QTextFormat::UserProperty + 0x5e4;
    static constexpr int sceneNumberMark = QTextFormat::UserProperty + 0x5e5;
    // A section's level and centred action's mark.
    static constexpr int levelMark = QTextFormat::UserProperty + 0x5e6;
    static constexpr int centredMark = QTextFormat::UserProperty + 0x5e7;
    // Copied text with its emphasis, for pasting inside the application.
    static const QString styledTextMimeType;

    struct Paragraph {
        QString text;        // as the writer typed it: stand-ins give back their characters
        TextSelection range; // the line feed belongs to the paragraph before it
        QList<StyleRun> styles = {};
        bool dualDialogue = false;
        QString sceneNumber = {};
    };

    // A paragraph's own marks, kept on its format.
    struct Marks {
        bool dualDialogue = false;
        QString sceneNumber;
        quint8 level = 0;
        bool centred = false;
        friend bool operator==(const Marks&, const Marks&) = default;
    };

    // The style of one element: character attributes (font, colour, tag) and paragraph style.
    struct Attributes {
        QTextCharFormat characters;
        QTextBlockFormat paragraph;
    };

    // The text column's inset from the view's left and right, and top and bottom, edges.
    static constexpr int horizontalInset = 36;
    static constexpr int verticalInset = 32;

    explicit ScriptTextView(QWidget* parent = nullptr);
    ~ScriptTextView() override;

    ScriptDocument* scriptDocument() const;
    // Shows `document`: the view follows its undo and redo, and loads it again when it is read
    // afresh.
    void setScriptDocument(ScriptDocument* document);

    // Replaces the whole text with `lines`, selects `selection` (clamped) and refreshes. A
    // load is no edit: the document's history starts afresh.
    void load(const QList<ScriptLine>& lines, TextSelection selection, Element trailing);

    // Changes the element of every paragraph the selection touches (and the active one).
    void apply(Element element);
    // Puts the caret at the start of paragraph `index` and scrolls to it.
    void jump(int index);

    // The pages of the document shown, broken as the PDF breaks them; null without a document.
    ScriptPages* pages() const { return m_pages; }
    // Whether a rule with the page number shows where each page begins (the pages are counted
    // all the same). On unless the view was told otherwise.
    bool showsPageBreaks() const { return m_showsPageBreaks; }
    void setShowsPageBreaks(bool show);
    // Puts the caret on the first line of page `page` (from 1), or on scene heading `scene`
    // (from 1), and shows it near the top of the view. False when there is no such page or
    // scene.
    bool goToPage(int page);
    bool goToScene(int scene);
    // The page and scene of the caret.
    QString positionText() const;
    // The page and its text at `factor` of their actual size (1); the text keeps its line
    // breaks and the caret its place on screen as far as the view allows.
    void setZoom(qreal factor);
    qreal zoom() const;
    // The type's size at `factor`, in pixels: the editor's font comes in whole pixels.
    static int fontPixelSize(qreal factor);

    // Writing keys.
    void insertTab();
    void insertBacktab();
    void insertNewline();
    // Puts `text` in place of the active paragraph's characters from `start` (in the
    // paragraph) up to the caret, as typing: part of the typing run the caret ends.
    void insertCompletion(int start, const QString& text);

    // Emphasis: `style` (TextStyle bits) set on the selection, or taken off it when all of it
    // has it, as one step of the history named `stepName`; without a selection, for what is
    // typed next.
    void toggleStyle(quint8 style, const QString& stepName);
    // The emphasis typing would give now, or that the whole selection has.
    quint8 currentStyles() const;
    // The dual-dialogue mark of the cue at the caret, which needs a speech right before it.
    bool canMarkDualDialogue() const;
    bool isDualDialogue() const;
    void setDualDialogue(bool dual, const QString& stepName);
    // A note at the end of the selection (at the caret), inside its paragraph, with a
    // placeholder text that is left selected, so what is typed next is the note.
    void insertNote(const QString& stepName);
    // The own scene number of the heading at the caret (none: not on a heading).
    std::optional<QString> sceneNumber() const;
    // Sets it (trimmed; empty for the automatic one) when every format can write it back
    // (ProductionMarks::portableSceneNumber); any other number changes nothing.
    void setSceneNumber(const QString& number, const QString& stepName);

    TextSelection selection() const;
    void setSelection(TextSelection selection);

    QList<Paragraph> paragraphs() const;
    int activeIndex() const;
    Element element(TextSelection range) const;
    Element trailing() const { return m_trailing; }
    static Attributes attributes(Element element);
    static QFont editorFont();

signals:
    // The context menu is about to open over text position `position`; items may be added.
    void contextMenuPreparing(QMenu* menu, int position);
    // The pages changed, or the caret moved among them.
    void pagesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    class PageBands;

    QPointer<ScriptDocument> m_document;
    ScriptPages* m_pages = nullptr;
    std::unique_ptr<PageBands> m_pageBands;
    bool m_showsPageBreaks = true;
    bool m_bandsPending = false; // the pages changed while the text could not be laid out
    Element m_trailing = Element::scene;
    bool m_refreshing = false;

    // What changed since the last refresh, in current positions.
    bool m_dirty = false;
    int m_dirtyStart = 0;
    int m_dirtyEnd = 0;
    bool m_fullRefresh = false; // re-derive every paragraph (after a load)
    bool m_fullLines = false;   // hand the document the whole list
    bool m_loading = false;
    TextSelection m_selectionBefore; // the selection before the change being made
    int m_lastEditStart = -1;
    int m_lastEditEnd = -1;
    bool m_keystroke = false;    // the change since the last refresh could be one keystroke
    bool m_continuesRun = false; // ... at the place where the previous one ended
    bool m_inRefresh = false;
    QString m_stepName; // the name of the step being refreshed, when it has one of its own
    qsizetype m_lineCount = 1;

    // An undo or redo of the document's history being followed.
    struct Replay {
        bool active = false;
        bool textChanged = false;
        int scrolled = 0;
        int anchor = 0;
        qreal anchorY = 0;
        QTextCursor cursor;
    };
    Replay m_replay;

    void pagesFollowed(qsizetype first, qsizetype count);
    void revealPosition(int position);
    void historyStepStarted();
    void followHistory(qsizetype first, qsizetype removed, qsizetype added);
    void historyStepFinished(TextSelection selection, bool elementsOnly);

    void refresh();
    // Inserts `text` at `cursor` in `format`; characters the text would take for separators
    // become stand-ins. With `breaks`, a line feed starts a new paragraph.
    static void insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                           bool breaks = false);
    // Typed or pasted text in place of the selection, in the style of the paragraph where the
    // selection starts.
    void insertTyped(const QString& text, bool breaks, std::optional<quint8> styles = std::nullopt,
                     const QList<StyleRun>& runs = {});
    // A change of the paragraphs' formats made by a command, as one step named `stepName`.
    void commitFormatStep(const QString& stepName);
    void paintDualMarks();
    // The place in the lines of text position `position`, and a selection from `anchor` to
    // `position` as a range of them (the view's paragraphs are the lines, one for one).
    ScriptPosition positionAt(int position) const;
    ScriptRange rangeAt(int anchor, int position) const;
    // A command's steps, applied by the document as one entry of its history named `name`;
    // the selection stays as it was, caret end and all, when they change no text.
    void applyKeepingSelection(const ScriptTransaction& transaction, const QString& name);
    Element activeParagraphElement() const;
    void revealAtTop(const QTextBlock& block);
    void noteChange(int position, int removed, int added);
    void selectionDidChange();
    void setTrailing(Element element);
    void setTypingAttributes(Element element);
    Element storedElement(const QTextBlock& block) const;
    bool isStyled(const QTextBlock& block, const Attributes& attributes) const;
    // Whether the paragraph shows `line` in its element's style.
    static bool shows(const QTextBlock& block, const ScriptLine& line);
    // Brings the paragraph to the element's style; its emphasis and (where the element takes
    // them) its marks stay, unless given.
    static void style(QTextCursor& cursor, const QTextBlock& block, const Attributes& attributes);
    static void style(QTextCursor& cursor, const QTextBlock& block, const Attributes& attributes,
                      const QList<StyleRun>& runs, const Marks& marks);
    static void showLine(QTextCursor& cursor, const QTextBlock& block, const ScriptLine& line);
};
