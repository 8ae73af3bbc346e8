// The rule for a picture that is its own thumbnail, shared by every engine: small, fitting the
// box, in a format every browser shows as it is, one frame, upright and in sRGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "thumbnails/picture_header.h"

namespace raravoz::thumbnails {

// Whether the header allows the picture of length bytes to be its own thumbnail for the box:
// at most kMaxOwnThumbnailBytes, fitting the box, JPEG, PNG, GIF or WebP, not CMYK, not cut
// short, upright. The engine's decoder then decides the rest (one frame, sRGB, whole).
bool MayShowItself(const PictureHeader& picture, std::uint64_t length, int box);

// Whether a PNG's chunks run whole up to its end chunk; animated, when given, tells whether
// one of them is an animation's control chunk (acTL: browsers show an animated PNG).
bool PngIsWhole(const std::vector<unsigned char>& file, bool* animated = nullptr);

// Whether a colour profile is one of sRGB: its description names it, in ASCII (desc) or in
// UTF-16 (mluc).
bool IsSrgbProfile(const unsigned char* profile, std::size_t length);

// The colour profile of a JPEG, joined from its APP2 "ICC_PROFILE" markers in their order; empty
// when it has none.
std::vector<unsigned char> JpegProfile(const std::vector<unsigned char>& file);

}  // namespace raravoz::thumbnails
