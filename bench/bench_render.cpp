#include "pdf/pdf_renderer.h"
#include "pdf/script_pdf.h"
#include "screenplay_generator.h"
#include "typesetter/pango_measurer.h"

#include <benchmark/benchmark.h>

namespace {

const Screenplay& screenplay(int pages) {
    static const Screenplay s10 = ScreenplayGenerator().screenplay(10);
    static const Screenplay s120 = ScreenplayGenerator().screenplay(120);
    static const Screenplay s400 = ScreenplayGenerator().screenplay(400);
    return pages <= 10 ? s10 : pages <= 120 ? s120 : s400;
}

void pageCounters(benchmark::State& state, const Screenplay& s) {
    const auto p = ScriptPDF::paginate(s);
    state.counters["pages"] = double(p.pages.size());
    state.counters["paragraphs"] = double(s.lines.size());
}

// The whole typesetter: wrapping, pagination and drawing into PDF bytes.
void BM_Render(benchmark::State& state) {
    const Screenplay& s = screenplay(int(state.range(0)));
    for (auto _ : state) {
        auto pdf = ScriptPDF::render(s);
        benchmark::DoNotOptimize(pdf);
    }
    pageCounters(state, s);
}
BENCHMARK(BM_Render)->Arg(10)->Arg(120)->Arg(400)->Unit(benchmark::kMillisecond);

// The same with cairo drawing the pages, as it does for a font the PDF writer does not embed.
void BM_RenderWithCairo(benchmark::State& state) {
    const Screenplay& s = screenplay(int(state.range(0)));
    ScriptPDF::setDirectPdfWriting(false);
    for (auto _ : state) {
        auto pdf = ScriptPDF::render(s);
        benchmark::DoNotOptimize(pdf);
    }
    ScriptPDF::setDirectPdfWriting(true);
    pageCounters(state, s);
}
BENCHMARK(BM_RenderWithCairo)->Arg(120)->Unit(benchmark::kMillisecond);

// The drawing alone, of pages laid out once: written directly (0) or by cairo (1).
void BM_Draw(benchmark::State& state) {
    const Screenplay& s = screenplay(120);
    ScriptPDF::PdfRenderer renderer;
    ScriptPDF::PangoMeasurer measurer(&renderer.glyphs());
    const ScriptPDF::Paginator paginator(measurer);
    const QList<ScriptPDF::Block> blocks = paginator.blocks(s);
    const ScriptPDF::PageLayout layout = paginator.layOut(s.titlePage, blocks);
    ScriptPDF::setDirectPdfWriting(state.range(0) == 0);
    for (auto _ : state) {
        auto pdf = renderer.render(layout, s.titlePage);
        benchmark::DoNotOptimize(pdf);
    }
    ScriptPDF::setDirectPdfWriting(true);
    state.counters["pages"] = double(layout.pagination.pages.size());
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// With emphasis on one paragraph in ten, dual dialogues and scene numbers.
void BM_RenderProduced(benchmark::State& state) {
    static const Screenplay s = ScreenplayGenerator::produced(screenplay(120));
    for (auto _ : state) {
        auto pdf = ScriptPDF::render(s);
        benchmark::DoNotOptimize(pdf);
    }
    pageCounters(state, s);
}
BENCHMARK(BM_RenderProduced)->Unit(benchmark::kMillisecond);

// Wrapping and pagination alone, to tell them from the drawing.
void BM_Paginate(benchmark::State& state) {
    const Screenplay& s = screenplay(int(state.range(0)));
    for (auto _ : state) {
        auto p = ScriptPDF::paginate(s);
        benchmark::DoNotOptimize(p);
    }
    pageCounters(state, s);
}
BENCHMARK(BM_Paginate)->Arg(120)->Unit(benchmark::kMillisecond);

// A dual dialogue whose second speech runs for the given number of paragraphs: pagination
// stays linear in them.
void BM_PaginateLongDualSpeech(benchmark::State& state) {
    Screenplay s;
    s.lines = {{Element::character, QStringLiteral("BOB")},
               {Element::dialogue, QStringLiteral("Hi.")},
               {Element::character, QStringLiteral("ALICE"), {}, true}};
    for (int64_t i = 0; i < state.range(0); ++i)
        s.lines.append({Element::dialogue, QStringLiteral("And on.")});
    for (auto _ : state) {
        auto p = ScriptPDF::paginate(s);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_PaginateLongDualSpeech)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
