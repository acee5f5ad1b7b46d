// Finding every match of a word in a long screenplay, as the find bar does on each change of
// its field.
#include "model/text_search.h"
#include "screenplay_generator.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const QList<ScriptLine>& lines400() {
    static const QList<ScriptLine> lines = ScreenplayGenerator().screenplay(400).lines;
    return lines;
}

// Arguments: match case, whole words; the word is common ("the" starts many others).
void findAll(benchmark::State& state, const QString& pattern) {
    const QList<ScriptLine>& lines = lines400();
    const TextSearch search(pattern, {state.range(0) != 0, state.range(1) != 0});
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TextSearch::Match> matches = search.findAll(lines);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = double(found);
    state.counters["paragraphs"] = double(lines.size());
}

void BM_FindWord400Pages(benchmark::State& state) {
    findAll(state, u"the"_s);
}
BENCHMARK(BM_FindWord400Pages)
    ->ArgNames({"case", "words"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A pattern outside ASCII folds every paragraph it looks at.
void BM_FindFoldedWord400Pages(benchmark::State& state) {
    findAll(state, u"Straße"_s);
}
BENCHMARK(BM_FindFoldedWord400Pages)
    ->ArgNames({"case", "words"})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The same script with every "e" written "é", as a script in French or Spanish is full of
// letters outside ASCII: every paragraph is compared letter by letter.
const QList<ScriptLine>& accentedLines400() {
    static const QList<ScriptLine> lines = [] {
        QList<ScriptLine> out = lines400();
        for (ScriptLine& line : out)
            line.text.replace(u'e', u'é');
        return out;
    }();
    return lines;
}

void BM_FindInAccentedText400Pages(benchmark::State& state) {
    const QList<ScriptLine>& lines = accentedLines400();
    const TextSearch search(u"thé"_s, {state.range(0) != 0, false});
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<TextSearch::Match> matches = search.findAll(lines);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(BM_FindInAccentedText400Pages)
    ->ArgNames({"case"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMillisecond);

// Hostile text: one letter under 100,000 combining marks of two kinds, which normalising
// would reorder.
void BM_FindInMarksOnOneLetter(benchmark::State& state) {
    QString text = u"a"_s;
    for (int i = 0; i < 50'000; ++i)
        text += u"\u0301\u0323"_s;
    const TextSearch search(u"a\u0323"_s, {state.range(0) != 0, false});
    for (auto _ : state) {
        const QList<TextSearch::Match> matches = search.findIn(text);
        benchmark::DoNotOptimize(matches.data());
    }
}
BENCHMARK(BM_FindInMarksOnOneLetter)
    ->ArgNames({"case"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
