// The scene navigator's cost per edit on long scripts: deriving the scene list and updating the
// list view, for a keystroke in an action paragraph and for a new heading near the top.
#include "document/script_document.h"
#include "theme/brand.h"
#include "ui/scene_navigator.h"
#include "ui/writing_window.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QList<ScriptLine> screenplay(int paragraphs) {
    QList<ScriptLine> lines;
    lines.reserve(paragraphs);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 10 == 0)
            lines.append({Element::scene, u"INT. ROOM %1 - DAY"_s.arg(i / 10)});
        else
            lines.append({i % 2 ? Element::action : Element::dialogue,
                          u"Some words of paragraph %1 that run across the page."_s.arg(i)});
    }
    return lines;
}

// The same with an outline: an act every 200 paragraphs, a sequence every 50, and a synopsis
// under every heading.
QList<ScriptLine> outlined(int paragraphs) {
    QList<ScriptLine> lines = screenplay(paragraphs);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 50 == 1) {
            lines[i] = {Element::section, u"Part %1"_s.arg(i / 50)};
            lines[i].level = quint8(i % 200 == 1 ? 1 : 2);
        } else if (i % 10 == 1) {
            lines[i] = {Element::synopsis, u"What happens in scene %1."_s.arg(i / 10)};
        }
    }
    return lines;
}

void deriveSceneList(benchmark::State& state) {
    const QList<ScriptLine> lines = screenplay(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sceneList(lines));
}
BENCHMARK(deriveSceneList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A typed character in an action paragraph: the list is derived again and nothing changes.
void navigatorAfterTyping(benchmark::State& state) {
    ScriptDocument document;
    QList<ScriptLine> lines = screenplay(int(state.range(0)));
    document.updateLines(lines);
    SceneNavigator navigator(&document);
    navigator.resize(205, 700);
    navigator.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // The editor hands over only the paragraph that changed.
        lines[5].text.append(QChar(u'a' + (n++ % 26)));
        document.replaceLines(5, 1, {lines[5]});
        QApplication::processEvents();
    }
}
BENCHMARK(navigatorAfterTyping)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A typed character in an action paragraph of a script with sections and synopses.
void navigatorAfterTypingInOutline(benchmark::State& state) {
    ScriptDocument document;
    QList<ScriptLine> lines = outlined(int(state.range(0)));
    document.updateLines(lines);
    SceneNavigator navigator(&document);
    navigator.resize(205, 700);
    navigator.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        lines[5].text.append(QChar(u'a' + (n++ % 26)));
        document.replaceLines(5, 1, {lines[5]});
        QApplication::processEvents();
    }
}
BENCHMARK(navigatorAfterTypingInOutline)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

// The first act closed and opened again: the rows under it hidden and shown, the list laid out.
void navigatorCloseSection(benchmark::State& state) {
    ScriptDocument document;
    document.updateLines(outlined(int(state.range(0))));
    SceneNavigator navigator(&document);
    navigator.resize(205, 700);
    navigator.show();
    QApplication::processEvents();
    const int act = navigator.rowOf(1);
    if (!navigator.model()->scenes()[act].isSection())
        std::abort();
    bool closed = false;
    for (auto _ : state) {
        closed = !closed;
        navigator.setCollapsed(act, closed);
        navigator.list()->doItemsLayout();
        QApplication::processEvents();
    }
}
BENCHMARK(navigatorCloseSection)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A heading typed near the top: every row below is renumbered.
void navigatorAfterNewHeading(benchmark::State& state) {
    ScriptDocument document;
    QList<ScriptLine> lines = screenplay(int(state.range(0)));
    document.updateLines(lines);
    SceneNavigator navigator(&document);
    navigator.resize(205, 700);
    navigator.show();
    QApplication::processEvents();
    bool heading = false;
    for (auto _ : state) {
        heading = !heading;
        lines[3] = heading ? ScriptLine{Element::scene, u"EXT. ROAD - NIGHT"_s}
                           : ScriptLine{Element::action, u"x"_s};
        document.replaceLines(3, 1, {lines[3]});
        navigator.list()->doItemsLayout();
        QApplication::processEvents();
    }
}
BENCHMARK(navigatorAfterNewHeading)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A project of about 400 pages (8,000 paragraphs) opened into a whole writing window, until
// its first screen is painted: the editor, the scene list and the rest of the window.
void writingWindowOpen400Pages(benchmark::State& state) {
    Screenplay script;
    script.lines = screenplay(8000);
    const QByteArray bytes = script.encoded();
    for (auto _ : state) {
        auto document = std::make_unique<ScriptDocument>();
        if (document->read(bytes))
            std::abort();
        auto window = std::make_unique<WritingWindow>(document.get());
        window->resize(1060, 755);
        window->show();
        window->repaint();
        benchmark::DoNotOptimize(window->navigator()->model()->rowCount());
        state.PauseTiming();
        window.reset();
        document.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(writingWindowOpen400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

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
