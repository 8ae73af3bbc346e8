// Draws the program's SVG pictures ahead, at the sizes and pixel ratios the windows use, so
// start-up takes finished pictures instead of drawing SVG. Arguments come in groups of five:
// SVG file, raster file, logical width, logical height, pixel ratio.
#include <QGuiApplication>
#include <cstdio>

#include "ui/art/art_render.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() % 5 != 0) {
        std::fprintf(stderr, "rasterize-art: arguments come in groups of five\n");
        return 2;
    }
    for (qsizetype i = 0; i < args.size(); i += 5) {
        const QSize size(args[i + 2].toInt(), args[i + 3].toInt());
        const QImage image = raravoz::ui::RenderArt(args[i], size, args[i + 4].toDouble());
        if (!raravoz::ui::SaveRaster(image, args[i + 1])) {
            std::fprintf(stderr, "rasterize-art: cannot write %s\n", qPrintable(args[i + 1]));
            return 1;
        }
    }
    return 0;
}
