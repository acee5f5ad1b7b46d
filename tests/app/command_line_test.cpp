// Runs the real orlithscripts binary for its headless commands.

#include "app/command_line.h"
#include "formats/file_formats.h"
#include "model/script_stats.h"
#include "pagination_cases.h"
#include "pdf/script_pdf.h"
#include "pdf_reading.h"
#include "screenplay_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Starts the built program as a child process with chosen arguments and environment, then checks
// its exit code, its two output streams and the files it leaves. runBinary does the spawning and
// returns an Outcome; the ExportPdf fixture adds a temporary directory for projects and results.
// Expected values are either literal texts or are computed in this process by the same model,
// format and pagination code that the program is built on. Two tests call the argument parsing
// directly instead, since it reports "not a command" by a return value. Tests that need relative
// file names change this process's working directory, which the child inherits, and put it back
// afterwards.
extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// The exit code stays -1 when the child could not be started, so such a run matches none of the
// codes 0, 1 and 2 that the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// A file that cannot be opened reads as empty, so a comparison with non-empty content also proves
// that the file is there.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. The bytes are flushed when f goes out of scope, so a child
// started afterwards sees them all. ASSERT_TRUE returns from this helper alone: the failure is
// recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs the binary with no display at all: were it to make a GUI application object, the xcb
// platform would find no X server and abort.
Outcome runBinary(const QStringList& args, const QByteArray& binary = ORLITHSCRIPTS_BINARY,
                  const std::vector<std::string>& extraEnv = {}) {
    // The child's output goes to files here, not to pipes. The parent can therefore wait for the
    // exit first and read afterwards, with no full pipe to block a child that prints a lot. The
    // directory must outlive both reads at the end.
    QTemporaryDir dir;
    const QByteArray outPath = QFile::encodeName(dir.filePath(u"stdout"_s));
    const QByteArray errPath = QFile::encodeName(dir.filePath(u"stderr"_s));

    std::vector<std::string> env;
    // The session of whoever runs the tests must not decide the result, so its display variables
    // are dropped. A test that wants a display or another platform passes it in extraEnv.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
            entry.starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    // An extra entry replaces one of the same name.
    for (const std::string& extra : extraEnv) {
        // The key keeps its "=", so that "LANG=de_DE.UTF-8" gives "LANG=" and leaves a
        // "LANGUAGE=de" entry alone. Each extra entry must contain "=": without one, find() gives
        // npos, npos + 1 is 0, and the empty key would match and erase the whole environment.
        const std::string key = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(key); });
        env.push_back(extra);
    }

    // These strings own the memory that argv points into. The pointers are taken in a second pass,
    // once the vector has stopped growing, because a reallocation moves the strings and would
    // leave earlier pointers dangling.
    std::vector<std::string> argStore{binary.toStdString()};
    for (const QString& a : args)
        argStore.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv, envp;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    // posix_spawn takes no count: both arrays end at their null pointer.
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child as descriptors 1 and 2, so the test's own streams are
    // untouched. The directory is new, so O_CREAT makes both files and there is nothing to
    // truncate.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    Outcome o;
    // posix_spawn returns an error number, 0 for success, and does not search PATH, so the binary
    // has to be given as a path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal reports 128 plus its number, as shells do: an abort (SIGABRT,
        // 6) becomes 134 and cannot be mistaken for the program's own 1 or 2.
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    o.out = QString::fromLocal8Bit(readAll(dir.filePath(u"stdout"_s)));
    o.err = QString::fromLocal8Bit(readAll(dir.filePath(u"stderr"_s)));
    return o;
}

// The tests read this project where it stands in the source tree. The one that aims an export at
// its own project works on a copy, so that a failure cannot overwrite the example.
const QString example =
    QStringLiteral(ORLITH_SOURCE_DIR "/examples/the-lighthouse-keeper.orlithscript");

// GoogleTest builds a new fixture for each test, so each starts with an empty directory that is
// removed along with it.
class ExportPdf : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // show up.
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ExportPdf, WritesThePdfSilently) {
    const QString out = path(u"lighthouse.pdf"_s);
    // The destination exists beforehand, so the test covers replacing a file. The "%PDF-" check
    // below then proves that the old text is gone.
    writeFile(out, "an older file");
    const Outcome o = runBinary({u"--export-pdf"_s, out, example});
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_EQ(o.out, u""_s);
    EXPECT_EQ(o.err, u""_s);
    EXPECT_TRUE(readAll(out).startsWith("%PDF-"));
    // Renamed into place: no temporary file is left beside it.
    EXPECT_EQ(entries(), QStringList{u"lighthouse.pdf"_s});
    const QString info = runTool(u"pdfinfo '%1'"_s.arg(out));
    EXPECT_TRUE(info.contains(u"Title:           The Lighthouse Keeper\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"Author:          Ines Varga\n"_s));
}

// A long generated screenplay, exported by the binary: every word where the pagination puts it.
TEST_F(ExportPdf, LongScreenplayLinesSitWhereThePaginationPutsThem) {
    // The binary reads the encoded project while the expected pagination is computed here from the
    // screenplay in memory, so saving and loading must not change the layout either. The lower
    // bound of 55 pages keeps the comparison from passing on a short document.
    const Screenplay s = ScreenplayGenerator().screenplay(60);
    const QString project = path(u"long.orlithscript"_s);
    writeFile(project, s.encoded());
    const QString out = path(u"long.pdf"_s);
    const Outcome o = runBinary({u"--export-pdf"_s, out, project});
    ASSERT_EQ(o.exitCode, 0) << o.err.toStdString();
    const ScriptPDF::Pagination p = ScriptPDF::paginate(s);
    ASSERT_GE(p.pages.size(), 55);
    expectPdfMatches(out, p);
    const QString info = runTool(u"pdfinfo '%1'"_s.arg(out));
    EXPECT_TRUE(info.contains(u"Title:           The Long Tide\n"_s)) << info.toStdString();
    EXPECT_TRUE(info.contains(u"Author:          Ines Varga\n"_s));
}

TEST_F(ExportPdf, UnreadableProjectsLeaveTheDestinationAlone) {
    const QString out = path(u"kept.pdf"_s);
    writeFile(out, "keep me");
    const QString missing = path(u"missing.orlithscript"_s);
    const QString newer = path(u"newer.orlithscript"_s);
    // This project is well formed, and the expected refusal is about its version. The number must
    // stay above the newest version the program reads, or the file would open and the case would
    // fail.
    writeFile(newer, R"({"lines":[{"element":"scene","text":""}],"titlePage":{"author":"",)"
                     R"("contact":"","enabled":true,"title":""},"version":4})");
    const QString broken = path(u"broken.orlithscript"_s);
    writeFile(broken, "{\"lines\": [");

    struct Case {
        QString project;
        QString message;
    };
    // For the broken file the expected text comes from the decoder itself, given the same bytes as
    // were written above. The test thus fixes how the message is passed on, not its wording; the
    // two literals must stay equal.
    const QList<Case> cases = {
        {missing, u"No such file or directory"_s},
        {dir.path(), u"file to open is a directory"_s},
        {newer, u"This project needs a newer version of OrlithScripts."_s},
        {broken, Screenplay::decoded("{\"lines\": [").error().message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project.toStdString());
        const Outcome o = runBinary({u"--export-pdf"_s, out, c.project});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, u"orlithscripts: cannot open %1: %2\n"_s.arg(c.project, c.message));
        EXPECT_EQ(o.out, u""_s);
        // Checked after each case, since all of them share one destination: a damaged file is then
        // reported under the project that caused it.
        EXPECT_EQ(readAll(out), "keep me");
    }
}

TEST_F(ExportPdf, UnwritableDestinationsSayWhy) {
    struct Case {
        QString out;
        QString reason;
    };
    // The folder serves twice: as a destination that is a directory, and as a step in the
    // "folder/.." path below, which resolves only while the folder exists.
    QDir(dir.path()).mkdir(u"folder"_s);
    const QList<Case> cases = {
        {path(u"no-such-folder/x.pdf"_s), u"No such file or directory"_s},
        {path(u"folder"_s), u"Filename refers to a directory"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        const Outcome o = runBinary({u"--export-pdf"_s, c.out, example});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, u"orlithscripts: cannot write %1: %2\n"_s.arg(c.out, c.reason));
    }
    // A failed export must not leave a temporary file inside the directory it was aimed at.
    EXPECT_TRUE(QDir(path(u"folder"_s)).isEmpty());

    // The project itself, under another spelling of its path: refused, the project kept.
    const QString project = path(u"story.orlithscript"_s);
    const QByteArray bytes = readAll(example);
    writeFile(project, bytes);
    // The two paths differ as text but lead to one file, so comparing the strings would not notice
    // the clash. The error repeats the path as it was typed, not a resolved form.
    const QString samePath = dir.path() + u"/folder/../story.orlithscript"_s;
    const Outcome o = runBinary({u"--export-pdf"_s, samePath, project});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, u"orlithscripts: cannot write %1: it is the project being exported\n"_s.arg(
                         samePath));
    EXPECT_EQ(readAll(project), bytes);
}

TEST(CommandLine, HelpAndVersion) {
    const Outcome help = runBinary({u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(u"Usage: orlithscripts"_s));
    EXPECT_TRUE(help.out.contains(u"--export-pdf OUT PROJECT"_s));
    EXPECT_EQ(help.err, u""_s);

    const Outcome version = runBinary({u"--version"_s});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, u"orlithscripts " ORLITH_VERSION "\n"_s);
    EXPECT_EQ(version.err, u""_s);
}

// Every export in the format table is an option: named in the help with what it does, and
// writing what the table's writer writes, to standard output here.
TEST(CommandLine, EveryExportInTheTableIsAnOptionOfItsOwn) {
    const Outcome help = runBinary({u"--help"_s});
    ASSERT_EQ(help.exitCode, 0);
    // simplified() turns each run of spaces and line breaks into one space, so a description
    // wrapped over several lines can be matched as a single sentence. The usage lines are matched
    // in the raw text instead, because their line breaks and indent are part of what is checked.
    const QString flowing = help.out.simplified();
    const Screenplay s = ScreenplayGenerator().screenplay(2);
    QTemporaryDir dir;
    const QString project = dir.filePath(u"p.orlithscript"_s);
    writeFile(project, s.encoded());
    ASSERT_FALSE(Formats::exports().isEmpty());
    for (const FileFormat* format : Formats::commandLineExports()) {
        const QString option = u"--"_s + format->exportOption;
        SCOPED_TRACE(option.toStdString());
        EXPECT_TRUE(help.out.contains(
            u"\n       orlithscripts %1 OUT.%2 PROJECT\n"_s.arg(option, format->extension())))
            << help.out.toStdString();
        EXPECT_TRUE(flowing.contains(option + u" OUT PROJECT "_s + format->exportHelp));

        // "-" in place of OUT stands for standard output, so the exported bytes arrive in
        // written.out.
        const Outcome written = runBinary({option, u"-"_s, project});
        EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
        const QByteArray bytes = written.out.toUtf8();
        // The output has been decoded to a QString and encoded again. Formats that can also be
        // read are compared whole after that round trip; a PDF is binary and may not survive it,
        // so its plain ASCII header is all that is compared.
        if (format->reader)
            EXPECT_EQ(bytes, format->encode(s).value());
        else
            EXPECT_TRUE(bytes.startsWith("%PDF-"));
    }
}

// An export's two arguments are taken as they are: a name may start with a dash.
TEST(CommandLine, AnExportTakesItsTwoArgumentsAsGiven) {
    QTemporaryDir dir;
    writeFile(dir.filePath(u"-draft.orlithscript"_s), readAll(example));
    const QString cwd = QDir::currentPath();
    // Both names have to begin with a dash, which an absolute path never does, so they are given
    // relative to the working directory. That belongs to the whole test process, hence it is
    // restored before the checks.
    QDir::setCurrent(dir.path());
    const Outcome o =
        runBinary({u"--export-fountain"_s, u"--help.fountain"_s, u"-draft.orlithscript"_s});
    QDir::setCurrent(cwd);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(u"--help.fountain"_s)).size() > 0);
}

TEST(CommandLine, WrongUsageExitsWithTwo) {
    // A command counts only as the first argument and with its exact number of operands: a file
    // before --export-pdf or --stats, a second command, an empty name or a value joined with "="
    // are all wrong usage.
    const QList<QStringList> cases = {
        {u"--bogus"_s},
        {u"-x"_s, u"a.orlithscript"_s},
        {u"a.orlithscript"_s, u"--bogus"_s},
        {u"--export-pdf=out.pdf"_s},
        {u"-platform"_s},
        {u"--export-pdf"_s},
        {u"--export-pdf"_s, u"out.pdf"_s},
        {u"--export-pdf"_s, u"out.pdf"_s, example, u"extra"_s},
        {u"--export-pdf"_s, u""_s, example},
        {u"--help"_s, u"extra"_s},
        {u"--version"_s, u"--help"_s},
        {example, u"--export-pdf"_s, u"out.pdf"_s},
        {u"--stats"_s},
        {u"--stats"_s, u""_s},
        {u"--stats"_s, example, example},
        {example, u"--stats"_s},
        {u"--stats=%1"_s.arg(example)},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // No display is set here, yet the code must be 2 and not the 1 of a missing display. The
        // arguments are therefore judged before the windows are tried.
        const Outcome o = runBinary(args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_TRUE(o.err.startsWith(u"orlithscripts: "_s)) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(u"Usage: orlithscripts"_s));
        EXPECT_EQ(o.out, u""_s);
    }
}

TEST(CommandLine, OtherArgumentsAreLeftToTheWindows) {
    // A lone "-" passes as a file, and after "--" even real commands such as --help are file
    // names.
    const QList<QByteArrayList> cases = {
        {"orlithscripts"},
        {"orlithscripts", "a.orlithscript", "b.orlithscript"},
        {"orlithscripts", "-platform", "offscreen"},
        {"orlithscripts", "--platform", "offscreen", "-style=fusion", "-reverse", "a.fountain"},
        {"orlithscripts", "-"},
        {"orlithscripts", "--", "--bogus", "--help", "--export-pdf"},
    };
    // Taken by value because argv needs writable char pointers: data() is called on this copy's
    // own arrays, which live until the call is over. The count passed on leaves out the closing
    // null pointer.
    for (QByteArrayList args : cases) {
        std::vector<char*> argv;
        for (QByteArray& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // nullopt means that no command was handled and the caller should go on to the windows; a
        // value would be an exit code.
        EXPECT_EQ(runCommandLine(int(args.size()), argv.data()), std::nullopt)
            << args.join(' ').toStdString();
    }
}

// Qt's options go to Qt; the files, and everything after "--", are files.
TEST(CommandLine, WindowArgumentsSplitQtOptionsFromFiles) {
    struct Case {
        QByteArrayList args;
        QByteArrayList expected; // what follows argv[0]
    };
    // Qt's options come first, then a single "--", then the files in their given order: "a
    // --style=fusion -reverse b" becomes "--style=fusion -reverse -- a b". The separator is there
    // even with no arguments, and one typed by the user is not doubled.
    const QList<Case> cases = {
        {{}, {"--"}},
        {{"a.orlithscript", "b.fdx"}, {"--", "a.orlithscript", "b.fdx"}},
        {{"-platform", "offscreen", "a"}, {"-platform", "offscreen", "--", "a"}},
        {{"a", "--style=fusion", "-reverse", "b"}, {"--style=fusion", "-reverse", "--", "a", "b"}},
        {{"-", "--", "--x", "-platform"}, {"--", "-", "--x", "-platform"}},
    };
    for (Case c : cases) {
        QByteArray program = "orlithscripts";
        std::vector<char*> argv{program.data()};
        for (QByteArray& a : c.args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv already holds its closing null pointer, so the argument count is one less than its
        // size.
        const auto split = CommandLine::windowArguments(int(argv.size()) - 1, argv.data());
        ASSERT_TRUE(split) << c.args.join(' ').toStdString();
        ASSERT_EQ(split->back(), nullptr);
        QByteArrayList got;
        // Skips the program name at the front and the null pointer at the end. For "a.orlithscript
        // b.fdx" the result has five entries, and indexes 1 to 3 are compared.
        for (size_t i = 1; i + 1 < split->size(); ++i)
            got << QByteArray((*split)[i]);
        EXPECT_EQ(got, c.expected) << c.args.join(' ').toStdString();
        EXPECT_EQ(runCommandLine(int(argv.size()) - 1, argv.data()), std::nullopt);
    }
}

TEST(CommandLine, UnknownOptionsAreNamed) {
    // The case with an escape character expects it printed as the four visible characters \x1b, so
    // a hostile-looking argument cannot drive the terminal through the error message.
    const struct {
        QStringList args;
        QString firstLine;
    } cases[] = {
        {{u"--bogus"_s}, u"orlithscripts: unknown option --bogus"_s},
        {{u"a.fountain"_s, u"-x"_s}, u"orlithscripts: unknown option -x"_s},
        {{u"--bo\x1b[2Jgus"_s}, u"orlithscripts: unknown option --bo\\x1b[2Jgus"_s},
        {{u"-style"_s}, u"orlithscripts: -style needs a value"_s},
        // A Qt option's value is skipped, whatever it looks like.
        {{u"-platform"_s, u"-x"_s, u"-y"_s}, u"orlithscripts: unknown option -y"_s},
        // Our own options only as --help lists them; Qt's flags take no value.
        {{u"-help"_s}, u"orlithscripts: unknown option -help"_s},
        {{u"--version=2"_s}, u"orlithscripts: unknown option --version=2"_s},
        {{u"--export-pdf=out.pdf"_s}, u"orlithscripts: unknown option --export-pdf=out.pdf"_s},
        {{u"-reverse=1"_s}, u"orlithscripts: unknown option -reverse=1"_s},
    };
    for (const auto& c : cases) {
        const Outcome o = runBinary(c.args);
        EXPECT_EQ(o.exitCode, 2) << c.args.join(u' ').toStdString();
        EXPECT_EQ(o.err.section(u'\n', 0, 0), c.firstLine);
        EXPECT_TRUE(o.err.contains(u"\n\nUsage: orlithscripts"_s));
    }
}

// Without a display Qt would abort the process with a core dump; one line and exit code 1 say
// so instead, whether no display is named or the one named does not answer.
TEST(CommandLine, WindowsWithoutADisplaySaySoInOneLine) {
    // runBinary has removed both display variables and chosen xcb, so the first case needs no
    // entries. An empty variable counts as not set. The platform decides which variable matters:
    // xcb with only WAYLAND_DISPLAY set still complains, and then names DISPLAY alone.
    const struct {
        std::vector<std::string> env;
        QString message;
    } cases[] = {
        {{},
         u"orlithscripts: cannot start the windows: no display to show them on (DISPLAY and "
         "WAYLAND_DISPLAY are not set); the --export options need none\n"_s},
        {{"WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=wayland"},
         u"orlithscripts: cannot start the windows: no display to show them on (DISPLAY and "
         "WAYLAND_DISPLAY are not set); the --export options need none\n"_s},
        {{"DISPLAY=:987"},
         u"orlithscripts: cannot start the windows: could not connect to display :987\n"_s},
        // Only what is unset is named.
        {{"DISPLAY=:987", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=wayland"},
         u"orlithscripts: cannot start the windows: no display to show them on "
         "(WAYLAND_DISPLAY is not set); the --export options need none\n"_s},
        {{"WAYLAND_DISPLAY=wayland-987", "QT_QPA_PLATFORM=xcb"},
         u"orlithscripts: cannot start the windows: no display to show them on (DISPLAY is not "
         "set); the --export options need none\n"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const Outcome o = runBinary({u"a.orlithscript"_s}, ORLITHSCRIPTS_BINARY, c.env);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, u""_s);
    }

    // The platform and display given on the command line count as Qt counts them: the last
    // -platform, with one dash or two, with its value after it or after "="; none after "--".
    const struct {
        QStringList args;
        std::vector<std::string> env;
        QString message;
    } given[] = {
        {{u"-platform"_s, u"wayland"_s, u"a.orlithscript"_s},
         {"DISPLAY=:987", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="},
         u"orlithscripts: cannot start the windows: no display to show them on "
         "(WAYLAND_DISPLAY is not set); the --export options need none\n"_s},
        {{u"--platform=wayland"_s, u"-platform=xcb"_s},
         {"WAYLAND_DISPLAY=wayland-987", "QT_QPA_PLATFORM=wayland"},
         u"orlithscripts: cannot start the windows: no display to show them on (DISPLAY is not "
         "set); the --export options need none\n"_s},
        {{u"-display"_s, u":987"_s, u"a.orlithscript"_s},
         {},
         u"orlithscripts: cannot start the windows: could not connect to display :987\n"_s},
        {{u"--"_s, u"-platform=xcb"_s, u"-display"_s},
         {"DISPLAY=:987", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=wayland"},
         u"orlithscripts: cannot start the windows: no display to show them on "
         "(WAYLAND_DISPLAY is not set); the --export options need none\n"_s},
    };
    for (const auto& c : given) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const Outcome o = runBinary(c.args, ORLITHSCRIPTS_BINARY, c.env);
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, u""_s);
    }
}

// A file named like an option opens after "--": the running instance is handed exactly it.
TEST(CommandLine, FilesAfterTheSeparatorReachTheRunningInstance) {
    QTemporaryDir dir;
    const QByteArray socketPath = QFile::encodeName(dir.filePath(u"instance.socket"_s));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the zero-filled address keeps a terminating zero after the path. A
    // very long temporary directory fails here and not in a confusing bind error.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens before the child starts, so the child's connection is queued even if the
    // thread has not reached accept() yet.
    ASSERT_EQ(::listen(server, 4), 0);
    // Stands in for the running instance: takes one request and answers it.
    QByteArray request;
    std::thread instance([&] {
        pollfd ready{server, POLLIN, 0};
        // If the child never connects, the thread gives up after 20 seconds and join() below still
        // returns; the empty request then fails the comparison.
        if (::poll(&ready, 1, 20000) != 1)
            return;
        const int client = ::accept(server, nullptr, nullptr);
        char buffer[4096];
        // A request is one line ended by a newline and may arrive in several pieces. The end of
        // the stream or a read error stops the loop as well.
        while (!request.contains('\n')) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        (void)!::write(client, "ok\n", 3);
        ::close(client);
    });
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The offscreen platform replaces runBinary's xcb, so a missing display cannot end the run
    // before the files are handed over.
    const Outcome o = runBinary(
        {u"--"_s, u"--x.fountain"_s, u"-"_s}, ORLITHSCRIPTS_BINARY,
        {"QT_QPA_PLATFORM=offscreen", "ORLITH_INSTANCE_SOCKET=" + socketPath.toStdString()});
    QDir::setCurrent(cwd);
    // The thread writes to request through a reference, so request may be read here only after the
    // join, and the listening socket is closed only then too.
    instance.join();
    ::close(server);
    EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(request).object().value(u"files"_s).toArray();
    // The names arrive as absolute paths, since another process cannot be expected to share this
    // working directory. The "--" itself is not sent, and "-" is a file like any other.
    EXPECT_EQ(files.toVariantList(),
              (QVariantList{dir.filePath(u"--x.fountain"_s), dir.filePath(u"-"_s)}))
        << request.toStdString();
}

#ifdef ORLITH_GUI_MODULE_PATH
// The windows are loaded from beside the executable (or from where they are installed relative
// to it), never from a place the environment names.
TEST(CommandLine, WithoutItsWindowsModuleTheApplicationSaysSo) {
    // The executable is copied alone into an empty directory, so no module lies beside it.
    // LD_LIBRARY_PATH names the directory that does hold the module, and the start must fail all
    // the same.
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"orlithscripts"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLITHSCRIPTS_BINARY), copy));
    const QString moduleDir = QFileInfo(QStringLiteral(ORLITH_GUI_MODULE_PATH)).absolutePath();
    const Outcome o = runBinary({}, QFile::encodeName(copy),
                                {"LD_LIBRARY_PATH=" + QFile::encodeName(moduleDir).toStdString()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.err.startsWith(u"orlithscripts: cannot start the windows: "_s))
        << o.err.toStdString();
    EXPECT_TRUE(o.err.contains(u"orlithscripts-gui.so is not installed"_s)) << o.err.toStdString();
    EXPECT_EQ(o.out, u""_s);

    // The headless commands need no module.
    const Outcome version = runBinary({u"--version"_s}, QFile::encodeName(copy));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, u"orlithscripts " ORLITH_VERSION "\n"_s);
}
#endif

// The command line answers in the user's language where a translation is installed: the texts
// of --help and of the format table, each looked up under the context translators find it in.
// A language with no translation is English, and no error.
TEST(CommandLine, HelpComesInTheInstalledLanguage) {
    QTemporaryDir dir;
    // The copy sits in bin/ and the translations in share/ next to it, as in an installed tree, so
    // the program has to find them relative to its own location.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"bin"_s));
    const QString copy = dir.filePath(u"bin/orlithscripts"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORLITHSCRIPTS_BINARY), copy));
    const QString translations = dir.filePath(u"share/orlithscripts/translations"_s);
    ASSERT_TRUE(QDir().mkpath(translations));
    const QString ts = dir.filePath(u"orlithscripts_de.ts"_s);
    writeFile(ts, R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context><name>CommandLineText</name>
<message><source>show this help and exit</source><translation>zeigt diese Hilfe</translation></message>
</context>
<context><name>FormatsText</name>
<message><source>convert PROJECT to Fountain and write it to OUT</source><translation>schreibt PROJECT als Fountain nach OUT</translation></message>
</context>
</TS>
)");
    QProcess lrelease;
    lrelease.start(QStringLiteral(ORLITH_LRELEASE),
                   {u"-silent"_s, ts, u"-qm"_s, translations + u"/orlithscripts_de.qm"_s});
    // waitForFinished() is also false when the tool could not be started at all, which is why the
    // message names the package to install.
    ASSERT_TRUE(lrelease.waitForFinished(20000)) << "lrelease (qt6-l10n-tools) is needed";
    ASSERT_EQ(lrelease.exitCode(), 0) << lrelease.readAllStandardError().toStdString();

    // All three variables are set, so that none inherited from the tester's session can choose
    // another language.
    const Outcome german = runBinary({u"--help"_s}, QFile::encodeName(copy),
                                     {"LANGUAGE=de", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(german.exitCode, 0);
    EXPECT_TRUE(german.out.contains(u"zeigt diese Hilfe"_s)) << german.out.toStdString();
    EXPECT_TRUE(german.out.contains(u"schreibt PROJECT als Fountain nach OUT"_s))
        << german.out.toStdString();
    EXPECT_FALSE(german.out.contains(u"show this help and exit"_s));
    EXPECT_EQ(german.err, QString());

    // No French file was made, so the source texts must appear, with nothing on standard error.
    const Outcome french = runBinary({u"--help"_s}, QFile::encodeName(copy),
                                     {"LANGUAGE=fr", "LC_ALL=fr_FR.UTF-8", "LANG=fr_FR.UTF-8"});
    EXPECT_EQ(french.exitCode, 0);
    EXPECT_TRUE(french.out.contains(u"show this help and exit"_s)) << french.out.toStdString();
    EXPECT_EQ(french.err, QString());
}

// The statistics of a long screenplay: the page count is the exported PDF's last page number,
// and every count is the model's.
TEST_F(ExportPdf, StatsAgreeWithTheExportedPdf) {
    const Screenplay s = ScreenplayGenerator().screenplay(120);
    const QString project = path(u"long.orlithscript"_s);
    writeFile(project, s.encoded());
    const Outcome stats = runBinary({u"--stats"_s, project});
    ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    EXPECT_EQ(stats.err, u""_s);

    const QString out = path(u"long.pdf"_s);
    ASSERT_EQ(runBinary({u"--export-pdf"_s, out, project}).exitCode, 0);
    QList<QList<PdfWord>> words = readPdfWords(out);
    ASSERT_GE(words.size(), 120);
    // After sorting, the first word of the last page is its printed number. "122." without its
    // full stop gives 122, which must equal the PDF's 123 pages less the unnumbered title page.
    sortPdfWords(words.last(), true);
    const QString lastNumber = words.last().constFirst().text; // "122."
    ASSERT_TRUE(lastNumber.endsWith(u'.'));
    const qsizetype pages = lastNumber.chopped(1).toLongLong();
    EXPECT_EQ(pages, words.size() - 1); // and the title page before them

    const ScriptStats::Counts counts = ScriptStats::count(s);
    ASSERT_GE(counts.speakers.size(), 3);
    // %1 stands twice, so one page count fills both the pages and the running time, at a minute a
    // page. The whole output is compared, which makes the order of the speakers part of the check.
    QString expected = u"Pages: %1\nTitle page: yes\nScenes: %2\nRunning time: %1 min\n"
                       u"Words: %3\nSpeeches: %4\n"_s.arg(pages)
                           .arg(counts.scenes)
                           .arg(counts.words)
                           .arg(counts.speeches);
    for (const ScriptStats::Speaker& speaker : counts.speakers)
        expected += u"Character: %1 %2 speeches, %3 words\n"_s.arg(speaker.name)
                        .arg(speaker.speeches)
                        .arg(speaker.words);
    EXPECT_EQ(stats.out, expected);
}

// Any readable format; cue extensions are one character; names are printed escaped.
TEST_F(ExportPdf, StatsReadEveryFormat) {
    const QString fountain = path(u"short.fountain"_s);
    // ANNA (V.O.) and ANNA (CONT'D) are one character: "Who is there?" and "Oh." make 2 speeches
    // and 4 words. The escape character in the last cue tests how names are printed.
    writeFile(fountain, "INT. HOUSE - NIGHT\n\nRain on glass.\n\nANNA (V.O.)\nWho is "
                        "there?\n\nBEN\nMe.\n\nANNA (CONT'D)\nOh.\n\nEVIL\x1b[2J\nBoo.\n");
    const QString fdx = path(u"short.fdx"_s);
    // The second file is converted from the first, so both must give the same counts and differ
    // only in how the last name reads.
    writeFile(fdx, Formats::forExtension(u"fdx")->encode(Formats::read(fountain).value()).value());
    // A Final Draft file cannot hold the escape character: it is read back as U+FFFD.
    const QList<std::pair<QString, QString>> cases = {{fountain, u"EVIL\\x1b[2J"_s},
                                                      {fdx, u"EVIL\uFFFD[2J"_s}};
    for (const auto& [file, evil] : cases) {
        SCOPED_TRACE(file.toStdString());
        const Outcome o = runBinary({u"--stats"_s, file});
        EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
        EXPECT_EQ(o.out.toStdString(),
                  (u"Pages: 1\nTitle page: no\nScenes: 1\nRunning time: 1 min\nWords: 18\n"
                   u"Speeches: 4\nCharacter: ANNA 2 speeches, 4 words\n"
                   u"Character: BEN 1 speeches, 1 words\n"
                   u"Character: %1 1 speeches, 1 words\n"_s.arg(evil))
                      .toStdString());
    }
}

// The page count follows the typesetter's rules: spaces after a full stop hang past the
// width, a heading stays with a dual dialogue too tall to share a page with it, and a title
// page of blanks is none.
TEST_F(ExportPdf, StatsCountThePagesAsTheyPrint) {
    using namespace PaginationCases;
    Screenplay s;
    // The title page is switched on but holds nothing except spaces, so the statistics must answer
    // "no" and not count it.
    s.titlePage = {u"   "_s, u" "_s, u""_s, true};
    s.lines = {{Element::action, sentenceLines(54)}, {Element::scene, u"int. hold - night"_s}};
    s.lines.append(pair(52, 3));
    const QString project = path(u"rules.orlithscript"_s);
    writeFile(project, s.encoded());
    const Outcome stats = runBinary({u"--stats"_s, project});
    ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    EXPECT_TRUE(stats.out.startsWith(u"Pages: 2\nTitle page: no\n"_s)) << stats.out.toStdString();
}

TEST_F(ExportPdf, StatsOfUnreadableFilesFail) {
    const QString broken = path(u"broken.orlithscript"_s);
    writeFile(broken, "{\"lines\": [");
    const QString deep = path(u"deep.fdx"_s);
    // 200 nested elements that are never closed: the reader has to refuse the file with an
    // ordinary error and exit code 1, not crash.
    writeFile(deep, QByteArray("<FinalDraft>").repeated(200));
    struct Case {
        QString file;
        QString message;
    };
    // An empty message means that the reason is left open: for those files just the "cannot open"
    // part and the path are checked.
    const QList<Case> cases = {
        {path(u"missing.fountain"_s), u"No such file or directory"_s},
        {dir.path(), u"file to open is a directory"_s},
        {broken, Screenplay::decoded("{\"lines\": [").error().message},
        {u"/dev/null"_s, u""_s},
        {deep, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const Outcome o = runBinary({u"--stats"_s, c.file});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.out, u""_s);
        EXPECT_TRUE(o.err.startsWith(u"orlithscripts: cannot open %1: "_s.arg(c.file)))
            << o.err.toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(o.err, u"orlithscripts: cannot open %1: %2\n"_s.arg(c.file, c.message));
        }
    }

    // Output that cannot be written is a failure, with the system's reason.
    QProcess full;
    // Writes to /dev/full fail with "no space left", so the program must notice that its output
    // was lost and not exit with 0. QProcess is used because runBinary sends standard output to a
    // file of its own.
    full.setStandardOutputFile(u"/dev/full"_s);
    full.start(QStringLiteral(ORLITHSCRIPTS_BINARY), {u"--stats"_s, example});
    ASSERT_TRUE(full.waitForFinished(20000));
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(full.readAllStandardError()),
              u"orlithscripts: cannot write to standard output: No space left on device\n"_s);
}
