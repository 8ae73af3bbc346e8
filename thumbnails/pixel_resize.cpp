#include "thumbnails/pixel_resize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

#include "thumbnails/lanczos_taps.h"

namespace raravoz::thumbnails {

namespace {

// Four floats, the unit of the filter loops (one SSE or NEON register), loaded and stored
// unaligned.
using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Store4(float* p, Float4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Floats rounded up to whole Float4s.
std::size_t Padded(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// The taps of every output sample of one side, flat: output i reads count[i] input samples from
// first[i] on, with the weights from weights[i * stride], which sum to one; the weights past
// count are zero up to stride, a whole count of Float4s.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;
    std::size_t stride = 0;
    int most = 0;  // the largest count
};

// Lanczos-3 taps for in samples reduced to out; one tap of weight one each where in is out.
Taps WeightsFor(int in, int out) {
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(out));
    taps.count.resize(static_cast<std::size_t>(out));
    taps.stride = Padded(static_cast<std::size_t>(MostLanczosTaps(in, out)));
    taps.weights.assign(taps.stride * static_cast<std::size_t>(out), 0.0f);
    ForEachLanczosTap(in, out, [&](int i, int first, const std::vector<double>& w) {
        const auto at = static_cast<std::size_t>(i);
        taps.first[at] = first;
        taps.count[at] = static_cast<int>(w.size());
        std::transform(w.begin(), w.end(), taps.weights.begin() + taps.stride * at,
                       [](double v) { return static_cast<float>(v); });
    });
    taps.most = *std::max_element(taps.count.begin(), taps.count.end());
    return taps;
}

// The taps for in reduced to out, kept for the pictures after: a folder's photos mostly share
// their sizes, and the sine of MinGW's C runtime is slow enough to show beside a decode.
std::shared_ptr<const Taps> TapsFor(int in, int out) {
    struct Kept {
        int in, out;
        std::shared_ptr<const Taps> taps;
    };
    constexpr std::size_t kKept = 8;
    static auto* mutex = new std::mutex;  // never destroyed: threads may outlive exit
    static auto* kept = new std::vector<Kept>;
    {
        const std::lock_guard<std::mutex> lock(*mutex);
        for (const Kept& k : *kept) {
            if (k.in == in && k.out == out) return k.taps;
        }
    }
    auto taps = std::make_shared<const Taps>(WeightsFor(in, out));
    const std::lock_guard<std::mutex> lock(*mutex);
    if (kept->size() == kKept) kept->erase(kept->begin());
    kept->push_back({in, out, taps});
    return taps;
}

// One row filtered across. The source row is read up to a Float4 past its end, and dst is
// written up to a Float4 past its width: both are padded.
template <int Bands>
void HorizontalRow(const float* row, float* dst, const Taps& taps) {
    for (std::size_t x = 0; x < taps.first.size(); ++x) {
        const float* src = row + static_cast<std::size_t>(taps.first[x]) * Bands;
        const float* weights = taps.weights.data() + taps.stride * x;
        const int count = taps.count[x];
        Float4 sum = {};
        if constexpr (Bands == 1) {
            // Four taps at once; the weights past count are zero.
            for (int k = 0; k < count; k += 4) sum += Load4(src + k) * Load4(weights + k);
            dst[x] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        } else {
            // A pixel at once (with a lane of the next one for three bands).
            for (int k = 0; k < count; ++k) sum += Load4(src + k * Bands) * weights[k];
            Store4(dst + x * Bands, sum);
        }
    }
}

// The picture's rows, each shrunk by whole factors kx, ky with a box filter (colour
// premultiplied by alpha, 0 to 1, where there is alpha), then filtered across to its width, made
// one at a time as the rows below ask for them: no copy of the whole picture is needed.
class ShrunkRows {
  public:
    ShrunkRows(const Pixels& p, int kx, int ky, int width, std::size_t kept)
        : p_(p),
          kx_(kx),
          ky_(ky),
          shrunkWidth_((p.width + kx - 1) / kx),
          across_(TapsFor(shrunkWidth_, width)),
          line_(Padded(static_cast<std::size_t>(width) * p.bands + 4)),
          box_(Padded(static_cast<std::size_t>(shrunkWidth_) * p.bands) + across_->stride + 4),
          kept_(kept),
          rows_(kept * line_),
          held_(kept, -1) {}

    // Floats a row holds, a whole count of Float4s.
    std::size_t Line() const { return line_; }

    // Row y, kept until kept further rows are asked for.
    const float* Row(int y) {
        const std::size_t slot = static_cast<std::size_t>(y) % kept_;
        float* row = rows_.data() + slot * line_;
        if (held_[slot] != y) {
            Box(y);
            if (p_.bands == 1) HorizontalRow<1>(box_.data(), row, *across_);
            if (p_.bands == 3) HorizontalRow<3>(box_.data(), row, *across_);
            if (p_.bands == 4) HorizontalRow<4>(box_.data(), row, *across_);
            held_[slot] = y;
        }
        return row;
    }

  private:
    // Shrunk row y into box_, its padding zero.
    void Box(int y) {
        const int bands = p_.bands;
        const std::size_t line = static_cast<std::size_t>(p_.width) * bands;
        const int top = y * ky_;
        const int bottom = std::min(p_.height, top + ky_);
        float* sum = box_.data();
        std::fill(box_.begin(), box_.end(), 0.0f);
        for (int sy = top; sy < bottom; ++sy) {
            const unsigned char* row = p_.data.data() + line * sy;
            if (!p_.alpha && kx_ == 1) {
                for (std::size_t i = 0; i < line; ++i) sum[i] += row[i];
                continue;
            }
            for (int ox = 0; ox < shrunkWidth_; ++ox) {
                float* s = sum + static_cast<std::size_t>(ox) * bands;
                const int end = std::min(p_.width, (ox + 1) * kx_);
                for (int x = ox * kx_; x < end; ++x) {
                    const unsigned char* px = row + static_cast<std::size_t>(x) * bands;
                    if (!p_.alpha) {
                        for (int b = 0; b < bands; ++b) s[b] += px[b];
                        continue;
                    }
                    const float a = px[bands - 1] / 255.0f;
                    for (int b = 0; b < bands - 1; ++b) s[b] += px[b] * a;
                    s[bands - 1] += px[bands - 1];
                }
            }
        }
        const int rows = bottom - top;
        if (rows == 1 && kx_ == 1) return;
        for (int ox = 0; ox < shrunkWidth_; ++ox) {
            const int columns = std::min(p_.width, (ox + 1) * kx_) - ox * kx_;
            const auto n = static_cast<float>(rows * columns);
            float* s = sum + static_cast<std::size_t>(ox) * bands;
            for (int b = 0; b < bands; ++b) s[b] /= n;
        }
    }

    const Pixels& p_;
    const int kx_, ky_, shrunkWidth_;
    const std::shared_ptr<const Taps> across_;
    const std::size_t line_;
    std::vector<float> box_;
    const std::size_t kept_;
    std::vector<float> rows_;
    std::vector<int> held_;
};

}  // namespace

Pixels Resized(const Pixels& picture, int width, int height) {
    width = std::clamp(width, 1, picture.width);
    height = std::clamp(height, 1, picture.height);
    // Whole factors first, leaving the filter a reduction of between two and four.
    const int kx = std::max(1, picture.width / width / 2);
    const int ky = std::max(1, picture.height / height / 2);
    const int bands = picture.bands;
    const std::shared_ptr<const Taps> taps = TapsFor((picture.height + ky - 1) / ky, height);
    const Taps& down = *taps;
    ShrunkRows rows(picture, kx, ky, width, static_cast<std::size_t>(down.most));
    Pixels out{width, height, bands, picture.alpha, {}};
    const std::size_t line = static_cast<std::size_t>(width) * bands;
    out.data.resize(line * height);
    std::vector<float> sum(rows.Line());
    std::vector<const float*> taken(static_cast<std::size_t>(down.most));
    for (int y = 0; y < height; ++y) {
        const auto at = static_cast<std::size_t>(y);
        const float* weights = down.weights.data() + down.stride * at;
        const int count = down.count[at];
        for (int k = 0; k < count; ++k) {
            taken[static_cast<std::size_t>(k)] = rows.Row(down.first[at] + k);
        }
        // Four floats of the row at a time, summed over its taps in a register.
        float* dst = sum.data();
        for (std::size_t i = 0; i < line; i += 4) {
            Float4 v = {};
            for (int k = 0; k < count; ++k)
                v += Load4(taken[static_cast<std::size_t>(k)] + i) * weights[k];
            Store4(dst + i, v);
        }
        unsigned char* pixels = out.data.data() + line * at;
        if (picture.alpha) {
            for (std::size_t i = 0; i < line; i += static_cast<std::size_t>(bands)) {
                const float a = std::clamp(dst[i + bands - 1], 0.0f, 255.0f);
                for (int b = 0; b < bands - 1; ++b) {
                    dst[i + b] = a > 0 ? dst[i + b] * 255.0f / a : 0.0f;
                }
            }
        }
        for (std::size_t i = 0; i < line; ++i) {
            pixels[i] = static_cast<unsigned char>(std::clamp(dst[i], 0.0f, 255.0f) + 0.5f);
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
