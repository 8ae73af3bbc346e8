// The resize of decoded pixels that the Windows build's thumbnails go through (built on Linux too,
// where it runs under the sanitizers): sizes, flat colours, ramps and alpha.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "thumbnails/pixel_resize.h"

namespace raravoz::thumbnails {
namespace {

Pixels Picture(int width, int height, int bands, bool alpha,
               const std::function<unsigned char(int x, int y, int band)>& value) {
    Pixels p{width, height, bands, alpha, {}};
    p.data.resize(static_cast<std::size_t>(width) * height * bands);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int b = 0; b < bands; ++b) {
                p.data[(static_cast<std::size_t>(y) * width + x) * bands + b] = value(x, y, b);
            }
        }
    }
    return p;
}

unsigned char At(const Pixels& p, int x, int y, int band) {
    return p.data[(static_cast<std::size_t>(y) * p.width + x) * p.bands + band];
}

// Reductions by the filter alone, by whole factors with a part block at the end, to one pixel,
// and none at all, for each kind of pixel: a flat colour stays exactly that colour.
TEST(PixelResize, FlatColoursStayFlatAtTheSizeAsked) {
    struct Case {
        int width, height, toWidth, toHeight;
    };
    const Case cases[] = {{500, 375, 320, 240}, {4003, 7, 9, 3},  {11, 1001, 5, 13},
                          {37, 29, 1, 1},       {64, 48, 64, 48}, {3, 2, 3, 1}};
    const unsigned char colour[] = {200, 17, 90, 128};
    for (const Case& c : cases) {
        for (const int bands : {1, 3, 4}) {
            for (const bool alpha : {false, true}) {
                if (alpha && bands != 4) continue;
                const Pixels in = Picture(c.width, c.height, bands, alpha,
                                          [&](int, int, int b) { return colour[b]; });
                const Pixels out = Resized(in, c.toWidth, c.toHeight);
                ASSERT_EQ(out.width, c.toWidth);
                ASSERT_EQ(out.height, c.toHeight);
                ASSERT_EQ(out.data.size(),
                          static_cast<std::size_t>(c.toWidth) * c.toHeight * bands);
                for (std::size_t i = 0; i < out.data.size(); ++i) {
                    ASSERT_EQ(out.data[i], colour[i % bands])
                        << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight
                        << ", " << bands << " bands, at " << i;
                }
            }
        }
    }
}

// A linear ramp stays linear away from the edges: each output pixel is the ramp's value at the
// centre of the input it covers, across and down, with and without a whole-factor shrink first.
TEST(PixelResize, RampsKeepTheirValueAtEachPixelsCentre) {
    struct Case {
        int length, to;
    };
    for (const Case c : {Case{1000, 100}, Case{500, 320}, Case{999, 250}}) {
        for (const bool across : {true, false}) {
            const int width = across ? c.length : 7;
            const int height = across ? 7 : c.length;
            const double step = 255.0 / (c.length - 1);
            const Pixels in = Picture(width, height, 3, false, [&](int x, int y, int b) {
                const int along = across ? x : y;
                const double v = step * along;
                return static_cast<unsigned char>(b == 1 ? 255 - v + 0.5 : v + 0.5);
            });
            const Pixels out = Resized(in, across ? c.to : 7, across ? 7 : c.to);
            const double scale = static_cast<double>(c.length) / c.to;
            for (int i = 4; i < c.to - 4; ++i) {
                const double expected = step * ((i + 0.5) * scale - 0.5);
                const int x = across ? i : 3;
                const int y = across ? 3 : i;
                EXPECT_LE(std::abs(At(out, x, y, 0) - expected), 1.0)
                    << c.length << " to " << c.to << (across ? " across" : " down") << " at " << i;
                EXPECT_LE(std::abs(At(out, x, y, 1) - (255 - expected)), 1.0)
                    << c.length << " to " << c.to << (across ? " across" : " down") << " at " << i;
            }
        }
    }
}

// Colours are weighed by their alpha: the colour of transparent pixels never shows in the
// opaque ones beside them, and half the picture transparent gives a soft edge of alpha.
TEST(PixelResize, TransparentColoursDoNotBleed) {
    for (const int width : {400, 90}) {  // with and without a whole-factor shrink
        const Pixels in = Picture(width, 30, 4, true, [&](int x, int, int b) {
            const bool opaque = x < width / 2;
            const unsigned char blue[] = {0, 0, 255, 255};
            const unsigned char clearRed[] = {255, 0, 0, 0};
            return opaque ? blue[b] : clearRed[b];
        });
        const Pixels out = Resized(in, 30, 10);
        EXPECT_EQ(At(out, 0, 5, 3), 255);
        EXPECT_EQ(At(out, 29, 5, 3), 0);
        for (int x = 0; x < out.width; ++x) {
            if (At(out, x, 5, 3) == 0) continue;
            EXPECT_EQ(At(out, x, 5, 0), 0) << width << " at " << x;
            EXPECT_EQ(At(out, x, 5, 2), 255) << width << " at " << x;
        }
    }
}

}  // namespace
}  // namespace raravoz::thumbnails
