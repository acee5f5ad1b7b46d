#include "command_line.h"

#include "screenplay.h"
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
    return tr("Usage: orlithscripts [PROJECT.orlithscript...]\n"
              "       orlithscripts --export-pdf OUT.pdf PROJECT.orlithscript\n"
              "       orlithscripts --help | --version\n"
              "\n"
              "Without options, opens the given projects in windows.\n"
              "\n"
              "  --export-pdf OUT PROJECT  typeset PROJECT as a PDF and write it to OUT;\n"
              "                            needs no display\n"
              "  --help                    show this help and exit\n"
              "  --version                 show the version and exit\n");
}

int fail(const QString& message) {
    print(stderr, u"orlithscripts: "_s + message + u'\n');
    return 1;
}

int exportPdf(const char* outArg, const char* projectArg) {
    const QString outPath = QFile::decodeName(outArg);
    const QString projectPath = QFile::decodeName(projectArg);

    QFile project(projectPath);
    if (!project.open(QIODevice::ReadOnly))
        return fail(tr("cannot open %1: %2").arg(projectPath, project.errorString()));
    const QByteArray data = project.readAll();
    if (project.error() != QFileDevice::NoError)
        return fail(tr("cannot open %1: %2").arg(projectPath, project.errorString()));
    project.close();

    const Result<Screenplay> screenplay = Screenplay::decoded(data);
    if (!screenplay)
        return fail(tr("cannot open %1: %2").arg(projectPath, screenplay.error().message));

    // Writing over the project would lose the screenplay for a PDF.
    const QString canonicalOut = QFileInfo(outPath).canonicalFilePath();
    if (!canonicalOut.isEmpty() && canonicalOut == QFileInfo(projectPath).canonicalFilePath())
        return fail(tr("cannot write %1: it is the project being exported").arg(outPath));

    const Result<QByteArray> pdf = ScriptPDF::render(screenplay.value());
    if (!pdf)
        return fail(tr("cannot write %1: %2").arg(outPath, pdf.error().message));

    // Written beside the destination and renamed into place, so a failure leaves any
    // existing file as it was.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return fail(tr("cannot write %1: %2").arg(outPath, out.errorString()));
    if (out.write(pdf.value()) != pdf.value().size() || !out.commit())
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
        for (const char* known : {"--export-pdf", "--help", "--version"}) {
            if (std::strcmp(argv[i], known) == 0 && !option)
                option = known;
        }
    }
    if (!option)
        return std::nullopt;

    const bool alone = argc >= 2 && std::strcmp(argv[1], option) == 0;
    if (std::strcmp(option, "--export-pdf") == 0) {
        if (!alone || argc != 4 || !*argv[2] || !*argv[3])
            return usageError(tr("--export-pdf needs exactly two arguments: OUT.pdf and "
                                 "PROJECT.orlithscript"));
        return exportPdf(argv[2], argv[3]);
    }
    if (!alone || argc != 2)
        return usageError(tr("%1 takes no other arguments").arg(QString::fromLatin1(option)));
    if (std::strcmp(option, "--help") == 0)
        print(stdout, usage());
    else
        print(stdout, u"orlithscripts "_s + QStringLiteral(ORLITH_VERSION) + u'\n');
    return 0;
}
