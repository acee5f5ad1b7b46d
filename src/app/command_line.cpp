#include "app/command_line.h"

#include "app/exit_status.h"
#include "base/safe_file.h"
#include "formats/file_formats.h"
#include "model/screenplay.h"
#include "model/script_stats.h"
#include "reports/script_reports.h"
#include "typesetter/typesetting.h"
#include "version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The context translators find this file's texts under.
class CommandLineText {
    Q_DECLARE_TR_FUNCTIONS(CommandLineText)
};

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Lines of at most 78 columns: `text` broken at spaces, starting `indent` columns in, and every
// line after the first indented as far.
QString wrapped(const QString& text, qsizetype indent) {
    constexpr qsizetype width = 78;
    QString out;
    qsizetype column = indent;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (!out.isEmpty() && column + 1 + word.size() > width) {
            out += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (!out.isEmpty()) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// One option of the help: its name and arguments, then what it does in a column of its own.
QString optionLine(const QString& option, const QString& help) {
    constexpr qsizetype column = 28;
    const QString left = u"  "_s + option;
    if (left.size() + 2 > column)
        return left + u'\n' + QString(column, u' ') + wrapped(help, column) + u'\n';
    return left + QString(column - left.size(), u' ') + wrapped(help, column) + u'\n';
}

// Each readable format but the project, as the help lists them: "Fountain (.fountain, .spmd)",
// or with an article, "a Fountain (.fountain, .spmd)".
QStringList importNames(bool withArticle) {
    QStringList names;
    for (const FileFormat* format : Formats::readable()) {
        if (format == &Formats::project())
            continue;
        QStringList endings;
        for (const QString& extension : format->extensions)
            endings << u'.' + extension;
        names << (withArticle ? CommandLineText::tr("a %1 (%2)") : CommandLineText::tr("%1 (%2)"))
                     .arg(format->name, endings.join(u", "_s));
    }
    return names;
}

QStringList reportNames() {
    QStringList names;
    for (const Reports::Kind kind : Reports::kinds())
        names << Reports::name(kind);
    return names;
}

// Made from the format table: each export has its usage line and its option's line.
QString usage() {
    QString text = CommandLineText::tr("Usage: orlithscripts [FILE...]\n");
    for (const FileFormat* format : Formats::commandLineExports())
        text += u"       orlithscripts --"_s + format->exportOption + u" OUT."_s +
                format->extension() + u" PROJECT\n"_s;
    text += u"       orlithscripts --stats PROJECT\n"_s;
    text += u"       orlithscripts --report "_s + reportNames().join(u'|') + u" PROJECT\n"_s;
    text += u"       orlithscripts --help | --version\n\n"_s;
    text += wrapped(CommandLineText::tr(
                        "Without options, opens the given files in windows: projects (.%1) as they "
                        "are, %2 screenplays as new, untitled imports. PROJECT below may be any of "
                        "these formats. After \"--\", every argument is a file, even one whose "
                        "name starts with \"-\".")
                        .arg(Formats::project().extension(),
                             Formats::listed(importNames(false), CommandLineText::tr(" and "))),
                    0) +
            u"\n\n"_s;
    for (const FileFormat* format : Formats::commandLineExports())
        text += optionLine(u"--"_s + format->exportOption + u" OUT PROJECT"_s, format->exportHelp);
    text += optionLine(
        u"--stats PROJECT"_s,
        CommandLineText::tr("print the pages, running time, scenes, words and speeches, and each "
                            "speaking character's speeches and words"));
    text += optionLine(u"--report REPORT PROJECT"_s,
                       CommandLineText::tr("write a report as CSV: %1")
                           .arg(reportNames().join(CommandLineText::tr(", "))));
    text += optionLine(u"--help"_s, CommandLineText::tr("show this help and exit"));
    text += optionLine(u"--version"_s, CommandLineText::tr("show the version and exit"));
    text +=
        u'\n' +
        wrapped(CommandLineText::tr(
                    "A PROJECT to export may also be %1 screenplay. OUT \"-\" writes the export "
                    "to standard output; an existing OUT is replaced only when its name ends "
                    "in the export's extension.")
                    .arg(Formats::listed(importNames(true), CommandLineText::tr(" or "))),
                0) +
        u'\n';
    return text;
}

int fail(const QString& message) {
    print(stderr, u"orlithscripts: "_s + CommandLine::escaped(message) + u'\n');
    return ExitStatus::failure;
}

// What an existing file is taken for, from its name.
QString describeExisting(const QString& path) {
    if (const FileFormat* format = Formats::forPath(path))
        return format->kind;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return CommandLineText::tr("a file without an extension");
    return CommandLineText::tr("a “.%1” file").arg(suffix);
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

// Reads a file of any readable format into `screenplay`; the exit code when it cannot be read.
std::optional<int> readProject(const QString& projectPath, Screenplay& screenplay) {
    // Regular files only, and capped: a FIFO or a device named like a screenplay must neither
    // hang the export nor fill the memory.
    const SafeFile::ReadResult project = SafeFile::read(projectPath);
    if (!project) {
        QString reason = project.failure->reason;
        if (project.failure->kind == SafeFile::ReadFailure::Kind::notRegular &&
            QFileInfo(projectPath).isDir())
            reason = CommandLineText::tr("file to open is a directory");
        return fail(CommandLineText::tr("cannot open %1: %2").arg(projectPath, reason));
    }

    // The extension tells the format; any other name is read as a project, as it always was.
    const FileFormat* input = Formats::forPath(projectPath);
    if (!input || !input->reader)
        input = &Formats::project();
    QStringList dropped;
    Result<Screenplay> decoded = input->decode(project.data, projectPath, &dropped);
    if (!decoded)
        return fail(
            CommandLineText::tr("cannot open %1: %2").arg(projectPath, decoded.error().message));
    if (!dropped.isEmpty())
        print(stderr,
              u"orlithscripts: "_s +
                  CommandLine::escaped(projectPath + u": "_s + Formats::droppedSummary(dropped)) +
                  u'\n');
    screenplay = std::move(decoded.value());
    return std::nullopt;
}

int exportFile(const FileFormat& format, const QString& outPath, const QString& projectPath) {
    const bool toStandardOutput = outPath == u"-"_s;
    Screenplay screenplay;
    if (const std::optional<int> code = readProject(projectPath, screenplay))
        return *code;

    if (!toStandardOutput) {
        // Writing over the project would lose the screenplay for the export.
        const QFileInfo out(outPath);
        const QString canonicalOut = out.canonicalFilePath();
        if ((!canonicalOut.isEmpty() &&
             canonicalOut == QFileInfo(projectPath).canonicalFilePath()) ||
            SafeFile::sameFile(outPath, projectPath))
            return fail(CommandLineText::tr("cannot write %1: it is the project being exported")
                            .arg(outPath));
        // Nor a device or FIFO, which would be replaced by a file rather than written to. A
        // folder is left for the write to refuse.
        if (!canonicalOut.isEmpty() && !out.isDir() && !out.isFile())
            return fail(CommandLineText::tr(
                            "cannot write %1: it is not a regular file; use - as OUT to write to "
                            "standard output")
                            .arg(outPath));
        // Nor may an export replace a file of another kind: a mistyped OUT is more likely than
        // a wish to turn a project into a PDF. Judged by where a link leads, as that is what
        // would be replaced.
        if (!canonicalOut.isEmpty() && !out.isDir() && !format.matches(canonicalOut)) {
            return fail(CommandLineText::tr(
                            "cannot write %1: it is %2, and %3 replaces only a file ending in %4; "
                            "remove it first or choose another name")
                            .arg(outPath, describeExisting(canonicalOut), format.exportNoun,
                                 format.listedExtensions()));
        }
    }

    QStringList changed;
    const Result<QByteArray> bytes = format.encode(screenplay, &changed);
    if (!bytes)
        return fail(CommandLineText::tr("cannot write %1: %2").arg(outPath, bytes.error().message));

    if (toStandardOutput) {
        if (const std::optional<QString> error = writeStandardOutput(bytes.value()))
            return fail(CommandLineText::tr("cannot write to standard output: %1").arg(*error));
    } else if (const std::optional<QString> error = SafeFile::write(outPath, bytes.value())) {
        // Written beside the destination and renamed into place only once every byte is on
        // the disk, so a failure leaves any existing file as it was.
        return fail(CommandLineText::tr("cannot write %1: %2").arg(outPath, *error));
    }
    // Written all the same: what the format could not hold is said, as an import says what it
    // left out.
    if (!changed.isEmpty())
        print(stderr,
              u"orlithscripts: "_s +
                  CommandLine::escaped(outPath + u": "_s + Formats::changedSummary(changed)) +
                  u'\n');
    return ExitStatus::success;
}

// One "Key: value" a line, as pdfinfo prints, so scripts can read it. Pages and running time
// are the exported PDF's: body pages, one minute each.
int printStats(const QString& projectPath) {
    Screenplay screenplay;
    if (const std::optional<int> code = readProject(projectPath, screenplay))
        return *code;
    const ScriptPDF::Pagination pages = ScriptPDF::paginate(screenplay);
    const ScriptStats::Counts counts = ScriptStats::count(screenplay);
    const qsizetype bodyPages = pages.pages.size();
    QString text;
    text += u"Pages: %1\n"_s.arg(bodyPages);
    text += u"Title page: %1\n"_s.arg(pages.titlePage ? u"yes"_s : u"no"_s);
    text += u"Scenes: %1\n"_s.arg(counts.scenes);
    text += u"Running time: %1 min\n"_s.arg(bodyPages);
    text += u"Words: %1\n"_s.arg(counts.words);
    text += u"Speeches: %1\n"_s.arg(counts.speeches);
    for (const ScriptStats::Speaker& s : counts.speakers)
        text += u"Character: %1 %2 speeches, %3 words\n"_s.arg(CommandLine::escaped(s.name))
                    .arg(s.speeches)
                    .arg(s.words);
    if (const std::optional<QString> error = writeStandardOutput(text.toLocal8Bit()))
        return fail(CommandLineText::tr("cannot write to standard output: %1").arg(*error));
    return ExitStatus::success;
}

// One report as CSV on standard output, its pages counted on the PDF's own page breaks.
int printReport(Reports::Kind kind, const QString& projectPath) {
    Screenplay screenplay;
    if (const std::optional<int> code = readProject(projectPath, screenplay))
        return *code;
    const QByteArray bytes = Reports::csv(Reports::table(Reports::make(screenplay), kind));
    if (const std::optional<QString> error = writeStandardOutput(bytes))
        return fail(CommandLineText::tr("cannot write to standard output: %1").arg(*error));
    return ExitStatus::success;
}

int usageError(const QString& message) {
    print(stderr, u"orlithscripts: "_s + CommandLine::escaped(message) + u"\n\n"_s + usage());
    return ExitStatus::usage;
}

// Qt's own options, which the windows pass on to Qt, and whether each is followed by a value.
// Qt takes them with one dash or two.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true},
    {"qwindowtitle", true},    {"title", true},
    {"qwindowicon", true},     {"icon", true},
    {"display", true},         {"name", true},
    {"session", true},         {"style", true},
    {"stylesheet", true},      {"qmljsdebugger", true},
    {"reverse", false},        {"nograb", false},
    {"dograb", false},         {"sync", false},
    {"testability", false},    {"widgetcount", false},
};

constexpr auto helpOption = "help"_L1;
constexpr auto versionOption = "version"_L1;
constexpr auto statsOption = "stats"_L1;
constexpr auto reportOption = "report"_L1;

bool takesValue(const QString& name) {
    for (const QtOption& option : qtOptions)
        if (option.takesValue && name == QLatin1StringView(option.name))
            return true;
    return false;
}

// The parser with every option this program knows: its own (each export from the format
// table, --help, --version) and Qt's. Options come with one dash or two, so Qt's single-dash
// words (-platform) are options rather than runs of letters.
void addOptions(QCommandLineParser& parser) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const FileFormat* format : Formats::commandLineExports())
        parser.addOption(QCommandLineOption(format->exportOption, format->exportHelp));
    parser.addOption(QCommandLineOption(QString(statsOption)));
    parser.addOption(QCommandLineOption(QString(reportOption)));
    parser.addOption(QCommandLineOption(QString(helpOption)));
    parser.addOption(QCommandLineOption(QString(versionOption)));
    for (const QtOption& option : qtOptions) {
        QCommandLineOption qt(QString::fromLatin1(option.name), QString(),
                              option.takesValue ? u"value"_s : QString());
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }
}

bool isOwnOption(const QString& name) {
    return name == helpOption || name == versionOption || name == statsOption ||
           name == reportOption || Formats::forExportOption(name);
}

QStringList decodedArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << SafeFile::fromNativeName(argv[i]); // any file name, byte for byte
    return arguments;
}

bool isOption(QStringView argument) {
    return argument.size() >= 2 && argument.startsWith(u'-') && argument != u"--";
}

// An option's name as the parser knows it: without its dashes and any "=value".
QString optionName(QStringView argument) {
    argument = argument.sliced(argument.startsWith(u"--") ? 2 : 1);
    return argument.first(argument.contains(u'=') ? argument.indexOf(u'=') : argument.size())
        .toString();
}

// The first of our own options, written as "--name" before any "--"; empty when there is none.
QString ownOption(const QCommandLineParser& parser, const QStringList& arguments) {
    const qsizetype end = arguments.indexOf(u"--"_s);
    const QStringList options = end < 0 ? arguments : arguments.first(end);
    for (const QString& name : parser.optionNames())
        if (isOwnOption(name) && options.contains(u"--"_s + name))
            return name;
    return {};
}

// Why the arguments are not for the windows, naming the argument as it was given: the first
// that is no option of Qt's, or gives a value to one that takes none, or the last one when its
// value is missing.
QString problem(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != u"--"_s; ++i) {
        const QString& argument = arguments[i];
        if (!isOption(argument))
            continue;
        const QString name = optionName(argument);
        const bool valueGiven = argument.contains(u'=');
        // Our own options only as written in --help, never "-help" or "--help=…".
        if (unknown.contains(name) || isOwnOption(name) || (valueGiven && !takesValue(name)))
            return CommandLineText::tr("unknown option %1").arg(argument);
        if (takesValue(name) && !valueGiven) {
            if (i + 1 == arguments.size())
                return CommandLineText::tr("%1 needs a value").arg(argument);
            ++i;
        }
    }
    return parser.errorText();
}

// Whether the command line is for the windows: files and Qt's options only. `problemText`
// says what is wrong when it is not.
bool forWindows(const QCommandLineParser& parser, bool parsed, const QStringList& arguments,
                QString* problemText) {
    bool ours = false;
    for (const QString& name : parser.optionNames())
        ours = ours || isOwnOption(name);
    if (parsed && !ours)
        return true;
    if (problemText)
        *problemText = problem(parser, arguments);
    return false;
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
    const QStringList arguments = decodedArguments(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    const bool parsed = parser.parse(arguments);
    if (!forWindows(parser, parsed, arguments, nullptr))
        return std::nullopt;
    // The parser has checked every option; this only sorts the arguments as given into Qt's
    // options, each with its value, and the files.
    static char separator[] = "--";
    std::vector<char*> qt{argv[0]};
    std::vector<char*> files;
    int i = 1;
    for (; i < argc && arguments[i] != u"--"_s; ++i) {
        if (!isOption(arguments[i])) {
            files.push_back(argv[i]); // "-" alone is a file's name too
            continue;
        }
        qt.push_back(argv[i]);
        if (!arguments[i].contains(u'=') && takesValue(optionName(arguments[i])))
            qt.push_back(argv[++i]);
    }
    for (++i; i < argc; ++i)
        files.push_back(argv[i]);
    qt.push_back(separator);
    qt.insert(qt.end(), files.begin(), files.end());
    qt.push_back(nullptr);
    return qt;
}

DisplayOptions displayOptions(int argc, char** argv) {
    QCommandLineParser parser;
    addOptions(parser);
    parser.parse(decodedArguments(argc, argv));
    DisplayOptions options;
    if (const QStringList platforms = parser.values(u"platform"_s); !platforms.isEmpty())
        options.platform = QFile::encodeName(platforms.constLast());
    options.displayGiven = parser.isSet(u"display"_s);
    return options;
}

} // namespace CommandLine

std::optional<int> runCommandLine(int argc, char** argv) {
    const QStringList arguments = decodedArguments(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    const bool parsed = parser.parse(arguments);

    // The first of our own options decides; without one, the rest is for the windows: files
    // and Qt's own options. Anything else that looks like an option is a mistake, said here
    // rather than ignored by the windows.
    const QString own = ownOption(parser, arguments);
    if (own.isEmpty()) {
        QString problemText;
        if (!forWindows(parser, parsed, arguments, &problemText))
            return usageError(problemText);
        return std::nullopt;
    }

    // Our options stand first and alone. An export's two arguments are taken as given, so OUT
    // may be "-" and either may start with a dash.
    const bool first = arguments[1] == u"--"_s + own;
    if (const FileFormat* format = Formats::forExportOption(own)) {
        if (!first || arguments.size() != 4 || arguments[2].isEmpty() || arguments[3].isEmpty())
            return usageError(
                CommandLineText::tr("--%1 needs exactly two arguments: OUT and PROJECT").arg(own));
        // The font is set up while the project is read.
        if (format->extension() == u"pdf"_s)
            ScriptPDF::prepareFonts();
        return exportFile(*format, arguments[2], arguments[3]);
    }
    if (own == statsOption) {
        if (!first || arguments.size() != 3 || arguments[2].isEmpty())
            return usageError(
                CommandLineText::tr("--%1 needs exactly one argument: PROJECT").arg(own));
        ScriptPDF::prepareFonts();
        return printStats(arguments[2]);
    }
    if (own == reportOption) {
        if (!first || arguments.size() != 4 || arguments[3].isEmpty())
            return usageError(
                CommandLineText::tr("--%1 needs exactly two arguments: REPORT and PROJECT")
                    .arg(own));
        const std::optional<Reports::Kind> kind = Reports::kindNamed(arguments[2]);
        if (!kind)
            return usageError(
                CommandLineText::tr("unknown report “%1”; the reports are %2")
                    .arg(arguments[2], reportNames().join(CommandLineText::tr(", "))));
        ScriptPDF::prepareFonts();
        return printReport(*kind, arguments[3]);
    }
    if (!first || arguments.size() != 2)
        return usageError(CommandLineText::tr("--%1 takes no other arguments").arg(own));
    if (own == helpOption)
        print(stdout, usage());
    else
        print(stdout, u"orlithscripts "_s + QStringLiteral(ORLITH_VERSION) + u'\n');
    return ExitStatus::success;
}
