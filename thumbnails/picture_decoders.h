// The decoders, one for each kind of picture, each from the whole file in memory to both
// thumbnails. They run inside the libvips error gate, with the picture's memory reserved.
#pragma once

#include <vector>

#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_maker.h"

namespace raravoz::thumbnails {

// A JPEG: decoded by TurboJPEG at the smallest scale that still covers the box, then resized and
// encoded in our own code when it is upright and has no colour profile, else finished by libvips
// (orientation, colour profile, exact size). False when the picture is one TurboJPEG should
// leave to libvips (CMYK).
bool ThumbnailOfJpeg(const std::vector<unsigned char>& file, const PictureHeader& picture, int size,
                     bool dense, ThumbnailPair& made);

// A picture of any allowed format but BMP through libvips' shrink-on-load thumbnailing, once
// libvips' own reading of its content agrees with the format the header was read as (no other
// loader ever sees it), and its reading of the size with the header's. A PNG's text and other
// chunks of no use are dropped from file first. A picture cut short (the header's truncated)
// is decoded as far as it goes.
ThumbnailPair ThumbnailThroughLibvips(std::vector<unsigned char>& file,
                                      const PictureHeader& picture, int size, bool dense);

// Whether a small JPEG, PNG, GIF or WebP that fits the box is shown by browsers as it is: one
// frame, upright, not CMYK, in sRGB (no colour profile or an sRGB one), and whole (it decodes
// without error). If so, made is the picture as its own thumbnail.
bool ShowsItself(const std::vector<unsigned char>& file, const PictureHeader& picture,
                 ThumbnailPair& made);

// A BMP through stb_image, which knows no other format here: the whole picture at 3 or 4 bytes
// a pixel (as reserved), then shrunk by libvips.
ThumbnailPair ThumbnailOfBmp(const std::vector<unsigned char>& file, const PictureHeader& picture,
                             int size, bool dense);

}  // namespace raravoz::thumbnails
