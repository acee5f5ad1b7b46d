// Cost of the completions for one keystroke: the index takes the changed paragraph in and
// answers the query for the caret, in scripts of growing length.
#include "document/completion_index.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// `count` paragraphs in the rhythm of a screenplay, with more names and places than most
// scripts have: one name for every 50 paragraphs, a location for every 10.
QList<ScriptLine> screenplay(int count) {
    static const QString times[] = {u"DAY"_s, u"NIGHT"_s, u"LATER"_s, u"CONTINUOUS"_s};
    const int names = std::max(4, count / 50);
    const int places = std::max(4, count / 10);
    QList<ScriptLine> lines;
    lines.reserve(count);
    for (int i = 0; lines.size() < count; ++i) {
        switch (i % 8) {
        case 0:
            lines.append({Element::scene, u"%1 PLACE %2 - %3"_s.arg(i % 3 ? u"INT."_s : u"EXT."_s)
                                              .arg((i * 7919) % places)
                                              .arg(times[i % 4])});
            break;
        case 1:
        case 5:
            lines.append({Element::action, u"The kettle rattles on the stove."_s});
            break;
        case 2:
        case 6:
            lines.append(
                {Element::character,
                 u"NAME %1%2"_s.arg((i * 31) % names).arg(i % 5 == 0 ? u" (V.O.)"_s : QString())});
            break;
        case 3:
        case 7:
            lines.append({Element::dialogue, u"You said you'd be back before the storm."_s});
            break;
        case 4:
            lines.append({Element::transition, u"CUT TO:"_s});
            break;
        }
    }
    return lines;
}

// Types one more letter of a paragraph and takes it back in turn, as a writer's keystrokes
// change one paragraph, and asks for the completions after each.
void keystrokes(benchmark::State& state, Element element, const QString& typed) {
    const int count = int(state.range(0));
    QList<ScriptLine> lines = screenplay(count);
    const qsizetype at = count / 2;
    lines[at] = ScriptLine{element, typed};
    CompletionIndex index;
    index.reset(lines);
    int n = 0;
    qsizetype offered = 0;
    for (auto _ : state) {
        lines[at].text = n++ % 2 ? typed : typed.chopped(1);
        index.linesChanged(lines, at, 1, 1);
        const auto candidates = index.candidates(element, lines[at].text, at);
        offered += candidates.size();
        benchmark::DoNotOptimize(candidates.data());
    }
    if (offered == 0)
        state.SkipWithError("nothing offered");
    state.counters["paragraphs"] = count;
}

void BM_CompleteCue(benchmark::State& state) {
    keystrokes(state, Element::character, u"NAME 1"_s);
}
BENCHMARK(BM_CompleteCue)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CompleteLocation(benchmark::State& state) {
    keystrokes(state, Element::scene, u"INT. PLACE 1"_s);
}
BENCHMARK(BM_CompleteLocation)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CompleteTime(benchmark::State& state) {
    keystrokes(state, Element::scene, u"INT. PLACE 1 - D"_s);
}
BENCHMARK(BM_CompleteTime)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
