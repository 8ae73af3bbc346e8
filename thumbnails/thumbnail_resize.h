// Decoded pictures made thumbnails: shrunk to the box (upright, in sRGB), and the thumbnail
// drawn from its dense version where there is one, then encoded.
#pragma once

#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/vips_image.h"

namespace raravoz::thumbnails {

// Whether the picture carries a colour profile.
bool HasProfile(VipsImage* picture);

// The option that has libvips' thumbnail turn the colours of a picture with an embedded colour
// profile into sRGB: without it the pixels stay in the picture's own space (such as Display
// P3), and shown as sRGB they are wrong. Null, which ends the options, for a picture without
// one: it is taken as sRGB, and a transform would only round its colours.
const char* ProfileOption(bool embedded);

// Both thumbnails of a picture shrunk to the dense box: the dense version held in memory,
// and the thumbnail drawn from it (a quarter of the pixels to reduce).
ThumbnailPair BothOfShrunk(VipsImage* shrunk, int size);

// Both thumbnails of decoded pixels, or the thumbnail alone without a dense version.
ThumbnailPair ThumbnailsOfDecoded(VipsImage* decoded, int size, bool dense);

}  // namespace raravoz::thumbnails
