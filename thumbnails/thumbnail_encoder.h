// The encoder of thumbnails: JPEG through libjpeg, PNG (for a picture with transparency)
// through libvips.
#pragma once

#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/vips_image.h"

namespace raravoz::thumbnails {

// Gives an 8-bit sRGB (or grey) picture, keeping its alpha, and encodes it: PNG with alpha,
// else JPEG.
Thumbnail Encode(Image image);

}  // namespace raravoz::thumbnails
