// The one rule for a thumbnail's size, on every platform: the upright picture fitted into the
// box and rounded to the nearest pixel, never enlarged; its dense version exactly twice that.
// Standard C++ only, so that every thumbnail engine and the page's cells share it.
#pragma once

#include <cstdint>

namespace raravoz::thumbnails {

struct ThumbnailSize {
    int width = 0;
    int height = 0;
    // The dense version's: twice the thumbnail's, or 0 when the picture is smaller than twice
    // the box (or no dense version is wanted).
    int denseWidth = 0;
    int denseHeight = 0;
};

// The sides of a picture as shown: EXIF orientations 5 to 8 turn it a quarter.
inline void Upright(std::uint64_t& width, std::uint64_t& height, int orientation) {
    if (orientation >= 5 && orientation <= 8) {
        const std::uint64_t side = width;
        width = height;
        height = side;
    }
}

// The size of the thumbnail of an upright picture of width x height for a box of box pixels:
// its longest side the box (or its own size when it fits), the other in proportion, rounded to
// the nearest pixel and at least 1.
ThumbnailSize FitThumbnail(std::uint64_t width, std::uint64_t height, int box, bool dense = true);

}  // namespace raravoz::thumbnails
