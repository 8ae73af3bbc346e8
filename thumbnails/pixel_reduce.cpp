#include "thumbnails/pixel_reduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "thumbnails/lanczos_taps.h"

namespace raravoz::thumbnails {

namespace {

// Weights of 14 bits: a single weight (at most about 1.1) fits 16 bits, a sum of taps of 255
// times weights of up to about 1.3 in all stays far inside 32 bits, and their rounding moves no
// sample by more than a level.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;

// The taps of each output sample: its first input sample, how many, and their weights (at
// stride a sample), which sum to exactly kOne.
struct FixedTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weights;
    std::size_t stride = 0;
};

FixedTaps TapsFor(int in, int out) {
    FixedTaps taps;
    taps.stride = static_cast<std::size_t>(MostLanczosTaps(in, out));
    taps.first.resize(static_cast<std::size_t>(out));
    taps.count.resize(static_cast<std::size_t>(out));
    taps.weights.assign(taps.stride * static_cast<std::size_t>(out), 0);
    ForEachLanczosTap(in, out, [&](int i, int first, const std::vector<double>& exact) {
        const auto at = static_cast<std::size_t>(i);
        std::int32_t* weights = taps.weights.data() + taps.stride * at;
        taps.first[at] = first;
        taps.count[at] = static_cast<int>(exact.size());
        // Rounded one by one; what the rounding lost or gained goes to the largest weight, so a
        // flat area stays exactly its level.
        std::int32_t total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < exact.size(); ++k) {
            weights[k] = static_cast<std::int32_t>(std::lround(exact[k] * kOne));
            total += weights[k];
            if (weights[k] > weights[largest]) largest = k;
        }
        weights[largest] += kOne - total;
    });
    return taps;
}

unsigned char Rounded(std::int32_t sum) {
    return static_cast<unsigned char>(std::clamp((sum + kOne / 2) >> kShift, 0, 255));
}

// Adds a row of samples times the weight to the sums: the loop the compiler turns into vector
// code.
void AddRow(std::int32_t* __restrict sums, const unsigned char* __restrict row, std::size_t count,
            std::int16_t weight) {
    // Products of 16-bit numbers widened to 32 bits: the instructions every vector unit has.
    for (std::size_t i = 0; i < count; ++i) {
        sums[i] += static_cast<std::int16_t>(row[i]) * weight;
    }
}

// Rows of line samples from in to out rows: each output row the weighted sum of whole input
// rows.
std::vector<unsigned char> Vertical(const unsigned char* pixels, std::size_t line, int in,
                                    int out) {
    const FixedTaps taps = TapsFor(in, out);
    std::vector<unsigned char> result(line * static_cast<std::size_t>(out));
    std::vector<std::int32_t> sums(line);
    for (int y = 0; y < out; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const int first = taps.first[static_cast<std::size_t>(y)];
        const std::int32_t* weights =
            taps.weights.data() + taps.stride * static_cast<std::size_t>(y);
        for (int k = 0; k < taps.count[static_cast<std::size_t>(y)]; ++k) {
            AddRow(sums.data(), pixels + line * static_cast<std::size_t>(first + k), line,
                   static_cast<std::int16_t>(weights[k]));
        }
        unsigned char* dst = result.data() + line * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < line; ++i) dst[i] = Rounded(sums[i]);
    }
    return result;
}

// The pixels turned about their diagonal: height rows of width pixels of bands bytes become
// width rows of height pixels. The horizontal pass runs as the vertical one over the turned
// pixels, whose whole rows the compiler turns into vector code; a pass over single pixels
// would not be.
template <int Bands>
std::vector<unsigned char> Turned(const unsigned char* pixels, int width, int height) {
    std::vector<unsigned char> turned(static_cast<std::size_t>(width) * height * Bands);
    // In tiles, so that the rows read and written stay in the cache.
    constexpr int kTile = 32;
    for (int top = 0; top < height; top += kTile) {
        for (int left = 0; left < width; left += kTile) {
            for (int y = top; y < std::min(height, top + kTile); ++y) {
                const unsigned char* src = pixels + static_cast<std::size_t>(y) * width * Bands;
                for (int x = left; x < std::min(width, left + kTile); ++x) {
                    unsigned char* dst =
                        turned.data() + (static_cast<std::size_t>(x) * height + y) * Bands;
                    for (int k = 0; k < Bands; ++k) dst[k] = src[x * Bands + k];
                }
            }
        }
    }
    return turned;
}

std::vector<unsigned char> Turned(const unsigned char* pixels, int width, int height, int bands) {
    return bands == 1 ? Turned<1>(pixels, width, height) : Turned<3>(pixels, width, height);
}

}  // namespace

Pixels Reduced(const Pixels& picture, int width, int height) {
    width = std::clamp(width, 1, picture.width);
    height = std::clamp(height, 1, picture.height);
    if (picture.alpha || (picture.bands != 1 && picture.bands != 3) || 4 * width < picture.width ||
        4 * height < picture.height) {
        return Resized(picture, width, height);
    }
    const int bands = picture.bands;
    const std::size_t line = static_cast<std::size_t>(picture.width) * bands;
    Pixels out{width, height, bands, false, {}};
    if (height != picture.height)
        out.data = Vertical(picture.data.data(), line, picture.height, height);
    if (width == picture.width) {
        if (height == picture.height) out.data = picture.data;
    } else {
        // Reduced across from the rows just made, or from the picture's own when only its
        // width changes.
        const unsigned char* rows =
            height != picture.height ? out.data.data() : picture.data.data();
        const std::vector<unsigned char> turned = Turned(rows, picture.width, height, bands);
        const std::vector<unsigned char> reduced =
            Vertical(turned.data(), static_cast<std::size_t>(height) * bands, picture.width, width);
        out.data = Turned(reduced.data(), height, width, bands);
    }
    return out;
}

}  // namespace raravoz::thumbnails
