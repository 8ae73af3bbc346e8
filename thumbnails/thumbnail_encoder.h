// The encoder of thumbnails: JPEG through libjpeg, PNG (for a picture with transparency)
// through libvips.
#pragma once

#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/vips_image.h"

namespace raravoz::thumbnails {

// Gives an 8-bit sRGB (or grey) picture, keeping its alpha, and encodes it: PNG with alpha,
// else JPEG.
Thumbnail Encode(Image image);

// The JPEG of 8-bit sRGB (bands 3) or grey (bands 1) pixels held in memory, row after row, the
// same bytes Encode gives for them, without any libvips object: each takes process-wide locks
// that the threads of a run would wait on.
Thumbnail EncodePixels(const unsigned char* pixels, int width, int height, int bands);

}  // namespace raravoz::thumbnails
