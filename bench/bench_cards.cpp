// The index cards of a 400-page script in a whole writing window: showing them, and moving a
// scene by card with the editor, the scene list and the page rules following.
#include "document/script_document.h"
#include "theme/brand.h"
#include "ui/index_cards.h"
#include "ui/writing_window.h"

#include "screenplay_generator.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QByteArray project400Pages() {
    return ScreenplayGenerator().screenplay(400).encoded();
}

// From View › Index Cards to the first painted grid.
void indexCardsShow400Pages(benchmark::State& state) {
    const QByteArray bytes = project400Pages();
    ScriptDocument document;
    if (document.read(bytes))
        std::abort();
    WritingWindow window(&document);
    window.resize(1500, 900);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.showIndexCards(true);
        window.indexCards()->repaint();
        benchmark::DoNotOptimize(window.indexCards()->model()->rowCount());
        state.PauseTiming();
        window.showIndexCards(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(indexCardsShow400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

// Alt+Right on a card in the middle of the script, and back, until the window has painted.
void moveCard400Pages(benchmark::State& state) {
    const QByteArray bytes = project400Pages();
    ScriptDocument document;
    if (document.read(bytes))
        std::abort();
    WritingWindow window(&document);
    window.resize(1500, 900);
    window.show();
    window.showIndexCards(true);
    QApplication::processEvents();
    const int row = int(window.indexCards()->model()->rowCount() / 2);
    bool back = false;
    for (auto _ : state) {
        const bool moved = back ? window.indexCards()->moveCard(row + 1, row)
                                : window.indexCards()->moveCard(row, row + 2);
        if (!moved)
            std::abort();
        back = !back;
        QApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(moveCard400Pages)->Unit(benchmark::kMillisecond)->Iterations(40);

// The same script in acts of ten scenes: Alt+Right on an act in the middle, which takes it with
// its ten scenes past the next act, and Alt+Left back.
void moveSection400Pages(benchmark::State& state) {
    Screenplay script = ScreenplayGenerator().screenplay(400);
    QList<ScriptLine> lines;
    int scenes = 0;
    for (const ScriptLine& line : script.lines) {
        if (line.element == Element::scene && scenes++ % 10 == 0) {
            ScriptLine act{Element::section, QStringLiteral("Act %1").arg(scenes / 10 + 1)};
            act.level = 1;
            lines.append(act);
        }
        lines.append(line);
    }
    script.lines = lines;
    ScriptDocument document;
    if (document.read(script.encoded()))
        std::abort();
    WritingWindow window(&document);
    window.resize(1500, 900);
    window.show();
    window.showIndexCards(true);
    QApplication::processEvents();
    IndexCards* cards = window.indexCards();
    const QList<SceneCard>& all = cards->model()->cards();
    int row = int(all.size() / 2);
    while (!all[row].section)
        ++row;
    bool back = false;
    for (auto _ : state) {
        if (!cards->stepCard(row, back ? -1 : 1))
            std::abort();
        row = cards->view()->currentIndex().row();
        back = !back;
        QApplication::processEvents();
        window.repaint();
    }
}
BENCHMARK(moveSection400Pages)->Unit(benchmark::kMillisecond)->Iterations(40);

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
