#include "command_line.h"

#include "fountain.h"
#include "screenplay.h"
#include "script_file.h"
#include "script_pdf.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstring>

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
              "as new, untitled imports. PROJECT below may be any of these formats.\n"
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
              "(.fdx) screenplay.\n");
}

int fail(const QString& message) {
    print(stderr, u"orlithscripts: "_s + message + u'\n');
    return 1;
}

int exportFile(const char* outArg, const char* projectArg, const char* option) {
    const QString outPath = QFile::decodeName(outArg);
    const QString projectPath = QFile::decodeName(projectArg);

    QFile project(projectPath);
    if (!project.open(QIODevice::ReadOnly))
        return fail(tr("cannot open %1: %2").arg(projectPath, project.errorString()));
    const QByteArray data = project.readAll();
    if (project.error() != QFileDevice::NoError)
        return fail(tr("cannot open %1: %2").arg(projectPath, project.errorString()));
    project.close();

    // The extension tells the format; any other name is read as a project, as it always was.
    QStringList dropped;
    const Result<Screenplay> screenplay = ScriptFile::decode(
        data, ScriptFile::formatFor(projectPath).value_or(ScriptFile::Format::project), projectPath,
        &dropped);
    if (!screenplay)
        return fail(tr("cannot open %1: %2").arg(projectPath, screenplay.error().message));
    if (!dropped.isEmpty())
        print(stderr, u"orlithscripts: "_s + projectPath + u": "_s +
                          Fountain::droppedSummary(dropped) + u'\n');

    // Writing over the project would lose the screenplay for the export.
    const QString canonicalOut = QFileInfo(outPath).canonicalFilePath();
    if (!canonicalOut.isEmpty() && canonicalOut == QFileInfo(projectPath).canonicalFilePath())
        return fail(tr("cannot write %1: it is the project being exported").arg(outPath));

    Result<QByteArray> bytes = QByteArray();
    if (std::strcmp(option, "--export-fountain") == 0)
        bytes = ScriptFile::encode(screenplay.value(), ScriptFile::Format::fountain);
    else if (std::strcmp(option, "--export-fdx") == 0)
        bytes = ScriptFile::encode(screenplay.value(), ScriptFile::Format::finalDraft);
    else
        bytes = ScriptPDF::render(screenplay.value());
    if (!bytes)
        return fail(tr("cannot write %1: %2").arg(outPath, bytes.error().message));

    // Written beside the destination and renamed into place, so a failure leaves any
    // existing file as it was.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return fail(tr("cannot write %1: %2").arg(outPath, out.errorString()));
    if (out.write(bytes.value()) != bytes.value().size() || !out.commit())
        return fail(tr("cannot write %1: %2").arg(outPath, out.errorString()));
    return 0;
}

int usageError(const QString& message) {
    print(stderr, u"orlithscripts: "_s + message + u"\n\n"_s + usage());
    return 2;
}

} // namespace

std::optional<int> runCommandLine(int argc, char** argv) {
    // Only the options below are served here; any other arguments are projects to open in
    // windows.
    const char* option = nullptr;
    for (int i = 1; i < argc; ++i) {
        for (const char* known :
             {"--export-pdf", "--export-fountain", "--export-fdx", "--help", "--version"}) {
            if (std::strcmp(argv[i], known) == 0 && !option)
                option = known;
        }
    }
    if (!option)
        return std::nullopt;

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
    return 0;
}
