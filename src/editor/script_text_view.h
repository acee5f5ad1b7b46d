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
#include <utility>

class ScriptDocument;
class QMenu;
class ScriptPages;
class QTextBlock;
class QTextCursor;

// The screenplay text: one block per paragraph, drawn from the document's lines and styled by
// each one's element. The view keeps nothing of its own: keys, input methods, the clipboard,
// drops and commands become steps the document applies, and the view follows the lines they
// change as it follows an undo. The formats' element, emphasis and marks only draw the lines.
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

    // Shows `lines` (an empty last paragraph of the `trailing` element), which the document
    // takes as its own when they differ from its lines, and selects `selection` (clamped). A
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
    // The page's width at the zoom: the paper's, in the editor's font.
    int pageWidth() const;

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

public slots:
    // The selection to the clipboard and out of the script, as one entry ("Cut"); Delete in the
    // context menu takes it out alone. The text edit's own would change its text behind the
    // document's back.
    void cut();
    void deleteSelection();

public:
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
    void dropEvent(QDropEvent* event) override;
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
    bool m_pendingAll = false;   // ... in a way only laying out every band again follows
    QList<int> m_pendingBands;   // ... else the paragraphs whose bands to lay out again
    qsizetype m_pendingLines = 0;
    Element m_trailing = Element::scene;
    // The view writes its text from the lines (a load, a step followed): no change of the
    // writer's to take in.
    bool m_writing = false;
    // Taking in a change the text edit made by itself (see adopt).
    bool m_adopting = false;

    // What the text edit changed by itself since it last showed the lines, in current
    // positions.
    bool m_dirty = false;
    int m_dirtyStart = 0;
    int m_dirtyEnd = 0;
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
    void followSceneNumbers(ScriptDocument* document);
    QList<int> speechRunAround(qsizetype first, qsizetype count) const;
    void revealPosition(int position);
    void historyStepStarted();
    void followHistory(qsizetype first, qsizetype removed, qsizetype added);
    void historyStepFinished(TextSelection selection, bool elementsOnly);

    // Takes a change the text edit made by itself into the document as steps.
    void adopt();
    // Shows lines `first` to `first + count` in their paragraphs: the text where it differs,
    // then the element's style, emphasis and marks.
    void showLines(QTextCursor& cursor, qsizetype first, qsizetype count);
    // Inserts `text` at `cursor` in `format`; characters the text would take for separators
    // become stand-ins. With `breaks`, a line feed starts a new paragraph.
    static void insertText(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
                           bool breaks = false);
    // Typed or pasted text (a line feed starts a paragraph) in place of the selection, in the
    // element of the paragraph where the selection starts, as one entry named `name` ("Typing"
    // when empty); `keystroke`: it may join the run of typing it goes on from. Its emphasis:
    // `runs`, else `styles` on all of it, else what typing has at the caret.
    void insertTyped(const QString& text, bool keystroke,
                     std::optional<quint8> styles = std::nullopt, const QList<StyleRun>& runs = {},
                     const QString& name = {});
    // `text` in place of text positions [from, to), as insertTyped.
    void replaceRange(int from, int to, const QString& text, const QList<StyleRun>& runs,
                      const QString& name, bool keystroke);
    // The writer's edit: applied by the document with the element rules, as one entry.
    void edit(ScriptTransaction transaction, const QString& name);
    // Backspace, Delete and the keys that delete a word or a line; false for other keys.
    bool deleteByKey(QKeyEvent* event);
    // The emphasis typed text gets: the caret's, or over a selection its first character's.
    quint8 typingStyles() const;
    // The text of a paste or a drop, and its emphasis when it was copied here.
    static std::pair<QString, std::optional<QList<StyleRun>>> textOf(const QMimeData* source);
    const ScriptLine* activeLine() const;
    // A paragraph's emphasis, as its line has it, and the emphasis of the character at text
    // position `position`.
    QList<StyleRun> stylesOf(const QTextBlock& block) const;
    quint8 stylesAt(int position) const;
    void paintDualMarks();
    // The place in the lines of text position `position`, and a selection from `anchor` to
    // `position` as a range of them (the view's paragraphs are the lines, one for one).
    ScriptPosition positionAt(int position) const;
    ScriptRange rangeAt(int anchor, int position) const;
    // A command's steps, applied by the document as one entry of its history named `name`;
    // the selection stays as it was, caret end and all, when they change no text.
    void applyKeepingSelection(const ScriptTransaction& transaction, const QString& name);
    Element activeParagraphElement() const;
    // The element the empty active paragraph takes before `event` types its first character
    // ("(" in dialogue opens a parenthetical); none when the key keeps the element.
    std::optional<Element> elementStartedBy(const QKeyEvent* event) const;
    void revealAtTop(const QTextBlock& block);
    void noteChange(int position, int removed, int added);
    void selectionDidChange();
    void setTrailing(Element element);
    void setTypingAttributes(Element element);
    Element storedElement(const QTextBlock& block) const;
    // Whether the paragraph shows `line` in its element's style.
    static bool shows(const QTextBlock& block, const ScriptLine& line);
    // Brings the paragraph to the element's style, with `runs` and the marks the element takes.
    static void style(QTextCursor& cursor, const QTextBlock& block, const Attributes& attributes,
                      const QList<StyleRun>& runs, const Marks& marks);
    static void showLine(QTextCursor& cursor, const QTextBlock& block, const ScriptLine& line);
};
