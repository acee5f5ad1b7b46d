// Runs the real program to convert between the three formats, as a user on a terminal would.
#include "script_file.h"

#include "interchange_test_support.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int code;
    QString out, err;
};

Outcome run(const QStringList& args) {
    QProcess p;
    p.setProgram(QStringLiteral(ORLITH_BINARY_DIR "/src/app/orlithscripts"));
    p.setArguments(args);
    p.start();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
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
        const Result<Screenplay> back = ScriptFile::read(path(step[1]));
        ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
        EXPECT_EQ(back.value(), original) << step[1];
    }
}

TEST_F(CommandLine, ExportsAFeatureFountainScriptToPdf) {
    const Outcome r = run({u"--export-pdf"_s, path("f.pdf"), sample()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // What the import left out is said once, on the error stream.
    EXPECT_EQ(r.err, u"orlithscripts: "_s + sample() +
                         u": Not imported: notes, boneyard, sections, synopses, page breaks, "
                         "emphasis, dual dialogue, centring, lyric marks.\n"_s);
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

} // namespace
