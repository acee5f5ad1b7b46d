// Cost of typing one character into screenplays of growing length, and of opening a long
// project until the editor shows it.
#include "document/script_document.h"
#include "editor/completion_popup.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_typing";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A screenplay of `count` paragraphs in the usual rhythm of headings, action and speeches;
// about twenty paragraphs make a page.
QList<ScriptLine> screenplay(int count) {
    static const ScriptLine pattern[] = {
        {Element::scene, u"INT. KITCHEN - NIGHT"_s},
        {Element::action,
         u"The kettle rattles on the stove. Rain runs down the window over the sink, and the "
         u"radio murmurs the late news to nobody."_s},
        {Element::character, u"ANNA"_s},
        {Element::parenthetical, u"(not looking up)"_s},
        {Element::dialogue,
         u"You said you'd be back before the storm. That was three hours ago."_s},
        {Element::character, u"TOM"_s},
        {Element::dialogue, u"The road was out past the bridge. I walked the last mile."_s},
        {Element::action, u"He drops his coat on the chair. Water pools on the floor."_s},
        {Element::character, u"ANNA"_s},
        {Element::dialogue, u"Sit down. I'll find you something dry."_s},
        {Element::transition, u"CUT TO:"_s},
    };
    QList<ScriptLine> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(pattern[i % std::size(pattern)]);
    return lines;
}

struct Session {
    std::unique_ptr<ScriptDocument> document;
    std::unique_ptr<ScriptEditor> editor;
};

Session open(const QList<ScriptLine>& lines) {
    Session session;
    session.document = std::make_unique<ScriptDocument>();
    Screenplay script;
    script.lines = lines;
    if (session.document->read(script.encoded()))
        std::abort();
    session.editor = std::make_unique<ScriptEditor>(session.document.get());
    session.editor->resize(630, 700);
    session.editor->show();
    return session;
}

void BM_TypeCharacter(benchmark::State& state) {
    application();
    const int count = int(state.range(0));
    Session session = open(screenplay(count));
    ScriptTextView* view = session.editor->textView();
    view->setFocus();
    // The caret at the end of a dialogue paragraph in the middle of the script.
    int middle = count / 2;
    while (middle < count && session.document->script().lines[middle].element != Element::dialogue)
        ++middle;
    const QTextBlock block = view->document()->findBlockByNumber(middle);
    view->setSelection({block.position() + block.length() - 1, 0});
    // Spelling is checked as the writer types (DICPATH=/nonexistent measures without).
    SpellService::instance()->waitUntilLoaded();
    SpellHighlighter* spelling =
        SpellService::instance()->isActive() ? SpellHighlighter::of(view) : nullptr;
    QCoreApplication::processEvents();

    const QList<ScriptLine>& lines = session.document->script().lines;
    qsizetype expected = lines[middle].text.size();
    int typed = 0;
    for (auto _ : state) {
        // Typing and deleting in turn keeps the paragraph the same size over the run.
        if (typed % 2 == 0) {
            QTest::keyClick(view, Qt::Key_A);
            ++expected;
        } else {
            QTest::keyClick(view, Qt::Key_Backspace);
            --expected;
        }
        ++typed;
        // The keystroke's paragraph checked again, as the next paint does.
        if (spelling)
            benchmark::DoNotOptimize(spelling->misspellings(middle));
        if (lines[middle].text.size() != expected)
            state.SkipWithError("the document does not hold the typed line");
        // Painting happens between keystrokes, as in the running application.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = count;
    state.counters["spelling"] = SpellService::instance()->isActive() ? 1 : 0;
}
BENCHMARK(BM_TypeCharacter)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Typing a cue: every keystroke also finds the names that complete it and shows them under
// the caret.
void BM_TypeCue(benchmark::State& state) {
    application();
    const int count = int(state.range(0));
    QList<ScriptLine> lines = screenplay(count);
    int middle = count / 2;
    while (middle < count && lines[middle].element != Element::character)
        ++middle;
    lines[middle].text = u"T"_s;
    Session session = open(lines);
    ScriptTextView* view = session.editor->textView();
    view->setFocus();
    const QTextBlock block = view->document()->findBlockByNumber(middle);
    view->setSelection({block.position() + block.length() - 1, 0});
    QCoreApplication::processEvents();

    const QList<ScriptLine>& current = session.document->script().lines;
    int typed = 0;
    for (auto _ : state) {
        QTest::keyClick(view, typed++ % 2 == 0 ? Qt::Key_O : Qt::Key_Backspace);
        if (current[middle].text != (typed % 2 ? u"To"_s : u"T"_s)) {
            state.SkipWithError(
                qPrintable(u"the document holds the cue as “%1”"_s.arg(current[middle].text)));
            break;
        }
        if (!view->findChild<CompletionPopup*>()->isVisible()) {
            state.SkipWithError("no completion shown");
            break;
        }
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = count;
}
BENCHMARK(BM_TypeCue)->Arg(10000)->Unit(benchmark::kMicrosecond);

// About 400 pages: decoding the file, building the editor and painting its first screen.
void BM_Open400Pages(benchmark::State& state) {
    application();
    Screenplay script;
    script.lines = screenplay(8000);
    const QByteArray bytes = script.encoded();
    // The dictionary is read once for the application, not for each project.
    SpellService::instance()->waitUntilLoaded();
    for (auto _ : state) {
        auto document = std::make_unique<ScriptDocument>();
        if (document->read(bytes))
            std::abort();
        auto editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(630, 700);
        editor->show();
        editor->textView()->viewport()->repaint();
        benchmark::DoNotOptimize(document->script().lines.size());
        state.PauseTiming();
        editor.reset();
        document.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_Open400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first spelling pass after opening 400 pages, run from the event loop once the window is
// up: the script's names and the paragraphs on screen.
void BM_FirstSpellCheck400Pages(benchmark::State& state) {
    application();
    Screenplay script;
    script.lines = screenplay(8000);
    const QByteArray bytes = script.encoded();
    SpellService::instance()->waitUntilLoaded();
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<ScriptDocument>();
        if (document->read(bytes))
            std::abort();
        auto editor = std::make_unique<ScriptEditor>(document.get());
        editor->resize(630, 700);
        editor->show();
        editor->textView()->viewport()->repaint();
        SpellHighlighter* spelling = SpellHighlighter::of(editor->textView());
        state.ResumeTiming();
        spelling->checkVisible();
        state.PauseTiming();
        editor.reset();
        document.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSpellCheck400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
