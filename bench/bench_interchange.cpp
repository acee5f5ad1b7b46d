// Import and export of a feature-length screenplay. The sample Fountain script typesets to
// 120 pages (a title page and 119 script pages).
#include "interchange/final_draft.h"
#include "interchange/fountain.h"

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

// Hostile shapes at sizes far beyond any screenplay: the reader's time grows with the input,
// never with its square. Each shape repeats one unit (numbered, where repeats must differ)
// until the text reaches the size in MB given as the argument.
using FountainUnit = QString (*)(int);

QString fountainShape(const QString& head, FountainUnit unit, qsizetype megabytes) {
    QString text = head;
    const qsizetype size = megabytes << 20;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i)
        text += unit(i);
    return text;
}

void fountainImportShape(benchmark::State& state, const char* head, FountainUnit unit) {
    const QString text = fountainShape(QString::fromUtf8(head), unit, state.range(0));
    for (auto _ : state) {
        QStringList dropped;
        Result<Screenplay> r = Fountain::read(text, &dropped);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

#define FOUNTAIN_SHAPE(name, head, unit)                                                           \
    BENCHMARK_CAPTURE(fountainImportShape, name, head,                                             \
                      []([[maybe_unused]] int i) -> QString { return unit; })                      \
        ->Arg(1)                                                                                   \
        ->Arg(8)                                                                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->MinTime(0.5)

// One line.
FOUNTAIN_SHAPE(boneyardsOnOneLine, "", u"/* x */ "_s);
FOUNTAIN_SHAPE(notesOnOneLine, "", u"[[n]] "_s);
FOUNTAIN_SHAPE(emphasisOnOneLine, "", u"*a* **b** _c_ "_s);
FOUNTAIN_SHAPE(asterisksOnOneLine, "", u"*"_s);
FOUNTAIN_SHAPE(underscoresOnOneLine, "", u"_"_s);
FOUNTAIN_SHAPE(openingsOnOneLine, "", u"/* [[ "_s);
// Many lines.
FOUNTAIN_SHAPE(unknownTitleKeys, "Title: T\n", u"Key"_s + QString::number(i) + u": v\n"_s);
FOUNTAIN_SHAPE(titleValueLines, "Title:\n", u"    value\n"_s);
FOUNTAIN_SHAPE(notesOnLinesOfTheirOwn, "", u"a\n[[n]]\n"_s);
FOUNTAIN_SHAPE(boneyardsOnLinesOfTheirOwn, "", u"a\n/* x */\n"_s);
FOUNTAIN_SHAPE(multiLineNotes, "", u"a [[n\nn]]\n"_s);
FOUNTAIN_SHAPE(notesCutByEmptyLines, "", u"a [[n [[\n\n"_s);
FOUNTAIN_SHAPE(centredLines, "", u">x<\n"_s);
FOUNTAIN_SHAPE(blankLines, "", u"\n"_s);
FOUNTAIN_SHAPE(sections, "", u"# s\n"_s);
FOUNTAIN_SHAPE(synopses, "", u"= s\n"_s);
FOUNTAIN_SHAPE(actionLines, "", u"She waits.\n"_s);
FOUNTAIN_SHAPE(speechLines, "BOB\n", u"Hi.\n"_s);
FOUNTAIN_SHAPE(scenes, "", u"INT. A\n\nBOB\nHi.\n\nCUT TO:\n\n"_s);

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

// As the export writes it: the document read back before it is handed out.
void fdxExportReadBack120Pages(benchmark::State& state) {
    const Screenplay& s = featureScreenplay();
    QStringList changed;
    for (auto _ : state) {
        Result<QByteArray> fdx = FinalDraft::exported(s, &changed);
        benchmark::DoNotOptimize(fdx);
    }
}
BENCHMARK(fdxExportReadBack120Pages)->Unit(benchmark::kMillisecond);

// A dual dialogue whose second speech runs for the given number of paragraphs: the export
// stays linear in them.
void fdxExportLongDualSpeech(benchmark::State& state) {
    Screenplay s;
    s.lines = {{Element::character, u"BOB"_s},
               {Element::dialogue, u"Hi."_s},
               {Element::character, u"ALICE"_s, {}, true}};
    for (int64_t i = 0; i < state.range(0); ++i)
        s.lines.append({Element::dialogue, u"And on."_s});
    for (auto _ : state) {
        QByteArray fdx = FinalDraft::write(s);
        benchmark::DoNotOptimize(fdx);
    }
}
BENCHMARK(fdxExportLongDualSpeech)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Hostile Final Draft shapes, each grown to the size given in MB: the reader stays linear in
// every one of them, refusing the shapes no screenplay has.
QByteArray fdxDocument(const QByteArray& content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FinalDraft DocumentType=\"Script\">"
           "<Content>" +
           content + "</Content></FinalDraft>\n";
}

qsizetype megabytes(const benchmark::State& state) {
    return qsizetype(state.range(0)) * 1024 * 1024;
}

void runFdx(benchmark::State& state, const QByteArray& fdx) {
    for (auto _ : state) {
        Result<Screenplay> r = FinalDraft::read(fdx);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * fdx.size());
}

// One paragraph with attributes a0, a1, … until the file has the size asked for.
void fdxImportOneElementManyAttributes(benchmark::State& state) {
    QByteArray p = "<Paragraph Type=\"Action\"";
    for (int i = 0; p.size() < megabytes(state); ++i)
        p += " a" + QByteArray::number(i) + "=\"\"";
    runFdx(state, fdxDocument(p + "><Text>x</Text></Paragraph>"));
}
BENCHMARK(fdxImportOneElementManyAttributes)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Paragraphs that each carry as many attributes as the reader takes.
void fdxImportManyAttributesEach(benchmark::State& state) {
    QByteArray one = "<Paragraph Type=\"Action\"";
    for (int i = 1; i < FinalDraft::maxAttributes; ++i)
        one += " a" + QByteArray::number(i) + "=\"\"";
    one += "><Text>x</Text></Paragraph>";
    QByteArray content;
    while (content.size() < megabytes(state))
        content += one;
    runFdx(state, fdxDocument(content));
}
BENCHMARK(fdxImportManyAttributesEach)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void fdxImportManyParagraphs(benchmark::State& state) {
    QByteArray content;
    while (content.size() < megabytes(state))
        content += "<Paragraph Type=\"Action\"><Text>The rain comes down.</Text></Paragraph>";
    runFdx(state, fdxDocument(content));
}
BENCHMARK(fdxImportManyParagraphs)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// One paragraph of many short runs, with line breaks among them.
void fdxImportManyTextRuns(benchmark::State& state) {
    QByteArray p = "<Paragraph Type=\"Action\">";
    while (p.size() < megabytes(state))
        p += "<Text Style=\"Bold\">ab</Text><Text>c&#10;</Text>";
    runFdx(state, fdxDocument(p + "</Paragraph>"));
}
BENCHMARK(fdxImportManyTextRuns)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void fdxImportLongAttributeValue(benchmark::State& state) {
    const QByteArray p = "<Paragraph Type=\"Action\" Note=\"" + QByteArray(megabytes(state), 'a') +
                         "\"><Text>x</Text></Paragraph>";
    runFdx(state, fdxDocument(p));
}
BENCHMARK(fdxImportLongAttributeValue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Text runs nested as deep as the reader takes, over and over.
void fdxImportDeepRuns(benchmark::State& state) {
    QByteArray nested;
    for (int i = 0; i < FinalDraft::maxDepth - 4; ++i)
        nested += "<b>";
    nested += "x";
    for (int i = 0; i < FinalDraft::maxDepth - 4; ++i)
        nested += "</b>";
    QByteArray content;
    while (content.size() < megabytes(state))
        content += "<Paragraph Type=\"Action\"><Text>" + nested + "</Text></Paragraph>";
    runFdx(state, fdxDocument(content));
}
BENCHMARK(fdxImportDeepRuns)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// Elements nested far deeper than the reader takes: refused.
void fdxImportTooDeep(benchmark::State& state) {
    const qsizetype levels = megabytes(state) / 7;
    QByteArray p = "<Paragraph Type=\"Action\"><Text>";
    p.reserve(levels * 7 + 64);
    for (qsizetype i = 0; i < levels / 2; ++i)
        p += "<b>";
    for (qsizetype i = 0; i < levels / 2; ++i)
        p += "</b>";
    runFdx(state, fdxDocument(p + "</Text></Paragraph>"));
}
BENCHMARK(fdxImportTooDeep)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// A document type declaring attribute after attribute: refused before it is read.
void fdxImportDocumentType(benchmark::State& state) {
    QByteArray d = "<?xml version=\"1.0\"?><!DOCTYPE FinalDraft [<!ATTLIST FinalDraft";
    for (int i = 0; d.size() < megabytes(state); ++i)
        d += " a" + QByteArray::number(i) + " CDATA #IMPLIED";
    runFdx(state, d + ">]><FinalDraft><Content/></FinalDraft>");
}
BENCHMARK(fdxImportDocumentType)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
