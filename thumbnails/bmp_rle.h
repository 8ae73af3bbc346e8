// The pixels of a run-length coded BMP (8 or 4 bits a pixel), which stb_image cannot read,
// decoded as Windows' own decoder shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace raravoz::thumbnails {

struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first, red, green, blue
};

// Whether the BMP file's header names run-length coding.
bool IsRleBmp(const unsigned char* file, std::size_t size);

// The picture of a run-length coded BMP file. Every run and jump is bounded by the header's
// size; pixels a jump or an early end of a row or of the picture skips are black (what a new
// bitmap holds, and what Wine's WIC gives), pixels past a row's end are dropped, and an index
// past the palette is black. Throws a ThumbnailError that says what is wrong with a damaged
// file; a picture larger than maxPixels is refused before any memory is taken.
RgbPixels DecodeRleBmp(const unsigned char* file, std::size_t size, std::uint64_t maxPixels);

}  // namespace raravoz::thumbnails
