// Feeds arbitrary bytes to the Fountain and Final Draft readers (the first byte picks which),
// the Fountain bytes through the same decoding as a file. Whatever they accept must hold no
// newline inside a paragraph, keep the rules of style runs (the title page's, notes and omitted
// text among them), dual marks, scene numbers, section levels and centred marks, be stored and
// read back by the project file unchanged, be exported to every format that reads back, and a
// second trip through the writer and reader must be stable.
#include "base/text_util.h"
#include "formats/file_formats.h"
#include "interchange/final_draft.h"
#include "interchange/fountain.h"
#include "model/production_marks.h"
#include "model/screenplay.h"
#include "model/style_runs.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The title page keeps the rules of style runs, and each key of its own a name.
bool titlePageValid(const TitlePage& page) {
    for (int f = 0; f < titleFieldCount; ++f) {
        const QList<StyleRun>& runs = page.styles[size_t(f)];
        const qsizetype n = page.text(TitleField(f)).size();
        if (!StyleRuns::valid(runs, n) || StyleRuns::normalised(runs, n) != runs)
            return false;
    }
    for (const TitleEntry& e : page.others) {
        if (Text::trimmed(e.key).isEmpty() || containsNewline(e.key) ||
            !StyleRuns::valid(e.styles, e.text.size()) ||
            StyleRuns::normalised(e.styles, e.text.size()) != e.styles)
            return false;
    }
    return true;
}

void checkInvariants(const Screenplay& s) {
    if (s.lines.isEmpty() || !titlePageValid(s.titlePage))
        std::abort();
    for (qsizetype i = 0; i < s.lines.size(); ++i) {
        const ScriptLine& line = s.lines[i];
        if (containsNewline(line.text) || !StyleRuns::valid(line.styles, line.text.size()) ||
            StyleRuns::normalised(line.styles, line.text.size()) != line.styles ||
            (line.dualDialogue && !ProductionMarks::canMarkDual(s.lines, i)) ||
            (!line.sceneNumber.isEmpty() &&
             (line.element != Element::scene ||
              !ProductionMarks::validSceneNumber(line.sceneNumber))) ||
            (line.level != 0 && (!line.element.holdsLevel() || line.level > 6)) ||
            (line.centred && !line.element.holdsCentredMark()))
            std::abort();
    }
    const Result<Screenplay> stored = Screenplay::decoded(s.encoded());
    if (!stored.ok() || !(stored.value() == s))
        std::abort();
}

// Every export of what a reader accepted reads back, so none refuses it.
void checkExports(const Screenplay& s) {
    for (const QStringView extension : {u"orlithscript", u"fountain", u"fdx"}) {
        if (!Formats::forExtension(extension)->encode(s).ok())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool fdx = data[0] & 1;
    const QByteArray bytes =
        QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (fdx) {
        const Result<Screenplay> first = FinalDraft::read(bytes);
        if (!first.ok())
            return 0;
        checkInvariants(first.value());
        checkExports(first.value());
        const Result<Screenplay> second = FinalDraft::read(FinalDraft::write(first.value()));
        if (!second.ok())
            std::abort();
        checkInvariants(second.value());
        const Result<Screenplay> third = FinalDraft::read(FinalDraft::write(second.value()));
        if (!third.ok() || !(third.value() == second.value()))
            std::abort();
    } else {
        const Result<Screenplay> first =
            Formats::forExtension(u"fountain")->decode(bytes, QStringLiteral("fuzz"));
        if (!first.ok())
            return 0;
        checkInvariants(first.value());
        checkExports(first.value());
        const Result<Screenplay> second = Fountain::read(Fountain::write(first.value()));
        if (!second.ok())
            std::abort();
        checkInvariants(second.value());
        const Result<Screenplay> third = Fountain::read(Fountain::write(second.value()));
        if (!third.ok() || !(third.value() == second.value()))
            std::abort();
    }
    return 0;
}
