// The Reports window of a long script counting it again and filling its four tables, as it does
// each time the writing pauses.
#include "document/script_document.h"
#include "document/script_pages.h"
#include "screenplay_generator.h"
#include "theme/brand.h"
#include "ui/reports_window.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void reportsWindowRefresh(benchmark::State& state) {
    ScriptDocument document;
    document.updateLines(
        ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(int(state.range(0)))).lines);
    ScriptPages pages(&document);
    ReportsWindow window(&document, &pages);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.refresh();
        QApplication::processEvents();
    }
    state.counters["pages"] = pages.pageCount();
    window.setAttribute(Qt::WA_DeleteOnClose, false);
}
BENCHMARK(reportsWindowRefresh)->Arg(400)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Brand::applyApplicationStyle();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
