// The reports of a long script: counted on pages already broken (the Reports window, on the pages
// the editor keeps), and with the pages broken first (the command line), then written as CSV.
#include "reports/script_reports.h"
#include "screenplay_generator.h"
#include "typesetter/page_breaks.h"
#include "typesetter/pango_measurer.h"

#include <benchmark/benchmark.h>

namespace {

const Screenplay& script(int pages) {
    static QHash<int, Screenplay> made;
    auto it = made.find(pages);
    if (it == made.end())
        it = made.insert(pages,
                         ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(pages)));
    return *it;
}

// Every report from the pages as the editor keeps them.
void reportsOnKeptPages(benchmark::State& state) {
    const Screenplay& s = script(int(state.range(0)));
    ScriptPDF::PangoMeasurer measurer;
    ScriptPDF::PageBreaks pages(measurer);
    pages.reset(s.lines);
    for (auto _ : state)
        benchmark::DoNotOptimize(Reports::make(s, pages));
    state.counters["pages"] = pages.pageCount();
}
BENCHMARK(reportsOnKeptPages)->Arg(120)->Arg(400)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same with the four tables made and written as CSV, as the window fills its tabs.
void reportsAsCsv(benchmark::State& state) {
    const Screenplay& s = script(int(state.range(0)));
    ScriptPDF::PangoMeasurer measurer;
    ScriptPDF::PageBreaks pages(measurer);
    pages.reset(s.lines);
    for (auto _ : state) {
        const Reports::Report r = Reports::make(s, pages);
        for (const Reports::Kind kind : Reports::kinds()) {
            benchmark::DoNotOptimize(Reports::csv(Reports::table(r, kind)));
            benchmark::DoNotOptimize(Reports::table(r, kind, Reports::Form::reading));
        }
    }
}
BENCHMARK(reportsAsCsv)->Arg(400)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// `--report`: the pages broken afresh with the document's font, then the reports.
void reportsWithPagination(benchmark::State& state) {
    const Screenplay& s = script(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Reports::make(s));
}
BENCHMARK(reportsWithPagination)->Arg(400)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
