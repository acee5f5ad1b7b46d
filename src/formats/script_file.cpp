#include "script_file.h"

#include "file_formats.h"

namespace {

const FileFormat& entry(ScriptFile::Format format) {
    switch (format) {
    case ScriptFile::Format::project:
        break;
    case ScriptFile::Format::fountain:
        return *Formats::forExtension(u"fountain");
    case ScriptFile::Format::finalDraft:
        return *Formats::forExtension(u"fdx");
    }
    return Formats::project();
}

} // namespace

std::optional<ScriptFile::Format> ScriptFile::formatFor(const QString& path) {
    const FileFormat* found = Formats::forPath(path);
    for (const Format format : {Format::project, Format::fountain, Format::finalDraft})
        if (found == &entry(format))
            return format;
    return std::nullopt;
}

QString ScriptFile::openFilter() {
    return Formats::openFilter();
}

Result<Screenplay> ScriptFile::read(const QString& path, QStringList* dropped) {
    return Formats::read(path, dropped);
}

Result<Screenplay> ScriptFile::decode(const QByteArray& data, Format format, const QString& name,
                                      QStringList* dropped) {
    return entry(format).decode(data, name, dropped);
}

QByteArray ScriptFile::encode(const Screenplay& screenplay, Format format) {
    Result<QByteArray> bytes = entry(format).encode(screenplay);
    return bytes ? std::move(bytes).value() : QByteArray();
}

Result<QString> ScriptFile::decodeText(const QByteArray& data, const QString& name,
                                       qsizetype* replaced) {
    return Formats::decodeText(data, name, replaced);
}
