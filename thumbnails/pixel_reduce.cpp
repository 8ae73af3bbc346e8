#include "thumbnails/pixel_reduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raravoz::thumbnails {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Weights of 14 bits: a sum of taps of 255 times weights of up to about 1.3 in all stays far
// inside 32 bits, and their rounding moves no sample by more than a level.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;

double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = kPi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of each output sample: its first input sample, how many, and their weights (at
// stride a sample), which sum to exactly kOne.
struct FixedTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weights;
    std::size_t stride = 0;
};

FixedTaps TapsFor(int in, int out) {
    const double scale = static_cast<double>(out) / in;
    const double support = 3.0 / scale;
    FixedTaps taps;
    taps.stride = static_cast<std::size_t>(std::ceil(2 * support)) + 2;
    taps.first.resize(static_cast<std::size_t>(out));
    taps.count.resize(static_cast<std::size_t>(out));
    taps.weights.assign(taps.stride * static_cast<std::size_t>(out), 0);
    std::vector<double> exact;
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in, static_cast<int>(std::ceil(centre + support)));
        exact.clear();
        double sum = 0;
        for (int x = lo; x < hi; ++x) {
            exact.push_back(Lanczos3((x + 0.5 - centre) * scale));
            sum += exact.back();
        }
        std::int32_t* weights = taps.weights.data() + taps.stride * static_cast<std::size_t>(i);
        taps.first[static_cast<std::size_t>(i)] = lo;
        taps.count[static_cast<std::size_t>(i)] = static_cast<int>(exact.size());
        if (sum == 0 || exact.empty()) {  // no weight at all: the nearest sample
            taps.first[static_cast<std::size_t>(i)] =
                std::clamp(static_cast<int>(centre), 0, in - 1);
            taps.count[static_cast<std::size_t>(i)] = 1;
            weights[0] = kOne;
            continue;
        }
        // Rounded one by one; what the rounding lost or gained goes to the largest weight, so a
        // flat area stays exactly its level.
        std::int32_t total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < exact.size(); ++k) {
            weights[k] = static_cast<std::int32_t>(std::lround(exact[k] / sum * kOne));
            total += weights[k];
            if (weights[k] > weights[largest]) largest = k;
        }
        weights[largest] += kOne - total;
    }
    return taps;
}

unsigned char Rounded(std::int32_t sum) {
    return static_cast<unsigned char>(std::clamp((sum + kOne / 2) >> kShift, 0, 255));
}

// Adds a row of samples times the weight to the sums: the loop the compiler turns into vector
// code.
void AddRow(std::int32_t* __restrict sums, const unsigned char* __restrict row, std::size_t count,
            std::int32_t weight) {
    for (std::size_t i = 0; i < count; ++i) sums[i] += row[i] * weight;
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
                   weights[k]);
        }
        unsigned char* dst = result.data() + line * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < line; ++i) dst[i] = Rounded(sums[i]);
    }
    return result;
}

// One row's samples from in to out pixels, for a fixed count of bands: the sums stay in
// registers.
template <int Bands>
void HorizontalRow(const unsigned char* row, unsigned char* dst, const FixedTaps& taps) {
    for (std::size_t x = 0; x < taps.first.size(); ++x) {
        const unsigned char* src = row + static_cast<std::size_t>(taps.first[x]) * Bands;
        const std::int32_t* weights = taps.weights.data() + taps.stride * x;
        std::int32_t sum[Bands] = {};
        for (int k = 0; k < taps.count[x]; ++k) {
            for (int b = 0; b < Bands; ++b) sum[b] += src[k * Bands + b] * weights[k];
        }
        for (int b = 0; b < Bands; ++b) dst[x * Bands + b] = Rounded(sum[b]);
    }
}

template <int Bands>
std::vector<unsigned char> Horizontal(const unsigned char* pixels, int rows, int in, int out) {
    const FixedTaps taps = TapsFor(in, out);
    std::vector<unsigned char> result(static_cast<std::size_t>(out) * rows * Bands);
    for (int y = 0; y < rows; ++y) {
        HorizontalRow<Bands>(pixels + static_cast<std::size_t>(y) * in * Bands,
                             result.data() + static_cast<std::size_t>(y) * out * Bands, taps);
    }
    return result;
}

}  // namespace

Pixels Reduced(const Pixels& picture, int width, int height) {
    width = std::clamp(width, 1, picture.width);
    height = std::clamp(height, 1, picture.height);
    if (picture.alpha || (picture.bands != 1 && picture.bands != 3) || 4 * width < picture.width ||
        4 * height < picture.height) {
        return Resized(picture, width, height);
    }
    const std::size_t line = static_cast<std::size_t>(picture.width) * picture.bands;
    Pixels out{width, height, picture.bands, false, {}};
    const std::vector<unsigned char>& source = picture.data;
    std::vector<unsigned char> rows;
    if (height != picture.height) rows = Vertical(source.data(), line, picture.height, height);
    const unsigned char* tall = height != picture.height ? rows.data() : source.data();
    if (width == picture.width) {
        out.data = height != picture.height ? std::move(rows) : source;
    } else if (picture.bands == 1) {
        out.data = Horizontal<1>(tall, height, picture.width, width);
    } else {
        out.data = Horizontal<3>(tall, height, picture.width, width);
    }
    return out;
}

}  // namespace raravoz::thumbnails
