#include "command_line.h"

#ifdef ORLITH_WITH_GUI
#include "gui_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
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

// Loads the windowed application: next to the executable in the build tree, else where it is
// installed relative to the executable.
int startWindows(int argc, char** argv) {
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
        return 1;
    }
    void* module = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        printError(QCoreApplication::translate("Main", "cannot start the windows: %1")
                       .arg(QString::fromLocal8Bit(dlerror())));
        return 1;
    }
    // Left loaded: the windows' code runs until the process ends.
    auto* run = reinterpret_cast<decltype(&runGui)>(dlsym(module, "runGui"));
    if (!run) {
        printError(QCoreApplication::translate("Main", "cannot start the windows: %1 has no entry")
                       .arg(QString::fromLocal8Bit(*found)));
        return 1;
    }
    return run(argc, argv);
}

} // namespace
#endif

int main(int argc, char** argv) {
    // The command line is served without any GUI object, so batch exports need no display.
    if (const auto code = runCommandLine(argc, argv))
        return *code;
#ifdef ORLITH_WITH_GUI
    return startWindows(argc, argv);
#else
    std::fputs("orlithscripts: built without windows; see --help\n", stderr);
    return 2;
#endif
}
