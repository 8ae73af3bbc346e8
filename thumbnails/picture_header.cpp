// Format sniffing and header parsing of the allowed picture formats, with estimates of what
// their decoders allocate (libjpeg-turbo, libpng, libnsgif, libwebp, libheif, libtiff and
// stb_image as libvips and this program drive them).
#include "thumbnails/picture_header.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <zlib.h>
#endif

#include "core/page_error.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/picture_header_parts.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_size.h"

namespace raravoz::thumbnails {

namespace {

using namespace header_parts;

// The orientation in the first directory of the TIFF structure of EXIF data (n bytes at p), or
// 1 when it has none.
int ExifOrientation(const unsigned char* p, std::size_t n, bool* unread = nullptr) {
    if (n < 8 || (p[0] != 'I' && p[0] != 'M') || p[1] != p[0]) return 1;
    const bool little = p[0] == 'I';
    const auto u16 = [&](const unsigned char* q) { return little ? Le16(q) : Be16(q); };
    const std::uint64_t ifd = little ? Le32(p + 4) : Be32(p + 4);
    // The first directory, or part of it, past what was read: its orientation is not known.
    if (unread != nullptr) *unread = ifd > n - 2 || ifd + 2 + 12 * std::uint64_t{u16(p + ifd)} > n;
    if (ifd > n - 2) return 1;
    const std::uint32_t entries = u16(p + ifd);
    for (std::uint32_t i = 0; i < entries && ifd + 2 + 12 * (i + std::uint64_t{1}) <= n; ++i) {
        const unsigned char* entry = p + ifd + 2 + 12 * i;
        if (u16(entry) != 0x112) continue;
        // A SHORT as the tag is meant to be, or a LONG as some writers make it.
        const std::uint32_t value =
            u16(entry + 2) == 4 ? (little ? Le32(entry + 8) : Be32(entry + 8)) : u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// Rows a shrinking pipeline holds of a picture decoded line by line: a band of input rows for
// each output row, and the caches between the steps.
std::uint64_t PipelineRows(std::uint64_t height, int box) {
    return std::min<std::uint64_t>(height,
                                   4 * DivUp(height, static_cast<std::uint64_t>(box)) + 512);
}

PictureHeader Jpeg(FileWindow& file, int box) {
    PictureHeader header;
    header.format = PictureFormat::Jpeg;
    std::uint64_t at = 2;
    bool progressive = false;
    bool frame = false;
    bool exif = false;
    int components = 0;
    std::uint64_t markers = 0;  // APPn and COM segments: kept by libjpeg and copied by libvips
    int h[4] = {}, v[4] = {};
    for (;;) {
        const unsigned char* p = file.At(at, 2);
        if (p == nullptr) Fail("it is truncated");
        if (p[0] != 0xFF) Damaged("JPEG");
        const unsigned char marker = p[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) Fail("it holds no picture data");
        p = file.At(at + 2, 2);
        if (p == nullptr) Fail("it is truncated");
        const std::uint32_t length = Be16(p);
        if (length < 2) Damaged("JPEG");
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) markers += length;
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (marker == 0xE1 && !frame && !exif) {
            // EXIF orientation, which turns the picture shown: the first EXIF segment's, as
            // decoders read it, from the whole segment (at most 64 KB).
            p = file.At(at + 4, length - 2);
            if (p != nullptr && length >= 16 && std::memcmp(p, "Exif\0\0", 6) == 0) {
                exif = true;
                header.orientation = ExifOrientation(p + 6, length - 2 - 6, &header.exifUnread);
            }
        }
        if (marker == 0xE2 && length >= 2 + 12) {
            p = file.At(at + 4, 12);
            if (p != nullptr && std::memcmp(p, "ICC_PROFILE\0", 12) == 0) header.profile = true;
        }
        if (sof) {
            if (frame) Damaged("JPEG");
            p = file.At(at + 4, length - 2);
            if (p == nullptr || length < 8) Fail("it is truncated");
            header.height = Be16(p + 1);
            header.width = Be16(p + 3);
            components = p[5];
            if (components < 1 || components > 4 || length < 8 + 3u * components) Damaged("JPEG");
            for (int c = 0; c < components; ++c) {
                h[c] = p[7 + 3 * c] >> 4;
                v[c] = p[7 + 3 * c] & 15;
                if (h[c] < 1 || h[c] > 4 || v[c] < 1 || v[c] > 4) Damaged("JPEG");
            }
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            frame = true;
        } else if (marker == 0xDA) {
            if (!frame) Damaged("JPEG");
            p = file.At(at + 4, 1);
            if (p == nullptr) Fail("it is truncated");
            // A first scan of fewer than all components means more scans follow, which libjpeg
            // gathers in a buffer of the whole picture's coefficients, as for a progressive one.
            if (p[0] < components) progressive = true;
            break;
        }
        at += 2 + length;
    }
    CheckPixels(header.width, header.height, header.orientation);
    header.cmyk = components == 4;
    // libjpeg's saved markers, libvips' metadata, and the profile copied to the thumbnail.
    header.metadataBytes = 3 * markers;

    // Decoded at the smallest scale (a power of two up to 1/8) whose longest side still covers
    // the box; TurboJPEG's finer scales only give less.
    const std::uint64_t longest = std::max(header.width, header.height);
    std::uint64_t shrink = 8;
    while (shrink > 1 && DivUp(longest, shrink) < static_cast<std::uint64_t>(box)) shrink /= 2;
    const std::uint64_t bands = components == 1 ? 1 : components == 4 ? 4 : 3;
    const std::uint64_t scaledWidth = DivUp(header.width, shrink);
    const std::uint64_t scaledHeight = DivUp(header.height, shrink);
    header.decodeBytes = scaledWidth * scaledHeight * bands +
                         header.width * static_cast<std::uint64_t>(components) * 16 * 2 +
                         scaledWidth * bands * PipelineRows(scaledHeight, box);
    if (progressive) {
        const int hMax = *std::max_element(h, h + components);
        const int vMax = *std::max_element(v, v + components);
        for (int c = 0; c < components; ++c) {
            const std::uint64_t across = DivUp(header.width * h[c], 8 * hMax);
            const std::uint64_t down = DivUp(header.height * v[c], 8 * vMax);
            header.decodeBytes += DivUp(across, h[c]) * h[c] * DivUp(down, v[c]) * v[c] * 128;
        }
    }
    return header;
}

#ifndef _WIN32
// zlib's inflater, loaded on first use like the decoders (libvips loads it too): a run with
// nothing to make never pays for it.
struct Inflater {
    decltype(&::inflateInit_) init = nullptr;
    decltype(&::inflate) inflate = nullptr;
    decltype(&::inflateEnd) end = nullptr;
};
const Inflater& Zlib() {
    static const Inflater inflater = [] {
        Inflater api;
        if (void* zlib = dlopen(RARAVOZ_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL)) {
            api.init = reinterpret_cast<decltype(api.init)>(dlsym(zlib, "inflateInit_"));
            api.inflate = reinterpret_cast<decltype(api.inflate)>(dlsym(zlib, "inflate"));
            api.end = reinterpret_cast<decltype(api.end)>(dlsym(zlib, "inflateEnd"));
        }
        return api;
    }();
    if (inflater.init == nullptr || inflater.inflate == nullptr || inflater.end == nullptr) {
        Fail("zlib cannot be loaded");
    }
    return inflater;
}

// The inflated length of a PNG's colour profile, from the profile's own head (its first four
// bytes), which libpng checks and allocates: a name, a zero, the method, then zlib data.
std::uint64_t PngProfileLength(FileWindow& file, std::uint64_t at, std::uint64_t length) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, 4096));
    const unsigned char* p = file.At(at, n);
    if (p == nullptr) return 0;  // truncated: the decoder reports it
    const auto* zero =
        static_cast<const unsigned char*>(std::memchr(p, 0, std::min<std::size_t>(n, 80)));
    if (zero == nullptr || zero + 2 > p + n) Damaged("PNG");
    unsigned char head[4] = {};
    const Inflater& zlib = Zlib();
    z_stream stream{};
    if (zlib.init(&stream, ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK) {
        Fail("zlib cannot be started");
    }
    stream.next_in = const_cast<unsigned char*>(zero + 2);
    stream.avail_in = static_cast<uInt>(p + n - (zero + 2));
    stream.next_out = head;
    stream.avail_out = sizeof head;
    const int status = zlib.inflate(&stream, Z_SYNC_FLUSH);
    const bool whole = stream.avail_out == 0;
    zlib.end(&stream);
    if (!whole || (status != Z_OK && status != Z_STREAM_END)) Damaged("PNG");
    const std::uint64_t profile = Be32(head);
    if (profile > kMaxProfile) {
        Fail("its colour profile takes " + std::to_string(profile >> 20) + " MB, more than the " +
             std::to_string(kMaxProfile >> 20) + " MB allowed");
    }
    return profile;
}

#else
// The Windows build has no zlib to read the profile's inflated length from its head: it is
// counted as the most deflate can make of its compressed bytes (1,032 to one), up to the limit.
std::uint64_t PngProfileLength(FileWindow&, std::uint64_t, std::uint64_t length) {
    return std::min<std::uint64_t>(length * 1032, kMaxProfile);
}
#endif

PictureHeader Png(FileWindow& file, int box) {
    const unsigned char* p = file.At(8, 25);
    if (p == nullptr) Fail("it is truncated");
    if (Be32(p) != 13 || std::memcmp(p + 4, "IHDR", 4) != 0) Damaged("PNG");
    PictureHeader header;
    header.format = PictureFormat::Png;
    header.width = Be32(p + 8);
    header.height = Be32(p + 12);
    const unsigned depth = p[16], colour = p[17], interlace = p[20];
    CheckPixels(header.width, header.height);
    // Palette pictures are expanded to RGB with alpha.
    const std::uint64_t channels = colour == 0   ? 1
                                   : colour == 2 ? 3
                                   : colour == 3 ? 4
                                   : colour == 4 ? 2
                                   : colour == 6 ? 4
                                                 : 0;
    if (channels == 0 || depth == 0 || depth > 16) Damaged("PNG");
    const std::uint64_t row = header.width * channels * (depth == 16 ? 2 : 1);
    // An interlaced picture is decoded whole before its first row is ready.
    header.decodeBytes =
        interlace != 0 ? row * header.height : 2 * row * PipelineRows(header.height, box);
    // Text and other chunks are dropped before decoding (DropPngExtras); the colour profile and
    // Exif are kept by libpng, copied by libvips and again to the thumbnail.
    for (std::uint64_t at = 33;;) {
        p = file.At(at, 8);
        if (p == nullptr) break;  // a truncated file: the decoder reports it
        const std::uint64_t length = Be32(p);
        if (std::memcmp(p + 4, "IDAT", 4) == 0 || std::memcmp(p + 4, "IEND", 4) == 0) break;
        if (std::memcmp(p + 4, "eXIf", 4) == 0) {
            header.metadataBytes += 3 * length;
            const std::size_t window =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, 4096));
            if (const unsigned char* exif = file.At(at + 8, window)) {
                header.orientation = ExifOrientation(exif, window);
            }
        }
        if (std::memcmp(p + 4, "iCCP", 4) == 0) {
            header.metadataBytes += 3 * PngProfileLength(file, at + 8, length);
        }
        at += 12 + length;
    }
    return header;
}

PictureHeader Gif(FileWindow& file) {
    const unsigned char* p = file.At(6, 7);
    if (p == nullptr) Fail("it is truncated");
    PictureHeader header;
    header.format = PictureFormat::Gif;
    std::uint64_t width = Le16(p), height = Le16(p + 2);
    std::uint64_t at = 13;
    if (p[4] & 0x80) at += 3u << ((p[4] & 7) + 1);
    // The canvas grows to hold every frame, so the frames' extents count too.
    for (bool done = false; !done;) {
        p = file.At(at, 1);
        if (p == nullptr) {  // a truncated file: its thumbnail shows what decodes
            header.truncated = true;
            break;
        }
        const unsigned char kind = p[0];
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            at += 2;
        } else if (kind == 0x2C) {
            p = file.At(at + 1, 9);
            if (p == nullptr) {
                header.truncated = true;
                break;
            }
            width = std::max<std::uint64_t>(width, Le16(p) + Le16(p + 4));
            height = std::max<std::uint64_t>(height, Le16(p + 2) + Le16(p + 6));
            at += 10;
            if (p[8] & 0x80) at += 3u << ((p[8] & 7) + 1);
            ++at;  // the LZW code size
        } else {
            break;
        }
        for (;;) {  // data sub-blocks
            p = file.At(at, 1);
            if (p == nullptr) {
                header.truncated = true;
                done = true;
                break;
            }
            at += 1 + p[0];
            if (p[0] == 0) break;
        }
    }
    header.width = width;
    header.height = height;
    CheckPixels(width, height);
    // The frame is drawn on a canvas of 4 bytes a pixel, and copied once more.
    header.decodeBytes = width * height * 4 * 2;
    header.metadataBytes = 2 * file.size();  // comments and extensions lie in the file
    return header;
}

PictureHeader Webp(FileWindow& file, int box) {
    const unsigned char* p = file.At(12, 18);
    if (p == nullptr) Fail("it is truncated");
    PictureHeader header;
    header.format = PictureFormat::Webp;
    bool whole = true;
    if (std::memcmp(p, "VP8 ", 4) == 0) {
        if (p[11] != 0x9D || p[12] != 0x01 || p[13] != 0x2A) Damaged("WebP");
        header.width = Le16(p + 14) & 0x3FFF;
        header.height = Le16(p + 16) & 0x3FFF;
        whole = false;  // lossy pictures are decoded row by row at the reduced size
    } else if (std::memcmp(p, "VP8L", 4) == 0) {
        if (p[8] != 0x2F) Damaged("WebP");
        const std::uint32_t bits = Le32(p + 9);
        header.width = (bits & 0x3FFF) + 1;
        header.height = ((bits >> 14) & 0x3FFF) + 1;
    } else if (std::memcmp(p, "VP8X", 4) == 0) {
        header.width = (Le16(p + 12) | std::uint64_t{p[14]} << 16) + 1;
        header.height = (Le16(p + 15) | std::uint64_t{p[17]} << 16) + 1;
    } else {
        Damaged("WebP");
    }
    CheckPixels(header.width, header.height);
    // Lossless and extended pictures (alpha, animation) are decoded whole; an animation keeps
    // its canvas and the frame before.
    header.decodeBytes = whole ? header.width * header.height * 4 * 3
                               : header.width * 4 * PipelineRows(header.height, box) * 2;
    header.metadataBytes = 2 * file.size();  // its ICCP, EXIF and XMP chunks lie in the file
    return header;
}

PictureHeader Tiff(FileWindow& file) {
    const unsigned char* p = file.At(0, 8);
    const bool little = p[0] == 'I';
    const auto u16 = [&](const unsigned char* q) { return little ? Le16(q) : Be16(q); };
    const auto u32 = [&](const unsigned char* q) { return little ? Le32(q) : Be32(q); };
    const std::uint64_t ifd = u32(p + 4);
    // Writers put the directory after the pixels as often as before them.
    p = file.At(ifd, 2);
    if (p == nullptr) Fail("it is truncated");
    const std::uint32_t entries = u16(p);
    PictureHeader header;
    header.format = PictureFormat::Tiff;
    std::uint64_t samples = 1, bits = 8;
    // The tags that size the decode, each allowed once: libtiff takes the first of a repeated
    // one, which need not be the last.
    constexpr std::uint32_t kSizing[] = {256, 257, 258, 277};
    bool seen[std::size(kSizing)] = {};
    for (std::uint32_t i = 0; i < entries; ++i) {
        p = file.At(ifd + 2 + 12 * std::uint64_t{i}, 12);
        if (p == nullptr) Fail("it is truncated");
        const std::uint32_t tag = u16(p), type = u16(p + 2), count = u32(p + 4);
        for (std::size_t k = 0; k < std::size(kSizing); ++k) {
            if (tag != kSizing[k]) continue;
            if (seen[k]) Fail("its TIFF header repeats the tag " + std::to_string(tag));
            seen[k] = true;
        }
        const std::uint32_t value = type == 3 ? u16(p + 8) : u32(p + 8);
        if (tag == 256) header.width = value;
        if (tag == 257) header.height = value;
        if (tag == 277) samples = value;
        if (tag == 274 && value >= 1 && value <= 8) header.orientation = static_cast<int>(value);
        if (tag == 258) {
            bits = value;
            if (type == 3 && count > 2) {  // one value for each sample, stored elsewhere
                const unsigned char* q = file.At(u32(p + 8), 2);
                if (q == nullptr) Damaged("TIFF");
                bits = u16(q);
            }
        }
    }
    CheckPixels(header.width, header.height, header.orientation);
    if (samples == 0 || samples > 16 || bits == 0 || bits > 64) Damaged("TIFF");
    // Strips may hold the whole picture: counted in full.
    header.decodeBytes = header.width * header.height * samples * DivUp(bits, 8) * 2;
    header.bands = samples;
    // Its tags (profile, XMP, Exif) lie in the file: at most its length, kept and copied.
    header.metadataBytes = 2 * file.size();
    return header;
}

PictureHeader Bmp(FileWindow& file) {
    const unsigned char* p = file.At(0, 34);
    if (p == nullptr) Fail("it is truncated");
    PictureHeader header;
    header.format = PictureFormat::Bmp;
    const std::uint64_t pixelsAt = Le32(p + 10);
    const std::uint32_t info = Le32(p + 14);
    std::uint32_t bits = 0, compression = 0;
    if (info == 12) {
        header.width = Le16(p + 18);
        header.height = Le16(p + 20);
        bits = Le16(p + 24);
    } else {
        const auto w = static_cast<std::int32_t>(Le32(p + 18));
        const auto h = static_cast<std::int32_t>(Le32(p + 22));
        header.width = w < 0 ? 0 : static_cast<std::uint64_t>(w);
        header.height = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
        bits = Le16(p + 28);
        compression = Le32(p + 30);
    }
    CheckPixels(header.width, header.height);
    // stb_image reads the rows of a file cut short as black: uncompressed rows must all be there.
    if (compression == 0 || compression == 3 || compression == 6) {
        const std::uint64_t stride = DivUp(header.width * bits, 32) * 4;
        if (bits == 0 || bits > 32 || pixelsAt > file.size() ||
            stride * header.height > file.size() - pixelsAt) {
            Fail("it is truncated");
        }
    }
    header.decodeBytes = header.width * header.height * 4;
    return header;
}

bool StartsWith(const unsigned char* data, std::size_t size, std::string_view text) {
    return size >= text.size() && std::memcmp(data, text.data(), text.size()) == 0;
}

// A HEIF or AVIF file: an ISO media file whose brands name one of them.
bool IsHeif(const unsigned char* p, std::size_t n) {
    if (n < 16 || std::memcmp(p + 4, "ftyp", 4) != 0) return false;
    const std::size_t length = std::min<std::size_t>(Be32(p), n);
    for (std::size_t at = 8; at + 4 <= length; at += 4) {
        if (at == 12) continue;  // the minor version
        for (const char* brand :
             {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"}) {
            if (std::memcmp(p + at, brand, 4) == 0) return true;
        }
    }
    return false;
}

// What a file that is not an allowed picture holds, for the message.
std::string NotAPicture(const unsigned char* p, std::size_t n) {
    std::size_t at = 0;
    while (at < n && (p[at] == ' ' || p[at] == '\t' || p[at] == '\r' || p[at] == '\n')) ++at;
    const unsigned char* text = p + at;
    const std::size_t left = n - at;
    std::string what;
    if (StartsWith(p, n, "%PDF")) {
        what = "a PDF document";
    } else if (StartsWith(p, n, "%!PS")) {
        what = "a PostScript document";
    } else if (StartsWith(text, left, "<svg") || StartsWith(text, left, "<?xml") ||
               StartsWith(text, left, "<!DOCTYPE svg")) {
        what = "an SVG or other XML document";
    }
    return what.empty() ? std::string("it is not a picture in a format that can be read")
                        : "it holds " + what + ", not a picture in a format that can be read";
}

}  // namespace

PictureHeader ReadPictureHeader(NativeFile descriptor, std::uint64_t size, int box) {
    FileWindow file(descriptor, size);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, 64));
    const unsigned char* p = file.At(0, n);
    if (p == nullptr || n == 0) Fail("the file is empty");
    std::vector<unsigned char> head(p, p + n);
    const unsigned char* m = head.data();
    if (n >= 3 && m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF) return Jpeg(file, box);
    if (StartsWith(m, n, "\x89PNG\r\n\x1a\n")) return Png(file, box);
    if (StartsWith(m, n, "GIF87a") || StartsWith(m, n, "GIF89a")) return Gif(file);
    if (n >= 12 && StartsWith(m, n, "RIFF") && std::memcmp(m + 8, "WEBP", 4) == 0) {
        return Webp(file, box);
    }
    if (IsHeif(m, n)) return Heif(file);
    if (n >= 8 && (StartsWith(m, n, std::string_view("II*\0", 4)) ||
                   StartsWith(m, n, std::string_view("MM\0*", 4)))) {
        return Tiff(file);
    }
    if (n >= 18 && m[0] == 'B' && m[1] == 'M') return Bmp(file);
    Fail(NotAPicture(m, n));
}

namespace {

// The first 0xFF of the size bytes at data, or null. On Windows eight bytes at a time: the C
// runtime there (Wine's at least) searches byte by byte, and a photo's coded data is megabytes.
const unsigned char* FindFF(const unsigned char* data, std::size_t size) {
#ifdef _WIN32
    static_assert(std::endian::native == std::endian::little);
    const unsigned char* p = data;
    for (; size >= 8; size -= 8, p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // Bytes of 0xFF are zero in the complement; the lowest flag marks the first of them.
        const std::uint64_t flipped = ~word;
        const std::uint64_t found =
            (flipped - 0x0101010101010101u) & ~flipped & 0x8080808080808080u;
        if (found != 0) return p + std::countr_zero(found) / 8;
    }
    for (; size > 0; --size, ++p) {
        if (*p == 0xFF) return p;
    }
    return nullptr;
#else
    return static_cast<const unsigned char*>(std::memchr(data, 0xFF, size));
#endif
}

}  // namespace

std::size_t CountJpegScans(const unsigned char* data, std::size_t size, bool* whole) {
    std::size_t scans = 0;
    if (whole != nullptr) *whole = false;
    for (std::size_t at = 2; at + 1 < size;) {
        if (data[at] != 0xFF) return scans;
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9) {
            if (whole != nullptr) *whole = true;
            return scans;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size) return scans;
        at += 2 + Be16(data + at + 2);
        if (marker != 0xDA) continue;
        ++scans;
        // The coded data runs to the next marker that is neither a stuffed zero nor a restart.
        while (at < size) {
            const unsigned char* ff = FindFF(data + at, size - at);
            if (ff == nullptr) return scans;
            at = static_cast<std::size_t>(ff - data);
            if (at + 1 >= size) return scans;
            const unsigned char next = data[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return scans;
}

}  // namespace raravoz::thumbnails
