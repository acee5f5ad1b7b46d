#pragma once

#include "model/element.h"
#include "model/screenplay.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

// A place in a screenplay's text: a paragraph and a UTF-16 offset into its text, from 0 to its
// length and never between the two halves of a surrogate pair.
struct ScriptPosition {
    ParagraphId paragraph = ParagraphId::none;
    qsizetype offset = 0;

    friend bool operator==(const ScriptPosition&, const ScriptPosition&) = default;
};

// A selection: where it was started and where the caret is (the same place for a caret).
struct ScriptRange {
    ScriptPosition anchor;
    ScriptPosition head;

    friend bool operator==(const ScriptRange&, const ScriptRange&) = default;
};

// Text with paragraph breaks, as an insertion brings it and a deletion takes it away. The first
// piece goes into the paragraph at the insertion point (only its text and styles count). Each
// further piece is a paragraph of its own after a break, with its id, element and marks; the
// last of them takes in the text that followed the insertion point.
struct ScriptSlice {
    QList<ScriptLine> pieces = {ScriptLine{}};

    qsizetype breaks() const { return pieces.size() - 1; }
};

// The index of paragraph `id` in `lines`, or -1. Looks around `hint` (an index it is likely to
// be at or near) first, so an edit where the last one was costs little in a long script.
qsizetype indexOfParagraph(const QList<ScriptLine>& lines, ParagraphId id, qsizetype hint = 0);

// The screenplay's switches.
enum class ScriptFlag : quint8 { titlePage, sceneNumbers };

// Where a position goes through a step. `deleted`: the text around it went (it now stands
// where the deletion was). `touched`: it was inside or at an end of what the step removed, so a
// later step that puts that back can put the position back too (see StepMapping).
struct MappedPosition {
    ScriptPosition position;
    bool deleted = false;
    bool touched = false;
};

struct StepResult;
class StepMapping;

// One change to a screenplay. A step addresses paragraphs by id, never by index, so it means the
// same after other paragraphs came or went. Applying it checks that it fits (the paragraph is
// there, the offsets are inside its text, the marks suit the element) and changes nothing when
// it does not. The step that apply() reports as done holds what it replaced, so inverted()
// needs no screenplay, and map() moves positions through it.
class ScriptStep {
public:
    // Text, and paragraph breaks, at a position. A split is the insertion of one break.
    struct Insert {
        ScriptPosition at;
        ScriptSlice slice;
    };
    // The text from one position to a later one, over any number of paragraph breaks; the first
    // paragraph stays (its id, element and marks) and takes in what followed `to`. A join is the
    // deletion of one break. `removed` is filled in by apply.
    struct Delete {
        ScriptPosition from;
        ScriptPosition to;
        ScriptSlice removed = {};
    };
    // A paragraph's element. Marks the new element cannot carry must be cleared first.
    struct SetElement {
        ParagraphId paragraph;
        Element element;
        Element previous = Element::action; // filled in by apply
    };
    struct SetDual {
        ParagraphId paragraph;
        bool dual;
    };
    // A heading's own number; empty for the automatic one.
    struct SetSceneNumber {
        ParagraphId paragraph;
        QString number;
        QString previous = {}; // filled in by apply
    };
    // A section's level, 1 to 6 (0 for a paragraph that is no section).
    struct SetLevel {
        ParagraphId paragraph;
        quint8 level;
        quint8 previous = 0; // filled in by apply
    };
    // Action set centred on the page, or not.
    struct SetCentred {
        ParagraphId paragraph;
        bool centred;
    };
    // A card's colour on a heading or a section, 1 to cardColourCount (0 for none).
    struct SetColour {
        ParagraphId paragraph;
        quint8 colour;
        quint8 previous = 0; // filled in by apply
    };
    // Emphasis set or cleared on [from, to) of one paragraph. It must change every unit it
    // covers (set: none of them has any of `styles`; clear: all have all of them), which is what
    // makes its inverse exact; style() makes such steps for any range. Notes and omitted text
    // are styles too (TextStyle::note, TextStyle::omitted): omitting and restoring is setting
    // and clearing one.
    struct SetStyle {
        ParagraphId paragraph;
        qsizetype from;
        qsizetype to;
        quint8 styles;
        bool set;
    };
    // One text of the title page with its emphasis (valid runs over `text`).
    struct SetTitle {
        TitleField field;
        QString text;
        QList<StyleRun> styles = {};
        QString previous = {};               // filled in by apply
        QList<StyleRun> previousStyles = {}; // filled in by apply
    };
    // The title page's entries under names of their own, as a whole.
    struct SetTitleEntries {
        QList<TitleEntry> entries;
        QList<TitleEntry> previous = {}; // filled in by apply
    };
    struct SetFlag {
        ScriptFlag flag;
        bool value;
    };
    // Paragraphs `first` to `last` (in order, whole), moved to follow paragraph `after`, or to the
    // top for none. Every paragraph keeps its id, text and marks, so positions stay as they are.
    struct Move {
        ParagraphId first;
        ParagraphId last;
        ParagraphId after;
        ParagraphId from = ParagraphId::none; // the paragraph they followed: filled in by apply
    };
    using Kind =
        std::variant<Insert, Delete, SetElement, SetDual, SetSceneNumber, SetStyle, SetTitle,
                     SetFlag, Move, SetTitleEntries, SetLevel, SetCentred, SetColour>;

    ScriptStep() = default;
    template <class T>
    requires std::is_constructible_v<Kind, T> ScriptStep(T kind)
        : m_kind(std::move(kind)) {}

    const Kind& kind() const { return m_kind; }
    template <class T> const T* as() const { return std::get_if<T>(&m_kind); }

    // Plain or emphasised text (`styles`: TextStyle bits for all of it) at `at`.
    static ScriptStep insertText(ScriptPosition at, const QString& text, quint8 styles = 0);
    // A note of `text` at `at`, inside the paragraph there.
    static ScriptStep insertNote(ScriptPosition at, const QString& text) {
        return insertText(at, text, TextStyle::note);
    }
    // A break at `at`: the text after it becomes paragraph `id` of `element`, without marks.
    static ScriptStep split(ScriptPosition at, ParagraphId id, Element element);
    static ScriptStep deleteRange(ScriptPosition from, ScriptPosition to);

    // Whether the step can change nothing whatever it is applied to (an empty insertion, an
    // empty range). Others that change nothing are found by apply().
    bool isEmpty() const;
    // Whether it changes text, breaks or the order of paragraphs (rather than an element, mark,
    // style or the title page).
    bool changesText() const;

    // Applies the step. `hint` as for indexOfParagraph.
    StepResult apply(Screenplay& script, qsizetype hint = 0) const;
    // The step that undoes this one, as done (the form apply() reports).
    ScriptStep inverted() const;
    // Where `position` goes through this step, as done. At an insertion point, `assoc` < 0 keeps
    // a position before the inserted text, > 0 puts it after.
    MappedPosition map(ScriptPosition position, int assoc = 1) const;
    // The step moved over the changes of `mapping`, made since it was made (a co-writer's, or
    // undone ones); none when what it acts on is gone. What it replaced is found anew when it
    // is applied.
    std::optional<ScriptStep> mapped(const StepMapping& mapping) const;

private:
    Kind m_kind;
};

struct StepResult {
    enum Status { applied, unchanged, failed };
    Status status = failed;
    // Why the step did not fit, for logs and tests; no user sees it.
    QString failure;
    // The step as done, holding what it replaced (only when applied).
    ScriptStep done;
    // The lines it replaced, as the document tells its views: `removed` lines from `first` on
    // became `added` lines. `first` is -1 for a change outside the lines (the title page).
    qsizetype first = -1;
    qsizetype removed = 0;
    qsizetype added = 0;

    explicit operator bool() const { return status != failed; }
};

// Maps positions through a series of done steps. A step that undoes an earlier one of the
// series is its mirror: a position the earlier step removed comes back exactly where it was,
// rather than where the deletion left it.
class StepMapping {
public:
    // `mirrors`: the index of the step this one undoes, or -1.
    void append(const ScriptStep& done, qsizetype mirrors = -1);
    MappedPosition map(ScriptPosition position, int assoc = 1) const;
    qsizetype size() const { return m_steps.size(); }

private:
    QList<ScriptStep> m_steps;
    QList<qsizetype> m_mirror; // for each step: the later one that undoes it, or -1
};

// Who made a change: the writer at a view's keys and menus, or a program (an import, a script,
// a test).
enum class ChangeOrigin : quint8 { user, programmatic };

// The steps of one user action, applied together and undone together.
struct ScriptTransaction {
    QList<ScriptStep> steps;
    // Where the selection was and where the action leaves it, when the caller knows (a view);
    // the document works them out from the view's selection otherwise.
    std::optional<ScriptRange> selectionBefore = {};
    std::optional<ScriptRange> selectionAfter = {};
    // One keystroke of typing: it joins the open typing entry of the history when it goes on
    // where that one left off.
    bool keystroke = false;
    // Redo leaves the selection where the writer had it when undoing, rather than where the
    // action left it: for an element change, which moves no text.
    bool redoKeepsSelection = false;
    ChangeOrigin origin = ChangeOrigin::programmatic;

    ScriptTransaction& add(ScriptStep step) {
        steps.append(std::move(step));
        return *this;
    }
    ScriptTransaction& add(const QList<ScriptStep>& more) {
        steps.append(more);
        return *this;
    }
};

// What a series of steps came to.
struct AppliedSteps {
    bool ok = true;
    QString failure;        // why the first step that did not fit failed
    QList<ScriptStep> done; // those that changed something, as done
    qsizetype hint = 0;     // the index of the last paragraph changed, for the next steps
};

namespace ScriptSteps {

// Applies `steps` in order, all or none: when one does not fit, those before it are undone and
// the screenplay is as it was. Steps that change nothing are left out of `done`. `applied`
// hears of each change as it is made (the undoing ones too), for views that follow. `hint` as
// for indexOfParagraph: where the paragraphs are likely to be found.
AppliedSteps apply(Screenplay& script, const QList<ScriptStep>& steps,
                   const std::function<void(const StepResult&)>& applied = {}, qsizetype hint = 0);

// The steps that join paragraph `first` with the one after it, or none when there is none.
QList<ScriptStep> join(const QList<ScriptLine>& lines, ParagraphId first);

// The steps that give paragraph `id` `element`, clearing first the marks it could not carry.
QList<ScriptStep> setElement(const QList<ScriptLine>& lines, ParagraphId id, Element element);

// The steps of choosing `element` for paragraphs `first` to `last` (indices), as the Format
// menu and Tab do: a paragraph that opens like a scene heading stays one (with its number), and
// the marks the element it ends up with cannot carry go. None when nothing would change.
QList<ScriptStep> changeElement(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                                Element element);

// The fewest steps that set (or clear) `styles` on the text from `from` to `to`, over any
// number of paragraphs: one per bit and per stretch that lacks it (or has it).
// style(lines, from, to, TextStyle::omitted, true) omits the text, false restores it.
QList<ScriptStep> style(const QList<ScriptLine>& lines, ScriptPosition from, ScriptPosition to,
                        quint8 styles, bool set);

// The step that moves paragraphs `first` to `last` (indices) to stand before paragraph `before`
// (an index; the number of lines for the end); none when they would stay where they are.
std::optional<ScriptStep> move(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                               qsizetype before);

// The steps that turn the title page `from` into `to`, one per field that differs (and one
// for its other entries).
QList<ScriptStep> titlePage(const TitlePage& from, const TitlePage& to);

// The steps that omit (or restore) paragraphs `first` to `last` (indices) whole: every
// character of each gets (or loses) TextStyle::omitted. None when nothing would change.
QList<ScriptStep> omitParagraphs(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                                 bool omit);

// One step that does what `first` and then `second` (both as done) do, when there is one: text
// typed on where the last ended, or deleted on from where the last deletion was. A run of
// typing is then one step, however many keystrokes it took.
std::optional<ScriptStep> merged(const ScriptStep& first, const ScriptStep& second);

// Where the caret stands after `done` when the step is typing (an insertion or a deletion);
// a paragraph of none otherwise.
ScriptPosition caretAfter(const ScriptStep& done);
// Whether `step` goes on at `caret`: an insertion there, or a deletion that starts or ends there.
bool continuesAt(const ScriptStep& step, ScriptPosition caret);

} // namespace ScriptSteps
