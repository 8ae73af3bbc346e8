// The fixed-point reduction against the floating-point resize it stands in for: the same filter,
// so every sample within the rounding of its two passes, at every shape a thumbnail meets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "thumbnails/pixel_reduce.h"
#include "thumbnails/pixel_resize.h"

namespace raravoz::thumbnails {
namespace {

// A picture with detail on both axes and in each band, kept off 0 and 255 so that neither
// resize clamps (the reduction clamps between its passes, the resize does not).
Pixels Pattern(int width, int height, int bands) {
    Pixels p{width, height, bands, false, {}};
    p.data.resize(static_cast<std::size_t>(width) * height * bands);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int b = 0; b < bands; ++b) {
                const double v = 128 + 50 * std::sin(x * 0.37 + b) * std::cos(y * 0.23 - b) +
                                 40.0 * ((x * 7 + y * 3 + b) % 5) / 4 - 20;
                p.data[(static_cast<std::size_t>(y) * width + x) * bands + b] =
                    static_cast<unsigned char>(std::lround(v));
            }
        }
    }
    return p;
}

TEST(PixelReduce, MatchesTheResizeAtEveryShape) {
    struct Case {
        int width, height, bands, toWidth, toHeight;
    };
    const Case cases[] = {
        {400, 300, 3, 320, 240},  // a photo decoded at half its size, to its dense version
        {300, 400, 3, 240, 320},  // the same standing
        {401, 299, 1, 160, 119},  // odd sides, grey
        {250, 250, 3, 63, 63},    // just over a quarter
        {500, 40, 3, 320, 26},    // a panorama
        {17, 640, 3, 9, 320},     // a tall strip
        {330, 300, 3, 320, 300},  // one side only
        {330, 300, 1, 330, 291},  // the other side only
        {6, 3, 3, 2, 1},          // a single row of output
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                                  std::to_string(c.bands) + " to " + std::to_string(c.toWidth) +
                                  "x" + std::to_string(c.toHeight);
        const Pixels picture = Pattern(c.width, c.height, c.bands);
        const Pixels reduced = Reduced(picture, c.toWidth, c.toHeight);
        const Pixels resized = Resized(picture, c.toWidth, c.toHeight);
        ASSERT_EQ(reduced.width, c.toWidth) << label;
        ASSERT_EQ(reduced.height, c.toHeight) << label;
        ASSERT_EQ(reduced.bands, c.bands) << label;
        ASSERT_EQ(reduced.data.size(), resized.data.size()) << label;
        int worst = 0;
        for (std::size_t i = 0; i < reduced.data.size(); ++i) {
            worst = std::max(worst, std::abs(reduced.data[i] - resized.data[i]));
        }
        EXPECT_LE(worst, 2) << label;
    }
}

// The weights of each sample sum to exactly one: a flat area keeps its level everywhere, up to
// the edges, where the filter is cut short.
TEST(PixelReduce, FlatAreasKeepTheirLevelExactly) {
    for (const unsigned char level : {0, 1, 128, 254, 255}) {
        Pixels flat{123, 77, 3, false, {}};
        flat.data.assign(static_cast<std::size_t>(123) * 77 * 3, level);
        const Pixels reduced = Reduced(flat, 40, 31);
        ASSERT_EQ(reduced.data.size(), static_cast<std::size_t>(40) * 31 * 3);
        for (const unsigned char v : reduced.data) ASSERT_EQ(v, level) << int{level};
    }
}

}  // namespace
}  // namespace raravoz::thumbnails
