#include "thumbnails/pixel_resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace raravoz::thumbnails {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = kPi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The taps of one output sample: its first input sample and their weights, which sum to one.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Taps> WeightsFor(int in, int out) {
    const double scale = static_cast<double>(out) / in;
    const double stretch = std::min(scale, 1.0);
    const double support = 3.0 / stretch;
    std::vector<Taps> taps(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in, static_cast<int>(std::ceil(centre + support)));
        Taps& t = taps[static_cast<std::size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (int x = lo; x < hi; ++x) {
            const double w = Lanczos3((x + 0.5 - centre) * stretch);
            t.weights.push_back(static_cast<float>(w));
            sum += w;
        }
        if (sum == 0) {
            t.weights.assign(1, 1.0f);
            t.first = std::clamp(static_cast<int>(centre), 0, in - 1);
            continue;
        }
        for (float& w : t.weights) w = static_cast<float>(w / sum);
    }
    return taps;
}

// Float pixels, colour premultiplied by alpha (0 to 1) where there is alpha.
struct Plane {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<float> data;
};

// The picture shrunk by whole factors kx, ky with a box filter, into floats (premultiplied).
Plane BoxShrunk(const Pixels& p, int kx, int ky) {
    Plane out;
    out.width = (p.width + kx - 1) / kx;
    out.height = (p.height + ky - 1) / ky;
    out.bands = p.bands;
    const int bands = p.bands;
    const bool alpha = p.alpha;
    out.data.assign(static_cast<std::size_t>(out.width) * out.height * bands, 0.0f);
    std::vector<float> sums(static_cast<std::size_t>(out.width) * bands);
    std::vector<int> counts(static_cast<std::size_t>(out.width));
    const std::size_t line = static_cast<std::size_t>(p.width) * bands;
    for (int oy = 0; oy < out.height; ++oy) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        std::fill(counts.begin(), counts.end(), 0);
        for (int y = oy * ky; y < std::min(p.height, (oy + 1) * ky); ++y) {
            const unsigned char* row = p.data.data() + line * y;
            for (int x = 0; x < p.width; ++x) {
                const int ox = x / kx;
                const unsigned char* px = row + static_cast<std::size_t>(x) * bands;
                float* sum = sums.data() + static_cast<std::size_t>(ox) * bands;
                const float a = alpha ? px[bands - 1] / 255.0f : 1.0f;
                for (int b = 0; b < bands; ++b) {
                    sum[b] += alpha && b == bands - 1 ? px[b] : px[b] * a;
                }
                ++counts[static_cast<std::size_t>(ox)];
            }
        }
        float* dst = out.data.data() + static_cast<std::size_t>(oy) * out.width * bands;
        for (int ox = 0; ox < out.width; ++ox) {
            const float n = static_cast<float>(std::max(1, counts[static_cast<std::size_t>(ox)]));
            for (int b = 0; b < bands; ++b) {
                dst[ox * bands + b] = sums[static_cast<std::size_t>(ox) * bands + b] / n;
            }
        }
    }
    return out;
}

// One row's taps for a fixed count of bands, which keeps the sums in registers.
template <int Bands>
void HorizontalRow(const float* row, float* dst, const std::vector<Taps>& taps) {
    for (std::size_t x = 0; x < taps.size(); ++x) {
        const Taps& t = taps[x];
        float sum[Bands] = {};
        const float* src = row + static_cast<std::size_t>(t.first) * Bands;
        const float* weights = t.weights.data();
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float w = weights[k];
            for (int b = 0; b < Bands; ++b) sum[b] += src[k * Bands + b] * w;
        }
        for (int b = 0; b < Bands; ++b) dst[x * Bands + b] = sum[b];
    }
}

Plane Horizontal(const Plane& in, int width) {
    const std::vector<Taps> taps = WeightsFor(in.width, width);
    Plane out{width, in.height, in.bands, {}};
    out.data.resize(static_cast<std::size_t>(width) * in.height * in.bands);
    const int bands = in.bands;
    for (int y = 0; y < in.height; ++y) {
        const float* row = in.data.data() + static_cast<std::size_t>(y) * in.width * bands;
        float* dst = out.data.data() + static_cast<std::size_t>(y) * width * bands;
        if (bands == 1) HorizontalRow<1>(row, dst, taps);
        if (bands == 3) HorizontalRow<3>(row, dst, taps);
        if (bands == 4) HorizontalRow<4>(row, dst, taps);
    }
    return out;
}

Plane Vertical(const Plane& in, int height) {
    const std::vector<Taps> taps = WeightsFor(in.height, height);
    Plane out{in.width, height, in.bands, {}};
    const std::size_t line = static_cast<std::size_t>(in.width) * in.bands;
    out.data.assign(line * height, 0.0f);
    for (int y = 0; y < height; ++y) {
        const Taps& t = taps[static_cast<std::size_t>(y)];
        // Distinct rows of distinct buffers: the loop vectorises.
        float* __restrict dst = out.data.data() + line * y;
        for (std::size_t k = 0; k < t.weights.size(); ++k) {
            const float* __restrict src = in.data.data() + line * (t.first + k);
            const float w = t.weights[k];
            for (std::size_t i = 0; i < line; ++i) dst[i] += src[i] * w;
        }
    }
    return out;
}

unsigned char Clamped(float v) {
    return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

Pixels Resized(const Pixels& picture, int width, int height) {
    width = std::clamp(width, 1, picture.width);
    height = std::clamp(height, 1, picture.height);
    // Whole factors first, leaving the filter a reduction of between two and four.
    const int kx = std::max(1, picture.width / width / 2);
    const int ky = std::max(1, picture.height / height / 2);
    Plane plane = BoxShrunk(picture, kx, ky);
    if (plane.width != width) plane = Horizontal(plane, width);
    if (plane.height != height) plane = Vertical(plane, height);
    Pixels out{width, height, picture.bands, picture.alpha, {}};
    out.data.resize(plane.data.size());
    const int bands = picture.bands;
    for (std::size_t i = 0; i < plane.data.size(); i += static_cast<std::size_t>(bands)) {
        const float a = picture.alpha ? std::clamp(plane.data[i + bands - 1], 0.0f, 255.0f) : 255;
        for (int b = 0; b < bands; ++b) {
            float v = plane.data[i + b];
            if (picture.alpha && b != bands - 1) v = a > 0 ? v * 255.0f / a : 0.0f;
            out.data[i + b] = Clamped(v);
        }
    }
    return out;
}

std::vector<unsigned char> HalvedPixels(const unsigned char* pixels, int width, int height,
                                        int bands) {
    const int w = (width + 1) / 2;
    const int h = (height + 1) / 2;
    std::vector<unsigned char> half(static_cast<std::size_t>(w) * h * bands);
    const std::size_t line = static_cast<std::size_t>(width) * bands;
    for (int y = 0; y < h; ++y) {
        const unsigned char* top = pixels + line * (2 * y);
        const unsigned char* bottom = 2 * y + 1 < height ? top + line : top;
        unsigned char* out = half.data() + static_cast<std::size_t>(y) * w * bands;
        for (int x = 0; x < w; ++x) {
            const int left = 2 * x * bands;
            const int right = 2 * x + 1 < width ? left + bands : left;
            for (int b = 0; b < bands; ++b) {
                out[x * bands + b] = static_cast<unsigned char>(
                    (top[left + b] + top[right + b] + bottom[left + b] + bottom[right + b] + 2) /
                    4);
            }
        }
    }
    return half;
}

Pixels Oriented(Pixels p, int orientation) {
    if (orientation < 2 || orientation > 8) return p;
    // Orientations 5 to 8 swap the sides; each output pixel is read from where the stored
    // picture keeps it.
    const bool swap = orientation >= 5;
    const bool mirrorX =
        orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorY =
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    Pixels out{swap ? p.height : p.width, swap ? p.width : p.height, p.bands, p.alpha, {}};
    out.data.resize(p.data.size());
    const int bands = p.bands;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int u = swap ? y : x;
            const int v = swap ? x : y;
            const int sx = mirrorX ? p.width - 1 - u : u;
            const int sy = mirrorY ? p.height - 1 - v : v;
            const unsigned char* src =
                p.data.data() + (static_cast<std::size_t>(sy) * p.width + sx) * bands;
            std::copy(
                src, src + bands,
                out.data.begin() + static_cast<std::ptrdiff_t>(
                                       (static_cast<std::size_t>(y) * out.width + x) * bands));
        }
    }
    return out;
}

}  // namespace raravoz::thumbnails
