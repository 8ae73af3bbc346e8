// Resizing of decoded 8-bit pixels in our own code, for the platforms whose decoders give
// pixels only (Windows): a box pre-shrink by whole factors, then a Lanczos-3 reduction (as
// libvips' resize does), in premultiplied alpha; the halving of a dense version; orientation.
#pragma once

#include <vector>

namespace raravoz::thumbnails {

// Interleaved 8-bit pixels: bands 1 (grey), 3 or 4, the last one alpha when alpha is set
// (else a fourth band is padding).
struct Pixels {
    int width = 0;
    int height = 0;
    int bands = 0;
    bool alpha = false;
    std::vector<unsigned char> data;
};

// The pixels resized to width x height, each side at most the picture's own.
Pixels Resized(const Pixels& picture, int width, int height);

// Each pixel the mean of the two by two it covers, the last row or column of an odd side alone;
// (width + 1) / 2 x (height + 1) / 2 pixels of bands bytes each.
std::vector<unsigned char> HalvedPixels(const unsigned char* pixels, int width, int height,
                                        int bands);

// The pixels turned upright from their EXIF orientation (1 to 8; others are upright).
Pixels Oriented(Pixels picture, int orientation);

}  // namespace raravoz::thumbnails
