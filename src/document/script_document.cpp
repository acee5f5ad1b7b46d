#include "document/script_document.h"

#include "base/safe_file.h"
#include "document/document_prompter.h"
#include "document/document_set.h"
#include "document/file_safety.h"
#include "formats/file_formats.h"
#include "model/style_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaMethod>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

const FileFormat& pdfFormat() {
    return *Formats::forExtension(u"pdf");
}

// A paragraph holds no newline character: one in a replacement is a space.
QString spaced(QString text) {
    for (QChar& c : text) {
        if (isNewline(c.unicode()))
            c = u' ';
    }
    return text;
}

// A reason from SafeFile ("it is not a regular file") as a sentence of its own.
QString sentence(const QString& reason) {
    if (reason.isEmpty())
        return reason;
    return reason.front().toUpper() + reason.mid(1) + u'.';
}

QDateTime modified(const QString& path) {
    return SafeFile::lastModified(path);
}

} // namespace

// One user action made of steps. It holds the steps as done, each with what it replaced, so
// undo applies their inverses newest first and redo the steps again: the same paragraphs, the
// same ids. Consecutive keystrokes join it while they go on where it left off.
class ScriptDocument::StepCommand : public QUndoCommand {
public:
    StepCommand(ScriptDocument* document, const QString& name, QList<ScriptStep> done,
                ScriptRange before, ScriptRange after, ChangeOrigin origin,
                bool redoKeepsSelection = false)
        : m_document(document)
        , m_done(std::move(done))
        , m_before(before)
        , m_after(after)
        , m_origin(origin)
        , m_redoKeepsSelection(redoKeepsSelection) {
        setText(name);
    }

    // Where its typing left the caret, for the next keystroke to go on from: after its last
    // change of text (an element the typing changed on the way counts for nothing here).
    ScriptPosition caret() const {
        for (qsizetype i = m_done.size() - 1; i >= 0; --i) {
            if (m_done[i].changesText())
                return ScriptSteps::caretAfter(m_done[i]);
        }
        return {};
    }

    HistoryEntry entry() const { return {text(), m_before, m_after, m_origin}; }

    // Keystrokes in a row become one step, so undoing a long run is one change for the views.
    void extend(const QList<ScriptStep>& done, ScriptRange after) {
        for (const ScriptStep& step : done) {
            if (auto one = ScriptSteps::merged(m_done.last(), step))
                m_done.last() = std::move(*one);
            else
                m_done.append(step);
        }
        m_after = after;
    }

    void undo() override {
        if (!m_document)
            return;
        QList<ScriptStep> back;
        back.reserve(m_done.size());
        for (qsizetype i = m_done.size() - 1; i >= 0; --i)
            back.append(m_done[i].inverted());
        if (m_redoKeepsSelection)
            m_after = m_document->rangeOf(m_document->m_viewSelection);
        m_document->run(back, m_after, m_before);
    }

    void redo() override {
        if (m_first) {
            m_first = false; // applied already when it was made
            return;
        }
        if (m_document)
            m_document->run(m_done, m_before, m_after);
    }

private:
    QPointer<ScriptDocument> m_document;
    QList<ScriptStep> m_done;
    ScriptRange m_before;
    ScriptRange m_after;
    ChangeOrigin m_origin;
    bool m_redoKeepsSelection;
    bool m_first = true;
};

ScriptDocument::ScriptDocument(QObject* parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
    , m_files(new FileSafety(this)) {
    connect(m_files, &FileSafety::externalChangeConflict, this,
            &ScriptDocument::externalChangeConflict);
    connect(m_files, &FileSafety::externalChangeUnreadable, this,
            &ScriptDocument::externalChangeUnreadable);
    connect(m_files, &FileSafety::autosaveFailed, this, &ScriptDocument::autosaveFailed);
    numberLines();
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &ScriptDocument::noteEditedState);
    connect(m_undoStack, &QUndoStack::indexChanged, this, [this] {
        // Anything but a new text step (an undo, a redo, a title page edit) ends the text's
        // current step, so later typing is not merged into a step from before it.
        if (!m_pushingTextStep)
            sealHistory();
        noteEditedState();
        m_files->scheduleAutosave();
    });
    // "Don't Save" holds for the content it was said about, not for later edits.
    connect(this, &ScriptDocument::scriptChanged, this, [this] {
        m_discardOnClose = false;
        m_files->contentChanged();
    });
}

ScriptDocument::~ScriptDocument() = default;

// --- Observable state ------------------------------------------------------------------------

void ScriptDocument::setActiveElement(Element element) {
    if (element == m_activeElement)
        return;
    m_activeElement = element;
    emit activeElementChanged(element);
}

void ScriptDocument::setShowTitle(bool show) {
    if (show == m_showTitle)
        return;
    m_showTitle = show;
    emit showTitleChanged(show);
}

void ScriptDocument::setProblem(const std::optional<QString>& problem, const FileFormat* format) {
    if (!format)
        format = &pdfFormat();
    if (problem == m_problem && (!problem || format == m_problemFormat))
        return;
    m_problem = problem;
    m_problemFormat = format;
    emit problemChanged();
}

QString ScriptDocument::problemTitle() const {
    return (m_problemFormat ? *m_problemFormat : pdfFormat()).failureTitle;
}

// --- Editing ---------------------------------------------------------------------------------

void ScriptDocument::updateLines(const QList<ScriptLine>& lines) {
    if (lines == m_script.lines)
        return;
    if (store(LineChange{0, m_script.lines.size(), lines}))
        changeDone();
}

void ScriptDocument::replaceLines(qsizetype first, qsizetype removed,
                                  const QList<ScriptLine>& added) {
    if (store(LineChange{first, removed, added}))
        changeDone();
}

bool ScriptDocument::store(const LineChange& change) {
    QList<ScriptLine>& lines = m_script.lines;
    const qsizetype first = std::clamp<qsizetype>(change.first, 0, lines.size());
    const qsizetype removed = std::clamp<qsizetype>(change.removed, 0, lines.size() - first);
    if (removed == change.added.size() &&
        std::equal(change.added.cbegin(), change.added.cend(), lines.cbegin() + first))
        return false;
    // Lines brought from outside may come without ids: each keeps the id of the line it
    // replaces, and the others get new ones.
    QList<ScriptLine> added = change.added;
    for (qsizetype i = 0; i < added.size(); ++i) {
        if (added[i].id == ParagraphId::none)
            added[i].id = i < removed ? lines[first + i].id : newParagraphId();
    }
    if (first == 0 && removed == lines.size()) {
        lines = added; // shared, not copied line by line
    } else if (removed == added.size()) {
        for (qsizetype i = 0; i < removed; ++i)
            lines[first + i] = added[i];
    } else {
        lines.remove(first, removed);
        lines.insert(first, added.size(), ScriptLine{});
        for (qsizetype i = 0; i < added.size(); ++i)
            lines[first + i] = added[i];
    }
    m_offsetIndex = -1;
    emit linesChanged(first, removed, added.size());
    emit scriptChanged();
    return true;
}

void ScriptDocument::changeDone() {
    // Not a step of the history: the document stays edited until the next save.
    m_editedOutsideHistory = true;
    noteEditedState();
    m_files->scheduleAutosave();
}

int ScriptDocument::replace(const QList<TextSearch::Match>& matches, const QString& replacement,
                            TextSelection before, bool keepCase) {
    const QList<ScriptLine>& lines = m_script.lines;
    const ScriptRange selected = rangeOf(before);
    ScriptPosition ends[2] = {selected.anchor, selected.head};
    ScriptTransaction transaction;
    transaction.selectionBefore = selected;
    int count = 0;
    ScriptPosition caretAfter;
    qsizetype scanned = 0;
    for (qsizetype i = 0; i < matches.size();) {
        const qsizetype index = matches[i].line;
        QList<TextSearch::Match> group;
        qsizetype end = 0;
        for (; i < matches.size() && matches[i].line == index; ++i) {
            const TextSearch::Match& m = matches[i];
            // A match the lines do not hold (stale, out of order) is left out, never guessed at.
            if (index < scanned || index >= lines.size() || m.start < end || m.length <= 0 ||
                m.end() > lines[index].text.size())
                continue;
            group.append(m);
            end = m.end();
        }
        if (group.isEmpty())
            continue;
        scanned = index + 1;

        const ScriptLine& line = lines[index];
        const QString& typed = line.text;
        QList<QString> replacements;
        QList<qsizetype> replacementLengths;
        for (const TextSearch::Match& m : std::as_const(group)) {
            replacements.append(keepCase
                                    ? TextSearch::inCaseOf(
                                          QStringView(typed).sliced(m.start, m.length), replacement)
                                    : replacement);
            replacementLengths.append(replacements.last().size());
        }
        const QString plain = TextSearch::replaced(typed, group, replacements);
        const Element element = Element::inferred(plain, line.element);
        const bool capitals = element.capitalised();

        // The new text in pieces: the replacements, and what stayed between them (upper-cased
        // for a kind written in capitals; ß becomes SS, so pieces may grow). Each piece that
        // changes is one deletion and one insertion.
        struct Piece {
            qsizetype oldFrom, oldTo, newFrom, newTo;
            bool replacement;
            QString text;
        };
        QList<Piece> pieces;
        QString text;
        auto add = [&](qsizetype oldFrom, QStringView piece, bool replaced) {
            qsizetype from = 0;
            for (qsizetype k = 0; k <= piece.size(); ++k) {
                if (!replaced && k < piece.size() && !isNewline(piece[k].unicode()))
                    continue;
                if (replaced && k < piece.size())
                    continue;
                const QStringView part = piece.sliced(from, k - from);
                const QString shown = capitals ? part.toString().toUpper() : part.toString();
                pieces.append(Piece{oldFrom + from, oldFrom + k, text.size(),
                                    text.size() + shown.size(), replaced, shown});
                text += shown;
                if (k < piece.size())
                    text += piece[k];
                from = k + 1;
            }
        };
        qsizetype from = 0;
        for (qsizetype k = 0; k < group.size(); ++k) {
            const TextSearch::Match& m = group[k];
            add(from, QStringView(typed).sliced(from, m.start - from), false);
            add(m.start, replacements[k], true);
            pieces.last().oldTo = m.end();
            from = m.end();
        }
        add(from, QStringView(typed).sliced(from), false);
        // Upper-casing may have made letters longer (ß to SS): the runs follow each letter.
        const QList<StyleRun> styles = StyleRuns::carried(
            plain, TextSearch::movedStyles(line.styles, group, replacementLengths), text);

        // Where the selection's ends go: one inside a replaced match to the start of its
        // replacement, one at its end after it.
        for (ScriptPosition& position : ends) {
            if (position.paragraph != line.id)
                continue;
            const qsizetype at = position.offset;
            for (const Piece& piece : std::as_const(pieces)) {
                if (at > piece.oldTo)
                    continue;
                const qsizetype length = piece.newTo - piece.newFrom;
                const qsizetype offset = piece.replacement ? (at == piece.oldTo ? length : 0)
                                                           : std::min(at - piece.oldFrom, length);
                position.offset = piece.newFrom + offset;
                break;
            }
        }
        if (count == 0) {
            for (const Piece& piece : std::as_const(pieces)) {
                if (piece.replacement) {
                    caretAfter = {line.id, piece.newTo};
                    break;
                }
            }
        }
        count += int(group.size());

        // From the last piece back, so the offsets of those before it hold.
        const QString& model = typed;
        for (qsizetype k = pieces.size() - 1; k >= 0; --k) {
            const Piece& piece = pieces[k];
            const QString inserted = spaced(piece.text);
            const QList<StyleRun> runs =
                StyleRuns::slice(styles, piece.newFrom, piece.newTo - piece.newFrom);
            if (QStringView(model).sliced(piece.oldFrom, piece.oldTo - piece.oldFrom) == inserted &&
                StyleRuns::slice(line.styles, piece.oldFrom, piece.oldTo - piece.oldFrom) == runs)
                continue;
            transaction.add(
                ScriptStep::deleteRange({line.id, piece.oldFrom}, {line.id, piece.oldTo}));
            ScriptLine insertion;
            insertion.text = inserted;
            insertion.styles = runs;
            transaction.add(ScriptStep::Insert{{line.id, piece.oldFrom}, {{std::move(insertion)}}});
        }
        if (element != line.element)
            transaction.add(ScriptSteps::setElement(lines, line.id, element));
    }
    if (count == 0)
        return 0;
    transaction.selectionAfter =
        count == 1 ? ScriptRange{caretAfter, caretAfter} : ScriptRange{ends[0], ends[1]};
    if (!apply(transaction, tr("Replace")))
        return 0;
    return count;
}

bool ScriptDocument::apply(const ScriptTransaction& transaction, const QString& name,
                           QString* failure) {
    return applySteps(transaction, name, false, failure);
}

bool ScriptDocument::applyEdit(const ScriptTransaction& transaction, const QString& name,
                               QString* failure) {
    return applySteps(transaction, name, true, failure);
}

bool ScriptDocument::applySteps(const ScriptTransaction& transaction, const QString& name,
                                bool rules, QString* failure) {
    const ScriptRange before =
        transaction.selectionBefore ? *transaction.selectionBefore : rangeOf(m_viewSelection);
    ScriptRange after;
    const AppliedSteps outcome =
        run(transaction.steps, before, transaction.selectionAfter, &after, rules);
    if (!outcome.ok) {
        if (failure)
            *failure = outcome.failure;
        return false;
    }
    if (outcome.done.isEmpty())
        return true;
    if (transaction.keystroke && m_openSteps && m_undoStack->index() == m_undoStack->count() &&
        m_undoStack->index() > 0 && m_undoStack->command(m_undoStack->index() - 1) == m_openSteps &&
        m_openSteps->text() == name && m_openSteps->entry().origin == transaction.origin &&
        ScriptSteps::continuesAt(outcome.done.front(), m_openSteps->caret())) {
        m_openSteps->extend(outcome.done, after);
        noteEditedState();
        m_files->scheduleAutosave();
        return true;
    }
    auto* command = new StepCommand(this, name, outcome.done, before, after, transaction.origin,
                                    transaction.redoKeepsSelection);
    m_pushingTextStep = true;
    m_undoStack->push(command);
    m_pushingTextStep = false;
    m_openSteps = transaction.keystroke ? command : nullptr;
    return true;
}

std::optional<ScriptDocument::HistoryEntry> ScriptDocument::historyEntry(int index) const {
    if (const auto* command = dynamic_cast<const StepCommand*>(m_undoStack->command(index)))
        return command->entry();
    return std::nullopt;
}

QList<ScriptStep> ScriptDocument::ruleSteps(const QList<ScriptStep>& done) const {
    // The paragraphs whose text changed: each keeps to its element's rules as typing does, so
    // one that now opens like a scene heading becomes one.
    QList<ParagraphId> touched;
    const auto touch = [&](ParagraphId id) {
        if (!touched.contains(id))
            touched.append(id);
    };
    for (const ScriptStep& step : done) {
        if (const auto* insert = step.as<ScriptStep::Insert>()) {
            touch(insert->at.paragraph);
            for (qsizetype k = 1; k < insert->slice.pieces.size(); ++k)
                touch(insert->slice.pieces[k].id);
        } else if (const auto* remove = step.as<ScriptStep::Delete>()) {
            touch(remove->from.paragraph);
        }
    }
    const QList<ScriptLine>& lines = m_script.lines;
    QList<ScriptStep> steps;
    for (const ParagraphId id : std::as_const(touched)) {
        const qsizetype index = indexOfParagraph(lines, id, m_hint);
        if (index < 0)
            continue;
        const ScriptLine& line = lines[index];
        const Element inferred = Element::inferred(line.text, line.element);
        if (inferred != line.element)
            steps.append(ScriptSteps::setElement(lines, id, inferred));
    }
    return steps;
}

ScriptTransaction ScriptDocument::textReplacement(ScriptPosition from, ScriptPosition to,
                                                  const QString& text, const QList<StyleRun>& runs,
                                                  ScriptPosition* caret) {
    ScriptTransaction t;
    const QList<ScriptLine>& lines = m_script.lines;
    const qsizetype index = indexOfParagraph(lines, from.paragraph, m_hint);
    const qsizetype toIndex =
        from.paragraph == to.paragraph ? index : indexOfParagraph(lines, to.paragraph, index);
    Element element = index >= 0 ? lines[index].element : Element(Element::action);
    // Pasted text that ends with a line feed at the end of a paragraph leaves an empty one of
    // the element that follows, as Return does.
    const bool atEnd = toIndex >= 0 && to.offset == lines[toIndex].text.size();
    // The marks the paragraph at `from` has once the selection is gone.
    bool dual = index >= 0 && lines[index].dualDialogue;
    QString number = index >= 0 ? lines[index].sceneNumber : QString();
    if (from != to && index >= 0 && toIndex > index && lines[index].text.isEmpty()) {
        // An empty paragraph joined to a later one gives way: what is left is the later one's
        // text, with its element and marks.
        const ScriptLine& line = lines[index];
        const ScriptLine& later = lines[toIndex];
        element = later.element;
        dual = later.dualDialogue;
        number = later.sceneNumber;
        if (later.element != line.element)
            t.add(ScriptSteps::setElement(lines, line.id, later.element));
        if (later.dualDialogue != (line.dualDialogue && later.element.holdsDualMark()))
            t.add(ScriptStep::SetDual{line.id, later.dualDialogue});
        if (later.sceneNumber != (later.element.holdsSceneNumber() ? line.sceneNumber : QString()))
            t.add(ScriptStep::SetSceneNumber{line.id, later.sceneNumber});
    }
    if (from != to)
        t.add(ScriptStep::deleteRange(from, to));
    // A line feed starts a paragraph; any other newline character is a space, as a paragraph
    // holds none.
    ScriptSlice slice;
    slice.pieces.clear();
    qsizetype start = 0;
    for (qsizetype k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != u'\n')
            continue;
        ScriptLine piece;
        if (!slice.pieces.isEmpty()) {
            piece.id = newParagraphId();
            piece.element = element;
        }
        piece.text = text.mid(start, k - start);
        for (QChar& c : piece.text) {
            if (isNewline(c.unicode()))
                c = u' ';
        }
        piece.styles =
            StyleRuns::normalised(StyleRuns::slice(runs, start, k - start), piece.text.size());
        slice.pieces.append(std::move(piece));
        start = k + 1;
    }
    if (slice.pieces.size() > 1 && slice.pieces.last().text.isEmpty() && atEnd)
        slice.pieces.last().element = element.next();
    // Paragraphs put in at the very start of one go before it: its marks (dual mark, scene
    // number) go on with its text, as after Return there, not with what was put in.
    if (slice.pieces.size() > 1 && from.offset == 0 && !atEnd && (dual || !number.isEmpty())) {
        if (dual)
            t.add(ScriptStep::SetDual{from.paragraph, false});
        if (!number.isEmpty())
            t.add(ScriptStep::SetSceneNumber{from.paragraph, QString()});
        ScriptLine& last = slice.pieces.last();
        last.dualDialogue = dual && last.element.holdsDualMark();
        if (last.element.holdsSceneNumber())
            last.sceneNumber = number;
    }
    const ScriptLine& last = slice.pieces.last();
    const ScriptPosition end = slice.pieces.size() == 1
                                   ? ScriptPosition{from.paragraph, from.offset + last.text.size()}
                                   : ScriptPosition{last.id, last.text.size()};
    if (!text.isEmpty())
        t.add(ScriptStep::Insert{from, std::move(slice)});
    if (caret)
        *caret = end;
    return t;
}

ScriptTransaction ScriptDocument::paragraphBreak(ScriptPosition from, ScriptPosition to,
                                                 ScriptPosition* caret) {
    ScriptTransaction t;
    const QList<ScriptLine>& lines = m_script.lines;
    const qsizetype index = indexOfParagraph(lines, from.paragraph, m_hint);
    if (index < 0)
        return t;
    const ScriptLine& line = lines[index];
    const QString& text = line.text;
    const Element current = Element::inferred(text, line.element);
    const bool atEnd = from == to && from.offset == text.size();
    ScriptPosition at = from;
    if (from != to)
        t.add(ScriptStep::deleteRange(from, to));
    if (atEnd) {
        // The finished paragraph takes its element's form (capitals, parentheses, trimmed).
        if (current != line.element)
            t.add(ScriptSteps::setElement(lines, line.id, current));
        const QString formatted = current.formatted(text);
        if (!formatted.isEmpty() && formatted != text) {
            ScriptLine piece;
            piece.text = formatted;
            piece.styles = StyleRuns::carried(text, line.styles, formatted);
            t.add(ScriptStep::deleteRange({line.id, 0}, {line.id, text.size()}));
            t.add(ScriptStep::Insert{{line.id, 0}, {{std::move(piece)}}});
            at.offset = formatted.size();
        }
    }
    const Element next = text.isEmpty() ? Element(Element::action)
                         : atEnd        ? current.next()
                                        : current;
    const ParagraphId id = newParagraphId();
    // The marks stay with the paragraph's first half, unless Return was pressed at its start:
    // then the empty paragraph above takes none, and they go on with the text.
    const bool marksMove = at.offset == 0 && from == ScriptPosition{line.id, 0} &&
                           (to.paragraph != line.id || to.offset < text.size()) &&
                           (line.dualDialogue || !line.sceneNumber.isEmpty());
    if (marksMove) {
        if (line.dualDialogue)
            t.add(ScriptStep::SetDual{line.id, false});
        if (!line.sceneNumber.isEmpty())
            t.add(ScriptStep::SetSceneNumber{line.id, QString()});
    }
    t.add(ScriptStep::split(at, id, next));
    if (marksMove) {
        if (line.dualDialogue && next.holdsDualMark())
            t.add(ScriptStep::SetDual{id, true});
        if (!line.sceneNumber.isEmpty() && next.holdsSceneNumber())
            t.add(ScriptStep::SetSceneNumber{id, line.sceneNumber});
    }
    if (caret)
        *caret = {id, 0};
    return t;
}

AppliedSteps ScriptDocument::run(const QList<ScriptStep>& steps, ScriptRange before,
                                 const std::optional<ScriptRange>& after, ScriptRange* afterOut,
                                 bool rules) {
    bool started = false;
    bool textChanged = false;
    bool titleChanged = false;
    bool numbersChanged = false;
    // The steps inside one paragraph are told once for however many there are (Replace All
    // makes two or more for each paragraph it changes), and so are those inside what a
    // change of paragraphs put in, so the views do a paragraph's work once. A change is held
    // while the next ones stay inside it: the lines outside it are as the views know them.
    struct Held {
        qsizetype first = -1;
        qsizetype removed = 0;
        qsizetype added = 0;
    } held;
    const auto flush = [&] {
        if (held.first >= 0)
            emit linesChanged(held.first, held.removed, held.added);
        held = {};
    };
    const auto told = [&](const StepResult& result) {
        if (result.first < 0) {
            const auto* flag = result.done.as<ScriptStep::SetFlag>();
            (flag && flag->flag == ScriptFlag::sceneNumbers ? numbersChanged : titleChanged) = true;
            return;
        }
        if (!started) {
            started = true;
            m_replaying = true;
            emit historyStepStarted();
        }
        textChanged = textChanged || result.done.changesText();
        // Where the paragraphs after a change start is known no longer.
        if (result.first < m_offsetIndex)
            m_offsetIndex = -1;
        const qsizetype first = result.first;
        const bool inPlace = result.removed == result.added;
        if (inPlace && held.first >= 0 && first >= held.first &&
            first + result.added <= held.first + held.added)
            return;
        if (!inPlace && held.first >= 0 && first < held.first + held.added) {
            // A change of paragraphs that starts before the held change ends has moved the
            // lines the held one names: the two are held as one change that covers both, in
            // the indices from before either.
            const qsizetype low = std::min(held.first, first);
            const qsizetype high = std::max(held.first + held.added, first + result.removed);
            held = {low, high - held.added + held.removed - low,
                    high - result.removed + result.added - low};
            return;
        }
        flush();
        held = {first, result.removed, result.added};
    };
    AppliedSteps outcome = ScriptSteps::apply(m_script, steps, told, m_hint);
    if (rules && outcome.ok) {
        // The rules look at the lines as the steps left them, once, and their own steps are
        // part of the same entry.
        m_hint = outcome.hint;
        const QList<ScriptStep> follow = ruleSteps(outcome.done);
        if (!follow.isEmpty()) {
            const AppliedSteps more = ScriptSteps::apply(m_script, follow, told, outcome.hint);
            if (more.ok) {
                outcome.done.append(more.done);
                if (!more.done.isEmpty())
                    outcome.hint = more.hint;
            }
        }
    }
    flush();
    m_hint = outcome.hint;
    ScriptRange selection = before;
    if (outcome.ok && after) {
        selection = *after;
    } else if (outcome.ok) {
        StepMapping mapping;
        for (const ScriptStep& done : std::as_const(outcome.done))
            mapping.append(done);
        selection = {mapping.map(before.anchor).position, mapping.map(before.head).position};
    }
    if (afterOut)
        *afterOut = selection;
    if (titleChanged)
        emit titlePageChanged();
    if (numbersChanged)
        emit showSceneNumbersChanged(m_script.showSceneNumbers);
    if (started) {
        m_replaying = false;
        // Working the selection out in the view's units walks the lines: only for a view.
        static const QMetaMethod finished =
            QMetaMethod::fromSignal(&ScriptDocument::historyStepFinished);
        if (isSignalConnected(finished))
            emit historyStepFinished(selectionOf(selection), !textChanged);
    }
    if (outcome.ok && (started || titleChanged || numbersChanged))
        emit scriptChanged();
    return outcome;
}

void ScriptDocument::numberLines() {
    for (ScriptLine& line : m_script.lines)
        line.id = newParagraphId();
}

ScriptPosition ScriptDocument::positionAt(qsizetype offset) const {
    const QList<ScriptLine>& lines = m_script.lines;
    qsizetype start = 0;
    for (const ScriptLine& line : lines) {
        const QString& text = line.text;
        if (offset <= start + text.size()) {
            qsizetype at = std::max<qsizetype>(0, offset - start);
            // Never between the halves of a surrogate pair.
            if (at > 0 && at < text.size() && text[at - 1].isHighSurrogate() &&
                text[at].isLowSurrogate())
                --at;
            return {line.id, at};
        }
        start += text.size() + 1;
    }
    return lines.isEmpty() ? ScriptPosition{}
                           : ScriptPosition{lines.last().id, lines.last().text.size()};
}

qsizetype ScriptDocument::offsetOf(ScriptPosition position) const {
    const QList<ScriptLine>& lines = m_script.lines;
    const qsizetype index =
        indexOfParagraph(lines, position.paragraph, m_offsetIndex >= 0 ? m_offsetIndex : m_hint);
    if (index < 0)
        return 0;
    // From the last paragraph whose start was worked out: a run of typing stays in one
    // paragraph, so a long script is not walked again for each keystroke.
    qsizetype from = 0;
    qsizetype start = 0;
    if (m_offsetIndex >= 0 && m_offsetIndex < lines.size() && index >= m_offsetIndex / 2) {
        from = m_offsetIndex;
        start = m_offsetStart;
    }
    for (; from < index; ++from)
        start += lines[from].text.size() + 1;
    for (; from > index; --from)
        start -= lines[from - 1].text.size() + 1;
    m_offsetIndex = index;
    m_offsetStart = start;
    return start + std::clamp<qsizetype>(position.offset, 0, lines[index].text.size());
}

TextSelection ScriptDocument::selectionOf(ScriptRange range) const {
    const qsizetype anchor = offsetOf(range.anchor);
    const qsizetype head = offsetOf(range.head);
    return TextSelection{int(std::min(anchor, head)), int(std::abs(head - anchor))};
}

ScriptRange ScriptDocument::rangeOf(TextSelection selection) const {
    return {positionAt(selection.location), positionAt(selection.location + selection.length)};
}

void ScriptDocument::sealHistory() {
    m_openSteps = nullptr;
}

void ScriptDocument::historyReset() {
    m_openSteps = nullptr;
    m_pushingTextStep = true;
    m_undoStack->clear();
    m_pushingTextStep = false;
}

void ScriptDocument::setTitlePage(const TitlePage& page) {
    if (page == m_script.titlePage)
        return;
    ScriptTransaction transaction;
    transaction.steps = ScriptSteps::titlePage(m_script.titlePage, page);
    apply(transaction, tr("Edit Title Page"));
}

void ScriptDocument::setShowSceneNumbers(bool show) {
    if (show == m_script.showSceneNumbers)
        return;
    ScriptTransaction transaction;
    transaction.add(ScriptStep::SetFlag{ScriptFlag::sceneNumbers, show});
    apply(transaction, show ? tr("Show Scene Numbers") : tr("Hide Scene Numbers"));
}

void ScriptDocument::noteEditedState() {
    const bool edited = isEdited();
    if (edited == m_lastEdited)
        return;
    m_lastEdited = edited;
    emit editedChanged(edited);
}

bool ScriptDocument::isEdited() const {
    return m_editedOutsideHistory || !m_undoStack->isClean();
}

// --- Reading and writing ---------------------------------------------------------------------

std::optional<FileError> ScriptDocument::read(const QByteArray& bytes, Screenplay::Limits limits) {
    auto decoded = Screenplay::decoded(bytes, limits);
    if (!decoded)
        return decoded.error();
    const bool titleChanged = decoded.value().titlePage != m_script.titlePage;
    const bool numbersChanged = decoded.value().showSceneNumbers != m_script.showSceneNumbers;
    const qsizetype removed = m_script.lines.size();
    m_script = std::move(decoded).value();
    m_offsetIndex = -1;
    numberLines();
    emit linesChanged(0, removed, m_script.lines.size());
    if (titleChanged)
        emit titlePageChanged();
    if (numbersChanged)
        emit showSceneNumbersChanged(m_script.showSceneNumbers);
    emit scriptChanged();
    emit contentReplaced();
    // The content is the file's again.
    historyReset();
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    m_files->stopAutosave();
    noteEditedState();
    return std::nullopt;
}

QString ScriptDocument::displayName() const {
    if (hasFile())
        return QFileInfo(m_filePath).completeBaseName();
    return m_untitledName.isEmpty() ? tr("Untitled") : m_untitledName;
}

void ScriptDocument::setUntitledName(const QString& name) {
    if (name == m_untitledName)
        return;
    m_untitledName = name;
    if (!hasFile())
        emit displayNameChanged();
}

void ScriptDocument::setImported(Screenplay script, const QString& name, const QString& note,
                                 const QString& source, const QByteArray& digest) {
    m_script = std::move(script);
    m_offsetIndex = -1;
    numberLines();
    m_untitledName = name;
    m_importNote = note;
    m_importSource = source;
    m_importDigest = digest;
    // Nothing of it is saved yet: it stays edited until saved as a project, and its copy for
    // crash recovery is written like any other untitled document's.
    m_editedOutsideHistory = true;
    noteEditedState();
    m_files->scheduleAutosave();
}

void ScriptDocument::setImportSource(const QString& source, const QByteArray& digest) {
    m_importSource = source;
    m_importDigest = digest;
}

void ScriptDocument::setSavedVersion(const QByteArray& bytes, const QDateTime& time) {
    m_savedBytes = bytes;
    m_savedTime = time;
}

void ScriptDocument::markUnsaved() {
    m_editedOutsideHistory = true;
    noteEditedState();
}

void ScriptDocument::markWritten() {
    m_editedOutsideHistory = false;
    m_undoStack->setClean();
    sealHistory();
    noteEditedState();
}

void ScriptDocument::setFilePath(const QString& path) {
    if (path == m_filePath)
        return;
    // Saved as a project: from now on it is that file, no longer an import.
    m_importSource.clear();
    m_importDigest.clear();
    const QString previous = m_filePath;
    m_filePath = path;
    m_files->fileMoved(previous);
    emit filePathChanged();
    emit displayNameChanged();
}

// --- The file safety's work, as the document's ---------------------------------------------

bool ScriptDocument::isWorkKept() const {
    return m_files->isWorkKept();
}

QString ScriptDocument::recoveryPath() const {
    return m_files->recoveryPath();
}

bool ScriptDocument::isAutosaveFailing() const {
    return m_files->isAutosaveFailing();
}

bool ScriptDocument::hasExternalChange() const {
    return m_files->hasExternalChange();
}

bool ScriptDocument::externalChangeIsUnreadable(FileError* error) const {
    return m_files->externalChangeIsUnreadable(error);
}

void ScriptDocument::resolveExternalChange(bool reload) {
    m_files->resolveExternalChange(reload);
}

void ScriptDocument::checkDisk() {
    m_files->checkDisk();
}

void ScriptDocument::autosave() {
    m_files->autosave();
}

void ScriptDocument::setAutosaveInterval(int milliseconds) {
    m_files->setAutosaveInterval(milliseconds);
}

int ScriptDocument::autosaveInterval() const {
    return m_files->autosaveInterval();
}

void ScriptDocument::close() {
    m_files->close();
}

QString ScriptDocument::restoreRecovered(const QString& copyPath, const QByteArray& bytes) {
    return m_files->restoreRecovered(copyPath, bytes);
}

QString ScriptDocument::whenWritten(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    const QString clock = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == QDate::currentDate())
        return tr("at %1").arg(clock);
    return tr("on %1 at %2").arg(locale.toString(local.date(), QLocale::ShortFormat), clock);
}

std::optional<FileError> ScriptDocument::saveTo(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (hasFile() && absolute == QFileInfo(m_filePath).absoluteFilePath() &&
        !m_files->mayOverwrite()) {
        if (!m_files->hasExternalChange())
            return std::nullopt; // the user reloaded the other version: nothing left to write
        return FileError{FileError::fileWriteUnknown,
                         tr("The document “%1” was not saved: another application changed its "
                            "file.")
                             .arg(QFileInfo(path).fileName())};
    }
    std::optional<FileError> error = FileSafety::tooLargeToSave(path, m_script);
    const QByteArray bytes = error ? QByteArray() : data();
    if (!error)
        error = FileSafety::writeFile(path, bytes);
    if (error) {
        // Kept beside the application's data too until a save succeeds.
        if (isEdited())
            m_files->writeRecoveryCopy();
        return error;
    }
    m_files->noteSaved(bytes);
    setSavedVersion(bytes, QDateTime::currentDateTime());
    setFilePath(absolute);
    m_files->watch();
    m_files->stopAutosave();
    markWritten();
    m_files->discardRecoveryCopy();
    return std::nullopt;
}

std::optional<FileError> ScriptDocument::readFrom(const QString& path) {
    const QFileInfo info(path);
    if (!SafeFile::exists(path))
        return FileError{FileError::fileReadUnknown, tr("There is no such file.")};
    // Only a regular file of bounded size: a FIFO or a device named like a project would
    // block or fill the memory.
    const SafeFile::ReadResult result = SafeFile::read(path);
    if (!result)
        return FileError{FileError::fileReadUnknown, sentence(result.failure->reason)};
    const QByteArray& bytes = result.data;
    if (auto error = read(bytes))
        return error;
    m_files->noteDiskBytes(bytes);
    setSavedVersion(bytes, modified(path));
    setFilePath(info.absoluteFilePath());
    return std::nullopt;
}

std::optional<FileError> ScriptDocument::revertToSaved() {
    if (!canRevert())
        return std::nullopt;
    const QByteArray saved = m_savedBytes;
    if (auto error = read(saved))
        return error;
    if (saved != m_files->diskBytes()) {
        if (!m_files->mayOverwrite()) {
            // Another program changed the file: this version stays in the window until the
            // user decides (or took theirs).
            return std::nullopt;
        }
        if (auto error = FileSafety::writeFile(m_filePath, saved)) {
            // The window shows the saved version; it still has to reach the file.
            markUnsaved();
            m_files->writeRecoveryCopy();
            return error;
        }
        m_files->noteDiskBytes(saved);
        m_files->watch();
        m_editedOutsideHistory = false;
        noteEditedState();
    }
    m_files->noteDiskBytes(m_files->diskBytes());
    m_files->discardRecoveryCopy();
    return std::nullopt;
}

// --- Export ----------------------------------------------------------------------------------

QString ScriptDocument::suggestedPDFName(const QString& filePath) {
    const QString base =
        filePath.isEmpty() ? u"Screenplay"_s : QFileInfo(filePath).completeBaseName();
    return base + u".pdf"_s;
}

QString ScriptDocument::suggestedExportName(const QString& extension) const {
    QString base = u"Screenplay"_s;
    if (hasFile())
        base = QFileInfo(m_filePath).completeBaseName();
    else if (!m_importSource.isEmpty())
        base = displayName();
    return base + u'.' + extension;
}

void ScriptDocument::exportAs(const FileFormat& format) {
    if (!m_prompter || !format.writer)
        return;
    // A print asks first whether the notes and the outline go in, when there are any.
    const bool asks =
        format.takesPrintOptions() &&
        std::any_of(m_script.lines.cbegin(), m_script.lines.cend(), [](const ScriptLine& l) {
            return (l.element.outlines() && l.element != Element::pageBreak) ||
                   std::any_of(l.styles.cbegin(), l.styles.cend(),
                               [](const StyleRun& r) { return r.styles & TextStyle::note; });
        });
    if (!asks) {
        exportAs(format, PrintOptions{});
        return;
    }
    QPointer<ScriptDocument> self(this);
    m_prompter->askPrintOptions([self, format = &format](std::optional<PrintOptions> options) {
        if (self && options)
            self->exportAs(*format, *options);
    });
}

void ScriptDocument::exportAs(const FileFormat& format, const PrintOptions& options) {
    if (!m_prompter || !format.writer)
        return;
    const QString extension = format.extension();
    const QString suggested = suggestedExportName(extension);
    const QString proposed =
        hasFile() ? QFileInfo(m_filePath).absoluteDir().filePath(suggested) : suggested;
    QPointer<ScriptDocument> self(this);
    m_prompter->askExportPath(
        format.dialogTitle, proposed, format.dialogFilter, extension,
        [self, format = &format, options](const QString& path) {
            if (!self || path.isEmpty())
                return;
            // What an import left out (notes, boneyard) is only in the original.
            if (const QFileInfo target(path); target.exists()) {
                QList<ScriptDocument*> open{self.data()};
                if (const auto* set = qobject_cast<const DocumentSet*>(self->parent()))
                    open = set->documents();
                const QString canonical = target.canonicalFilePath();
                for (const ScriptDocument* document : std::as_const(open)) {
                    if (document->m_importSource.isEmpty() || document->m_importSource != canonical)
                        continue;
                    const QString name = target.fileName();
                    self->setProblem(
                        document == self
                            ? tr("The file “%1” was not written: this screenplay was imported "
                                 "from it, and it keeps what the import left out. Choose "
                                 "another name.")
                                  .arg(name)
                            : tr("The file “%1” was not written: the screenplay “%2” was "
                                 "imported from it, and it keeps what the import left out. "
                                 "Choose another name.")
                                  .arg(name, document->displayName()),
                        format);
                    return;
                }
            }
            // The content as it is when the dialog closes.
            QStringList changed;
            Result<QByteArray> bytes = format->encode(self->m_script, options, &changed);
            if (!bytes) {
                self->setProblem(bytes.error().message, format);
                return;
            }
            const std::optional<QString> reason = SafeFile::write(path, bytes.value());
            if (!reason) {
                const QString summary = Formats::changedSummary(changed);
                emit self->exported(
                    path,
                    summary.isEmpty()
                        ? QString()
                        : tr("“%1” was written. %2").arg(QFileInfo(path).fileName(), summary));
                return;
            }
            self->setProblem(tr("The file “%1” couldn’t be saved. %2")
                                 .arg(QFileInfo(path).fileName(), sentence(*reason)),
                             format);
        });
}

// --- Closing and recovery --------------------------------------------------------------------

bool ScriptDocument::revertChangesSomething() const {
    return isEdited() || m_savedBytes != m_files->diskBytes() || data() != m_savedBytes;
}
