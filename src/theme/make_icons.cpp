// Writes the application icon as PNG files: make_icons DIR writes DIR/<n>x<n>/apps/NAME.png for
// every installed size, the layout of an icon theme.
#include "theme/brand.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orlith_make_icons DIR NAME\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int px : Brand::iconSizes()) {
        const QString dir = u"%1/%2x%2/apps"_s.arg(root).arg(px);
        if (!QDir().mkpath(dir) || !Brand::logoImage(px).save(dir + u'/' + name + ".png"_L1)) {
            std::fprintf(stderr, "orlith_make_icons: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
