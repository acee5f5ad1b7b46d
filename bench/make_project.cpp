// Writes a generated project of about N pages, for timing the headless export as a process:
//   make_project 120 long.orlithscript [--produced]
// --produced adds emphasis, dual dialogues and scene numbers (ScreenplayGenerator::produced).
#include "screenplay_generator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const bool produced = argc == 4 && std::strcmp(argv[3], "--produced") == 0;
    if (argc != 3 && !produced) {
        std::fputs("usage: make_project PAGES OUT.orlithscript [--produced]\n", stderr);
        return 2;
    }
    Screenplay script = ScreenplayGenerator().screenplay(std::atoi(argv[1]));
    if (produced)
        script = ScreenplayGenerator::produced(std::move(script));
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(script.encoded()) < 0) {
        std::fprintf(stderr, "make_project: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
