// The document's own share of an edit made by steps, with no view: one keystroke in a long
// script, and Replace All of a common word in a 1,230-page one with its undo.
#include "document/script_document.h"
#include "model/text_search.h"
#include "screenplay_generator.h"

#include <QGuiApplication>
#include <QUndoStack>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

void application() {
    static int argc = 1;
    static char name[] = "bench_steps";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// A document holding a generated script of about `pages` pages.
std::unique_ptr<ScriptDocument> document(int pages) {
    application();
    auto d = std::make_unique<ScriptDocument>();
    d->read(ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(pages)).encoded());
    return d;
}

// Keystrokes in a row in the middle of the script, each one step of the open typing entry; the
// caret moves on to the next paragraph every 100 letters, as a writer's does.
void BM_TypeOneCharacter(benchmark::State& state) {
    auto d = document(int(state.range(0)));
    const QList<ScriptLine>& lines = d->script().lines;
    qsizetype index = lines.size() / 2;
    ScriptPosition caret{lines[index].id, lines[index].text.size()};
    int typed = 0;
    for (auto _ : state) {
        ScriptTransaction t;
        t.add(ScriptStep::insertText(caret, u"a"_s));
        t.keystroke = true;
        const ScriptPosition after{caret.paragraph, caret.offset + 1};
        t.selectionBefore = ScriptRange{caret, caret};
        t.selectionAfter = ScriptRange{after, after};
        d->apply(t, u"Typing"_s);
        caret = after;
        if (++typed % 100 == 0) {
            index = (index + 1) % lines.size();
            caret = {lines[index].id, lines[index].text.size()};
        }
    }
    state.counters["paragraphs"] = double(lines.size());
}
BENCHMARK(BM_TypeOneCharacter)
    ->ArgName("pages")
    ->Arg(400)
    ->Arg(1230)
    ->Unit(benchmark::kMicrosecond);

// Every "the" becomes "a": a deletion and an insertion per match, one entry of the history.
// From the last match back, so the offsets of those before hold.
ScriptTransaction replaceAll(const QList<ScriptLine>& lines) {
    const QList<TextSearch::Match> matches = TextSearch(u"the"_s, {true, false}).findAll(lines);
    ScriptTransaction t;
    for (qsizetype k = matches.size() - 1; k >= 0; --k) {
        const TextSearch::Match& m = matches[k];
        const ParagraphId id = lines[m.line].id;
        t.add(ScriptStep::deleteRange({id, m.start}, {id, m.end()}));
        t.add(ScriptStep::insertText({id, m.start}, u"a"_s));
    }
    return t;
}

void BM_ReplaceAll(benchmark::State& state) {
    auto d = document(1230);
    const ScriptTransaction t = replaceAll(d->script().lines);
    for (auto _ : state) {
        d->apply(t, u"Replace All"_s);
        state.PauseTiming();
        d->undoStack()->undo();
        state.ResumeTiming();
    }
    state.counters["steps"] = double(t.steps.size());
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond);

void BM_UndoReplaceAll(benchmark::State& state) {
    auto d = document(1230);
    const ScriptTransaction t = replaceAll(d->script().lines);
    for (auto _ : state) {
        state.PauseTiming();
        d->apply(t, u"Replace All"_s);
        state.ResumeTiming();
        d->undoStack()->undo();
    }
    state.counters["steps"] = double(t.steps.size());
}
BENCHMARK(BM_UndoReplaceAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
