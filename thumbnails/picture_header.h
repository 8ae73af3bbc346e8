// What a picture file is, told by its content: the format, the size its header claims and the
// memory its decoding takes, read before any decoder sees the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/picture_open.h"

namespace raravoz::thumbnails {

// The formats thumbnails are made of.
enum class PictureFormat { Jpeg, Png, Gif, Webp, Heif, Tiff, Bmp };

struct PictureHeader {
    PictureFormat format = PictureFormat::Jpeg;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The memory the decoder takes for a thumbnail whose longest side is the box, beyond the
    // file itself, as far as the header tells it (whole-picture buffers counted in full).
    std::uint64_t decodeBytes = 0;
    // What the decoder keeps beside the pixels (metadata, colour profiles, with their copies in
    // libvips) as far as the header tells it, or at most.
    std::uint64_t metadataBytes = 0;
    std::uint64_t bands = 0;  // the samples of a pixel a TIFF gives; decoders give up to 4
    bool cmyk = false;        // JPEG of four components
    int orientation = 1;      // EXIF orientation of a JPEG or TIFF (1: upright)
    bool profile = false;     // a JPEG carries a colour profile (an ICC_PROFILE segment)
    // A JPEG's first EXIF directory lies past its segment's end, so its orientation is unknown.
    bool exifUnread = false;
    bool truncated = false;  // a GIF whose blocks end before its trailer
};

// Pictures of more pixels than this are refused before they are decoded.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;
// PNG colour profiles larger than this (inflated) are refused: real ones take a few KB.
inline constexpr std::uint64_t kMaxProfile = std::uint64_t{16} << 20;

// Reads the header of the file open on descriptor (size bytes long) with positioned reads. Throws
// ThumbnailError with the reason when the content is not a picture of an allowed format, its
// header is damaged or repeats its size, it claims more than kMaxPixels (with the size it
// claims, upright), or (AVIF) its coded pictures are larger than its header says.
PictureHeader ReadPictureHeader(NativeFile descriptor, std::uint64_t size, int box);

// The number of scans of a JPEG file held in memory (start-of-scan markers outside the coded
// data), counted without decoding anything; whole, when given, tells whether its end marker
// was reached.
std::size_t CountJpegScans(const unsigned char* data, std::size_t size, bool* whole = nullptr);

}  // namespace raravoz::thumbnails
