#pragma once

#include "base/file_error.h"
#include "model/outline.h"
#include "model/screenplay.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <span>

// One file format this program reads or writes: an entry of the table below. The open dialog,
// the export menu items, the command line's options and its help are all made from the table,
// so a format added there is offered everywhere.
struct FileFormat {
    // Bytes of a file to a screenplay. `name` names the file in messages; `dropped` (cleared
    // first by decode) collects what the format holds that a screenplay cannot (see
    // Formats::droppedSummary).
    using Reader = Result<Screenplay> (*)(const QByteArray& data, const QString& name,
                                          QStringList* dropped);
    // A screenplay to the bytes of a file, which the writer has read back; `changed` (cleared
    // first by encode) collects what the format could not hold as it was (see
    // Formats::changedSummary).
    using Writer = Result<QByteArray> (*)(const Screenplay& screenplay, QStringList* changed);
    // The same for a format that prints (the PDF), with which notes, sections and synopses
    // print.
    using PrintWriter = Result<QByteArray> (*)(const Screenplay& screenplay,
                                               const PrintOptions& options, QStringList* changed);

    QString name;           // "Final Draft"
    QStringList extensions; // lower case, without the dot; the first is the one written
    QString mimeType;
    QString dialogFilter; // a save dialog's filter, "Final Draft Document (*.fdx)"
    QString kind; // what an existing file of this format is called: "a Final Draft screenplay"
    Reader reader = nullptr; // none for a format that is only written
    Writer writer = nullptr;
    PrintWriter printWriter = nullptr; // for a format that takes print options

    // As an export of the command line; all empty for a format that is not exported.
    QString exportOption{}; // the command line's option, without the dashes: "export-fdx"
    QString exportHelp{};   // what the option does, as --help says it
    QString exportNoun{};   // "a Final Draft export", as a refusal names it
    // As an export of the menu too; all empty for one of the command line alone (the project,
    // which the windows save).
    QString menuText{};     // "Export Final Draft…"
    QString dialogTitle{};  // the export dialog's title, "Export Final Draft"
    QString failureTitle{}; // over a failed export's message, "Couldn’t export Final Draft"

    // An export of the menu (and of the command line).
    bool isExport() const { return !menuText.isEmpty(); }
    // An export of the command line.
    bool hasExportOption() const { return !exportOption.isEmpty(); }
    QString extension() const { return extensions.constFirst(); }
    // Whether `path` ends in one of the extensions, in any letter case.
    bool matches(const QString& path) const;
    // The extensions as a refusal lists them: ".fountain or .spmd".
    QString listedExtensions() const;

    Result<Screenplay> decode(const QByteArray& data, const QString& name,
                              QStringList* dropped = nullptr) const;
    Result<QByteArray> encode(const Screenplay& screenplay, QStringList* changed = nullptr) const;
    // With print options, for a format that takes them (takesPrintOptions()); the others
    // write as encode() does.
    Result<QByteArray> encode(const Screenplay& screenplay, const PrintOptions& options,
                              QStringList* changed = nullptr) const;
    bool takesPrintOptions() const { return printWriter != nullptr; }
};

namespace Formats {

// Every format, the project first; the exports among them come in the order of the menu.
std::span<const FileFormat> all();

const FileFormat& project();

// By the file name's extension, ignoring letter case; nothing for any other name.
const FileFormat* forPath(const QString& path);
const FileFormat* forExtension(QStringView extension);
// By the command line's option, without its dashes ("export-pdf").
const FileFormat* forExportOption(QStringView option);

// The formats that can be exported, in the order of the menu.
QList<const FileFormat*> exports();
// The formats the command line exports: those of the menu in its order, then the others (the
// project).
QList<const FileFormat*> commandLineExports();
// The formats that can be read, the project first.
QList<const FileFormat*> readable();

// The name filter of an open dialog: "Screenplays (*.orlithscript *.fountain …)".
QString openFilter();

// Reads and converts a file of any format that can be read, by its extension: regular files
// only, at most SafeFile::maxInputSize bytes.
Result<Screenplay> read(const QString& path, QStringList* dropped = nullptr);

// Text from a text format's file: a BOM decides the encoding, else UTF-8, else Windows-1252 as
// older files were often saved. A file that is UTF-8 but for a few invalid bytes (no more
// than the characters beyond ASCII that decode) stays UTF-8 with each invalid byte as
// U+FFFD; `replaced` tells how many there were.
Result<QString> decodeText(const QByteArray& data, const QString& name,
                           qsizetype* replaced = nullptr);

// What a reader left out, as the one sentence an import shows; empty when nothing was.
QString droppedSummary(const QStringList& dropped);

// What a writer could not keep as it was, as the one sentence an export shows; empty when
// everything was kept.
QString changedSummary(const QStringList& changed);

// `items` joined as a sentence lists them: "a, b or c".
QString listed(const QStringList& items, const QString& lastSeparator);

} // namespace Formats
