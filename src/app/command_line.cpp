#include "command_line.h"

#include "exit_status.h"
#include "fountain.h"
#include "safe_file.h"
#include "screenplay.h"
#include "script_file.h"
#include "script_pdf.h"
#include "version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("CommandLine", text);
}

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QString usage() {
    return tr("Usage: orlithscripts [FILE...]\n"
              "       orlithscripts --export-pdf OUT.pdf PROJECT.orlithscript\n"
              "       orlithscripts --export-fountain OUT.fountain PROJECT\n"
              "       orlithscripts --export-fdx OUT.fdx PROJECT\n"
              "       orlithscripts --help | --version\n"
              "\n"
              "Without options, opens the given files in windows: projects (.orlithscript)\n"
              "as they are, Fountain (.fountain, .spmd) and Final Draft (.fdx) screenplays\n"
              "as new, untitled imports. PROJECT below may be any of these formats. After\n"
              "\"--\", every argument is a file, even one whose name starts with \"-\".\n"
              "\n"
              "  --export-pdf OUT PROJECT  typeset PROJECT as a PDF and write it to OUT;\n"
              "                            needs no display\n"
              "  --export-fountain OUT PROJECT\n"
              "                            convert PROJECT to Fountain and write it to OUT\n"
              "  --export-fdx OUT PROJECT  convert PROJECT to Final Draft and write it to OUT\n"
              "  --help                    show this help and exit\n"
              "  --version                 show the version and exit\n"
              "\n"
              "A PROJECT to export may also be a Fountain (.fountain, .spmd) or a Final Draft\n"
              "(.fdx) screenplay. OUT \"-\" writes the export to standard output; an existing\n"
              "OUT is replaced only when its name ends in the export's extension.\n");
}

int fail(const QString& message) {
    print(stderr, u"orlithscripts: "_s + CommandLine::escaped(message) + u'\n');
    return ExitStatus::failure;
}

struct ExportFormat {
    const char* option;
    const char* title;                       // as the refusal names it
    std::array<const char*, 2> extensions{}; // lower case, without the dot
};

constexpr std::array exportFormats{
    ExportFormat{"--export-pdf", "a PDF", {"pdf"}},
    ExportFormat{"--export-fountain", "a Fountain", {"fountain", "spmd"}},
    ExportFormat{"--export-fdx", "a Final Draft", {"fdx"}},
};

const ExportFormat& exportFormat(const char* option) {
    for (const ExportFormat& format : exportFormats)
        if (std::strcmp(format.option, option) == 0)
            return format;
    return exportFormats[0];
}

bool hasExtension(const ExportFormat& format, const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* extension : format.extensions)
        if (extension && suffix == QLatin1StringView(extension))
            return true;
    return false;
}

// What an existing file is taken for, from its name.
QString describeExisting(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (const auto format = ScriptFile::formatFor(path)) {
        switch (*format) {
        case ScriptFile::Format::project:
            return tr("an OrlithScripts project");
        case ScriptFile::Format::fountain:
            return tr("a Fountain screenplay");
        case ScriptFile::Format::finalDraft:
            return tr("a Final Draft screenplay");
        }
    }
    if (suffix.compare(u"pdf"_s, Qt::CaseInsensitive) == 0)
        return tr("a PDF");
    if (suffix.isEmpty())
        return tr("a file without an extension");
    return tr("a “.%1” file").arg(suffix);
}

// Standard output is written directly, unbuffered, so a failed write (a full disk behind a
// redirection, /dev/full) is seen and reported instead of being lost at exit.
std::optional<QString> writeStandardOutput(const QByteArray& bytes) {
    std::fflush(stdout);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        done += qsizetype(written);
    }
    // A regular file behind the redirection: its bytes must reach the disk, as an export's do.
    if (::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}

int exportFile(const char* outArg, const char* projectArg, const char* option) {
    const ExportFormat& format = exportFormat(option);
    const bool toStandardOutput = std::strcmp(outArg, "-") == 0;
    const QString outPath = QFile::decodeName(outArg);
    const QString projectPath = QFile::decodeName(projectArg);

    // Regular files only, and capped: a FIFO or a device named like a screenplay must neither
    // hang the export nor fill the memory.
    const SafeFile::ReadResult project = SafeFile::read(projectPath);
    if (!project) {
        QString reason = project.failure->reason;
        if (project.failure->kind == SafeFile::ReadFailure::Kind::notRegular &&
            QFileInfo(projectPath).isDir())
            reason = tr("file to open is a directory");
        return fail(tr("cannot open %1: %2").arg(projectPath, reason));
    }

    // The extension tells the format; any other name is read as a project, as it always was.
    QStringList dropped;
    const Result<Screenplay> screenplay = ScriptFile::decode(
        project.data, ScriptFile::formatFor(projectPath).value_or(ScriptFile::Format::project),
        projectPath, &dropped);
    if (!screenplay)
        return fail(tr("cannot open %1: %2").arg(projectPath, screenplay.error().message));
    if (!dropped.isEmpty())
        print(stderr,
              u"orlithscripts: "_s +
                  CommandLine::escaped(projectPath + u": "_s + Fountain::droppedSummary(dropped)) +
                  u'\n');

    if (!toStandardOutput) {
        // Writing over the project would lose the screenplay for the export.
        const QFileInfo out(outPath);
        const QString canonicalOut = out.canonicalFilePath();
        if (!canonicalOut.isEmpty() && canonicalOut == QFileInfo(projectPath).canonicalFilePath())
            return fail(tr("cannot write %1: it is the project being exported").arg(outPath));
        // Nor a device or FIFO, which would be replaced by a file rather than written to. A
        // folder is left for the write to refuse.
        if (!canonicalOut.isEmpty() && !out.isDir() && !out.isFile())
            return fail(tr("cannot write %1: it is not a regular file; use - as OUT to write to "
                           "standard output")
                            .arg(outPath));
        // Nor may an export replace a file of another kind: a mistyped OUT is more likely than
        // a wish to turn a project into a PDF. Judged by where a link leads, as that is what
        // would be replaced.
        if (!canonicalOut.isEmpty() && !out.isDir() && !hasExtension(format, canonicalOut)) {
            QStringList endings;
            for (const char* extension : format.extensions)
                if (extension)
                    endings << u"."_s + QLatin1StringView(extension);
            return fail(tr("cannot write %1: it is %2, and %3 export replaces only a file "
                           "ending in %4; remove it first or choose another name")
                            .arg(outPath, describeExisting(canonicalOut),
                                 QString::fromLatin1(format.title), endings.join(tr(" or "))));
        }
    }

    Result<QByteArray> bytes = QByteArray();
    if (std::strcmp(option, "--export-fountain") == 0)
        bytes = ScriptFile::encode(screenplay.value(), ScriptFile::Format::fountain);
    else if (std::strcmp(option, "--export-fdx") == 0)
        bytes = ScriptFile::encode(screenplay.value(), ScriptFile::Format::finalDraft);
    else
        bytes = ScriptPDF::render(screenplay.value());
    if (!bytes)
        return fail(tr("cannot write %1: %2").arg(outPath, bytes.error().message));

    if (toStandardOutput) {
        if (const std::optional<QString> error = writeStandardOutput(bytes.value()))
            return fail(tr("cannot write to standard output: %1").arg(*error));
        return ExitStatus::success;
    }
    // Written beside the destination and renamed into place only once every byte is on the
    // disk, so a failure leaves any existing file as it was.
    if (const std::optional<QString> error = SafeFile::write(outPath, bytes.value()))
        return fail(tr("cannot write %1: %2").arg(outPath, *error));
    return ExitStatus::success;
}

int usageError(const QString& message) {
    print(stderr, u"orlithscripts: "_s + CommandLine::escaped(message) + u"\n\n"_s + usage());
    return ExitStatus::usage;
}

constexpr std::array<const char*, 5> ownOptions{"--export-pdf", "--export-fountain", "--export-fdx",
                                                "--help", "--version"};

// Qt's own options, which the windows pass on to Qt: the ones followed by a value, then the
// flags. Qt takes them with one dash or two.
constexpr std::array<std::string_view, 15> qtOptionsWithValue{
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "geometry",
    "qwindowtitle",    "title",
    "qwindowicon",     "icon",
    "display",         "name",
    "session",         "style",
    "stylesheet"};
constexpr std::array<std::string_view, 7> qtFlags{
    "reverse", "nograb", "dograb", "sync", "testability", "widgetcount", "qmljsdebugger"};

// How many arguments Qt's option at `argument` takes up, itself included; 0 when it is none.
int qtOptionLength(std::string_view argument) {
    if (argument.starts_with("--"))
        argument.remove_prefix(2);
    else if (argument.starts_with("-"))
        argument.remove_prefix(1);
    else
        return 0;
    const size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    for (std::string_view option : qtOptionsWithValue)
        if (name == option)
            return equals == std::string_view::npos ? 2 : 1;
    for (std::string_view flag : qtFlags)
        if (name == flag)
            return 1;
    return 0;
}

// Splits what the windows are given into Qt's options and the files to open; `problem` says
// what is wrong when an argument is neither.
std::optional<std::vector<char*>> parseWindowArguments(int argc, char** argv, QString* problem) {
    static char separator[] = "--";
    std::vector<char*> qt{argv[0]};
    std::vector<char*> files;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            files.push_back(argv[i]); // "-" alone is a file's name too
            continue;
        }
        const int length = qtOptionLength(argument);
        if (length == 0 || i + length > argc) {
            if (problem)
                *problem = (length == 0 ? tr("unknown option %1") : tr("%1 needs a value"))
                               .arg(QFile::decodeName(argv[i]));
            return std::nullopt;
        }
        for (int k = 0; k < length; ++k)
            qt.push_back(argv[i + k]);
        i += length - 1;
    }
    for (; i < argc; ++i)
        files.push_back(argv[i]);
    qt.push_back(separator);
    qt.insert(qt.end(), files.begin(), files.end());
    qt.push_back(nullptr);
    return qt;
}

} // namespace

namespace CommandLine {

QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\n':
            out += u"\\n"_s;
            continue;
        case u'\r':
            out += u"\\r"_s;
            continue;
        case u'\t':
            out += u"\\t"_s;
            continue;
        default:
            break;
        }
        // C0, DEL and C1 controls drive the terminal; line and paragraph separators and the
        // bidirectional overrides and isolates make one name look like another.
        const bool control = u < 0x20 || (u >= 0x7f && u < 0xa0);
        const bool misleading = u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e) ||
                                (u >= 0x2066 && u <= 0x2069) || u == 0x061c || u == 0x200e ||
                                u == 0x200f;
        if (control && u < 0x80)
            out += u"\\x%1"_s.arg(uint(u), 2, 16, QChar(u'0'));
        else if (control || misleading)
            out += u"\\u%1"_s.arg(uint(u), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

std::optional<std::vector<char*>> windowArguments(int argc, char** argv) {
    return parseWindowArguments(argc, argv, nullptr);
}

} // namespace CommandLine

std::optional<int> runCommandLine(int argc, char** argv) {
    // Only the options below are served here; after "--" every argument is a file.
    const char* option = nullptr;
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        for (const char* known : ownOptions) {
            if (std::strcmp(argv[i], known) == 0 && !option)
                option = known;
        }
    }
    if (!option) {
        // The rest is for the windows: files and Qt's own options. Anything else that looks
        // like an option is a mistake, said here rather than ignored by the windows.
        QString problem;
        if (!parseWindowArguments(argc, argv, &problem))
            return usageError(problem);
        return std::nullopt;
    }

    const bool alone = argc >= 2 && std::strcmp(argv[1], option) == 0;
    if (std::strncmp(option, "--export-", 9) == 0) {
        if (!alone || argc != 4 || !*argv[2] || !*argv[3]) {
            if (std::strcmp(option, "--export-pdf") == 0)
                return usageError(tr("--export-pdf needs exactly two arguments: OUT.pdf and "
                                     "PROJECT.orlithscript"));
            return usageError(tr("%1 needs exactly two arguments: OUT and PROJECT")
                                  .arg(QString::fromLatin1(option)));
        }
        return exportFile(argv[2], argv[3], option);
    }
    if (!alone || argc != 2)
        return usageError(tr("%1 takes no other arguments").arg(QString::fromLatin1(option)));
    if (std::strcmp(option, "--help") == 0)
        print(stdout, usage());
    else
        print(stdout, u"orlithscripts "_s + QStringLiteral(ORLITH_VERSION) + u'\n');
    return ExitStatus::success;
}
