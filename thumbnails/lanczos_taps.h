// The Lanczos-3 filter's taps, shared by the float and the fixed-point resize.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace raravoz::thumbnails {

inline double Lanczos3(double x) {
    constexpr double kPi = 3.14159265358979323846;
    x = std::fabs(x);
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = kPi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The most input samples one output sample of in resized to out reads.
inline int MostLanczosTaps(int in, int out) {
    const double stretch = std::min(static_cast<double>(out) / in, 1.0);
    const double support = in == out ? 0.5 : 3.0 / stretch;
    return static_cast<int>(std::ceil(2 * support)) + 2;
}

// Calls take(i, first, weights) for each output sample i of in samples resized to out: it reads
// weights.size() input samples from first on, with weights that sum to one. Where in is out, or
// a sample has no weight at all, it is the nearest input sample alone.
template <typename Take>
void ForEachLanczosTap(int in, int out, Take take) {
    const double scale = static_cast<double>(out) / in;
    const double stretch = std::min(scale, 1.0);
    const double support = 3.0 / stretch;
    std::vector<double> weights;
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) / scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(in, static_cast<int>(std::ceil(centre + support)));
        weights.clear();
        double sum = 0;
        for (int x = lo; x < hi && in != out; ++x) {
            weights.push_back(Lanczos3((x + 0.5 - centre) * stretch));
            sum += weights.back();
        }
        if (sum == 0) {
            weights.assign(1, 1.0);
            take(i, std::clamp(static_cast<int>(centre), 0, in - 1), weights);
            continue;
        }
        for (double& w : weights) w /= sum;
        take(i, lo, weights);
    }
}

}  // namespace raravoz::thumbnails
