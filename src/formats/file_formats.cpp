/*
 * Turns file bytes into screenplays and back through one static table, whose entries hold a
 * format's texts, extensions and function pointers to its reader and writers. A file to open is
 * matched by its suffix, read up to a size limit and passed through FileFormat::decode() to the
 * entry's reader; an export goes through encode() to the writer. Lookups hand out pointers into
 * the table, which stays unchanged once built. The project and Fountain writers decode their own
 * bytes again and refuse to return them if they differ. Failures travel as FileError inside a
 * Result, while tolerated losses collect in an optional string list.
 */
#include "formats/file_formats.h"

#include "base/safe_file.h"
#include "interchange/final_draft.h"
#include "interchange/fountain.h"
#include "pdf/script_pdf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The context translators find this file's texts under.
class FormatsText {
    // The class name is the translation context, so renaming it would orphan existing translations
    // of these texts.
    Q_DECLARE_TR_FUNCTIONS(FormatsText)
};

FileError corrupt(const QString& message) {
    return FileError{FileError::fileReadCorruptFile, message};
}

// The limit is shown in whole megabytes by integer division. Fountain::read's caller and
// Formats::read() share this text, so the refusal reads alike wherever the size is noticed.
QString tooLarge(const QString& name) {
    return FormatsText::tr("“%1” is larger than %2 MB, too large for a screenplay.")
        .arg(name)
        .arg(SafeFile::maxInputSize / (1024 * 1024));
}

Result<Screenplay> readProject(const QByteArray& data, const QString&, QStringList*) {
    return Screenplay::decoded(data);
}

// Every reader takes at least what a project file may hold, so whatever is saved opens again.
static_assert(SafeFile::maxInputSize >= Screenplay::maxFileSize);

// A writer's fault, found by reading back what it wrote: never the script's.
FileError notReadBack(const QString& format, const QString& why) {
    // Both values go in with one arg() call, so a "%1" or "%2" that happens to stand in `why` is
    // left as it is and not filled in.
    return FileError{
        FileError::fileWriteUnknown,
        FormatsText::tr("The %1 file was not written, because what this program made of the "
                        "script does not read back: %2 Please report this fault.")
            .arg(format, why)};
}

// Encodes, decodes the result again and compares it with the original, so bytes that would lose
// part of the script are never returned. The project format reports no changes: `changed` is only
// cleared.
Result<QByteArray> writeProject(const Screenplay& screenplay, QStringList* changed) {
    if (changed)
        changed->clear();
    // Comes before encoding, so that a script over the limits gets its own explanation and not the
    // message below that blames the program.
    if (std::optional<QString> problem = screenplay.sizeProblem())
        return FileError{FileError::fileWriteUnknown, *problem};
    QByteArray bytes = screenplay.encoded();
    const Result<Screenplay> back = Screenplay::decoded(bytes);
    if (!back)
        return notReadBack(FormatsText::tr("project"), back.error().message);
    const Screenplay& read = back.value();
    // The equal line counts checked here are what allow the loop to index both lists with one `i`;
    // `same` in its condition also ends it at the first difference.
    bool same = read.lines.size() == screenplay.lines.size() &&
                read.titlePage == screenplay.titlePage &&
                read.showSceneNumbers == screenplay.showSceneNumbers;
    for (qsizetype i = 0; same && i < read.lines.size(); ++i) {
        const ScriptLine& a = read.lines[i];
        const ScriptLine& b = screenplay.lines[i];
        // Every mark and style as well as the text, unit for unit.
        same = a == b && a.text == b.text;
    }
    if (!same)
        return notReadBack(FormatsText::tr("project"),
                           FormatsText::tr("it does not give back the same paragraphs."));
    return bytes;
}

// Decodes the bytes to text first, then parses the text. Bytes that could not be decoded are no
// failure: they are reported in `dropped` beside what the parser left out.
Result<Screenplay> readFountain(const QByteArray& data, const QString& name, QStringList* dropped) {
    if (data.size() > SafeFile::maxInputSize)
        return corrupt(tooLarge(name));
    qsizetype replaced = 0;
    Result<QString> text = Formats::decodeText(data, name, &replaced);
    if (!text)
        return text.error();
    Result<Screenplay> screenplay = Fountain::read(text.value(), dropped);
    // Added after the parse, so this note follows the parser's own entries. `replaced` stays 0 for
    // input that decoded cleanly or was taken as Windows-1252.
    if (dropped && replaced > 0) {
        *dropped << (replaced == 1
                         ? FormatsText::tr("1 byte that was not valid UTF-8 (shown as �)")
                         : FormatsText::tr("%1 bytes that were not valid UTF-8 (shown as �)")
                               .arg(replaced));
    }
    return screenplay;
}

// Checks the step from text to bytes; the Fountain markup is not parsed again here. A zero
// character in the text makes decodeText() refuse it, and an unpaired surrogate, which UTF-8
// cannot hold, makes the comparison fail.
Result<QByteArray> writeFountain(const Screenplay& screenplay, QStringList* changed) {
    const QString text = Fountain::write(screenplay, changed);
    QByteArray bytes = text.toUtf8();
    // Read back as an import decodes it: the same text, or a fault of the writer.
    const Result<QString> back = Formats::decodeText(bytes, FormatsText::tr("the export"));
    if (!back)
        return notReadBack(FormatsText::tr("Fountain"), back.error().message);
    if (back.value() != text)
        return notReadBack(FormatsText::tr("Fountain"),
                           FormatsText::tr("its text does not decode as it was written."));
    return bytes;
}

Result<Screenplay> readFinalDraft(const QByteArray& data, const QString&, QStringList* dropped) {
    return FinalDraft::read(data, dropped);
}

Result<QByteArray> writeFinalDraft(const Screenplay& screenplay, QStringList* changed) {
    return FinalDraft::exported(screenplay, changed);
}

Result<QByteArray> writePdf(const Screenplay& screenplay, QStringList* changed) {
    return ScriptPDF::render(screenplay, changed);
}

// Shares ScriptPDF::render with writePdf, which leaves the options at their defaults.
Result<QByteArray> writePdfWith(const Screenplay& screenplay, const PrintOptions& options,
                                QStringList* changed) {
    return ScriptPDF::render(screenplay, changed, options);
}

// The table. Made on first use, so its texts are translated by then.
const std::vector<FileFormat>& table() {
    // Built once and never altered, so pointers and spans into it stay valid while the program
    // runs. The translator installed at the first call fixes the texts from then on. Order
    // matters: project() takes the first entry and exports() keeps the order given here. An entry
    // without a reader, such as the PDF, is left out of the open dialog.
    static const std::vector<FileFormat> formats{
        FileFormat{
            .name = FormatsText::tr("OrlithScripts project"),
            .extensions = {Screenplay::fileExtension},
            .mimeType = u"application/vnd.orlithtools.orlithscripts.project"_s,
            .dialogFilter = FormatsText::tr("OrlithScripts Project (*.orlithscript)"),
            .kind = FormatsText::tr("an OrlithScripts project"),
            .reader = readProject,
            .writer = writeProject,
            .exportOption = u"export-project"_s,
            .exportHelp =
                FormatsText::tr("convert PROJECT to an OrlithScripts project and write it to OUT"),
            .exportNoun = FormatsText::tr("a project export"),
        },
        FileFormat{
            .name = FormatsText::tr("PDF"),
            .extensions = {u"pdf"_s},
            .mimeType = u"application/pdf"_s,
            .dialogFilter = FormatsText::tr("PDF Document (*.pdf)"),
            .kind = FormatsText::tr("a PDF"),
            .writer = writePdf,
            .printWriter = writePdfWith,
            .exportOption = u"export-pdf"_s,
            .exportHelp =
                FormatsText::tr("typeset PROJECT as a PDF and write it to OUT; needs no display"),
            .exportNoun = FormatsText::tr("a PDF export"),
            .menuText = FormatsText::tr("Export PDF…"),
            .dialogTitle = FormatsText::tr("Export PDF"),
            .failureTitle = FormatsText::tr("Couldn’t export PDF"),
        },
        FileFormat{
            .name = FormatsText::tr("Fountain"),
            .extensions = {u"fountain"_s, u"spmd"_s},
            .mimeType = u"text/x-fountain"_s,
            .dialogFilter = FormatsText::tr("Fountain Screenplay (*.fountain)"),
            .kind = FormatsText::tr("a Fountain screenplay"),
            .reader = readFountain,
            .writer = writeFountain,
            .exportOption = u"export-fountain"_s,
            .exportHelp = FormatsText::tr("convert PROJECT to Fountain and write it to OUT"),
            .exportNoun = FormatsText::tr("a Fountain export"),
            .menuText = FormatsText::tr("Export Fountain…"),
            .dialogTitle = FormatsText::tr("Export Fountain"),
            .failureTitle = FormatsText::tr("Couldn’t export Fountain"),
        },
        FileFormat{
            .name = FormatsText::tr("Final Draft"),
            .extensions = {u"fdx"_s},
            .mimeType = u"application/x-fdx"_s,
            .dialogFilter = FormatsText::tr("Final Draft Document (*.fdx)"),
            .kind = FormatsText::tr("a Final Draft screenplay"),
            .reader = readFinalDraft,
            .writer = writeFinalDraft,
            .exportOption = u"export-fdx"_s,
            .exportHelp = FormatsText::tr("convert PROJECT to Final Draft and write it to OUT"),
            .exportNoun = FormatsText::tr("a Final Draft export"),
            .menuText = FormatsText::tr("Export Final Draft…"),
            .dialogTitle = FormatsText::tr("Export Final Draft"),
            .failureTitle = FormatsText::tr("Couldn’t export Final Draft"),
        },
    };
    return formats;
}

} // namespace

bool FileFormat::matches(const QString& path) const {
    // The suffix is what follows the last dot: "draft.2.FDX" gives "FDX", which matches "fdx".
    const QString suffix = QFileInfo(path).suffix();
    for (const QString& extension : extensions)
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString FileFormat::listedExtensions() const {
    QStringList endings;
    for (const QString& extension : extensions)
        endings << u'.' + extension;
    return Formats::listed(endings, FormatsText::tr(" or "));
}

Result<Screenplay> FileFormat::decode(const QByteArray& data, const QString& name,
                                      QStringList* dropped) const {
    // Cleared before the reader is looked up, so a refusal does not leave entries from an earlier
    // call.
    if (dropped)
        dropped->clear();
    if (!reader)
        return corrupt(FormatsText::tr("“%1” is not a screenplay file.").arg(name));
    return reader(data, name, dropped);
}

Result<QByteArray> FileFormat::encode(const Screenplay& screenplay, QStringList* changed) const {
    if (changed)
        changed->clear();
    if (!writer)
        return FileError{FileError::fileWriteUnknown,
                         FormatsText::tr("%1 is not written.").arg(name)};
    return writer(screenplay, changed);
}

// Formats without a print writer drop the options and go through the plain overload, so a caller
// may pass options for any format.
Result<QByteArray> FileFormat::encode(const Screenplay& screenplay, const PrintOptions& options,
                                      QStringList* changed) const {
    if (!printWriter)
        return encode(screenplay, changed);
    if (changed)
        changed->clear();
    return printWriter(screenplay, options, changed);
}

namespace Formats {

std::span<const FileFormat> all() {
    return table();
}

const FileFormat& project() {
    return table().front();
}

// The returned pointer belongs to the table; callers must not delete it. If two entries shared an
// extension, the earlier one would win.
const FileFormat* forExtension(QStringView extension) {
    for (const FileFormat& format : table())
        for (const QString& own : format.extensions)
            if (extension.compare(own, Qt::CaseInsensitive) == 0)
                return &format;
    return nullptr;
}

const FileFormat* forPath(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? nullptr : forExtension(suffix);
}

const FileFormat* forExportOption(QStringView option) {
    // The first test keeps an empty `option` from matching an entry that has no option of its own.
    for (const FileFormat& format : table())
        if (format.hasExportOption() && option == format.exportOption)
            return &format;
    return nullptr;
}

QList<const FileFormat*> exports() {
    QList<const FileFormat*> formats;
    for (const FileFormat& format : table())
        if (format.isExport() && format.writer)
            formats << &format;
    return formats;
}

// With the present table this gives PDF, Fountain, Final Draft and then the project, which has an
// option but no menu text.
QList<const FileFormat*> commandLineExports() {
    QList<const FileFormat*> formats = exports();
    for (const FileFormat& format : table())
        if (format.hasExportOption() && format.writer && !format.isExport())
            formats << &format;
    return formats;
}

QList<const FileFormat*> readable() {
    QList<const FileFormat*> formats;
    for (const FileFormat& format : table())
        if (format.reader)
            formats << &format;
    return formats;
}

// Lists each extension of each readable format, so "*.fountain" and "*.spmd" both appear while
// "*.pdf" does not.
QString openFilter() {
    QStringList patterns;
    for (const FileFormat* format : readable())
        for (const QString& extension : format->extensions)
            patterns << u"*."_s + extension;
    return FormatsText::tr("Screenplays (%1)").arg(patterns.join(u' '));
}

// The suffix alone picks the format, before the disk is touched; the content is judged later by
// that format's reader.
Result<Screenplay> read(const QString& path, QStringList* dropped) {
    if (dropped)
        dropped->clear();
    const QString name = QFileInfo(path).fileName();
    const FileFormat* format = forPath(path);
    // A PDF is a known format but has no reader, so it gets the same refusal as an unknown suffix.
    if (!format || !format->reader) {
        QStringList endings;
        // The range is evaluated before the loop variable comes into scope, so readable() here is
        // still the function.
        for (const FileFormat* readable : readable())
            for (const QString& extension : readable->extensions)
                endings << u'.' + extension;
        return corrupt(
            FormatsText::tr("“%1” is not a screenplay file. Files ending in %2 can be read.")
                .arg(name, listed(endings, FormatsText::tr(" or "))));
    }
    const SafeFile::ReadResult file = SafeFile::read(path, SafeFile::maxInputSize);
    if (!file) {
        if (file.failure->kind == SafeFile::ReadFailure::Kind::tooLarge)
            return corrupt(tooLarge(name));
        return FileError{
            FileError::fileReadUnknown,
            FormatsText::tr("Couldn’t read “%1”: %2.").arg(name, file.failure->reason)};
    }
    return format->decode(file.data, name, dropped);
}

// Tries encodings from the most to the least certain. Only a zero byte outside a marked encoding
// is refused; other input ends as some text, at worst through Latin-1.
Result<QString> decodeText(const QByteArray& data, const QString& name, qsizetype* replaced) {
    if (replaced)
        *replaced = 0;
    // Given a newline as expected first character, Qt also recognises UTF-16 or UTF-32 without a
    // BOM when the text starts with one. UTF-8 is left to the steps below, which count invalid
    // bytes.
    if (const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(data, u'\n');
        bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(data);
        if (!decoder.hasError())
            return text;
    }
    // Must follow the BOM step: UTF-16 holds a zero byte for each ASCII character and would be
    // refused here.
    if (data.contains('\0'))
        return corrupt(FormatsText::tr("“%1” is not a text file.").arg(name));
    // Stateless, so a sequence cut off at the very end counts as invalid instead of vanishing.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Each invalid byte became one U+FFFD. A file that is mostly UTF-8 with a few stray bytes
    // (an edit in another encoding, a bad paste) stays UTF-8: when at least as many characters
    // beyond ASCII decoded as there are invalid bytes, Windows-1252 would garble every one of
    // them to save a few. Text with few or no valid sequences is an older Windows file.
    qsizetype beyondAscii = 0, marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Skipping the low half counts a surrogate pair as one character.
        if (u < 0x80 || QChar::isLowSurrogate(u))
            continue;
        ++beyondAscii;
        if (u == 0xFFFD)
            ++marks;
    }
    // A U+FFFD properly encoded in the file is no invalid byte, so those are taken off.
    const qsizetype invalid = marks - data.count("\xEF\xBF\xBD");
    // Three accented letters and one stray byte give beyondAscii 4 and invalid 1; 3 >= 1 keeps
    // UTF-8. A lone Windows-1252 "é" gives 1 and 1; 0 >= 1 fails and the older encoding is tried.
    if (beyondAscii - invalid >= invalid) {
        if (replaced)
            *replaced = invalid;
        return text;
    }
    // Qt may lack this codec on some builds, hence the validity test. Latin-1 below maps each byte
    // to a character and cannot fail.
    QStringDecoder legacy("windows-1252");
    if (legacy.isValid()) {
        text = legacy.decode(data);
        if (!legacy.hasError())
            return text;
    }
    return QString::fromLatin1(data);
}

QString droppedSummary(const QStringList& dropped) {
    return Fountain::droppedSummary(dropped);
}

QString changedSummary(const QStringList& changed) {
    if (changed.isEmpty())
        return QString();
    return FormatsText::tr("Not exported as it was: %1.").arg(changed.join(u"; "_s));
}

QString listed(const QStringList& items, const QString& lastSeparator) {
    // Handles none and one item; constLast() below needs a list that is not empty.
    if (items.size() < 2)
        return items.join(QString());
    // With " or " as the last separator, "a", "b" and "c" become "a, b or c", and two items become
    // "a or b".
    return items.first(items.size() - 1).join(u", "_s) + lastSeparator + items.constLast();
}

} // namespace Formats
