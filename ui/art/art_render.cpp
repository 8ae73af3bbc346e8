// Drawing the SVG art through Qt's image plugin, and saving and loading the raw rasters.
#include "ui/art/art_render.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QResource>
#include <cstdint>
#include <cstring>

namespace raravoz::ui {

// SVG is read through Qt's image format plugin, so Qt's SVG library is loaded only when a
// picture has to be drawn at run time, never at an ordinary start.
QImage RenderArt(const QString& svg, QSize logicalSize, qreal ratio) {
    const QSize pixels = logicalSize * ratio;
    QImageReader reader(svg, "svg");
    reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (image.isNull() || image.size() != pixels) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString RasterResource(const QString& svgResource, QSize logicalSize, int ratio) {
    return QStringLiteral(":/raravoz/raster/%1-%2x%3@%4x.argb")
        .arg(QFileInfo(svgResource).completeBaseName())
        .arg(logicalSize.width())
        .arg(logicalSize.height())
        .arg(ratio);
}

bool SaveRaster(const QImage& image, const QString& file) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::uint32_t size[2] = {static_cast<std::uint32_t>(pixels.width()),
                                   static_cast<std::uint32_t>(pixels.height())};
    out.write(reinterpret_cast<const char*>(size), sizeof size);
    for (int y = 0; y < pixels.height(); ++y) {
        out.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4);
    }
    return out.error() == QFile::NoError && out.flush();
}

QImage LoadRaster(const QString& resource) {
    const QResource raster(resource);
    if (!raster.isValid() || raster.compressionAlgorithm() != QResource::NoCompression ||
        raster.size() < 8) {
        return {};
    }
    std::uint32_t size[2];
    std::memcpy(size, raster.data(), sizeof size);
    if (static_cast<qint64>(size[0]) * size[1] * 4 + 8 != raster.size()) return {};
    return QImage(raster.data() + 8, static_cast<int>(size[0]), static_cast<int>(size[1]),
                  static_cast<qsizetype>(size[0]) * 4, QImage::Format_ARGB32_Premultiplied);
}

}  // namespace raravoz::ui
