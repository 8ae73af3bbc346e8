// Decoded pictures made thumbnails: shrunk to the box (upright, in sRGB), and the thumbnail
// drawn from its dense version where there is one, then encoded.
#pragma once

#include "thumbnails/pixel_resize.h"
#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/thumbnail_size.h"
#include "thumbnails/vips_image.h"

namespace raravoz::thumbnails {

// Whether the picture carries a colour profile.
bool HasProfile(VipsImage* picture);

// The option that has libvips' thumbnail turn the colours of a picture with an embedded colour
// profile into sRGB: without it the pixels stay in the picture's own space (such as Display
// P3), and shown as sRGB they are wrong. Null, which ends the options, for a picture without
// one: it is taken as sRGB, and a transform would only round its colours.
const char* ProfileOption(bool embedded);

// The sizes of the thumbnails of a picture of width x height as stored, shown turned by its
// EXIF orientation.
ThumbnailSize SizeOfThumbnails(std::uint64_t width, std::uint64_t height, int orientation, int box,
                               bool dense);

// The same for a picture as libvips reads its header.
ThumbnailSize SizeOfThumbnails(VipsImage* header, int box, bool dense);

// An image at exactly width x height: resized when it is not (libvips' own rounding of a
// thumbnail's sides may differ by a pixel).
Image ExactSize(Image image, int width, int height);

// Both thumbnails of a picture shrunk to the dense version's size: the dense version held in
// memory, and the thumbnail drawn from it (a quarter of the pixels to reduce).
ThumbnailPair BothOfShrunk(VipsImage* shrunk, const ThumbnailSize& size);

// Both thumbnails of decoded pixels, or the thumbnail alone when size has no dense version.
ThumbnailPair ThumbnailsOfDecoded(VipsImage* decoded, const ThumbnailSize& size);

// The same for decoded 8-bit pixels (bands 1 or 3, no alpha) that are upright and in sRGB, in
// our own code alone: a picture of the usual kind takes no libvips object.
ThumbnailPair ThumbnailsOfPixels(const Pixels& decoded, const ThumbnailSize& size);

}  // namespace raravoz::thumbnails
