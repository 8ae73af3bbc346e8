// Makes one thumbnail of a picture file in memory: upright, sRGB, never enlarged.
#pragma once

#include <cstdint>
#include <string>

namespace raravoz::thumbnails {

// Pictures of more pixels than this are refused before they are decoded.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

struct Thumbnail {
    std::string bytes;  // the encoded file
    bool png = false;   // PNG (the picture has transparency) or JPEG
    int width = 0;
    int height = 0;
};

// A thumbnail whose longest side is size pixels, or the picture's own size when it already
// fits, of the picture read from descriptor (open for reading, a regular file, at offset 0; it
// is not closed). EXIF orientation is applied, colours are converted to sRGB, transparency is
// kept. Throws ThumbnailError with the reason (which never holds the path) when the picture
// cannot be read or decoded, or is larger than kMaxPixels. Safe to call from several threads
// at once.
Thumbnail MakeThumbnail(int descriptor, int size);

}  // namespace raravoz::thumbnails
