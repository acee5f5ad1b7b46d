// Runs the real program to convert between the three formats, as a user on a terminal would.
#include "base/safe_file.h"
#include "formats/file_formats.h"
#include "interchange/final_draft.h"
#include "interchange/fountain.h"

#include "interchange_test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

struct Outcome {
    int code;
    QString out, err;
    QByteArray rawOut;
};

const QString binary = QStringLiteral(ORLITHSCRIPTS_BINARY);

Outcome finish(QProcess& p) {
    EXPECT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(out),
            QString::fromLocal8Bit(p.readAllStandardError()), out};
}

Outcome run(const QStringList& args) {
    QProcess p;
    p.setProgram(binary);
    p.setArguments(args);
    p.start();
    return finish(p);
}

// The program with no file allowed to grow past `limit` bytes, as on a disk with that much
// room: a write beyond it fails with "File too large" (the signal it would raise is ignored).
Outcome runWithFileLimit(const QStringList& args, rlim_t limit) {
    QProcess p;
    p.setProgram(binary);
    p.setArguments(args);
    p.setChildProcessModifier([limit] {
        const rlimit l{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &l);
        ::signal(SIGXFSZ, SIG_IGN);
    });
    p.start();
    return finish(p);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// A project whose Fountain export is exactly `size` bytes.
Screenplay fountainOfSize(qsizetype size) {
    Screenplay s;
    s.titlePage.enabled = false;
    s.lines = {L(Element::action, u"a"_s)};
    const qsizetype base = Formats::forExtension(u"fountain")->encode(s).value().size() - 1;
    s.lines[0].text = QString(size - base, u'a');
    EXPECT_EQ(Formats::forExtension(u"fountain")->encode(s).value().size(), size);
    return s;
}

// How this machine lets a test mount a small file system of its own: as root in a mount
// namespace, or as a user in a user namespace too. Nothing when it allows neither.
std::optional<QStringList> mountNamespace() {
    for (const QStringList& prefix :
         {QStringList{u"unshare"_s, u"-m"_s}, QStringList{u"unshare"_s, u"-r"_s, u"-m"_s}}) {
        QProcess p;
        p.start(prefix[0], prefix.mid(1) + QStringList{u"sh"_s, u"-c"_s,
                                                       u"d=$(mktemp -d) && mount -t tmpfs "
                                                       "-o size=64k tmpfs \"$d\""_s});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return prefix;
    }
    return std::nullopt;
}

class CommandLine : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    static QString sample() {
        return QStringLiteral(ORLITH_SOURCE_DIR "/tests/data/interchange/feature.fountain");
    }
};

TEST_F(CommandLine, ConvertsBetweenAllThreeFormats) {
    const Screenplay original = everyElementScreenplay();
    {
        QFile f(path("a.orlithscript"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original.encoded());
    }
    // project → Fountain → FDX → Fountain → project, and each step reads back the same.
    const char* chain[][3] = {
        {"--export-fountain", "b.fountain", "a.orlithscript"},
        {"--export-fdx", "c.fdx", "b.fountain"},
        {"--export-fountain", "d.spmd", "c.fdx"},
        {"--export-fdx", "e.fdx", "a.orlithscript"},
    };
    for (const auto& step : chain) {
        const Outcome r = run({QString::fromLatin1(step[0]), path(step[1]), path(step[2])});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        const Result<Screenplay> back = Formats::read(path(step[1]));
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value(), original) << step[1];
    }
}

TEST_F(CommandLine, ExportsAFeatureFountainScriptToPdf) {
    const Outcome r = run({u"--export-pdf"_s, path("f.pdf"), sample()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // What the import left out is said once, on the error stream.
    EXPECT_EQ(r.err, QString());
    QFile pdf(path("f.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Counted by poppler-utils, which is part of the build setup.
    QProcess info;
    info.start(u"pdfinfo"_s, {path("f.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    const QString report = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = report.indexOf(u"Pages:"_s);
    ASSERT_GE(at, 0) << report.toStdString();
    // 120 today; a feature's length, whatever small changes the page layout sees.
    const int pages = QStringView(report).sliced(at + 6).split(u'\n').first().trimmed().toInt();
    EXPECT_GE(pages, 110);
    EXPECT_LE(pages, 130);
}

TEST_F(CommandLine, BadInputFailsAndLeavesTheOutputAlone) {
    {
        QFile f(path("bad.fdx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!DOCTYPE FinalDraft [<!ENTITY x SYSTEM \"http://example.org/\">]><FinalDraft/>");
        QFile out(path("keep.fountain"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("old");
    }
    Outcome r = run({u"--export-fountain"_s, path("keep.fountain"), path("bad.fdx")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, u"orlithscripts: cannot open "_s + path("bad.fdx") +
                         u": The Final Draft file declares a document type, which this program "
                         "does not accept.\n"_s);
    QFile kept(path("keep.fountain"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");

    r = run({u"--export-fdx"_s, path("no/such/dir/x.fdx"), sample()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(u"cannot write "_s + path("no/such/dir/x.fdx")))
        << r.err.toStdString();

    r = run({u"--export-fdx"_s, path("x.fdx")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(u"orlithscripts: --export-fdx needs exactly two arguments: OUT "
                                 "and PROJECT\n\nUsage:"_s))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.fdx")));

    r = run({u"--help"_s});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains(u"--export-fountain OUT.fountain PROJECT"_s));
    EXPECT_TRUE(r.out.contains(u"--export-fdx OUT.fdx PROJECT"_s));
    EXPECT_TRUE(r.out.contains(u"a Fountain (.fountain, .spmd) or a Final Draft"_s));
}

// An export onto a full disk fails with the system's reason and leaves the old file whole,
// whatever its size: small outputs once ended as empty files with success reported.
TEST_F(CommandLine, ExportsOntoAFullDiskFailAndKeepTheOldFile) {
    const QList<qsizetype> sizes = {2, 4096, 16383, 16384, 16385, 70000};
    for (const qsizetype size : sizes) {
        const QString input = path("in-%1.orlithscript").arg(size);
        writeFile(input, fountainOfSize(size).encoded());
    }

    // Any machine: the file size limit stands in for the disk, with no room at all and with
    // room for all but the last byte.
    for (const qsizetype size : sizes) {
        for (const rlim_t room : {rlim_t(0), rlim_t(size - 1)}) {
            SCOPED_TRACE(u"%1 bytes, room for %2"_s.arg(size).arg(room).toStdString());
            QTemporaryDir out;
            const QString target = out.filePath(u"out.fountain"_s);
            writeFile(target, "old");
            const Outcome r = runWithFileLimit(
                {u"--export-fountain"_s, target, path("in-%1.orlithscript").arg(size)}, room);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, u"orlithscripts: cannot write %1: File too large\n"_s.arg(target));
            EXPECT_EQ(readFile(target), "old");
            EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{u"out.fountain"_s});
        }
    }

    // A real full disk, where the machine allows a small file system to be mounted.
    const std::optional<QStringList> unshare = mountNamespace();
    if (!unshare)
        GTEST_SKIP() << "no full tmpfs here: this machine allows no mount namespace "
                        "(unshare -m or -rm); the file size limit cases above ran";
    const QString mount = path("full");
    // In the namespace: a small tmpfs, an old export on it, the rest filled; then the export,
    // and what it left is copied out before the namespace ends.
    const QString script = uR"(D="$1"; OUT="$2"; shift 2
mount -t tmpfs -o size=64k tmpfs "$D" || exit 200
printf old > "$D/$OUT"
head -c 1048576 /dev/zero > "$D/fill" 2>/dev/null
"$@"
rc=$?
cp "$D/$OUT" "$D.after"
ls -A "$D" > "$D.list"
exit $rc)"_s;
    struct Case {
        QString option, out, input;
    };
    QList<Case> cases;
    for (const qsizetype size : sizes)
        cases.append(
            {u"--export-fountain"_s, u"out.fountain"_s, path("in-%1.orlithscript").arg(size)});
    cases.append({u"--export-fdx"_s, u"out.fdx"_s, path("in-16384.orlithscript")});
    cases.append({u"--export-pdf"_s, u"out.pdf"_s, sample()});
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.option + u" "_s + c.input).toStdString());
        ASSERT_TRUE(QDir().mkpath(mount));
        QProcess p;
        p.setProgram(unshare->first());
        p.setArguments(unshare->mid(1) + QStringList{u"sh"_s, u"-c"_s, script, u"sh"_s, mount,
                                                     c.out, binary, c.option, mount + u'/' + c.out,
                                                     c.input});
        p.start();
        const Outcome r = finish(p);
        if (r.code == 200)
            GTEST_SKIP() << "no full tmpfs here: mounting one failed";
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.endsWith(
            u"orlithscripts: cannot write %1/%2: No space left on device\n"_s.arg(mount, c.out)))
            << r.err.toStdString();
        EXPECT_EQ(readFile(mount + u".after"_s), "old");
        EXPECT_EQ(readFile(mount + u".list"_s), "fill\n" + c.out.toUtf8() + '\n');
    }
}

// Only regular files are read: a FIFO would block the export for good, a device feed it
// without end.
TEST_F(CommandLine, SpecialFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.fountain")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.orlithscript")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, path("zero.orlithscript")));
    ASSERT_TRUE(QFile::link(u"/dev/urandom"_s, path("noise.fdx")));
    for (const char* name :
         {"fifo.fountain", "fifo.orlithscript", "zero.orlithscript", "noise.fdx"}) {
        SCOPED_TRACE(name);
        const Outcome r = run({u"--export-pdf"_s, path("out.pdf"), path(name)});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err,
                  u"orlithscripts: cannot open %1: it is not a regular file\n"_s.arg(path(name)));
        EXPECT_FALSE(QFile::exists(path("out.pdf")));
    }
    // Past the size any screenplay file may have, a file is refused before it is read.
    {
        QFile big(path("big.fountain"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(SafeFile::maxInputSize + 1));
    }
    const Outcome r = run({u"--export-pdf"_s, path("out.pdf"), path("big.fountain")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, u"orlithscripts: cannot open %1: it is larger than 32 MB, the most a "
                     "screenplay file may hold\n"_s.arg(path("big.fountain")));
}

// An export replaces an existing file only when the name ends as the export's do: a mistyped
// OUT must not turn a project into a PDF.
TEST_F(CommandLine, ExportsReplaceOnlyAFileOfTheirOwnKind) {
    const Screenplay original = everyElementScreenplay();
    writeFile(path("a.orlithscript"), original.encoded());
    writeFile(path("story.orlithscript"), "project");
    writeFile(path("notes.txt"), "notes");
    writeFile(path("draft.fountain"), "fountain");
    writeFile(path("README"), "readme");
    ASSERT_TRUE(QFile::link(path("story.orlithscript"), path("link.fountain")));
    struct Case {
        const char* option;
        const char* out;
        QString message; // empty: written
    };
    const QList<Case> cases = {
        {"--export-pdf", "story.orlithscript",
         u"it is an OrlithScripts project, and a PDF export replaces only a file ending in .pdf; "
         "remove it first or choose another name"_s},
        {"--export-fdx", "draft.fountain",
         u"it is a Fountain screenplay, and a Final Draft export replaces only a file ending in "
         ".fdx; remove it first or choose another name"_s},
        {"--export-fountain", "notes.txt",
         u"it is a “.txt” file, and a Fountain export replaces only a file ending in .fountain "
         "or .spmd; remove it first or choose another name"_s},
        {"--export-pdf", "README",
         u"it is a file without an extension, and a PDF export replaces only a file ending in "
         ".pdf; remove it first or choose another name"_s},
        {"--export-fountain", "link.fountain",
         u"it is an OrlithScripts project, and a Fountain export replaces only a file ending in "
         ".fountain or .spmd; remove it first or choose another name"_s},
        {"--export-project", "draft.fountain",
         u"it is a Fountain screenplay, and a project export replaces only a file ending in "
         ".orlithscript; remove it first or choose another name"_s},
        {"--export-project", "a.orlithscript", u"it is the project being exported"_s},
        {"--export-fountain", "draft.fountain", {}},
        {"--export-pdf", "new.pdf", {}},
        {"--export-project", "story.orlithscript", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const QByteArray before = readFile(path(c.out));
        const Outcome r = run({QString::fromLatin1(c.option), path(c.out), path("a.orlithscript")});
        if (c.message.isEmpty()) {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
            EXPECT_NE(readFile(path(c.out)), before);
            continue;
        }
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, u"orlithscripts: cannot write %1: %2\n"_s.arg(path(c.out), c.message));
        EXPECT_EQ(readFile(path(c.out)), before);
    }
    // Upper case and the other Fountain extension are the export's own.
    writeFile(path("OLD.SPMD"), "old");
    EXPECT_EQ(run({u"--export-fountain"_s, path("OLD.SPMD"), path("a.orlithscript")}).code, 0);
    EXPECT_EQ(Formats::read(path("OLD.SPMD")).value(), original);
    // A device is not replaced by a file; "-" is the way to standard output.
    const Outcome r = run({u"--export-fountain"_s, u"/dev/null"_s, path("a.orlithscript")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, u"orlithscripts: cannot write /dev/null: it is not a regular file; use - as "
                     "OUT to write to standard output\n"_s);
}

// Any screenplay the program reads becomes a project, with its styles, dual dialogue and scene
// numbers; version 2 only when it has them.
TEST_F(CommandLine, ExportProjectFromEveryReadableFormat) {
    const QByteArray fountain = "INT. HALL #12A#\n\nA **BANG**.\n\nTOM\nNow?\n\nJUNE ^\n"
                                "_Now!_\n\n[[a note]]\n";
    writeFile(path("in.fountain"), fountain);
    const Screenplay expected = Fountain::read(QString::fromUtf8(fountain)).value();
    writeFile(path("in.fdx"), FinalDraft::write(expected));
    writeFile(path("plain.fountain"), "INT. HALL\n\nNothing styled.\n");
    struct Case {
        const char* in;
        QString err;
        qint64 version;
    };
    const Case cases[] = {
        // The note makes version 3; Final Draft keeps it as a note of the paragraph before.
        {"in.fountain", QString(), 3},
        {"in.fdx", QString(), 3},
        {"plain.fountain", QString(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Outcome r = run({u"--export-project"_s, path("out.orlithscript"), path(c.in)});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, c.err.isEmpty() ? QString() : u"orlithscripts: "_s + path(c.in) + c.err);
        const QByteArray bytes = readFile(path("out.orlithscript"));
        const Result<Screenplay> back = Screenplay::decoded(bytes);
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        const QByteArray version = "\"version\": " + QByteArray::number(c.version) + '\n';
        EXPECT_TRUE(bytes.contains(version));
        EXPECT_EQ(bytes, Formats::read(path(c.in)).value().encoded());
        if (QByteArrayView(c.in) == "in.fountain") {
            EXPECT_EQ(back.value().lines, expected.lines);
        }
    }
    // And to standard output.
    const Outcome piped = run({u"--export-project"_s, u"-"_s, path("in.fdx")});
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.rawOut, Formats::read(path("in.fdx")).value().encoded());
}

TEST_F(CommandLine, DashWritesToStandardOutput) {
    const Screenplay original = everyElementScreenplay();
    writeFile(path("a.orlithscript"), original.encoded());
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const struct {
        const char* option;
        const char* extension;
    } formats[] = {{"--export-fountain", "fountain"}, {"--export-fdx", "fdx"}};
    for (const auto& f : formats) {
        const Outcome r = run({QString::fromLatin1(f.option), u"-"_s, path("a.orlithscript")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(
            r.rawOut,
            Formats::forExtension(QString::fromLatin1(f.extension))->encode(original).value());
    }
    const Outcome pdf = run({u"--export-pdf"_s, u"-"_s, path("a.orlithscript")});
    EXPECT_EQ(pdf.code, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.rawOut.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.rawOut.trimmed().endsWith("%%EOF"));
    QDir::setCurrent(cwd);
    EXPECT_FALSE(QFile::exists(path("-")));

    // A failed write is an error with its cause.
    QProcess p;
    p.setProgram(binary);
    p.setArguments({u"--export-fountain"_s, u"-"_s, path("a.orlithscript")});
    p.setStandardOutputFile(u"/dev/full"_s);
    p.start();
    const Outcome full = finish(p);
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err,
              u"orlithscripts: cannot write to standard output: No space left on device\n"_s);
}

// Names and texts from files reach the terminal with their control characters escaped, so a
// file name cannot move the cursor, clear the screen or fake a line of output.
// What the formats cannot hold (a run ending inside an emoji, control characters, a NUL,
// noncharacters, scene numbers Fountain does not take): each export still writes a file that
// reads back, names the changes on standard error and exits with 0.
TEST_F(CommandLine, ExportsSayWhatTheFormatCouldNotHold) {
    Screenplay s;
    s.titlePage = TitlePage{u"Tide \uFFFF"_s, u"Ada"_s, QString(), true};
    s.lines = {L(Element::action, u"a\U0001F600b and the rest"_s, {{0, 2, TextStyle::bold}}),
               numbered(u"INT. HOUSE \uFDD0"_s, u"1\x01"_s + u"2"_s),
               numbered(u"INT. HALL"_s, u"1#2"_s), numbered(u"INT. ROOF"_s, u" 4A "_s),
               L(Element::action, u"a\x01"_s + u"b"_s + QChar(0) + u"c"_s)};
    writeFile(path("a.orlithscript"), s.encoded());
    struct Case {
        const char* option;
        const char* out;
        QString said; // what standard error says after the name of the file
    };
    const Case cases[] = {
        {"--export-fdx", "o.fdx",
         u"Not exported as it was: 3 characters a Final Draft file cannot hold, written as �; "
         "scene 1’s number, written as “1�2”."_s},
        {"--export-fountain", "o.fountain",
         u"Not exported as it was: 1 character a text file cannot hold, written as �; scene 1’s "
         "number “1\\x012”; scene 2’s number “1#2”."_s},
        {"--export-pdf", "o.pdf",
         u"Not exported as it was: 2 characters the PDF’s bookmarks and properties cannot hold, "
         "shown there as � (the pages print them)."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const Outcome r = run({QString::fromLatin1(c.option), path(c.out), path("a.orlithscript")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, u"orlithscripts: "_s + path(c.out) + u": "_s + c.said + u'\n');
        if (QByteArrayView(c.option) == "--export-pdf")
            continue;
        const Result<Screenplay> back = Formats::read(path(c.out));
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value().lines[0],
                  L(Element::action, u"a\U0001F600b and the rest"_s, {{0, 3, TextStyle::bold}}));
        EXPECT_EQ(back.value().lines[3].sceneNumber, u"4A"_s);
        EXPECT_EQ(back.value().lines.size(), s.lines.size());
    }
    // To standard output alike, the list still on standard error.
    const Outcome r = run({u"--export-fountain"_s, u"-"_s, path("a.orlithscript")});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.rawOut.contains('\0'));
    EXPECT_TRUE(r.err.startsWith(u"orlithscripts: -: Not exported as it was: "_s))
        << r.err.toStdString();
}

TEST_F(CommandLine, ControlCharactersArePrintedEscaped) {
    const QString escape = path("a\x1b[2Jb\u202e.orlithscript");
    const QString newline = path("x\ny.orlithscript");
    writeFile(newline, "{\"lines\": [");
    const QString fountain = path("s\x1b]0;title\x07.fountain");
    {
        // The sample with an aside on its title page, which keeps none: the import names it.
        QFile in(sample());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        const qsizetype notes = bytes.indexOf("\nNotes:");
        ASSERT_GE(notes, 0);
        bytes.insert(bytes.indexOf('\n', notes + 1) + 1, "/* second draft */\n");
        writeFile(fountain, bytes);
    }
    const QString shownDir = dir.path();
    struct Case {
        QStringList args;
        QString err;
    };
    const QList<Case> cases = {
        {{u"--export-pdf"_s, path("o.pdf"), escape},
         u"orlithscripts: cannot open %1/a\\x1b[2Jb\\u202e.orlithscript: No such file or "
         "directory\n"_s.arg(shownDir)},
        {{u"--export-pdf"_s, path("o.pdf"), newline},
         u"orlithscripts: cannot open %1/x\\ny.orlithscript: The project file is not valid JSON: "
         "unterminated array at line 1, column 12.\n"_s.arg(shownDir)},
        {{u"--export-fdx"_s, path("no/\x1b[1mo.fdx"), sample()},
         u"orlithscripts: cannot write %1/no/\\x1b[1mo.fdx: No such file or directory\n"_s.arg(
             shownDir)},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.endsWith(c.err)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(u'\x1b'));
    }
    const Outcome r = run({u"--export-fdx"_s, path("o.fdx"), fountain});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.err.startsWith(
        u"orlithscripts: %1/s\\x1b]0;title\\x07.fountain: Not imported: "_s.arg(shownDir)))
        << r.err.toStdString();
    // What the import left out, and what Final Draft has no place for (the sections).
    EXPECT_EQ(r.err.count(u'\n'), 2);
    EXPECT_FALSE(r.err.contains(u'\x1b'));
}

// A file name that is not UTF-8 (byte 0xFF, as an older system's Latin-1 names hold) is read
// and written byte for byte, and an export still never replaces the project it reads.
TEST_F(CommandLine, FileNamesThatAreNotUtf8AreReadAndWritten) {
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray input = folder + "/caf\xe9 \xff.orlithscript";
    const QByteArray output = folder + "/caf\xe9 \xff.fountain";
    {
        const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray project = everyElementScreenplay().encoded();
        ASSERT_EQ(::write(fd, project.constData(), size_t(project.size())), project.size());
        ::close(fd);
    }
    // Named by the shell, so the names reach the program as the bytes they are.
    const auto exportTo = [&](const char* extension) {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LANG"_s, u"C.UTF-8"_s);
        p.setProcessEnvironment(environment);
        p.start(u"sh"_s, {u"-c"_s,
                          u"cd \"$1\" && in=$(ls *.orlithscript) && "
                          "out=$(printf %s \"$in\" | LC_ALL=C sed \"s/orlithscript\\$/$2/\") && "
                          "exec \"$0\" --export-fountain \"$out\" \"$in\""_s,
                          binary, dir.path(), QString::fromLatin1(extension)});
        return finish(p);
    };
    const Outcome written = exportTo("fountain");
    EXPECT_EQ(written.code, 0) << written.err.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(output.constData(), &info), 0);
    EXPECT_GT(info.st_size, 0);

    const Outcome over = exportTo("orlithscript");
    EXPECT_EQ(over.code, 1);
    EXPECT_TRUE(over.err.contains(u"it is the project being exported"_s)) << over.err.toStdString();

    // The names themselves come back byte for byte.
    for (const QByteArray& name :
         {input, output, QByteArray("a\xed\xa0\x80z"), QByteArray("\xc0\xaf\xf4\x90\x80\x80"),
          QByteArray("ok \xe2\x82\xac")}) {
        EXPECT_EQ(SafeFile::nativeName(SafeFile::fromNativeName(name)), name)
            << name.toHex().constData();
    }
    EXPECT_EQ(SafeFile::fromNativeName("ok \xe2\x82\xac"), u"ok €"_s);
    EXPECT_FALSE(SafeFile::hasRawBytes(u"ok €"_s));
    EXPECT_TRUE(SafeFile::hasRawBytes(SafeFile::fromNativeName(input)));
    ::unlink(input.constData()); // names the temporary folder cannot remove itself
    ::unlink(output.constData());
}

} // namespace
