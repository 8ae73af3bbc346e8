// The program's pictures: the rasters drawn ahead at build time against their SVG drawn now
// by QtSvg, and pictures at pixel ratios that have no raster.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

#include "ui/art/art_render.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

// The SVG file drawn by QtSvg's renderer itself, filling the image, on transparency.
QImage DrawnBySvgRenderer(const QString& svg, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// The largest difference of one channel of one pixel between two images of one size and format.
int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                const int ca = static_cast<int>((pa[x] >> shift) & 0xFF);
                const int cb = static_cast<int>((pb[x] >> shift) & 0xFF);
                largest = std::max(largest, std::abs(ca - cb));
            }
        }
    }
    return largest;
}

// Every picture drawn ahead at build time is what QtSvg draws from its SVG now, so the window
// looks the same whichever way a picture comes, and a raster of the wrong picture, size or
// ratio, or a stale one, is caught.
TEST(Art, RastersMatchTheirSvg) {
    const QRegularExpression name(QStringLiteral("^(.+)-(\\d+)x(\\d+)@(\\d)x\\.argb$"));
    int rasters = 0;
    for (QDirIterator it(QStringLiteral(":/raravoz/raster")); it.hasNext();) {
        const QString file = it.next();
        const auto match = name.match(it.fileName());
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        const QString svg = QStringLiteral(":/raravoz/") + match.captured(1) + ".svg";
        const QSize size(match.captured(2).toInt(), match.captured(3).toInt());
        const int ratio = match.captured(4).toInt();
        EXPECT_EQ(RasterResource(svg, size, ratio), file);
        const QImage raster = LoadRaster(file);
        ASSERT_FALSE(raster.isNull()) << file.toStdString();
        EXPECT_EQ(raster.size(), size * ratio);
        const QImage drawn = DrawnBySvgRenderer(svg, size * ratio);
        ASSERT_FALSE(drawn.isNull()) << svg.toStdString();
        EXPECT_EQ(LargestDifference(raster, drawn), 0) << file.toStdString();
        ++rasters;
    }
    EXPECT_GE(rasters, 10);  // the banner, four buttons and the icons at both ratios
}

TEST(Art, OtherPixelRatiosDrawTheSvg) {
    const QPixmap banner = RenderSvg(QStringLiteral(":/raravoz/banner.svg"), QSize(348, 177), 1.5);
    EXPECT_EQ(banner.size(), QSize(522, 266));
    EXPECT_EQ(banner.devicePixelRatio(), 1.5);
    const QImage image = banner.toImage();
    EXPECT_NE(image.pixel(20, 20), image.pixel(100, 100));  // a picture, not an empty fill
    EXPECT_TRUE(LoadRaster(QStringLiteral(":/raravoz/raster/none.argb")).isNull());
}

}  // namespace
}  // namespace raravoz::ui
