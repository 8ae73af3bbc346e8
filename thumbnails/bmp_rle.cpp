#include "thumbnails/bmp_rle.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "thumbnails/thumbnail_error.h"

namespace raravoz::thumbnails {

namespace {

std::uint32_t Le16(const unsigned char* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

[[noreturn]] void Damaged(const char* what) {
    throw ThumbnailError(std::string("its run-length coded BMP data is damaged (") + what + ")");
}

}  // namespace

bool IsRleBmp(const unsigned char* file, std::size_t size) {
    if (size < 34 || file[0] != 'B' || file[1] != 'M' || Le32(file + 14) < 40) return false;
    const std::uint32_t compression = Le32(file + 30);
    return compression == 1 || compression == 2;
}

RgbPixels DecodeRleBmp(const unsigned char* file, std::size_t size, std::uint64_t maxPixels) {
    if (!IsRleBmp(file, size) || size < 54) Damaged("its header is cut short");
    const std::uint32_t info = Le32(file + 14);
    const auto width = static_cast<std::int32_t>(Le32(file + 18));
    const auto height = static_cast<std::int32_t>(Le32(file + 22));
    const std::uint32_t bits = Le16(file + 28);
    const bool four = Le32(file + 30) == 2;
    // Run-length coded rows are always stored bottom up: a negative height is no such picture.
    if (width <= 0 || height <= 0) Damaged("its size is not positive");
    if (bits != (four ? 4u : 8u)) Damaged("its bits a pixel do not suit its coding");
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixels > maxPixels) Damaged("it is larger than its decode allows");
    // The palette follows the header: as many colours as it says it uses, at most the coding's.
    const std::uint32_t most = four ? 16 : 256;
    const std::uint32_t used = Le32(file + 46);
    const std::uint32_t colours = used == 0 || used > most ? most : used;
    const std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(info);
    if (paletteAt + 4ull * colours > size) Damaged("its palette is cut short");
    unsigned char palette[256][3] = {};
    for (std::uint32_t i = 0; i < colours; ++i) {
        const unsigned char* entry = file + paletteAt + 4 * i;
        palette[i][0] = entry[2];
        palette[i][1] = entry[1];
        palette[i][2] = entry[0];
    }
    const std::uint64_t dataAt = Le32(file + 10);
    if (dataAt >= size) Damaged("its pixel data lies past the end of the file");

    RgbPixels out;
    out.width = width;
    out.height = height;
    out.rgb.assign(pixels * 3, 0);  // what no step writes is black
    const auto put = [&](std::uint32_t x, std::uint32_t y, unsigned index) {
        // y counts rows from the bottom; x and y are inside the picture.
        const std::size_t at =
            (static_cast<std::size_t>(height - 1 - static_cast<std::int32_t>(y)) * width + x) * 3;
        std::memcpy(&out.rgb[at], palette[index], 3);
    };
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    std::uint32_t x = 0, y = 0;
    const unsigned char* p = file + dataAt;
    const unsigned char* const end = file + size;
    // Every step reads at least two bytes and moves only forward, so the loop is bounded by
    // the file's length and every pixel is written at most once; pixels a row's runs give past
    // its end are dropped, and x never passes the width.
    while (y < h) {
        if (end - p < 2) throw ThumbnailError("it is truncated");
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {  // a run of one index, or two alternating ones
            const std::uint32_t n = std::min<std::uint32_t>(count, w - x);
            for (std::uint32_t i = 0; i < n; ++i) {
                put(x + i, y, four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            }
            x += n;
        } else if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the picture
            break;
        } else if (value == 2) {  // a jump right and up
            if (end - p < 2) throw ThumbnailError("it is truncated");
            x += p[0];
            y += p[1];
            p += 2;
            if (x > w || y > h) Damaged("a jump leaves the picture");
        } else {  // value indices as they are, padded to two bytes
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::size_t padded = bytes + (bytes & 1);
            if (static_cast<std::size_t>(end - p) < padded) throw ThumbnailError("it is truncated");
            const std::uint32_t n = std::min<std::uint32_t>(value, w - x);
            for (std::uint32_t i = 0; i < n; ++i) {
                put(x + i, y, four ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
            }
            x += n;
            p += padded;
        }
    }
    return out;
}

}  // namespace raravoz::thumbnails
