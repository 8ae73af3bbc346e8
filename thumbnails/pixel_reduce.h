// The reduction of decoded 8-bit pixels without alpha (most photos) in fixed point: the same
// Lanczos-3 filter as Resized, in integers, each pass over whole rows (where the compiler
// vectorises it; the horizontal one over the pixels turned about their diagonal) and rounded to
// 8 bits, as libvips' reduce does.
#pragma once

#include "thumbnails/pixel_resize.h"

namespace raravoz::thumbnails {

// The pixels reduced to width x height, each side at most the picture's own. Pixels with alpha,
// and reductions to less than a quarter of a side (whose filter takes too many taps for the
// integer weights), go through Resized.
Pixels Reduced(const Pixels& picture, int width, int height);

}  // namespace raravoz::thumbnails
