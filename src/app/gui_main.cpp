#include "app/gui_main.h"

#include "app/exit_status.h"
#include "app/scripts_app_delegate.h"
#include "app/single_instance.h"
#include "app/translations.h"
#include "base/safe_file.h"
#include "theme/brand.h"
#include "ui/document_controller.h"
#include "version.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What Qt said while the application object was being made, kept back until it is known
// whether the windows can start at all.
struct StartupMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
std::vector<StartupMessage>* startupMessages = nullptr;
QtMessageHandler previousHandler = nullptr;

// A platform plugin that cannot reach its display ends the process with a fatal message and a
// core dump; one line and exit code 1 say the same to a person at a terminal.
void startupHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (startupMessages)
            startupMessages->push_back(
                {type, context.file, context.function, context.category, context.line, text});
        return;
    }
    // The platform's own warning ("could not connect to display :1") says more than the
    // fatal message that follows it.
    QString reason = text.section(u'\n', 0, 0);
    if (startupMessages) {
        for (const StartupMessage& m : *startupMessages)
            if (m.type != QtDebugMsg && m.category.startsWith("qt.qpa")) {
                reason = m.text.section(u'\n', 0, 0);
                break;
            }
    }
    const QByteArray line =
        (u"orlithscripts: "_s +
         QCoreApplication::translate("Main", "cannot start the windows: %1").arg(reason) + u'\n')
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    ::_exit(ExitStatus::failure);
}

} // namespace

int runGui(int argc, char** argv) {
    // The command line put Qt's options first, then "--" and the files.
    int qtArgc = 0;
    while (qtArgc < argc && std::strcmp(argv[qtArgc], "--") != 0)
        ++qtArgc;
    QStringList files;
    for (int i = qtArgc + 1; i < argc; ++i)
        files << QFileInfo(SafeFile::fromNativeName(argv[i])).absoluteFilePath();

    std::vector<StartupMessage> held;
    startupMessages = &held;
    previousHandler = qInstallMessageHandler(startupHandler);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(previousHandler);
    startupMessages = nullptr;
    for (const StartupMessage& m : held) {
        const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(),
                                         m.category.constData());
        qt_message_output(m.type, context, m.text);
    }

    installTranslations();
    QApplication::setApplicationName(u"OrlithScripts"_s);
    QApplication::setApplicationDisplayName(u"OrlithScripts"_s);
    QApplication::setOrganizationName(u"OrlithTools"_s);
    QApplication::setOrganizationDomain(u"orlithtools.tools"_s);
    QApplication::setApplicationVersion(QStringLiteral(ORLITH_VERSION));
    QGuiApplication::setDesktopFileName(u"tools.orlithtools.orlithscripts"_s);
    QApplication::setWindowIcon(Brand::appIcon());
    Brand::applyApplicationStyle();
    // The shell decides when the application ends: closing the welcome window with nothing
    // open, or Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultName());
    if (instance.forward(files))
        return ExitStatus::success;
    instance.listen(); // without the socket this instance still works, just alone

    DocumentController controller;
    ScriptsAppDelegate delegate(&controller);
    QObject::connect(&instance, &SingleInstance::requested, &delegate,
                     &ScriptsAppDelegate::handleRequest);

    controller.reopenRecovered();
    delegate.applicationDidFinishLaunching(files);
    return QApplication::exec();
}
