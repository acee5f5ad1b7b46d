// Writes a generated project of about N pages, for timing the headless export as a process:
//   make_project 120 long.orlithscript
#include "screenplay_generator.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_project PAGES OUT.orlithscript\n", stderr);
        return 2;
    }
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(ScreenplayGenerator().screenplay(std::atoi(argv[1])).encoded()) < 0) {
        std::fprintf(stderr, "make_project: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
