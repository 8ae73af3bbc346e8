#include "thumbnails/exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace raravoz::thumbnails {

namespace {

std::uint32_t Be(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

std::uint32_t Le(const unsigned char* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// The orientation tag (274) of the first directory of TIFF data.
int FromTiff(const unsigned char* t, std::size_t n) {
    if (n < 8) return 1;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
    const auto u = [&](std::size_t at, int bytes) {
        return little ? Le(t + at, bytes) : Be(t + at, bytes);
    };
    const std::uint32_t ifd = u(4, 4);
    if (ifd > n - 2) return 1;
    const std::uint32_t entries = u(ifd, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + std::size_t{12} * i;
        if (at + 12 > n) return 1;
        if (u(at, 2) != 274) continue;
        const std::uint32_t type = u(at + 2, 2);
        const std::uint32_t value = type == 3 ? u(at + 8, 2) : type == 4 ? u(at + 8, 4) : 0;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

int FromJpeg(const unsigned char* d, std::size_t n) {
    for (std::size_t at = 2; at + 4 <= n;) {
        if (d[at] != 0xFF) return 1;
        const unsigned char marker = d[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // the data starts: no EXIF before
        const std::size_t length = Be(d + at + 2, 2);
        if (length < 2 || at + 2 + length > n) return 1;
        if (marker == 0xE1 && length >= 8 && std::memcmp(d + at + 4, "Exif\0\0", 6) == 0) {
            return FromTiff(d + at + 10, length - 8);
        }
        at += 2 + length;
    }
    return 1;
}

int FromPng(const unsigned char* d, std::size_t n) {
    for (std::size_t at = 8; at + 12 <= n;) {
        const std::size_t length = Be(d + at, 4);
        if (length > n - at - 12) return 1;
        if (std::memcmp(d + at + 4, "eXIf", 4) == 0) return FromTiff(d + at + 8, length);
        if (std::memcmp(d + at + 4, "IDAT", 4) == 0) return 1;
        at += 12 + length;
    }
    return 1;
}

}  // namespace

int ExifOrientation(PictureFormat format, const unsigned char* data, std::size_t size) {
    switch (format) {
        case PictureFormat::Jpeg:
            return FromJpeg(data, size);
        case PictureFormat::Png:
            return FromPng(data, size);
        case PictureFormat::Tiff:
            return FromTiff(data, size);
        default:
            return 1;
    }
}

}  // namespace raravoz::thumbnails
