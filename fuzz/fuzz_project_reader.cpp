// Feeds arbitrary bytes to the project reader. Beyond "no crash", it checks that whatever the
// reader accepts keeps the file's invariants and survives a write and a second read unchanged.
#include "base/text_util.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Result<Screenplay> first = Screenplay::decoded(bytes);
    if (!first.ok()) {
        const int code = first.error().code;
        if (first.error().message.isEmpty() ||
            (code != FileError::fileReadUnknown && code != FileError::fileReadCorruptFile &&
             code != FileError::readerError))
            std::abort();
        return 0;
    }
    const Screenplay& s = first.value();
    if (s.version != 1 || s.lines.isEmpty() || !titlePageValid(s.titlePage))
        std::abort();
    for (const ScriptLine& line : s.lines) {
        if (containsNewline(line.text) || !StyleRuns::valid(line.styles, line.text.size()) ||
            StyleRuns::normalised(line.styles, line.text.size()) != line.styles ||
            (line.dualDialogue && line.element != Element::character) ||
            (!line.sceneNumber.isEmpty() && (line.element != Element::scene ||
                                             !ProductionMarks::validSceneNumber(line.sceneNumber))))
            std::abort();
    }
    // Written again with the version its content needs, at the size counted without writing,
    // and read back the same.
    const QByteArray written = s.encoded();
    if (written.size() != s.encodedSize())
        std::abort();
    const Result<Screenplay> second = Screenplay::decoded(written);
    if (!second.ok() || !(second.value() == s))
        std::abort();
    return 0;
}
