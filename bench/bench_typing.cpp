// Cost of typing one character into screenplays of growing length, of opening a long project
// until the editor shows it, and of Replace All in a long one.
#include "document/script_document.h"
#include "document/script_pages.h"
#include "editor/completion_popup.h"
#include "editor/script_editor.h"
#include "editor/script_text_view.h"
#include "editor/spell_checker.h"
#include "editor/spell_highlighter.h"
#include "model/text_search.h"
#include "pdf/script_pdf.h"
#include "screenplay_generator.h"
#include "ui/writing_window.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>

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
    // Wide enough for the whole page at actual size, as the writing window shows it.
    session.editor->resize(800, 700);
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

// Tab in an action paragraph in the middle of the script: the paragraph becomes a cue, and the
// next Tab makes it dialogue, and so on round the cycle.
void BM_TabChangesElement(benchmark::State& state) {
    application();
    const int count = int(state.range(0));
    QList<ScriptLine> lines = screenplay(count);
    int middle = count / 2;
    while (middle < count && lines[middle].element != Element::action)
        ++middle;
    Session session = open(lines);
    ScriptTextView* view = session.editor->textView();
    view->setFocus();
    const QTextBlock block = view->document()->findBlockByNumber(middle);
    view->setSelection({block.position() + 1, 0});
    QCoreApplication::processEvents();

    const QList<ScriptLine>& current = session.document->script().lines;
    Element expected = Element::action;
    for (auto _ : state) {
        QTest::keyClick(view, Qt::Key_Tab);
        expected = expected.nextOnTab();
        if (current[middle].element != expected) {
            state.SkipWithError("Tab did not change the element");
            break;
        }
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paragraphs"] = count;
}
BENCHMARK(BM_TabChangesElement)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Each iteration: `bytes` read into a new document, shown in an editor and painted once;
// tearing down is not timed.
void openAndPaint(benchmark::State& state, const QByteArray& bytes) {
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
}

// About 400 pages: decoding the file, building the editor and painting its first screen.
void BM_Open400Pages(benchmark::State& state) {
    application();
    Screenplay script;
    script.lines = screenplay(8000);
    const QByteArray bytes = script.encoded();
    // The dictionary is read once for the application, not for each project.
    SpellService::instance()->waitUntilLoaded();
    openAndPaint(state, bytes);
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_Open400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

// The generated 400-page screenplay, with the speech in the middle grown to where one more
// character takes its last word to a new line: typing it and deleting it in turn moves every
// line after it, so the pages must be walked again each time.
Screenplay onTheEdge(qsizetype* speech) {
    Screenplay script = ScreenplayGenerator().screenplay(400);
    qsizetype middle = script.lines.size() / 2;
    while (script.lines[middle].element != Element::dialogue)
        ++middle;
    const double width = ScriptPDF::Paginator::textWidth(Element::dialogue);
    QString text = script.lines[middle].text + u' ';
    while (ScriptPDF::wrap(text + u'x', width).size() == ScriptPDF::wrap(text, width).size())
        text += u'x';
    script.lines[middle].text = text;
    *speech = middle;
    return script;
}

// One character typed at 400 pages, until the page breaks and the status bar show it.
void BM_PagesAfterTyping400Pages(benchmark::State& state) {
    application();
    qsizetype middle = 0;
    const Screenplay script = onTheEdge(&middle);
    ScriptDocument document;
    if (document.read(script.encoded()))
        std::abort();
    WritingWindow window(&document);
    window.resize(1060, 755);
    window.show();
    ScriptTextView* view = window.editor()->textView();
    view->setFocus();
    const QTextBlock block = view->document()->findBlockByNumber(int(middle));
    view->setSelection({block.position() + block.length() - 1, 0});
    QCoreApplication::processEvents();

    const int pages = view->pages()->pageCount();
    int typed = 0;
    qsizetype walked = 0;
    for (auto _ : state) {
        QTest::keyClick(view, typed % 2 == 0 ? Qt::Key_X : Qt::Key_Backspace);
        ++typed;
        walked += view->pages()->breaks().walked();
        if (window.statusPages()->text() != view->positionText())
            state.SkipWithError("the status bar is behind");
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["walked"] = double(walked) / double(std::max(typed, 1));
}
BENCHMARK(BM_PagesAfterTyping400Pages)->Unit(benchmark::kMicrosecond);

// A 400-page project opened into a writing window with its page breaks, to its first paint.
void BM_OpenWritingWindow400Pages(benchmark::State& state) {
    application();
    const QByteArray bytes = ScreenplayGenerator().screenplay(400).encoded();
    for (auto _ : state) {
        auto document = std::make_unique<ScriptDocument>();
        if (document->read(bytes))
            std::abort();
        auto window = std::make_unique<WritingWindow>(document.get());
        window->resize(1060, 755);
        window->show();
        window->repaint();
        benchmark::DoNotOptimize(window->editor()->textView()->pages()->pageCount());
        state.PauseTiming();
        window.reset();
        document.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_OpenWritingWindow400Pages)->Unit(benchmark::kMillisecond)->Iterations(10);

// The zoom changed in a 400-page project, until the view has painted the page at the new size:
// its lines keep their printed breaks, so only the paragraphs shown are laid out again.
void BM_Zoom400Pages(benchmark::State& state) {
    application();
    ScriptDocument document;
    if (document.read(
            ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(400)).encoded()))
        std::abort();
    WritingWindow window(&document);
    window.resize(1060, 755);
    window.show();
    ScriptTextView* view = window.editor()->textView();
    view->jump(int(document.script().lines.size() / 2));
    QCoreApplication::processEvents();
    const qreal zooms[] = {1.25, 1.0, 0.7, 2.0};
    int step = 0;
    for (auto _ : state) {
        view->setZoom(zooms[step++ % std::size(zooms)]);
        view->viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pages"] = view->pages()->pageCount();
}
BENCHMARK(BM_Zoom400Pages)->Unit(benchmark::kMillisecond)->Iterations(20);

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

// One long paragraph opened to its first paint: a single word of "ab" pairs (the first
// argument) with every "a" bold or none (the second), which gives the line breaker no word to
// break at.
void BM_OpenUnbrokenWord(benchmark::State& state) {
    application();
    Screenplay script;
    script.lines = {ScreenplayGenerator::unbrokenWord(state.range(0), state.range(1) != 0)};
    const QByteArray bytes = script.encoded();
    openAndPaint(state, bytes);
    state.counters["characters"] = double(script.lines[0].text.size());
    state.counters["runs"] = double(script.lines[0].styles.size());
}
BENCHMARK(BM_OpenUnbrokenWord)
    ->Args({2000, 1})
    ->Args({10000, 1})
    ->Args({30000, 1})
    ->Args({100000, 1})
    ->Args({30000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A keystroke in the middle of one long paragraph: 256 K units whose words are bold and plain
// in turn (0), or a single word of 10,000 "ab" with every "a" bold (1).
void BM_TypeInLongParagraph(benchmark::State& state) {
    application();
    Session session =
        open({state.range(0) == 0 ? ScreenplayGenerator::alternatingEmphasis(256 * 1024)
                                  : ScreenplayGenerator::unbrokenWord(10000, true)});
    ScriptTextView* view = session.editor->textView();
    view->setFocus();
    const qsizetype length = session.document->script().lines[0].text.size();
    view->setSelection({int(length / 2), 0});
    QCoreApplication::processEvents();

    const QList<ScriptLine>& lines = session.document->script().lines;
    qsizetype expected = length;
    int typed = 0;
    for (auto _ : state) {
        if (typed++ % 2 == 0) {
            QTest::keyClick(view, Qt::Key_A);
            ++expected;
        } else {
            QTest::keyClick(view, Qt::Key_Backspace);
            --expected;
        }
        if (lines[0].text.size() != expected)
            state.SkipWithError("the document does not hold the typed line");
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["runs"] = double(lines[0].styles.size());
}
BENCHMARK(BM_TypeInLongParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Replace All of a common word in a 1,230-page script shown in a writing window, until the
// view has followed and painted (1), and its undo (0). Found as the find bar finds by default
// (any case, within words), so each replacement takes the case of what it replaces.
void BM_ReplaceAllInWindow1230Pages(benchmark::State& state) {
    application();
    const bool replacing = state.range(0) != 0;
    ScriptDocument document;
    if (document.read(
            ScreenplayGenerator::produced(ScreenplayGenerator().screenplay(1230)).encoded()))
        std::abort();
    WritingWindow window(&document);
    window.resize(1060, 755);
    window.show();
    ScriptTextView* view = window.editor()->textView();
    view->setFocus();
    QCoreApplication::processEvents();
    const QList<TextSearch::Match> matches =
        TextSearch(u"the"_s, {}).findAll(document.script().lines);
    const auto replace = [&] {
        if (document.replace(matches, u"a"_s, view->selection(), true) != int(matches.size()))
            state.SkipWithError("not every match was replaced");
        view->viewport()->repaint();
    };
    const auto undo = [&] {
        document.undoStack()->undo();
        view->viewport()->repaint();
    };
    for (auto _ : state) {
        if (replacing) {
            replace();
        } else {
            state.PauseTiming();
            replace();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            undo();
        }
        state.PauseTiming();
        if (replacing) {
            QCoreApplication::processEvents();
            undo();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["matches"] = double(matches.size());
    state.counters["paragraphs"] = double(document.script().lines.size());
}
BENCHMARK(BM_ReplaceAllInWindow1230Pages)
    ->ArgName("replace")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
