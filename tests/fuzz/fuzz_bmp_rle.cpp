// Fuzz target of the run-length coded BMP decoder, which reads a hostile file's runs and jumps:
// no input may crash it or read or write out of bounds, and what it decodes has the header's
// size, within the pixels it was allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "thumbnails/bmp_rle.h"
#include "thumbnails/thumbnail_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace raravoz::thumbnails;
    constexpr std::uint64_t kAllowed = 1 << 16;
    if (!IsRleBmp(data, size)) return 0;
    try {
        const RgbPixels p = DecodeRleBmp(data, size, kAllowed);
        const auto width = static_cast<std::uint64_t>(p.width);
        const auto height = static_cast<std::uint64_t>(p.height);
        if (p.width <= 0 || p.height <= 0 || width * height > kAllowed ||
            p.rgb.size() != width * height * 3 ||
            (data[18] | data[19] << 8 | data[20] << 16 |
             static_cast<std::uint32_t>(data[21]) << 24) != width) {
            std::abort();
        }
    } catch (const ThumbnailError&) {
    }
    return 0;
}
