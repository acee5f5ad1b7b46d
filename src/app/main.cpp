#include "command_line.h"

#ifdef ORLITH_WITH_GUI
#include "gui_main.h"
#endif

#include <cstdio>

int main(int argc, char** argv) {
    // The command line is served without any GUI object, so batch exports need no display.
    if (const auto code = runCommandLine(argc, argv))
        return *code;
#ifdef ORLITH_WITH_GUI
    return runGui(argc, argv);
#else
    std::fputs("orlithscripts: built without windows; see --help\n", stderr);
    return 2;
#endif
}
