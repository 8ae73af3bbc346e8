#include "ui/widget_support.h"

#include <QFile>

#include "ui/art/art_render.h"

namespace raravoz::ui {

QPixmap RenderSvg(const QString& resource, QSize logicalSize, qreal ratio) {
    // The pictures drawn ahead at build time spare start-up the SVG drawing.
    QImage image;
    if (ratio == 1.0 || ratio == 2.0) {
        image = LoadRaster(RasterResource(resource, logicalSize, static_cast<int>(ratio)));
    }
    if (image.isNull()) image = RenderArt(resource, logicalSize, ratio);
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

std::string NarrowText(const QString& text) {
#ifdef _WIN32
    return text.toStdString();
#else
    return QFile::encodeName(text).toStdString();
#endif
}

QString WideText(const std::string& text) {
#ifdef _WIN32
    return QString::fromStdString(text);
#else
    return QFile::decodeName(QByteArray::fromStdString(text));
#endif
}

QString TrimSpaces(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' ')) ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

}  // namespace raravoz::ui
