#pragma once

#include "file_error.h"
#include "safe_file.h"
#include "screenplay.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The screenplay file formats this program reads and writes, told apart by the file name's
// extension: the project file (.orlithscript), Fountain (.fountain, .spmd) and Final Draft
// (.fdx). This is the one entry the command line and the windows use for any of them.
class ScriptFile {
public:
    enum class Format { project, fountain, finalDraft };

    static constexpr qsizetype maxInputSize = SafeFile::maxInputSize;

    // By extension, ignoring letter case; nothing for any other name.
    static std::optional<Format> formatFor(const QString& path);

    // The name filter of an open dialog, e.g. "Screenplays (*.orlithscript *.fountain …)".
    static QString openFilter();

    // Reads and converts a file of any of the formats. `dropped` names what an import left out
    // (see Fountain::droppedSummary); it stays empty for a project file.
    static Result<Screenplay> read(const QString& path, QStringList* dropped = nullptr);

    // Converts file contents that are known to be of `format`; `name` is used in messages.
    static Result<Screenplay> decode(const QByteArray& data, Format format, const QString& name,
                                     QStringList* dropped = nullptr);

    static QByteArray encode(const Screenplay& screenplay, Format format);

    // Text from a Fountain file: a BOM decides the encoding, else UTF-8, else Windows-1252 as
    // older files were often saved. A file that is UTF-8 but for a few invalid bytes (no more
    // than the characters beyond ASCII that decode) stays UTF-8 with each invalid byte as
    // U+FFFD; `replaced` tells how many there were.
    static Result<QString> decodeText(const QByteArray& data, const QString& name,
                                      qsizetype* replaced = nullptr);
};
