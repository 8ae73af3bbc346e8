// Makes one thumbnail of a picture file in memory: upright, sRGB, never enlarged.
#pragma once

#include <cstdint>
#include <string>

#include "core/picture_open.h"

namespace raravoz::thumbnails {

struct Thumbnail {
    std::string bytes;  // the encoded file
    bool png = false;   // PNG (the picture has transparency) or JPEG
    int width = 0;
    int height = 0;
};

// A thumbnail and, for dense screens, its version of twice the size.
struct ThumbnailPair {
    Thumbnail thumbnail;  // longest side size
    Thumbnail dense;      // longest side 2 * size; no bytes when the picture is smaller
    // The picture is its own thumbnail (small, and shown by every browser as it is): no bytes,
    // the thumbnail's size is the picture's.
    bool own = false;
    // The picture's data ends early: the thumbnail shows the part that could be read.
    bool truncated = false;
};

// Pictures of at most this many bytes that fit the box may be their own thumbnails.
inline constexpr std::uint64_t kMaxOwnThumbnailBytes = 64 * 1024;

// A thumbnail whose longest side is size pixels, or the picture's own size when it already
// fits (FitThumbnail). EXIF orientation is applied, colours are converted to sRGB, transparency
// is kept. A picture that fits the box, is JPEG, PNG, GIF or WebP of at most
// kMaxOwnThumbnailBytes, not animated, upright, not CMYK and in sRGB (no colour profile, or an
// sRGB one) is its own thumbnail (own). A JPEG or GIF cut short gets the thumbnail of what
// decodes, the rest as the decoder fills it (truncated).
// The picture is read only from descriptor (a regular file open for reading at offset 0, left
// open), and only JPEG, PNG, GIF, WebP, HEIF/AVIF, TIFF and BMP content is decoded, whatever the
// file's name. Throws ThumbnailError with a short reason (which never holds the path) when the
// picture cannot be read or decoded, claims too many pixels or scans, or would take more memory
// than decodes are allowed; its width and height are the picture's upright size when its
// header gave one. Safe to call from several threads at once; decodes in flight
// together stay within one memory budget, waiting for each other when needed.
// Both come from one decode of the picture: a picture whose longest side is under 2 * size gets
// no dense version, nor does any when dense is false.
ThumbnailPair MakeThumbnails(NativeFile descriptor, int size, bool dense = true);

// Loads the platform's decoders, once; throws ThumbnailError with the reason when they cannot
// be loaded.
void StartThumbnailEngine();

// Releases what the decoders keep for the calling thread, at the end of a thread that made
// thumbnails.
void EndThumbnailThread();

}  // namespace raravoz::thumbnails
