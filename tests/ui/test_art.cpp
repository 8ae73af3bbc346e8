#include <gtest/gtest.h>

#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>

#include "ui/art/art_render.h"
#include "ui/widget_support.h"

namespace raravoz::ui {
namespace {

// Every picture drawn ahead at build time is exactly what drawing its SVG now gives, so the
// window looks the same whichever way a picture comes.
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
        EXPECT_TRUE(raster == RenderArt(svg, size, ratio)) << file.toStdString();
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
