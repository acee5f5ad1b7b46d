#include "app/command_line.h"
#include "app/exit_status.h"
#include "app/translations.h"

#include <QCoreApplication>

#include <clocale>
#include <optional>
#include <string>

#ifdef ORLITH_WITH_GUI
#include "app/gui_main.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
#endif

#include <cstdio>

#ifdef ORLITH_WITH_GUI
namespace {

void printError(const QString& text) {
    const QByteArray bytes = (QStringLiteral("orlithscripts: ") + text + u'\n').toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// The directory of this executable, from the kernel rather than argv[0], the working
// directory or the environment, none of which may choose what code runs here.
std::string executableDirectory() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || size_t(n) >= path.size())
        return {};
    path.resize(size_t(n));
    return path.substr(0, path.rfind('/'));
}

bool isFile(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// Why Qt could not show a window, found before Qt tries: without a display it aborts the whole
// process. `given` is what the command line says about the display. Only the platforms that
// need a display server are checked; any other (offscreen, for tests; a framebuffer) is Qt's
// to judge.
QString missingDisplay(const CommandLine::DisplayOptions& given) {
    const QByteArray platforms = given.platform.value_or(qgetenv("QT_QPA_PLATFORM"));
    const bool x11 = given.displayGiven || !qgetenv("DISPLAY").isEmpty();
    const QByteArray waylandName = qgetenv("WAYLAND_DISPLAY");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const bool wayland = !waylandName.isEmpty() ||
                         (!runtime.isEmpty() && QFileInfo::exists(QFile::decodeName(runtime) +
                                                                  QStringLiteral("/wayland-0")));
    // Qt tries the platforms in the order given, and X11 (or Wayland) when none is.
    const QList<QByteArray> names =
        platforms.isEmpty() ? QList<QByteArray>{"xcb", "wayland"} : platforms.split(';');
    for (const QByteArray& entry : names) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name == "xcb" ? x11 : name.startsWith("wayland") ? wayland : !name.isEmpty())
            return {};
    }
    // Only what is in fact unset is named: with DISPLAY set and Wayland asked for, DISPLAY is
    // not the trouble.
    const char* unset = QT_TRANSLATE_NOOP(
        "Main", "cannot start the windows: no display to show them on (DISPLAY "
                "and WAYLAND_DISPLAY are not set); the --export options need none");
    if (x11)
        unset = QT_TRANSLATE_NOOP("Main", "cannot start the windows: no display to show them on "
                                          "(WAYLAND_DISPLAY is not set); the --export options "
                                          "need none");
    else if (!waylandName.isEmpty())
        unset = QT_TRANSLATE_NOOP("Main", "cannot start the windows: no display to show them on "
                                          "(DISPLAY is not set); the --export options need none");
    return QCoreApplication::translate("Main", unset);
}

// Loads the windowed application: next to the executable in the build tree, else where it is
// installed relative to the executable.
int startWindows(std::vector<char*> argv, const CommandLine::DisplayOptions& display,
                 std::optional<QCoreApplication>& texts) {
    const std::string dir = executableDirectory();
    const std::string candidates[] = {
        dir + "/" ORLITH_GUI_MODULE,
        dir + "/" ORLITH_GUI_MODULE_FROM_BIN "/" ORLITH_GUI_MODULE,
    };
    const std::string* found = nullptr;
    for (const std::string& candidate : candidates) {
        if (!dir.empty() && isFile(candidate)) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        printError(
            QCoreApplication::translate("Main", "cannot start the windows: %1 is not installed")
                .arg(QDir::cleanPath(QString::fromLocal8Bit(candidates[1]))));
        return ExitStatus::failure;
    }
    if (const QString problem = missingDisplay(display); !problem.isEmpty()) {
        printError(problem);
        return ExitStatus::failure;
    }
    void* module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        printError(QCoreApplication::translate("Main", "cannot start the windows: %1")
                       .arg(QString::fromLocal8Bit(dlerror())));
        return ExitStatus::failure;
    }
    // Left loaded: the windows' code runs until the process ends.
    auto* run = reinterpret_cast<decltype(&runGui)>(dlsym(module, "runGui"));
    if (!run) {
        printError(QCoreApplication::translate("Main", "cannot start the windows: %1 has no entry")
                       .arg(QString::fromLocal8Bit(*found)));
        return ExitStatus::failure;
    }
    // The windows make an application object of their own.
    texts.reset();
    return run(int(argv.size()) - 1, argv.data());
}

} // namespace
#endif

int main(int argc, char** argv) {
    // Texts are translated through an application object: a plain one, made before any text
    // is (the format table keeps the texts it is made with). It changes nothing else: the C
    // library's locale stays as it was, so what the exports and --stats write is the same.
    int textsArgc = 1;
    char* textsArgv[] = {argv[0], nullptr};
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::optional<QCoreApplication> texts;
    texts.emplace(textsArgc, textsArgv);
    std::setlocale(LC_ALL, locale.c_str());
    installTranslations();
    // The command line is served without any GUI object, so batch exports need no display.
    if (const auto code = runCommandLine(argc, argv))
        return *code;
#ifdef ORLITH_WITH_GUI
    // runCommandLine refused any argument that is not for the windows.
    return startWindows(CommandLine::windowArguments(argc, argv).value(),
                        CommandLine::displayOptions(argc, argv), texts);
#else
    std::fputs("orlithscripts: built without windows; see --help\n", stderr);
    return ExitStatus::usage;
#endif
}
