#include "gui_main.h"

#include "brand.h"
#include "document_controller.h"
#include "scripts_app_delegate.h"
#include "single_instance.h"

#include <QApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

int runGui(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"OrlithScripts"_s);
    QApplication::setApplicationDisplayName(u"OrlithScripts"_s);
    QApplication::setOrganizationName(u"OrlithTools"_s);
    QApplication::setOrganizationDomain(u"orlithtools.tools"_s);
    QApplication::setApplicationVersion(u"1.0"_s);
    QGuiApplication::setDesktopFileName(u"tools.orlithtools.orlithscripts"_s);
    QApplication::setWindowIcon(Brand::appIcon());
    Brand::applyApplicationStyle();
    // The shell decides when the application ends: closing the welcome window with nothing
    // open, or Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    // Every argument is a file to open; options were served by the command line already, and
    // anything else that looks like one is not taken for a file name.
    QStringList files;
    for (const QString& argument : QApplication::arguments().mid(1))
        if (!argument.startsWith(u'-'))
            files << QFileInfo(argument).absoluteFilePath();

    SingleInstance instance(SingleInstance::defaultName());
    if (instance.forward(files, 1500))
        return 0;
    instance.listen(); // without the socket this instance still works, just alone

    DocumentController controller;
    ScriptsAppDelegate delegate(&controller);
    QObject::connect(&instance, &SingleInstance::requested, &delegate,
                     &ScriptsAppDelegate::handleRequest);

    controller.reopenRecovered();
    delegate.applicationDidFinishLaunching(files);
    return QApplication::exec();
}
