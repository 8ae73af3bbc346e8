// Draws the program icon from its SVG as square PNG files for the hicolor icon theme.
// Usage: draw_icons SVG SIZE PNG [SIZE PNG]...
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Reads one SVG, then takes the SIZE PNG pairs in turn, drawing each on a transparent square and
// saving it. A pair is checked when it is reached, which means that PNGs written before a bad pair
// stay on disk. Bad arguments give 2, and a failed read or write gives 1.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The SVG and whole pairs make an odd count: 3 or 5 pass, while 4 has a size without its PNG.
    if (args.size() < 3 || args.size() % 2 != 1) {
        std::fprintf(stderr, "usage: draw_icons SVG SIZE PNG [SIZE PNG]...\n");
        return 2;
    }
    QSvgRenderer svg(args[0]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "draw_icons: cannot read %s\n", qPrintable(args[0]));
        return 1;
    }
    for (qsizetype i = 1; i < args.size(); i += 2) {
        bool isNumber = false;
        const int size = args[i].toInt(&isNumber);
        if (!isNumber || size < 1 || size > 4096) {
            std::fprintf(stderr, "draw_icons: %s is not an icon size\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, size, size));
        // The painter must let go of the image before the image is converted and saved.
        painter.end();
        const QString png = args[i + 1];
        if (!QDir().mkpath(QFileInfo(png).path()) ||
            !image.convertToFormat(QImage::Format_ARGB32).save(png, "PNG")) {
            std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(png));
            return 1;
        }
    }
    return 0;
}
