// The Windows build's TurboJPEG: a picture encoded and decoded again at every DCT scale.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 64x48 pixels of flat 8x8 blocks, each of its own colour: a flat block has only its DC
// coefficient, so every scale of the decode gives back the block's colour in every pixel.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kBlock = 8;

unsigned char BlockChannel(int bx, int by, int c) {
    return static_cast<unsigned char>((bx * 37 + by * 71 + c * 101) % 200 + 28);
}

std::vector<unsigned char> BlockPicture() {
    std::vector<unsigned char> rgb(kWidth * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                rgb[(y * kWidth + x) * 3 + c] = BlockChannel(x / kBlock, y / kBlock, c);
            }
        }
    }
    return rgb;
}

struct Handle {
    void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, Handle>;

std::vector<unsigned char> Compress(const std::vector<unsigned char>& rgb) {
    TjHandle compressor(tjInitCompress());
    EXPECT_NE(compressor, nullptr);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(compressor.get(), rgb.data(), kWidth, 0, kHeight, TJPF_RGB,
                                   &jpeg, &size, TJSAMP_444, 95, 0);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(compressor.get());
    std::vector<unsigned char> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

TEST(WindowsTurboJpeg, RoundTripAtEveryDctScale) {
    const std::vector<unsigned char> jpeg = Compress(BlockPicture());
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    TjHandle decompressor(tjInitDecompress());
    ASSERT_NE(decompressor, nullptr);
    int width = 0, height = 0, subsampling = -1, colourspace = -1;
    ASSERT_EQ(tjDecompressHeader3(decompressor.get(), jpeg.data(), jpeg.size(), &width, &height,
                                  &subsampling, &colourspace),
              0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(subsampling, TJSAMP_444);

    const struct { int num, denom; } scales[] = {{1, 1}, {1, 2}, {1, 4}, {1, 8}};
    for (const auto& scale : scales) {
        SCOPED_TRACE(std::to_string(scale.num) + "/" + std::to_string(scale.denom));
        const tjscalingfactor factor{scale.num, scale.denom};
        const int w = TJSCALED(kWidth, factor);
        const int h = TJSCALED(kHeight, factor);
        ASSERT_EQ(w, kWidth * scale.num / scale.denom);
        ASSERT_EQ(h, kHeight * scale.num / scale.denom);
        std::vector<unsigned char> out(w * h * 3);
        // The decoder picks its scale from the size asked for.
        ASSERT_EQ(tjDecompress2(decompressor.get(), jpeg.data(), jpeg.size(), out.data(), w, 0, h,
                                TJPF_RGB, TJFLAG_ACCURATEDCT),
                  0)
            << tjGetErrorStr2(decompressor.get());
        const int block = kBlock * scale.num / scale.denom;
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int want = BlockChannel(x / block, y / block, c);
                    worst = std::max(worst, std::abs(out[(y * w + x) * 3 + c] - want));
                }
            }
        }
        EXPECT_LE(worst, 4);
    }
}

TEST(WindowsTurboJpeg, DamagedDataIsAnError) {
    std::vector<unsigned char> jpeg = Compress(BlockPicture());
    jpeg.resize(20);
    TjHandle decompressor(tjInitDecompress());
    std::vector<unsigned char> out(kWidth * kHeight * 3);
    EXPECT_NE(tjDecompress2(decompressor.get(), jpeg.data(), jpeg.size(), out.data(), kWidth, 0,
                            kHeight, TJPF_RGB, 0),
              0);
}

}  // namespace
