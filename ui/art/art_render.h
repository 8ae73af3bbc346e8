// Drawing the SVG art into images, and the raw rasters drawn ahead at build time.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace raravoz::ui {

// Draws an SVG file or resource at a logical size and device pixel ratio, transparent where
// the picture is. A file that cannot be read gives a transparent picture.
QImage RenderArt(const QString& svg, QSize logicalSize, qreal ratio);

// Where the picture of an SVG resource such as ":/raravoz/banner.svg", drawn ahead at build
// time at a size and a whole pixel ratio, is kept among the resources.
QString RasterResource(const QString& svgResource, QSize logicalSize, int ratio);

// A raster is the picture's width and height (two 32-bit numbers) and its premultiplied ARGB
// pixels as they lie in memory, kept uncompressed, so loading it is no more than pointing at
// the resource: no decoding and no image plugins at start-up.
bool SaveRaster(const QImage& image, const QString& file);
// The raster kept at a resource, pointing into the resource itself; a null image when there
// is none.
QImage LoadRaster(const QString& resource);

}  // namespace raravoz::ui
