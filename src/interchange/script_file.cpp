#include "script_file.h"

#include "final_draft.h"
#include "fountain.h"
#include "safe_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ScriptFile", text);
}

FileError corrupt(const QString& message) {
    return FileError{FileError::fileReadCorruptFile, message};
}

} // namespace

std::optional<ScriptFile::Format> ScriptFile::formatFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(Screenplay::fileExtension, Qt::CaseInsensitive) == 0)
        return Format::project;
    if (suffix.compare("fountain"_L1, Qt::CaseInsensitive) == 0 ||
        suffix.compare("spmd"_L1, Qt::CaseInsensitive) == 0)
        return Format::fountain;
    if (suffix.compare("fdx"_L1, Qt::CaseInsensitive) == 0)
        return Format::finalDraft;
    return std::nullopt;
}

QString ScriptFile::openFilter() {
    return tr("Screenplays (*.orlithscript *.fountain *.spmd *.fdx)");
}

Result<Screenplay> ScriptFile::read(const QString& path, QStringList* dropped) {
    if (dropped)
        dropped->clear();
    const QString name = QFileInfo(path).fileName();
    const std::optional<Format> format = formatFor(path);
    if (!format) {
        return corrupt(tr("“%1” is not a screenplay file. Files ending in .orlithscript, "
                          ".fountain, .spmd or .fdx can be read.")
                           .arg(name));
    }
    const SafeFile::ReadResult file = SafeFile::read(path, maxInputSize);
    if (!file) {
        if (file.failure->kind == SafeFile::ReadFailure::Kind::tooLarge) {
            return corrupt(tr("“%1” is larger than %2 MB, too large for a screenplay.")
                               .arg(name)
                               .arg(maxInputSize / (1024 * 1024)));
        }
        return FileError{FileError::fileReadUnknown,
                         tr("Couldn’t read “%1”: %2.").arg(name, file.failure->reason)};
    }
    const QByteArray& data = file.data;
    return decode(data, *format, name, dropped);
}

Result<Screenplay> ScriptFile::decode(const QByteArray& data, Format format, const QString& name,
                                      QStringList* dropped) {
    if (dropped)
        dropped->clear();
    switch (format) {
    case Format::project:
        return Screenplay::decoded(data);
    case Format::finalDraft:
        return FinalDraft::read(data, dropped);
    case Format::fountain: {
        if (data.size() > maxInputSize) {
            return corrupt(tr("“%1” is larger than %2 MB, too large for a screenplay.")
                               .arg(name)
                               .arg(maxInputSize / (1024 * 1024)));
        }
        qsizetype replaced = 0;
        Result<QString> text = decodeText(data, name, &replaced);
        if (!text)
            return text.error();
        Result<Screenplay> screenplay = Fountain::read(text.value(), dropped);
        if (dropped && replaced > 0) {
            *dropped << (replaced == 1
                             ? tr("1 byte that was not valid UTF-8 (shown as �)")
                             : tr("%1 bytes that were not valid UTF-8 (shown as �)").arg(replaced));
        }
        return screenplay;
    }
    }
    return corrupt(tr("“%1” is not a screenplay file.").arg(name));
}

QByteArray ScriptFile::encode(const Screenplay& screenplay, Format format) {
    switch (format) {
    case Format::project:
        return screenplay.encoded();
    case Format::fountain:
        return Fountain::write(screenplay).toUtf8();
    case Format::finalDraft:
        return FinalDraft::write(screenplay);
    }
    return QByteArray();
}

Result<QString> ScriptFile::decodeText(const QByteArray& data, const QString& name,
                                       qsizetype* replaced) {
    if (replaced)
        *replaced = 0;
    if (const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(data, u'\n');
        bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        QString text = decoder.decode(data);
        if (!decoder.hasError())
            return text;
    }
    if (data.contains('\0'))
        return corrupt(tr("“%1” is not a text file.").arg(name));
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
        if (u < 0x80 || QChar::isLowSurrogate(u))
            continue;
        ++beyondAscii;
        if (u == 0xFFFD)
            ++marks;
    }
    const qsizetype invalid = marks - data.count("\xEF\xBF\xBD");
    if (beyondAscii - invalid >= invalid) {
        if (replaced)
            *replaced = invalid;
        return text;
    }
    QStringDecoder legacy("windows-1252");
    if (legacy.isValid()) {
        text = legacy.decode(data);
        if (!legacy.hasError())
            return text;
    }
    return QString::fromLatin1(data);
}
