// Run-length coded BMP decoded from streams made by hand: each kind of step, and streams cut or
// broken at every place where a decoder could read or write out of bounds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "thumbnails/bmp_rle.h"
#include "thumbnails/thumbnail_error.h"

namespace raravoz::thumbnails {
namespace {

using Bytes = std::vector<unsigned char>;

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A BMP of a 40-byte header, its palette white, red, green, blue, then the stream: a skipped
// pixel, black, is told from the first colour.
Bytes Bmp(int width, int height, int bits, const Bytes& stream, std::uint32_t colours = 4) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54 + 16);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    Put32(b, 30, bits == 4 ? 2 : 1);
    Put32(b, 46, colours);
    for (const Bytes& bgrx :
         {Bytes{255, 255, 255, 0}, Bytes{0, 0, 255, 0}, Bytes{0, 255, 0, 0}, Bytes{255, 0, 0, 0}}) {
        b.insert(b.end(), bgrx.begin(), bgrx.end());
    }
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// The pixels as letters, top row first: W, R, G, B for the palette, K for black, ? otherwise.
std::string Letters(const RgbPixels& p) {
    std::string text;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        const unsigned r = p.rgb[i], g = p.rgb[i + 1], b = p.rgb[i + 2];
        text += r == 255 && g == 255 && b == 255 ? 'W'
                : r == 255 && g == 0 && b == 0   ? 'R'
                : r == 0 && g == 255 && b == 0   ? 'G'
                : r == 0 && g == 0 && b == 255   ? 'B'
                : r == 0 && g == 0 && b == 0     ? 'K'
                                                 : '?';
        if ((i / 3 + 1) % static_cast<std::size_t>(p.width) == 0) text += '|';
    }
    return text;
}

TEST(BmpRle, DecodesEachKindOfStep) {
    struct Case {
        const char* what;
        int width, height, bits;
        Bytes stream;
        const char* pixels;
    };
    const Case cases[] = {
        {"runs and an absolute row",
         4,
         2,
         8,
         {4, 1, 0, 0, 0, 3, 1, 2, 3, 0, 1, 2, 0, 1},
         "RGBG|RRRR|"},
        {"a jump skips pixels", 4, 2, 8, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, "KKKB|RKKK|"},
        {"an early end", 4, 2, 8, {2, 2, 0, 1}, "KKKK|GGKK|"},
        {"no end after the last row", 4, 1, 8, {4, 2, 0, 0}, "GGGG|"},
        {"runs past the row's end dropped",
         4,
         2,
         8,
         {9, 3, 0, 0, 0, 6, 1, 1, 1, 1, 2, 2, 0, 1},
         "RRRR|BBBB|"},
        {"an index past the palette", 4, 1, 8, {2, 9, 2, 255, 0, 1}, "KKKK|"},
        {"four bits: alternating runs", 4, 1, 4, {3, 0x12, 1, 0x30, 0, 1}, "RGRB|"},
        {"four bits: an absolute row, odd", 3, 1, 4, {0, 3, 0x12, 0x30, 0, 1}, "RGB|"},
        {"four bits: index past the palette", 2, 1, 4, {2, 0x9F, 0, 1}, "KK|"},
    };
    for (const Case& c : cases) {
        const Bytes file = Bmp(c.width, c.height, c.bits, c.stream);
        ASSERT_TRUE(IsRleBmp(file.data(), file.size())) << c.what;
        const RgbPixels p = DecodeRleBmp(file.data(), file.size(), 1000);
        EXPECT_EQ(p.width, c.width) << c.what;
        EXPECT_EQ(p.height, c.height) << c.what;
        EXPECT_EQ(Letters(p), c.pixels) << c.what;
    }
}

TEST(BmpRle, RefusesBrokenStreamsAndHeaders) {
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    Bytes tall = Bmp(4, 2, 8, {0, 1});
    Put32(tall, 22, static_cast<std::uint32_t>(-2));
    Bytes wrongBits = Bmp(4, 2, 8, {0, 1});
    wrongBits[28] = 4;
    Bytes farData = Bmp(4, 2, 8, {0, 1});
    Put32(farData, 10, static_cast<std::uint32_t>(farData.size()));
    const Case cases[] = {
        {"a stream that stops", Bmp(4, 2, 8, {4, 1}), "it is truncated"},
        {"half a step", Bmp(4, 2, 8, {4, 1, 0}), "it is truncated"},
        {"an absolute row cut", Bmp(4, 2, 8, {0, 5, 1, 2}), "it is truncated"},
        {"its padding cut", Bmp(4, 2, 8, {0, 3, 1, 2, 3}), "it is truncated"},
        {"a jump cut", Bmp(4, 2, 8, {0, 2, 1}), "it is truncated"},
        {"a jump past the right", Bmp(4, 2, 8, {2, 1, 0, 2, 3, 0, 0, 1}),
         "a jump leaves the picture"},
        {"a jump past the top", Bmp(4, 2, 8, {0, 2, 0, 3, 0, 1}), "a jump leaves the picture"},
        {"a top-down picture", tall, "its size is not positive"},
        {"bits not of its coding", wrongBits, "its bits a pixel do not suit its coding"},
        {"a palette longer than the file", Bmp(4, 2, 8, {0, 1}, 256), "its palette is cut short"},
        {"data past the end", farData, "its pixel data lies past the end of the file"},
        {"more pixels than allowed", Bmp(100, 100, 8, {0, 1}), "larger than its decode allows"},
    };
    for (const Case& c : cases) {
        try {
            DecodeRleBmp(c.file.data(), c.file.size(), 1000);
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const ThumbnailError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Streams of random steps and bytes (under the sanitizers, any read or write out of bounds
// fails): each decodes to the header's size or is refused with a reason.
TEST(BmpRle, RandomStreamsStayInBounds) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int width = 1 + static_cast<int>(random() % 9),
                  height = 1 + static_cast<int>(random() % 5);
        Bytes stream(random() % 40);
        for (unsigned char& byte : stream) {
            // Mostly small values, so that escapes, jumps and short runs are common.
            byte = static_cast<unsigned char>(random() % 4 == 0 ? random() : random() % 6);
        }
        const Bytes file = Bmp(width, height, round % 2 == 0 ? 8 : 4, stream);
        try {
            const RgbPixels p = DecodeRleBmp(file.data(), file.size(), 1000);
            ASSERT_EQ(p.width, width);
            ASSERT_EQ(p.height, height);
            ASSERT_EQ(p.rgb.size(), static_cast<std::size_t>(width) * height * 3);
        } catch (const ThumbnailError& e) {
            ASSERT_FALSE(std::string(e.what()).empty());
        }
    }
}

}  // namespace
}  // namespace raravoz::thumbnails
