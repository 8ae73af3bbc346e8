// What both platforms' TurboJPEG decoders share: the scale of a decode, and what its warnings
// mean.
#pragma once

#include <turbojpeg.h>

#include <cstring>

namespace raravoz::thumbnails {

// The strongest of TurboJPEG's count reductions whose result still covers wantWidth x
// wantHeight of a width x height picture (1/1 when none does): checked on both sides, since a
// thumbnail's short side is rounded and can ask a pixel more than the long side's reduction
// gives.
inline tjscalingfactor CoveringScale(const tjscalingfactor* factors, int count, int width,
                                     int height, int wantWidth, int wantHeight) {
    tjscalingfactor best{1, 1};
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        if (TJSCALED(width, f) >= wantWidth && TJSCALED(height, f) >= wantHeight &&
            f.num * best.denom < best.num * f.denom) {
            best = f;
        }
    }
    return best;
}

// Whether a TurboJPEG warning means that the picture's data is cut short.
inline bool IsTruncation(const char* message) {
    return std::strstr(message, "Premature end") != nullptr ||
           std::strstr(message, "premature end") != nullptr;
}

}  // namespace raravoz::thumbnails
