/*
 * Carries out edits of a screenplay as steps that can be undone, and rebased over other steps. A
 * step's apply() checks everything before it writes, changes the script and returns a completed
 * copy holding what it replaced; inverted() builds the undo from that copy. Places are named by
 * paragraph id and text offset, so map() has work to do just for inserts and deletes, and
 * StepMapping chains it over a list of done steps. The ScriptSteps functions turn larger commands
 * into step lists, apply such a list as a whole or not at all, and merge neighbouring edits.
 */
#include "model/script_step.h"

#include "base/text_util.h"
#include "model/production_marks.h"
#include "model/style_runs.h"

#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Insert = ScriptStep::Insert;
using Delete = ScriptStep::Delete;
using SetElement = ScriptStep::SetElement;
using SetDual = ScriptStep::SetDual;
using SetSceneNumber = ScriptStep::SetSceneNumber;
using SetLevel = ScriptStep::SetLevel;
using SetCentred = ScriptStep::SetCentred;
using SetColour = ScriptStep::SetColour;
using SetStyle = ScriptStep::SetStyle;
using SetTitle = ScriptStep::SetTitle;
using SetFlag = ScriptStep::SetFlag;
using Move = ScriptStep::Move;
using SetTitleEntries = ScriptStep::SetTitleEntries;

// Merges a set of lambdas into one callable, so that std::visit picks the lambda by the step's
// kind. Where a visit has no generic lambda, a new kind of step fails to compile until it is
// handled there.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Spelt out for compilers that do not deduce an aggregate's arguments yet (clang 14).
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Whether `offset` is a place in `text` a position may stand: inside it, and not between the
// halves of a surrogate pair.
bool fits(const QString& text, qsizetype offset) {
    // The end of the text counts as a place: in a text of 5 units the offsets 0 to 5 pass and 6
    // does not.
    if (offset < 0 || offset > text.size())
        return false;
    // The tests for both ends come first, as they keep offset - 1 and offset from indexing outside
    // the text. For one letter followed by a surrogate pair, size 3, offsets 0, 1 and 3 fit and 2
    // does not.
    return offset == 0 || offset == text.size() || !text[offset - 1].isHighSurrogate() ||
           !text[offset].isLowSurrogate();
}

// Whether a paragraph's marks suit its element, as the project file requires.
bool marksFit(const ScriptLine& line) {
    // A mark that is unset passes on any element, so a plain paragraph fits everywhere. A mark
    // that is set needs an element that holds it and a value in range: a level up to 6, a colour
    // up to cardColourCount, a scene number that ProductionMarks accepts.
    return (!line.dualDialogue || line.element.holdsDualMark()) &&
           (line.sceneNumber.isEmpty() || (line.element.holdsSceneNumber() &&
                                           ProductionMarks::validSceneNumber(line.sceneNumber))) &&
           (line.level == 0 || (line.element.holdsLevel() && line.level <= 6)) &&
           (!line.centred || line.element.holdsCentredMark()) &&
           (line.colour == 0 || (line.element.holdsColour() && line.colour <= cardColourCount));
}

// The callers in this file reach this before their first write to the script, so a failed step
// leaves nothing half done. Keep that order when adding a check.
StepResult failed(QString why) {
    StepResult result;
    result.status = StepResult::failed;
    result.failure = std::move(why);
    return result;
}

// Tells a step that had nothing to do from one that failed: a list of steps goes on past it and
// leaves it out of what is to be undone.
StepResult unchanged() {
    StepResult result;
    result.status = StepResult::unchanged;
    return result;
}

// The three numbers say which paragraphs to refresh: from index `first`, `removed` old ones gave
// way to `added` new ones. Steps on the title page or a flag pass -1, 0, 0, as they touch no
// paragraph.
StepResult applied(ScriptStep done, qsizetype first, qsizetype removed, qsizetype added) {
    StepResult result;
    result.status = StepResult::applied;
    result.done = std::move(done);
    result.first = first;
    result.removed = removed;
    result.added = added;
    return result;
}

QString unknown(ParagraphId id) {
    return u"no paragraph %1"_s.arg(quint32(id));
}

// Gives a reference, so the caller compares and writes through the same place. Any flag other than
// titlePage ends up at showSceneNumbers, so a third flag needs a case here.
bool& flagOf(Screenplay& script, ScriptFlag flag) {
    return flag == ScriptFlag::titlePage ? script.titlePage.enabled : script.showSceneNumbers;
}

// Whether no unit of [from, to) has any of `styles`.
bool coverNone(const QList<StyleRun>& runs, qsizetype from, qsizetype to, quint8 styles) {
    // Stopping early relies on the runs being sorted by start. Ranges are half open: a run over
    // [3, 5) does not touch the range [5, 8), since 3 + 2 is not greater than 5.
    for (const StyleRun& r : runs) {
        if (r.start >= to)
            break;
        if (r.start + r.length > from && (r.styles & styles))
            return false;
    }
    return true;
}

// The paragraph at the position keeps its id and marks and the text before the offset. The first
// piece is added to that, further pieces become new paragraphs, and the last of them takes the
// text that stood behind the offset. Inserting the pieces "x" and "y" at offset 2 of "HELLO" gives
// "HEx" and "yLLO".
StepResult applyInsert(const Insert& step, Screenplay& script, qsizetype hint) {
    QList<ScriptLine>& lines = script.lines;
    const qsizetype index = indexOfParagraph(lines, step.at.paragraph, hint);
    if (index < 0)
        return failed(unknown(step.at.paragraph));
    const QString& text = lines[index].text;
    const qsizetype at = step.at.offset;
    if (!fits(text, at))
        return failed(u"offset %1 is no place in a text of %2"_s.arg(at).arg(text.size()));
    const QList<ScriptLine>& pieces = step.slice.pieces;
    if (pieces.isEmpty())
        return failed(u"a slice without pieces"_s);
    for (const ScriptLine& piece : pieces) {
        if (containsNewline(piece.text))
            return failed(u"a newline inside a paragraph"_s);
        if (!StyleRuns::valid(piece.styles, piece.text.size()))
            return failed(u"styles outside the inserted text"_s);
    }
    // Breaks lie between pieces, so a single piece adds no paragraph. One empty piece changes
    // nothing, while two empty pieces still split the paragraph.
    const qsizetype breaks = pieces.size() - 1;
    if (breaks == 0 && pieces[0].text.isEmpty())
        return unchanged();
    if (breaks > 0) {
        QSet<quint32> fresh;
        // Starts at the second piece: the first gives just its text and styles to a paragraph that
        // exists, so its id and marks play no part.
        for (qsizetype k = 1; k <= breaks; ++k) {
            const ScriptLine& piece = pieces[k];
            if (piece.id == ParagraphId::none || fresh.contains(quint32(piece.id)))
                return failed(u"a new paragraph needs an id of its own"_s);
            if (!marksFit(piece))
                return failed(u"marks the new paragraph's element cannot carry"_s);
            fresh.insert(quint32(piece.id));
        }
        // Ids have to stay unique in the script, because steps find their paragraph by id and the
        // search stops at the first match.
        for (const ScriptLine& line : std::as_const(lines)) {
            if (fresh.contains(quint32(line.id)))
                return failed(u"paragraph %1 is there already"_s.arg(quint32(line.id)));
        }
    }

    // The record holds the styles in normalised form, just as they go into the script. Normalising
    // waits until the styles have been found valid.
    Insert done{step.at, {pieces}};
    for (ScriptLine& piece : done.slice.pieces)
        piece.styles = StyleRuns::normalised(std::move(piece.styles), piece.text.size());
    ScriptLine& line = lines[index];
    // Both sides of the styles are cut out while the text still has its old length. Joining them
    // again takes the length of the text on the left, by which the runs on the right have to
    // shift.
    const QList<StyleRun> before = StyleRuns::slice(line.styles, 0, at);
    const QList<StyleRun> after = StyleRuns::slice(line.styles, at, text.size() - at);
    const ScriptLine& first = done.slice.pieces[0];
    if (breaks == 0) {
        line.styles = StyleRuns::joined(StyleRuns::joined(before, at, first.styles),
                                        at + first.text.size(), after);
        line.text.insert(at, first.text);
        return applied(std::move(done), index, 1, 1);
    }
    // Has to be taken before the truncation below, which drops it from the paragraph.
    const QString tail = line.text.mid(at);
    line.text.truncate(at);
    line.text += first.text;
    line.styles = StyleRuns::joined(before, at, first.styles);
    // Works on a copy, so the record's last piece stays without the tail. inverted() takes that
    // piece's length as the end of the inserted stretch; with the tail in it, undo would delete
    // text that was there before.
    QList<ScriptLine> added = done.slice.pieces.mid(1);
    ScriptLine& last = added.last();
    last.styles = StyleRuns::joined(last.styles, last.text.size(), after);
    last.text += tail;
    // Makes room for the new paragraphs in one go and fills the places after. The list may
    // reallocate here, so `line` and `text`, which refer into it, must not be used from this point
    // on.
    lines.insert(index + 1, breaks, ScriptLine{});
    for (qsizetype k = 0; k < breaks; ++k)
        lines[index + 1 + k] = std::move(added[k]);
    return applied(std::move(done), index, 1, breaks + 1);
}

// Takes out a range that may span paragraphs and keeps it as a slice for undo. The first paragraph
// survives with its id and marks and gains what is left of the last one. From offset 2 of "HELLO"
// to offset 3 of "WORLD" leaves "HELD", and the removed pieces are "LLO" and "WOR".
StepResult applyDelete(const Delete& step, Screenplay& script, qsizetype hint) {
    QList<ScriptLine>& lines = script.lines;
    const qsizetype first = indexOfParagraph(lines, step.from.paragraph, hint);
    if (first < 0)
        return failed(unknown(step.from.paragraph));
    qsizetype last = first;
    if (step.to.paragraph != step.from.paragraph) {
        last = -1;
        // Looks forward only, so an end that stands before the start is reported as a failure and
        // not taken as a reversed range.
        for (qsizetype i = first + 1; i < lines.size(); ++i) {
            if (lines[i].id == step.to.paragraph) {
                last = i;
                break;
            }
        }
        if (last < 0)
            return failed(u"no paragraph %1 after paragraph %2"_s.arg(quint32(step.to.paragraph))
                              .arg(quint32(step.from.paragraph)));
    }
    const qsizetype from = step.from.offset;
    const qsizetype to = step.to.offset;
    if (!fits(lines[first].text, from) || !fits(lines[last].text, to))
        return failed(u"an end of the range is no place in its paragraph"_s);
    if (first == last && to < from)
        return failed(u"the range ends before it starts"_s);
    // This holds within one paragraph only. From the end of one paragraph to the start of the next
    // no character is removed, but the break is, and that joins the two.
    if (first == last && to == from)
        return unchanged();

    Delete done{step.from, step.to, {}};
    ScriptLine& line = lines[first];
    const QList<StyleRun> before = StyleRuns::slice(line.styles, 0, from);
    if (first == last) {
        ScriptLine piece;
        piece.text = line.text.mid(from, to - from);
        piece.styles = StyleRuns::slice(line.styles, from, to - from);
        done.removed.pieces = {std::move(piece)};
        line.styles = StyleRuns::joined(before, from,
                                        StyleRuns::slice(line.styles, to, line.text.size() - to));
        line.text.remove(from, to - from);
        return applied(std::move(done), first, 1, 1);
    }
    QList<ScriptLine>& pieces = done.removed.pieces;
    pieces.clear();
    pieces.reserve(last - first + 1);
    // Text and styles are enough here, as applyInsert ignores the id and marks of a slice's first
    // piece.
    ScriptLine head;
    head.text = line.text.mid(from);
    head.styles = StyleRuns::slice(line.styles, from, line.text.size() - from);
    pieces.append(std::move(head));
    // Paragraphs wholly inside the range are kept with ids and marks, so undo brings them back as
    // the same paragraphs and steps that name them still find them.
    for (qsizetype i = first + 1; i < last; ++i)
        pieces.append(lines[i]);
    const ScriptLine& end = lines[last];
    // Copies the whole last paragraph first, to keep its id and marks, and then cuts the text to
    // the removed part. On undo the insert appends the remaining text to this piece, which
    // restores the paragraph.
    ScriptLine tail = end;
    tail.text = end.text.left(to);
    tail.styles = StyleRuns::slice(end.styles, 0, to);
    // `end` refers into the list, so what remains of the last paragraph has to be read here, ahead
    // of the removal below. The surviving paragraph's own marks stay as they are; those of the
    // last one live on in the record alone.
    line.styles =
        StyleRuns::joined(before, from, StyleRuns::slice(end.styles, to, end.text.size() - to));
    line.text.truncate(from);
    line.text += QStringView(end.text).sliced(to);
    pieces.append(std::move(tail));
    lines.remove(first + 1, last - first);
    return applied(std::move(done), first, last - first + 1, 1);
}

// Moves the paragraphs from `first` to `last` behind `after`, or to the top if that is none. The
// block keeps its order and its ids; nothing in the paragraphs themselves changes.
StepResult applyMove(const Move& step, Screenplay& script, qsizetype hint) {
    QList<ScriptLine>& lines = script.lines;
    const qsizetype first = indexOfParagraph(lines, step.first, hint);
    if (first < 0)
        return failed(unknown(step.first));
    // Searching from `first` finds a near end quickly. A missing paragraph gives -1, which is
    // below `first`, so the one test covers both a missing and a misplaced end.
    const qsizetype last = indexOfParagraph(lines, step.last, first);
    if (last < first)
        return failed(u"paragraph %1 does not follow paragraph %2"_s.arg(quint32(step.last))
                          .arg(quint32(step.first)));
    // Stands for the place before the first paragraph: with -1 the formula below gives 0.
    qsizetype after = -1;
    if (step.after != ParagraphId::none) {
        after = indexOfParagraph(lines, step.after, first);
        if (after < 0)
            return failed(unknown(step.after));
        if (after >= first && after <= last)
            return failed(u"paragraphs cannot move among themselves"_s);
    }
    // Where the block starts once moved, in the indices from before.
    const qsizetype count = last - first + 1;
    // When the target lies behind the block, the block's own removal shifts it down by `count`.
    // Moving 1 to 2 behind paragraph 4 gives 4 - 2 + 1 = 3, so the block ends up at 3 and 4. A
    // target directly before the block gives `first` again, which is no change.
    const qsizetype to = after < first ? after + 1 : after - count + 1;
    if (to == first)
        return unchanged();
    Move done = step;
    // The neighbour is noted before the rotation, while it still stands before the block. It is
    // what the inverse moves the block behind; none means that the block was at the top.
    done.from = first > 0 ? lines[first - 1].id : ParagraphId::none;
    // The stretch to refresh covers the old and the new place. Moving 1 to 2 so that it starts at
    // 3 gives low 1 and high 4, four paragraphs in all.
    const qsizetype low = std::min(first, to);
    const qsizetype high = std::max(last, to + count - 1);
    // A rotation of the stretch both places span: what lies between slides over.
    if (to < first)
        std::rotate(lines.begin() + to, lines.begin() + first, lines.begin() + last + 1);
    else
        std::rotate(lines.begin() + first, lines.begin() + last + 1, lines.begin() + to + count);
    return applied(std::move(done), low, high - low + 1, high - low + 1);
}

// The line of a step on one paragraph, or a failure.
template <class Change>
StepResult onParagraph(Screenplay& script, ParagraphId id, qsizetype hint, Change change) {
    // Shared by the steps that alter a single paragraph: it finds the line, lets `change` test and
    // alter it, and passes a failure or a lack of change through untouched.
    const qsizetype index = indexOfParagraph(script.lines, id, hint);
    if (index < 0)
        return failed(unknown(id));
    StepResult result = change(script.lines[index]);
    if (result.status == StepResult::applied) {
        // The change itself does not know the index and reports -1, 0, 0; the real place is filled
        // in here.
        result.first = index;
        result.removed = result.added = 1;
    }
    return result;
}

} // namespace

// Finds a paragraph's index by id, or gives -1. The hint affects how soon a unique id is found,
// not the result, so a stale one costs time and nothing else.
qsizetype indexOfParagraph(const QList<ScriptLine>& lines, ParagraphId id, qsizetype hint) {
    if (id == ParagraphId::none)
        return -1;
    const qsizetype n = lines.size();
    // Brings any hint into the list. For an empty list it becomes 0, and the loop below ends
    // without reading a line.
    hint = std::clamp<qsizetype>(hint, 0, std::max<qsizetype>(0, n - 1));
    // Outwards from the hint, both ways at once.
    for (qsizetype d = 0; hint - d >= 0 || hint + d < n; ++d) {
        // The later neighbour is looked at before the earlier one: from hint 5 the order is 5, 6,
        // 4, 7, 3 and so on. The loop runs until both directions have left the list.
        if (hint + d < n && lines[hint + d].id == id)
            return hint + d;
        if (d > 0 && hint - d >= 0 && lines[hint - d].id == id)
            return hint - d;
    }
    return -1;
}

// Makes a single piece, so the text has to be free of newlines or apply() refuses the step. Bits
// outside TextStyle::all are dropped, and an empty text gets no run, which would have no length.
ScriptStep ScriptStep::insertText(ScriptPosition at, const QString& text, quint8 styles) {
    ScriptLine piece;
    piece.text = text;
    if (styles && !text.isEmpty())
        piece.styles = {StyleRun{0, text.size(), quint8(styles & TextStyle::all)}};
    return Insert{at, {{std::move(piece)}}};
}

// Two pieces with no text of their own make one break. The text behind `at` goes to the new
// paragraph with the given id and element, while the text before it stays under the old id. The id
// must not be in use yet.
ScriptStep ScriptStep::split(ScriptPosition at, ParagraphId id, Element element) {
    ScriptLine after{element, QString()};
    after.id = id;
    return Insert{at, {{ScriptLine{}, std::move(after)}}};
}

ScriptStep ScriptStep::deleteRange(ScriptPosition from, ScriptPosition to) {
    return Delete{from, to};
}

// Judges by the step alone, without a script. A false answer does not promise a change: setting a
// value that is already there shows up only when apply() reports unchanged.
bool ScriptStep::isEmpty() const {
    if (const auto* insert = as<Insert>())
        return insert->slice.pieces.size() == 1 && insert->slice.pieces[0].text.isEmpty();
    if (const auto* remove = as<Delete>())
        return remove->from == remove->to;
    if (const auto* style = as<SetStyle>())
        return style->from == style->to;
    return false;
}

// A move counts too: it leaves every paragraph's text alone but alters the order in which the text
// runs.
bool ScriptStep::changesText() const {
    return as<Insert>() || as<Delete>() || as<Move>();
}

// The step itself stays as it is. The result's `done` is the copy to keep for undo, since it holds
// the previous values or removed text that inverted() needs.
StepResult ScriptStep::apply(Screenplay& script, qsizetype hint) const {
    return std::visit(
        Overloaded{
            [&](const Insert& step) { return applyInsert(step, script, hint); },
            [&](const Delete& step) { return applyDelete(step, script, hint); },
            [&](const SetElement& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.element == step.element)
                        return unchanged();
                    // The new element is tried on a copy, so a refusal leaves the line untouched.
                    // Marks it cannot carry have to be cleared by steps of their own beforehand,
                    // as ScriptSteps::setElement does.
                    ScriptLine changed = line;
                    changed.element = step.element;
                    if (!marksFit(changed))
                        return failed(u"the paragraph's marks do not suit the element"_s);
                    SetElement done = step;
                    done.previous = line.element;
                    line.element = step.element;
                    return applied(done, -1, 0, 0);
                });
            },
            [&](const SetDual& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.dualDialogue == step.dual)
                        return unchanged();
                    // Only setting the mark depends on the element; clearing it is allowed on any.
                    if (step.dual && !line.element.holdsDualMark())
                        return failed(u"only a character cue is set beside a speech"_s);
                    line.dualDialogue = step.dual;
                    // No previous value is recorded: the flag differed from step.dual on the way
                    // here, so the old value was its opposite.
                    return applied(step, -1, 0, 0);
                });
            },
            [&](const SetSceneNumber& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.sceneNumber == step.number)
                        return unchanged();
                    // An empty number removes the one there is, and that is allowed whatever the
                    // element.
                    if (!step.number.isEmpty() && (!line.element.holdsSceneNumber() ||
                                                   !ProductionMarks::validSceneNumber(step.number)))
                        return failed(u"no scene number for this paragraph"_s);
                    SetSceneNumber done = step;
                    done.previous = line.sceneNumber;
                    line.sceneNumber = step.number;
                    return applied(done, -1, 0, 0);
                });
            },
            [&](const SetLevel& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.level == step.level)
                        return unchanged();
                    // Level 0 means none and passes on any element; a level above 0 needs an
                    // element that holds one.
                    if (step.level != 0 && (!line.element.holdsLevel() || step.level > 6))
                        return failed(u"only a section has a level, from 1 to 6"_s);
                    SetLevel done = step;
                    done.previous = line.level;
                    line.level = step.level;
                    return applied(done, -1, 0, 0);
                });
            },
            [&](const SetColour& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.colour == step.colour)
                        return unchanged();
                    // As with levels, 0 clears the colour and needs no check.
                    if (step.colour != 0 &&
                        (!line.element.holdsColour() || step.colour > cardColourCount))
                        return failed(u"only a heading or a section has a card colour"_s);
                    SetColour done = step;
                    done.previous = line.colour;
                    line.colour = step.colour;
                    return applied(done, -1, 0, 0);
                });
            },
            [&](const SetCentred& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (line.centred == step.centred)
                        return unchanged();
                    if (step.centred && !line.element.holdsCentredMark())
                        return failed(u"only action is set centred"_s);
                    line.centred = step.centred;
                    return applied(step, -1, 0, 0);
                });
            },
            [&](const SetStyle& step) {
                return onParagraph(script, step.paragraph, hint, [&](ScriptLine& line) {
                    if (!fits(line.text, step.from) || !fits(line.text, step.to) ||
                        step.to < step.from)
                        return failed(u"the range is no place in its paragraph"_s);
                    // Checked before the empty range, so an unknown style bit fails even where
                    // nothing would be restyled.
                    if (step.styles == 0 || (step.styles & ~TextStyle::all))
                        return failed(u"no such emphasis"_s);
                    if (step.from == step.to)
                        return unchanged();
                    // The step has to change every unit of its range, since its inverse simply
                    // flips `set` over the same range. Were a style set over [0, 5) where [2, 3)
                    // already had it, undo would clear it from [2, 3) as well. ScriptSteps::style
                    // cuts a range into pieces that meet this rule.
                    const bool whole = step.set
                                           ? coverNone(line.styles, step.from, step.to, step.styles)
                                           : StyleRuns::coverAll(line.styles, step.from,
                                                                 step.to - step.from, step.styles);
                    if (!whole)
                        return failed(u"the emphasis would not change all of the range"_s);
                    line.styles = StyleRuns::restyled(line.styles, step.from, step.to - step.from,
                                                      step.styles, step.set, line.text.size());
                    return applied(step, -1, 0, 0);
                });
            },
            [&](const SetTitle& step) {
                // The field is checked before it is used to pick a text of the title page.
                if (int(step.field) >= titleFieldCount)
                    return failed(u"no such field of the title page"_s);
                if (!step.styles.isEmpty() && !StyleRuns::valid(step.styles, step.text.size()))
                    return failed(u"the emphasis reaches outside the text"_s);
                QString& text = script.titlePage.text(step.field);
                QList<StyleRun>& styles = script.titlePage.stylesOf(step.field);
                if (text == step.text && styles == step.styles)
                    return unchanged();
                SetTitle done = step;
                // The exchange puts the new value in place and hands the old one to the record.
                // Text and styles change together, because the runs are offsets into that text.
                done.previous = std::exchange(text, step.text);
                done.previousStyles = std::exchange(styles, step.styles);
                return applied(done, -1, 0, 0);
            },
            [&](const SetTitleEntries& step) {
                // The whole list is checked before it replaces the old one, so one bad entry
                // refuses the step and leaves the title page as it was.
                for (const TitleEntry& e : step.entries) {
                    if (Text::trimmed(e.key).isEmpty() || containsNewline(e.key))
                        return failed(u"an entry of the title page without a name"_s);
                    if (!e.styles.isEmpty() && !StyleRuns::valid(e.styles, e.text.size()))
                        return failed(u"the emphasis reaches outside the text"_s);
                }
                QList<TitleEntry>& entries = script.titlePage.others;
                if (entries == step.entries)
                    return unchanged();
                SetTitleEntries done = step;
                done.previous = std::exchange(entries, step.entries);
                return applied(done, -1, 0, 0);
            },
            [&](const SetFlag& step) {
                bool& value = flagOf(script, step.flag);
                if (value == step.value)
                    return unchanged();
                value = step.value;
                return applied(step, -1, 0, 0);
            },
            [&](const Move& step) { return applyMove(step, script, hint); },
        },
        m_kind);
}

// Meant for the step that apply() returned as `done`. One that was not applied still has its
// previous values and removed text at their defaults, and its inverse would put those in.
ScriptStep ScriptStep::inverted() const {
    return std::visit(
        Overloaded{
            [](const Insert& step) -> ScriptStep {
                // With one piece the inserted text lies in the paragraph itself: "abc" put in at 4
                // is deleted from 4 to 7. With more pieces it ends in the last new paragraph,
                // after that piece's own text and before the tail that moved there.
                const QList<ScriptLine>& pieces = step.slice.pieces;
                if (pieces.size() == 1)
                    return Delete{step.at,
                                  {step.at.paragraph, step.at.offset + pieces[0].text.size()}};
                return Delete{step.at, {pieces.last().id, pieces.last().text.size()}};
            },
            [](const Delete& step) -> ScriptStep {
                return Insert{step.from, step.removed};
            },
            [](const SetElement& step) -> ScriptStep {
                // Old and new value change places, so the inverse can be inverted again without
                // being applied first. The other steps that hold a previous value do the same.
                return SetElement{step.paragraph, step.previous, step.element};
            },
            [](const SetDual& step) -> ScriptStep {
                return SetDual{step.paragraph, !step.dual};
            },
            [](const SetSceneNumber& step) -> ScriptStep {
                return SetSceneNumber{step.paragraph, step.previous, step.number};
            },
            [](const SetStyle& step) -> ScriptStep {
                return SetStyle{step.paragraph, step.from, step.to, step.styles, !step.set};
            },
            [](const SetLevel& step) -> ScriptStep {
                return SetLevel{step.paragraph, step.previous, step.level};
            },
            [](const SetCentred& step) -> ScriptStep {
                return SetCentred{step.paragraph, !step.centred};
            },
            [](const SetColour& step) -> ScriptStep {
                return SetColour{step.paragraph, step.previous, step.colour};
            },
            [](const SetTitle& step) -> ScriptStep {
                return SetTitle{step.field, step.previous, step.previousStyles, step.text,
                                step.styles};
            },
            [](const SetTitleEntries& step) -> ScriptStep {
                return SetTitleEntries{step.previous, step.entries};
            },
            [](const SetFlag& step) -> ScriptStep {
                return SetFlag{step.flag, !step.value};
            },
            [](const Move& step) -> ScriptStep {
                // The last two values change places: the block goes back behind its former
                // neighbour, and the place it leaves becomes the new `from`.
                return Move{step.first, step.last, step.from, step.after};
            },
        },
        m_kind);
}

// Says where a position stands after this step. `assoc` decides for a position exactly at an
// insert: below 0 it stays before the new text, otherwise it goes behind it. The result also tells
// whether the place itself was deleted, and whether it lay in a deleted range or at its edge.
MappedPosition ScriptStep::map(ScriptPosition position, int assoc) const {
    if (const auto* insert = as<Insert>()) {
        const ScriptPosition at = insert->at;
        if (position.paragraph != at.paragraph || position.offset < at.offset ||
            (position.offset == at.offset && assoc < 0))
            return {position};
        const QList<ScriptLine>& pieces = insert->slice.pieces;
        if (pieces.size() == 1)
            return {{at.paragraph, position.offset + pieces[0].text.size()}};
        // The position moved along with the tail into the last new paragraph. With an insert at 3
        // whose last piece is 2 long, offset 5 becomes 5 - 3 + 2 = 4 there.
        return {{pieces.last().id, position.offset - at.offset + pieces.last().text.size()}};
    }
    if (const auto* remove = as<Delete>()) {
        const ScriptPosition from = remove->from;
        const ScriptPosition to = remove->to;
        const qsizetype offset = position.offset;
        // A position at the start of the range survives, but counts as touched; one further ahead
        // is neither deleted nor touched.
        if (position.paragraph == from.paragraph && offset <= from.offset)
            return {position, false, offset == from.offset};
        if (position.paragraph == to.paragraph) {
            // After the start in the same paragraph, or anywhere in the last one.
            if (offset >= to.offset) {
                // For a delete from 2 to 5 in one paragraph, offset 7 becomes 4, and offset 5
                // becomes 2 and counts as touched. Offset 3 lies inside, so it falls to 2 and
                // counts as deleted.
                return {
                    {from.paragraph, from.offset + offset - to.offset}, false, offset == to.offset};
            }
            return {from, true, true};
        }
        // Reached only if the range ends in another paragraph, so everything behind the start in
        // this one is gone.
        if (position.paragraph == from.paragraph)
            return {from, true, true};
        const QList<ScriptLine>& pieces = remove->removed.pieces;
        // The paragraphs in between are known from the removed slice alone, which apply() fills
        // in. The first and last pieces are left out, as the tests above deal with them.
        for (qsizetype k = 1; k + 1 < pieces.size(); ++k) {
            if (pieces[k].id == position.paragraph)
                return {from, true, true};
        }
        return {position};
    }
    // The other kinds need no mapping: marks and styles move no text, and a moved paragraph takes
    // its id along.
    return {position};
}

// Rewrites a step so that it holds after the steps in `mapping`, or gives nothing if its target is
// gone. Previous values and removed text are left out of the new step, as the script may hold
// something else by now; apply() records them afresh.
std::optional<ScriptStep> ScriptStep::mapped(const StepMapping& mapping) const {
    // A step on a paragraph as a whole holds while the paragraph does (a join takes it).
    auto paragraph = [&](ParagraphId id) {
        // The start of the paragraph is mapped with -1, so a split at offset 0 leaves it under its
        // old id. After a join with the paragraph before, it maps into that one, and the ids no
        // longer agree.
        return mapping.map({id, 0}, -1).position.paragraph == id;
    };
    return std::visit(
        Overloaded{
            [&](const Insert& step) -> std::optional<ScriptStep> {
                // With 1, text that another step put at the same place comes first and this insert
                // follows it.
                const MappedPosition at = mapping.map(step.at, 1);
                if (at.deleted)
                    return std::nullopt;
                return Insert{at.position, step.slice};
            },
            [&](const Delete& step) -> std::optional<ScriptStep> {
                // The ends lean inwards, so text put in at either edge is spared, while text put
                // inside goes too. For a delete from 2 to 5, one character inserted at 2 gives 3
                // to 6, and one inserted at 3 gives 2 to 6.
                const MappedPosition from = mapping.map(step.from, 1);
                const MappedPosition to = mapping.map(step.to, -1);
                // Both ends fell into one deleted range, so nothing of this one is left. If other
                // steps took just a part, the rest is still deleted.
                if (from.deleted && to.deleted && from.position == to.position)
                    return std::nullopt;
                return Delete{from.position, to.position};
            },
            [&](const SetStyle& step) -> std::optional<ScriptStep> {
                const ScriptPosition from = mapping.map({step.paragraph, step.from}, 1).position;
                const ScriptPosition to = mapping.map({step.paragraph, step.to}, -1).position;
                // A break put inside the range leaves it in two paragraphs: no longer one step.
                if (from.paragraph != to.paragraph || from.offset >= to.offset)
                    return std::nullopt;
                // Uses the mapped paragraph's id, so the styling follows its text when a join or a
                // split has put it into another paragraph.
                return SetStyle{from.paragraph, from.offset, to.offset, step.styles, step.set};
            },
            [&](const SetElement& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return SetElement{step.paragraph, step.element};
            },
            [&](const SetDual& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return step;
            },
            [&](const SetSceneNumber& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return SetSceneNumber{step.paragraph, step.number};
            },
            [&](const SetLevel& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return SetLevel{step.paragraph, step.level};
            },
            [&](const SetCentred& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return step;
            },
            [&](const SetColour& step) -> std::optional<ScriptStep> {
                if (!paragraph(step.paragraph))
                    return std::nullopt;
                return SetColour{step.paragraph, step.colour};
            },
            [&](const SetTitle& step) -> std::optional<ScriptStep> {
                // The title page and the flags have no positions that text edits could shift, so
                // these steps hold in any case.
                return SetTitle{step.field, step.text, step.styles};
            },
            [&](const SetTitleEntries& step) -> std::optional<ScriptStep> {
                return SetTitleEntries{step.entries};
            },
            [&](const SetFlag& step) -> std::optional<ScriptStep> { return step; },
            [&](const Move& step) -> std::optional<ScriptStep> {
                // The paragraphs must all be there still; whether they still run from first
                // to last is found when it is applied.
                if (!paragraph(step.first) || !paragraph(step.last) ||
                    (step.after != ParagraphId::none && !paragraph(step.after)))
                    return std::nullopt;
                return Move{step.first, step.last, step.after};
            },
        },
        m_kind);
}

// `mirrors` is the index of an earlier step that `done` undoes, or a negative number for none. The
// link is kept at the earlier step: if step 2 undoes step 0, then m_mirror[0] becomes 2. Both
// lists grow together, so an index means the same step in each.
void StepMapping::append(const ScriptStep& done, qsizetype mirrors) {
    if (mirrors >= 0 && mirrors < m_mirror.size())
        m_mirror[mirrors] = m_steps.size();
    m_steps.append(done);
    m_mirror.append(-1);
}

// Takes the position through the steps from oldest to newest, each working on the result of the
// one before.
MappedPosition StepMapping::map(ScriptPosition position, int assoc) const {
    bool deleted = false;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        const MappedPosition mapped = m_steps[i].map(position, assoc);
        // An unmirrored step holds -1, which is not above any index. Without this jump, a position
        // inside text that was deleted and then restored would stay at the start of that text.
        if (mapped.touched && m_mirror[i] > i) {
            // What this step took, its mirror puts back: the position is where it was, and the
            // steps between (undone by then) are passed over.
            i = m_mirror[i];
            continue;
        }
        position = mapped.position;
        // Once a step has deleted the place for good, later steps do not take that back. A
        // deletion that is passed over through its mirror does not get here.
        deleted = deleted || mapped.deleted;
    }
    return {position, deleted, false};
}

namespace ScriptSteps {

// Runs the steps in order, each on the script as the ones before left it. `applied` is told of
// each change, including those that take back a failed list, so a view that follows it stays in
// step with the script.
AppliedSteps apply(Screenplay& script, const QList<ScriptStep>& steps,
                   const std::function<void(const StepResult&)>& applied, qsizetype hint) {
    AppliedSteps outcome;
    for (const ScriptStep& step : steps) {
        StepResult result = step.apply(script, hint);
        // An unchanged step is left out of `done`: undoing it would alter something that it did
        // not do.
        if (result.status == StepResult::unchanged)
            continue;
        if (result.status == StepResult::failed) {
            outcome.ok = false;
            outcome.failure = result.failure;
            break;
        }
        // The next step is likely to be near, so its search starts here. A step on the title page
        // gives -1 and leaves the hint alone.
        if (result.first >= 0)
            hint = result.first;
        // Has to come before the append below, which moves the step out of the result.
        if (applied)
            applied(result);
        outcome.done.append(std::move(result.done));
    }
    outcome.hint = hint;
    if (outcome.ok)
        return outcome;
    // All or none: what was done is undone, newest first.
    for (qsizetype i = outcome.done.size() - 1; i >= 0; --i) {
        // Each inverse meets the script just as its step left it, because newer steps have been
        // undone already. That is why it is expected to apply.
        StepResult back = outcome.done[i].inverted().apply(script, hint);
        Q_ASSERT(back.status == StepResult::applied);
        if (back.first >= 0)
            hint = back.first;
        if (applied)
            applied(back);
    }
    // After a failure the caller finds no done steps, as there is nothing to undo, but still has
    // the reason in `failure`.
    outcome.done.clear();
    return outcome;
}

// Deletes the break alone, from the end of one paragraph to the start of the next. The joined
// paragraph keeps the first one's id, element and marks. With an unknown id or no paragraph behind
// it there is nothing to join, and the list is empty.
QList<ScriptStep> join(const QList<ScriptLine>& lines, ParagraphId first) {
    const qsizetype index = indexOfParagraph(lines, first);
    if (index < 0 || index + 1 >= lines.size())
        return {};
    return {ScriptStep::deleteRange({first, lines[index].text.size()}, {lines[index + 1].id, 0})};
}

// Clears the marks that the new element cannot hold, then changes the element. The order matters,
// as apply() refuses an element that does not suit the marks still there.
QList<ScriptStep> setElement(const QList<ScriptLine>& lines, ParagraphId id, Element element) {
    const qsizetype index = indexOfParagraph(lines, id);
    if (index < 0)
        return {ScriptStep::SetElement{id, element}}; // fails, as a step for a stranger should
    const ScriptLine& line = lines[index];
    QList<ScriptStep> steps;
    if (line.dualDialogue && !element.holdsDualMark())
        steps.append(ScriptStep::SetDual{id, false});
    if (!line.sceneNumber.isEmpty() && !element.holdsSceneNumber())
        steps.append(ScriptStep::SetSceneNumber{id, QString()});
    if (line.level != 0 && !element.holdsLevel())
        steps.append(ScriptStep::SetLevel{id, 0});
    if (line.centred && !element.holdsCentredMark())
        steps.append(ScriptStep::SetCentred{id, false});
    if (line.colour != 0 && !element.holdsColour())
        steps.append(ScriptStep::SetColour{id, 0});
    // Added even if the element is the same already; applying it then reports unchanged and leaves
    // no trace.
    steps.append(ScriptStep::SetElement{id, element});
    return steps;
}

// Takes indices, both ends included, and clips them to the list. A paragraph that has the wanted
// element and no unsuitable marks gets no step.
QList<ScriptStep> changeElement(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                                Element element) {
    QList<ScriptStep> steps;
    for (qsizetype i = std::max<qsizetype>(first, 0); i <= last && i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        // A paragraph that opens like a heading stays one, and keeps the number it has.
        const Element wanted = Element::inferred(line.text, element);
        if (line.dualDialogue && !wanted.holdsDualMark())
            steps.append(ScriptStep::SetDual{line.id, false});
        if (!line.sceneNumber.isEmpty() && !wanted.holdsSceneNumber())
            steps.append(ScriptStep::SetSceneNumber{line.id, QString()});
        if (line.level != 0 && !element.holdsLevel())
            steps.append(ScriptStep::SetLevel{line.id, 0});
        if (line.centred && !element.holdsCentredMark())
            steps.append(ScriptStep::SetCentred{line.id, false});
        if (line.colour != 0 && !wanted.holdsColour())
            steps.append(ScriptStep::SetColour{line.id, 0});
        if (wanted != line.element)
            steps.append(ScriptStep::SetElement{line.id, wanted});
    }
    return steps;
}

// Breaks a range into steps for one paragraph, one style bit and one stretch each, as SetStyle
// refuses a range where part is already as wanted. The steps change no text, so offsets worked out
// now still hold when the later ones are applied.
QList<ScriptStep> style(const QList<ScriptLine>& lines, ScriptPosition from, ScriptPosition to,
                        quint8 styles, bool set) {
    const qsizetype first = indexOfParagraph(lines, from.paragraph);
    const qsizetype last = indexOfParagraph(lines, to.paragraph, first);
    // A paragraph that is missing gives -1, so this also covers unknown ids as well as a range
    // whose ends are the wrong way round.
    if (first < 0 || last < first)
        return {};
    QList<ScriptStep> steps;
    for (qsizetype i = first; i <= last; ++i) {
        const ScriptLine& line = lines[i];
        // Only the outer paragraphs are cut by the given offsets; those between are covered from
        // end to end. Empty paragraphs get no step.
        const qsizetype start = i == first ? from.offset : 0;
        const qsizetype end = i == last ? to.offset : line.text.size();
        if (end <= start)
            continue;
        // Each bit has stretches of its own, since one style may cover part of the range and
        // another all of it. The loop stops at the first bit that is not in TextStyle::all.
        for (quint8 bit = 1; bit & TextStyle::all; bit <<= 1) {
            if (!(styles & bit))
                continue;
            // The stretches of [start, end) whose units lack the bit (to set) or have it (to
            // clear), from the pieces between the runs' ends.
            qsizetype open = -1;
            // Told from which offset on the text has the bit or lacks it, this opens a stretch
            // where a change is due and closes it where none is. Setting a bit over [0, 10) where
            // [3, 5) has it gives the calls (0, no), (3, yes), (5, no) and (10, yes), and so the
            // steps [0, 3) and [5, 10).
            auto piece = [&](qsizetype at, bool has) {
                if (has != set) {
                    if (open < 0)
                        open = at;
                } else if (open >= 0) {
                    steps.append(ScriptStep::SetStyle{line.id, open, at, bit, set});
                    open = -1;
                }
            };
            qsizetype at = start;
            for (const StyleRun& r : line.styles) {
                // Runs are clipped to the range, and one that falls outside it has no length left
                // and is skipped.
                const qsizetype rStart = std::max(r.start, start);
                const qsizetype rEnd = std::min(r.start + r.length, end);
                if (rEnd <= rStart)
                    continue;
                // Between two runs there is no style, so the gap counts as lacking the bit.
                if (rStart > at)
                    piece(at, false);
                piece(rStart, r.styles & bit);
                at = rEnd;
            }
            if (at < end)
                piece(at, false);
            piece(end, set); // closes what is open
        }
    }
    return steps;
}

// `before` is an index in the list as it stands, and the list's size means the end. Any value from
// `first` to `last` + 1 would leave the block where it is, so there is no step for it.
std::optional<ScriptStep> move(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                               qsizetype before) {
    if (first < 0 || last < first || last >= lines.size() || before < 0 || before > lines.size() ||
        (before >= first && before <= last + 1))
        return std::nullopt;
    // The target is named by the paragraph ahead of it, not by index, so the step can still be
    // mapped after other edits have shifted the indices.
    const ParagraphId after = before > 0 ? lines[before - 1].id : ParagraphId::none;
    return ScriptStep::Move{lines[first].id, lines[last].id, after};
}

// Omission is a style over the text, so this restyles the paragraphs from the first one's start to
// the last one's end. Indices are clipped to the list; an empty list makes `last` -1 and gives no
// steps.
QList<ScriptStep> omitParagraphs(const QList<ScriptLine>& lines, qsizetype first, qsizetype last,
                                 bool omit) {
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, lines.size() - 1);
    if (first > last)
        return {};
    return style(lines, {lines[first].id, 0}, {lines[last].id, lines[last].text.size()},
                 TextStyle::omitted, omit);
}

// Compares two title pages and gives the steps that turn `from` into `to`, touching only what
// differs. A field's text and styles go in one step, as the runs belong to that text; the other
// entries are replaced as a whole list.
QList<ScriptStep> titlePage(const TitlePage& from, const TitlePage& to) {
    QList<ScriptStep> steps;
    for (int f = 0; f < titleFieldCount; ++f) {
        const auto field = TitleField(f);
        if (from.text(field) != to.text(field) || from.stylesOf(field) != to.stylesOf(field))
            steps.append(ScriptStep::SetTitle{field, to.text(field), to.stylesOf(field)});
    }
    if (from.others != to.others)
        steps.append(ScriptStep::SetTitleEntries{to.others});
    if (from.enabled != to.enabled)
        steps.append(ScriptStep::SetFlag{ScriptFlag::titlePage, to.enabled});
    return steps;
}

// Joins two steps done one after the other into one that can be undone at once, or gives nothing
// if they do not meet. Both must be inserts or both deletes, and each must stay within one
// paragraph.
std::optional<ScriptStep> merged(const ScriptStep& first, const ScriptStep& second) {
    const auto* a = first.as<ScriptStep::Insert>();
    const auto* b = second.as<ScriptStep::Insert>();
    if (a && b) {
        if (a->slice.pieces.size() != 1 || b->slice.pieces.size() != 1)
            return std::nullopt;
        const ScriptLine& x = a->slice.pieces[0];
        const ScriptLine& y = b->slice.pieces[0];
        // The second insert has to start where the first ended: "ab" at 3 and then "c" at 5 become
        // "abc" at 3.
        if (b->at != ScriptPosition{a->at.paragraph, a->at.offset + x.text.size()})
            return std::nullopt;
        ScriptLine piece;
        piece.text = x.text + y.text;
        piece.styles = StyleRuns::joined(x.styles, x.text.size(), y.styles);
        return ScriptStep::Insert{a->at, {{std::move(piece)}}};
    }
    const auto* c = first.as<ScriptStep::Delete>();
    const auto* d = second.as<ScriptStep::Delete>();
    // One removed piece shows that the delete was applied and lay within a single paragraph. An
    // unapplied one holds no pieces and is not merged.
    if (!c || !d || c->removed.pieces.size() != 1 || d->removed.pieces.size() != 1 ||
        c->from.paragraph != d->from.paragraph)
        return std::nullopt;
    const ScriptLine& x = c->removed.pieces[0];
    const ScriptLine& y = d->removed.pieces[0];
    ScriptLine piece;
    // Deleting 4 to 5 and then 3 to 4 gives one delete from 3 to 5, with the second text put
    // first.
    if (d->to == c->from) {
        // Backspace after backspace: the second took what stood before the first.
        piece.text = y.text + x.text;
        piece.styles = StyleRuns::joined(y.styles, y.text.size(), x.styles);
        return ScriptStep::Delete{d->from, c->to, {{std::move(piece)}}};
    }
    if (d->from == c->from) {
        // Delete after delete: the second took what followed the first.
        piece.text = x.text + y.text;
        piece.styles = StyleRuns::joined(x.styles, x.text.size(), y.styles);
        // The second step's offsets count in the text that the first had already shortened.
        // Deleting 4 to 5 twice took units 4 and 5 of the old text, so the end becomes 5 + 1 = 6.
        const ScriptPosition to{c->to.paragraph, c->to.offset + y.text.size()};
        return ScriptStep::Delete{c->from, to, {{std::move(piece)}}};
    }
    return std::nullopt;
}

// After an insert the caret goes behind the new text, which for a split is the start of the new
// paragraph; after a delete it goes where the range began. Other steps give a default position.
ScriptPosition caretAfter(const ScriptStep& done) {
    if (const auto* insert = done.as<ScriptStep::Insert>())
        return done.map(insert->at, 1).position;
    if (const auto* remove = done.as<ScriptStep::Delete>())
        return remove->from;
    return {};
}

// Tells whether an edit starts at the caret, so that it may carry on from the one before. A delete
// counts from either side: its start is at the caret when deleting forwards, its end when deleting
// backwards.
bool continuesAt(const ScriptStep& step, ScriptPosition caret) {
    if (caret.paragraph == ParagraphId::none)
        return false;
    if (const auto* insert = step.as<ScriptStep::Insert>())
        return insert->at == caret;
    if (const auto* remove = step.as<ScriptStep::Delete>())
        return remove->from == caret || remove->to == caret;
    return false;
}

} // namespace ScriptSteps
