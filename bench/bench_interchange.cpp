// Import and export of a feature-length screenplay. The sample Fountain script typesets to
// 120 pages (a title page and 119 script pages).
#include "final_draft.h"
#include "fountain.h"

#include <QFile>

using namespace Qt::StringLiterals;

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

const QString& featureText() {
    static const QString text = [] {
        QFile f(QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/feature.fountain"));
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        return QString::fromUtf8(f.readAll());
    }();
    return text;
}

const Screenplay& featureScreenplay() {
    static const Screenplay s = Fountain::read(featureText()).value();
    return s;
}

void fountainImport120Pages(benchmark::State& state) {
    const QString& text = featureText();
    for (auto _ : state) {
        QStringList dropped;
        Result<Screenplay> r = Fountain::read(text, &dropped);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(fountainImport120Pages)->Unit(benchmark::kMillisecond);

// Markers that never pair up, at a size far beyond any screenplay: the import stays linear.
void fountainImportUnpairedMarkers(benchmark::State& state) {
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += u"[[ /* **x _y \\\n\n"_s;
    text += u"]] */"_s;
    for (auto _ : state) {
        Result<Screenplay> r = Fountain::read(text);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(fountainImportUnpairedMarkers)->Unit(benchmark::kMillisecond);

void fountainExport120Pages(benchmark::State& state) {
    const Screenplay& s = featureScreenplay();
    for (auto _ : state) {
        QString text = Fountain::write(s);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(fountainExport120Pages)->Unit(benchmark::kMillisecond);

void fdxImport120Pages(benchmark::State& state) {
    const QByteArray fdx = FinalDraft::write(featureScreenplay());
    for (auto _ : state) {
        Result<Screenplay> r = FinalDraft::read(fdx);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(fdxImport120Pages)->Unit(benchmark::kMillisecond);

void fdxExport120Pages(benchmark::State& state) {
    const Screenplay& s = featureScreenplay();
    for (auto _ : state) {
        QByteArray fdx = FinalDraft::write(s);
        benchmark::DoNotOptimize(fdx);
    }
}
BENCHMARK(fdxExport120Pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
