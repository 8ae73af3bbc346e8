#include "thumbnails/thumbnail_size.h"

#include <algorithm>

namespace raravoz::thumbnails {

ThumbnailSize FitThumbnail(std::uint64_t width, std::uint64_t height, int box, bool dense) {
    ThumbnailSize size;
    const std::uint64_t longest = std::max(width, height);
    const auto side = static_cast<std::uint64_t>(box);
    if (longest == 0 || box <= 0) return size;
    if (longest <= side) {
        size.width = static_cast<int>(width);
        size.height = static_cast<int>(height);
        return size;
    }
    // Rounded half up, in integers: headers give sides of up to 32 bits, and a box of up to 16.
    const auto fit = [&](std::uint64_t length) {
        return static_cast<int>(
            std::max<std::uint64_t>(1, (2 * length * side + longest) / (2 * longest)));
    };
    size.width = fit(width);
    size.height = fit(height);
    if (dense && longest >= 2 * side) {
        size.denseWidth = 2 * size.width;
        size.denseHeight = 2 * size.height;
    }
    return size;
}

}  // namespace raravoz::thumbnails
