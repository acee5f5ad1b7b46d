// Writes a generated project of about N pages, for timing the headless export as a process:
//   make_project 120 long.orlithscript [--produced | --emphasis]
// --produced adds emphasis, dual dialogues and scene numbers (ScreenplayGenerator::produced).
// --emphasis writes instead one paragraph of N KiB whose words are bold and plain in turn.
#include "screenplay_generator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* kind = argc == 4 ? argv[3] : "";
    const bool produced = std::strcmp(kind, "--produced") == 0;
    const bool emphasis = std::strcmp(kind, "--emphasis") == 0;
    if (argc != 3 && !produced && !emphasis) {
        std::fputs("usage: make_project PAGES OUT.orlithscript [--produced | --emphasis]\n",
                   stderr);
        return 2;
    }
    Screenplay script;
    if (emphasis) {
        script.lines = {
            ScreenplayGenerator::alternatingEmphasis(qsizetype(std::atoi(argv[1])) * 1024)};
    } else {
        script = ScreenplayGenerator().screenplay(std::atoi(argv[1]));
        if (produced)
            script = ScreenplayGenerator::produced(std::move(script));
    }
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(script.encoded()) < 0) {
        std::fprintf(stderr, "make_project: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
