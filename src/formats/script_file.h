#pragma once

#include "file_error.h"
#include "safe_file.h"
#include "screenplay.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The screenplay formats by name, as the document layer still uses them. Every function here
// only forwards to the format table (file_formats.h), which new code uses directly.
class ScriptFile {
public:
    enum class Format { project, fountain, finalDraft };

    static constexpr qsizetype maxInputSize = SafeFile::maxInputSize;

    // Forwards to Formats::forPath; nothing for a name of no readable format.
    static std::optional<Format> formatFor(const QString& path);

    // Forwards to Formats::openFilter.
    static QString openFilter();

    // Forwards to Formats::read.
    static Result<Screenplay> read(const QString& path, QStringList* dropped = nullptr);

    // Forwards to the entry's FileFormat::decode.
    static Result<Screenplay> decode(const QByteArray& data, Format format, const QString& name,
                                     QStringList* dropped = nullptr);

    // Forwards to the entry's FileFormat::encode; these three writers cannot fail.
    static QByteArray encode(const Screenplay& screenplay, Format format);

    // Forwards to Formats::decodeText.
    static Result<QString> decodeText(const QByteArray& data, const QString& name,
                                      qsizetype* replaced = nullptr);
};
