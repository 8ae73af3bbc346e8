// Makes one thumbnail: JPEG through TurboJPEG's scaled decoding, every other format (and
// CMYK or very large JPEG files) through libvips' shrink-on-load thumbnailing.
#include "thumbnails/thumbnail_maker.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/system_calls.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/vips_api.h"

namespace raravoz::thumbnails {

namespace {

// JPEG files up to this size are read whole and decoded at a reduced scale by TurboJPEG.
constexpr long kMaxJpegInMemory = 48L << 20;
// Larger files are refused.
constexpr std::size_t kMaxFileInMemory = std::size_t{512} << 20;

// Pictures of more pixels than this that libvips decodes in full are made one at a time, so
// that memory stays bounded even when a folder holds many of them.
constexpr std::uint64_t kLargePixels = std::uint64_t{1} << 24;
std::mutex largePictures;

struct Unref {
    void operator()(VipsImage* image) const { Vips().g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

// libvips' last error, its domain and any quoted path dropped, on one line.
std::string VipsReason() {
    const VipsApi& vips = Vips();
    std::string text = vips.vips_error_buffer();
    vips.vips_error_clear();
    std::string line;
    for (std::size_t start = 0; start < text.size() && line.empty();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        line = text.substr(start, end - start);
        start = end + 1;
    }
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(' ') > colon) line.erase(0, colon + 2);
    std::string reason;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
            if (quoted) reason += "it";
        } else if (!quoted) {
            reason += c;
        }
    }
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
    return reason.empty() ? "libvips could not decode it" : reason;
}

[[noreturn]] void Fail(const std::string& reason) {
    throw ThumbnailError(reason);
}

void CheckPixels(std::uint64_t width, std::uint64_t height) {
    if (width * height > kMaxPixels) {
        Fail("it has " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels; thumbnails are made of pictures of at most " + std::to_string(kMaxPixels) +
             " pixels");
    }
}

// Gives an 8-bit sRGB (or grey) picture, keeping its alpha, and encodes it.
Thumbnail Encode(Image image) {
    const VipsApi& vips = Vips();
    const VipsInterpretation kind = vips.vips_image_get_interpretation(image.get());
    const bool grey = kind == VIPS_INTERPRETATION_B_W || kind == VIPS_INTERPRETATION_GREY16;
    if (vips.vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR ||
        (kind != VIPS_INTERPRETATION_sRGB && kind != VIPS_INTERPRETATION_B_W)) {
        VipsImage* out = nullptr;
        if (vips.vips_colourspace(image.get(), &out,
                                  grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB,
                                  nullptr) != 0) {
            Fail(VipsReason());
        }
        image.reset(out);
    }
    if (vips.vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        if (vips.vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr) != 0) Fail(VipsReason());
        image.reset(out);
    }

    Thumbnail thumbnail;
    thumbnail.png = vips.vips_image_hasalpha(image.get()) != 0;
    void* bytes = nullptr;
    std::size_t length = 0;
    const int failed =
        thumbnail.png
            ? vips.vips_pngsave_buffer(image.get(), &bytes, &length, "strip", TRUE, nullptr)
            : vips.vips_jpegsave_buffer(image.get(), &bytes, &length, "Q", 85, "strip", TRUE,
                                        "optimize_coding", TRUE, nullptr);
    if (failed != 0) Fail(VipsReason());
    thumbnail.bytes.assign(static_cast<const char*>(bytes), length);
    vips.g_free(bytes);
    thumbnail.width = vips.vips_image_get_width(image.get());
    thumbnail.height = vips.vips_image_get_height(image.get());
    return thumbnail;
}

// Whether a TurboJPEG warning means that the picture's data is cut short.
bool IsTruncation(const char* message) {
    return std::strstr(message, "Premature end") != nullptr ||
           std::strstr(message, "premature end") != nullptr;
}

struct DestroyDecoder {
    void operator()(void* handle) const { Vips().tjDestroy(handle); }
};

// A JPEG read whole: decoded by TurboJPEG at the smallest scale that still covers the box,
// then finished by libvips (orientation, colour profile, exact size). Gives false when the
// picture is one TurboJPEG should leave to libvips (CMYK).
bool ThumbnailOfJpeg(const std::vector<unsigned char>& file, int size, Thumbnail& thumbnail) {
    const VipsApi& vips = Vips();
    // The header as libvips reads it: orientation and colour profile.
    Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                 VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) Fail(VipsReason());

    thread_local std::unique_ptr<void, DestroyDecoder> decoder;
    if (!decoder) decoder.reset(vips.tjInitDecompress());
    if (!decoder) Fail("TurboJPEG cannot be started");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (vips.tjDecompressHeader3(decoder.get(), file.data(), file.size(), &width, &height,
                                 &subsampling, &colorspace) != 0) {
        Fail(vips.tjGetErrorStr2(decoder.get()));
    }
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return false;
    CheckPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));

    // The strongest reduction whose result still has a longest side of at least size.
    int count = 0;
    const tjscalingfactor* factors = vips.tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    const int longest = width > height ? width : height;
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        if (TJSCALED(longest, f) >= size && f.num * best.denom < best.num * f.denom) best = f;
    }
    const int scaledWidth = TJSCALED(width, best);
    const int scaledHeight = TJSCALED(height, best);
    const bool grey = colorspace == TJCS_GRAY;
    const int bands = grey ? 1 : 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(scaledWidth) * scaledHeight * bands);
    if (vips.tjDecompress2(decoder.get(), file.data(), file.size(), pixels.data(), scaledWidth, 0,
                           scaledHeight, grey ? TJPF_GRAY : TJPF_RGB, TJFLAG_FASTDCT) != 0) {
        const char* message = vips.tjGetErrorStr2(decoder.get());
        if (vips.tjGetErrorCode(decoder.get()) != TJERR_WARNING || IsTruncation(message)) {
            Fail(IsTruncation(message) ? std::string("it is truncated") : std::string(message));
        }
    }

    Image decoded(vips.vips_image_new_from_memory(pixels.data(), pixels.size(), scaledWidth,
                                                  scaledHeight, bands, VIPS_FORMAT_UCHAR));
    if (!decoded) Fail(VipsReason());
    vips.vips_image_set_int(decoded.get(), VIPS_META_ORIENTATION,
                            vips.vips_image_get_orientation(header.get()));
    if (vips.vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0) {
        const void* profile = nullptr;
        std::size_t length = 0;
        if (vips.vips_image_get_blob(header.get(), VIPS_META_ICC_NAME, &profile, &length) == 0) {
            vips.vips_image_set_blob_copy(decoded.get(), VIPS_META_ICC_NAME, profile, length);
        }
    }
    VipsImage* out = nullptr;
    if (vips.vips_thumbnail_image(decoded.get(), &out, size, "size", VIPS_SIZE_DOWN, nullptr) !=
        0) {
        Fail(VipsReason());
    }
    // The thumbnail is encoded while the decoded pixels it is drawn from are still alive.
    thumbnail = Encode(Image(out));
    return true;
}

Thumbnail ThumbnailOfFile(const std::vector<unsigned char>& file, int size) {
    const VipsApi& vips = Vips();
    if (vips.vips_foreign_find_load_buffer(file.data(), file.size()) == nullptr) {
        vips.vips_error_clear();
        Fail("it is not a picture in a format that can be read");
    }
    Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                 VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) Fail(VipsReason());
    const auto width = static_cast<std::uint64_t>(vips.vips_image_get_width(header.get()));
    const auto height = static_cast<std::uint64_t>(vips.vips_image_get_height(header.get()));
    CheckPixels(width, height);
    header.reset();

    std::unique_lock<std::mutex> oneAtATime(largePictures, std::defer_lock);
    if (width * height > kLargePixels) oneAtATime.lock();
    VipsImage* out = nullptr;
    if (vips.vips_thumbnail_buffer(const_cast<unsigned char*>(file.data()), file.size(), &out, size,
                                   "size", VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_ERROR,
                                   nullptr) != 0) {
        Fail(VipsReason());
    }
    return Encode(Image(out));
}

}  // namespace

Thumbnail MakeThumbnail(int descriptor, int size) {
    // The whole file in memory, read through the descriptor alone.
    std::vector<unsigned char> bytes;
    unsigned char piece[1 << 16];
    for (;;) {
        const ssize_t got =
            ::pread(descriptor, piece, sizeof piece, static_cast<off_t>(bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(ErrnoReason(errno));
        if (got == 0) break;
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileInMemory)
            Fail("it is too large");
        bytes.insert(bytes.end(), piece, piece + got);
    }
    if (bytes.empty()) Fail("the file is empty");

    const bool jpeg = bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    if (jpeg && bytes.size() <= static_cast<std::size_t>(kMaxJpegInMemory)) {
        Thumbnail thumbnail;
        if (ThumbnailOfJpeg(bytes, size, thumbnail)) return thumbnail;
    }
    return ThumbnailOfFile(bytes, size);
}

}  // namespace raravoz::thumbnails
