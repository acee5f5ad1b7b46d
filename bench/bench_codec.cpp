/*
 * Times turning one generated 120-page screenplay into bytes, bytes back into a screenplay, and
 * both in one pass.
 */
#include "screenplay_generator.h"

#include <benchmark/benchmark.h>

namespace {

// Built on the first call and then shared; each benchmark calls it before its loop, so generating
// the script is never timed.
const Screenplay& screenplay120() {
    static const Screenplay s = ScreenplayGenerator().screenplay(120);
    return s;
}

void BM_Encode(benchmark::State& state) {
    const Screenplay& s = screenplay120();
    for (auto _ : state) {
        QByteArray bytes = s.encoded();
        benchmark::DoNotOptimize(bytes);
    }
    // Encodes once more after the loop, outside the timing, to report the size.
    state.counters["bytes"] = double(s.encoded().size());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
    const QByteArray bytes = screenplay120().encoded();
    for (auto _ : state) {
        auto s = Screenplay::decoded(bytes);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeEncode(benchmark::State& state) {
    const QByteArray bytes = screenplay120().encoded();
    for (auto _ : state) {
        // Decodes first, so each pass encodes a freshly decoded screenplay, not the shared one.
        QByteArray again = Screenplay::decoded(bytes).value().encoded();
        benchmark::DoNotOptimize(again);
    }
}
BENCHMARK(BM_DecodeEncode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
