// Makes one thumbnail from a picture's descriptor: the content tells the format, the header the
// memory its decoding takes, reserved from a budget shared by all decodes before it starts.
// JPEG goes through TurboJPEG's scaled decoding (CMYK through libvips), BMP through stb_image,
// every other format through libvips' shrink-on-load thumbnailing of the bytes read.
#include "thumbnails/thumbnail_maker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "core/page_error.h"
#include "thumbnails/decode_budget.h"
#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/vips_api.h"

#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65536
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace raravoz::thumbnails {

namespace {

// The memory that decodes in flight may hold together, files read included; with the
// program's own few tens of megabytes, a run stays well under 1 GB whatever its jobs.
constexpr std::uint64_t kDecodeMemory = std::uint64_t{640} << 20;
// What every decode takes beyond its header's estimate: buffers of the decoder and encoder,
// the thumbnail itself.
constexpr std::uint64_t kDecodeOverhead = std::uint64_t{8} << 20;

// JPEG files of more scans than this are refused: each scan is a pass over the whole picture,
// so their time grows without bound. Encoders write at most a few tens.
constexpr std::size_t kMaxJpegScans = 100;

DecodeBudget& Budget() {
    static DecodeBudget budget(kDecodeMemory);
    return budget;
}

struct Unref {
    void operator()(VipsImage* image) const { Vips().g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

struct UnrefSource {
    void operator()(VipsSource* source) const { Vips().g_object_unref(source); }
};
using Source = std::unique_ptr<VipsSource, UnrefSource>;

// A short sentence from libvips' errors: the first line that tells what is wrong with the
// picture (not the steps that failed after it, such as the encoder's "unable to write to
// target"), its domain and anything quoted dropped, truncation said alike for every format.
std::string VipsReason() {
    const VipsApi& vips = Vips();
    const std::string text = vips.vips_error_buffer();
    vips.vips_error_clear();
    std::string reason;
    for (std::size_t start = 0; start < text.size() && reason.empty();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos && line.find(' ') > colon) line.erase(0, colon + 2);
        for (const char* step : {"unable to write", "target", "error in tile", "unable to call",
                                 "vips_region", "threadpool"}) {
            if (line.find(step) != std::string::npos) line.clear();
        }
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') {
                quoted = !quoted;
                if (quoted) reason += "it";
            } else if (!quoted) {
                reason += c;
            }
        }
        while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
        }
    }
    std::string lower;
    for (const char c : reason) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (const char* cut :
         {"premature end", "unexpected end", "not enough data", "truncated", "out of data"}) {
        if (lower.find(cut) != std::string::npos) return "it is truncated";
    }
    if (lower.find("not in a known format") != std::string::npos) {
        return "it is not a picture in a format that can be read";
    }
    return reason.empty() ? "its picture data cannot be decoded" : reason;
}

[[noreturn]] void Fail(const std::string& reason) {
    throw ThumbnailError(reason);
}

// A failure whose reason is libvips' error buffer, which is the whole process's: while other
// threads' pictures are in libvips too, it may hold their messages, or have been cleared by
// them.
class VipsFailure : public ThumbnailError {
  public:
    using ThumbnailError::ThumbnailError;
};

[[noreturn]] void FailInVips() {
    throw VipsFailure(VipsReason());
}

// Pictures are made in libvips together, under a shared hold; one that failed there is made
// again alone, when no other picture is in libvips, so that the message it fails with is its
// own. A picture waiting to be made alone holds back new shared holds, which std::shared_mutex
// does not promise. Its interface, so that std::shared_lock and std::unique_lock hold it.
class VipsErrorGate {
  public:
    void lock_shared() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !alone_ && waiting_ == 0; });
        ++shared_;
    }
    void unlock_shared() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--shared_ == 0) changed_.notify_all();
    }
    void lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return !alone_ && shared_ == 0; });
        --waiting_;
        alone_ = true;
    }
    void unlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        alone_ = false;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t shared_ = 0;
    std::size_t waiting_ = 0;
    bool alone_ = false;
};

VipsErrorGate& ErrorGate() {
    static VipsErrorGate gate;
    return gate;
}

// A failure slower than this is not made again alone: the others would wait that long.
constexpr auto kRepeatableFailure = std::chrono::seconds(1);

struct UnrefRegion {
    void operator()(VipsRegion* region) const { Vips().g_object_unref(region); }
};
using Region = std::unique_ptr<VipsRegion, UnrefRegion>;

// libjpeg's error handling: a failure jumps back to the compressor with its message.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// The JPEG of an 8-bit sRGB (bands 3) or grey (bands 1) picture, with the settings of libvips'
// jpegsave at Q 85 with strip and optimize_coding (quality 85, baseline, 4:2:0 chroma for
// colour, accurate DCT, optimal Huffman tables, no JFIF or other marker), so the bytes are the
// ones it would give. The pixels are computed strip after strip on the calling thread: a
// libvips sink would start threads for every thumbnail. The encoded bytes go to *bytes (to be
// freed with free(), also after a failure); false when libvips (reason in its error buffer, and
// failure->message empty) or libjpeg (failure->message) failed. Only plain data lives in this
// function, as libjpeg's failure jumps out of it.
bool CompressJpeg(VipsRegion* region, int width, int height, int bands, JpegFailure* failure,
                  unsigned char** bytes, unsigned long* length) {
    const VipsApi& vips = Vips();
    jpeg_compress_struct info;
    failure->message[0] = '\0';
    info.err = vips.jpeg_std_error(&failure->manager);
    failure->manager.error_exit = [](j_common_ptr common) {
        auto* failed = reinterpret_cast<JpegFailure*>(common->err);
        common->err->format_message(common, failed->message);
        std::longjmp(failed->jump, 1);
    };
    failure->manager.output_message = [](j_common_ptr) {};  // warnings are not printed
    if (setjmp(failure->jump) != 0) {
        vips.jpeg_destroy_compress(&info);
        return false;
    }
    vips.jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = bands;
    info.in_color_space = bands == 3 ? JCS_RGB : JCS_GRAYSCALE;
    vips.jpeg_set_defaults(&info);
    info.optimize_coding = TRUE;
    vips.jpeg_set_quality(&info, 85, TRUE);
    info.write_JFIF_header = FALSE;
    vips.jpeg_mem_dest(&info, bytes, length);
    vips.jpeg_start_compress(&info, TRUE);
    // Strips of about a megabyte, whole MCU rows: every operation of the pipeline holds one
    // strip's area at a time.
    const int rows = std::clamp((1 << 20) / (width * bands) / 16 * 16, 16, 4096);
    constexpr int kRowsAtOnce = 16;
    JSAMPROW pointers[kRowsAtOnce];
    for (int top = 0; top < height; top += rows) {
        VipsRect strip{0, top, width, std::min(rows, height - top)};
        if (vips.vips_region_prepare(region, &strip) != 0) {
            vips.jpeg_destroy_compress(&info);
            return false;
        }
        for (int y = 0; y < strip.height; y += kRowsAtOnce) {
            const int count = std::min(kRowsAtOnce, strip.height - y);
            for (int i = 0; i < count; ++i) {
                // VIPS_REGION_ADDR for one byte a sample, without libvips' function it calls.
                pointers[i] = region->data +
                              static_cast<std::ptrdiff_t>(top + y + i - region->valid.top) *
                                  static_cast<std::ptrdiff_t>(region->bpl) -
                              static_cast<std::ptrdiff_t>(region->valid.left) * bands;
            }
            vips.jpeg_write_scanlines(&info, pointers, static_cast<JDIMENSION>(count));
        }
    }
    vips.jpeg_finish_compress(&info);
    vips.jpeg_destroy_compress(&info);
    return true;
}

// Gives an 8-bit sRGB (or grey) picture, keeping its alpha, and encodes it: PNG with alpha,
// else JPEG.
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
            FailInVips();
        }
        image.reset(out);
    }
    if (vips.vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        VipsImage* out = nullptr;
        if (vips.vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr) != 0) FailInVips();
        image.reset(out);
    }

    Thumbnail thumbnail;
    thumbnail.png = vips.vips_image_hasalpha(image.get()) != 0;
    thumbnail.width = vips.vips_image_get_width(image.get());
    thumbnail.height = vips.vips_image_get_height(image.get());
    const int bands = vips.vips_image_get_bands(image.get());
    if (!thumbnail.png && (bands == 1 || bands == 3)) {
        const Region region(vips.vips_region_new(image.get()));
        if (!region) FailInVips();
        const auto failure = std::make_unique<JpegFailure>();
        unsigned char* bytes = nullptr;
        unsigned long length = 0;
        const bool done = CompressJpeg(region.get(), thumbnail.width, thumbnail.height, bands,
                                       failure.get(), &bytes, &length);
        if (done) thumbnail.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        std::free(bytes);
        if (!done && failure->message[0] != '\0') Fail(failure->message);
        if (!done) FailInVips();
        return thumbnail;
    }
    void* bytes = nullptr;
    std::size_t length = 0;
    const int failed =
        thumbnail.png
            ? vips.vips_pngsave_buffer(image.get(), &bytes, &length, "strip", TRUE, nullptr)
            : vips.vips_jpegsave_buffer(image.get(), &bytes, &length, "Q", 85, "strip", TRUE,
                                        "optimize_coding", TRUE, nullptr);
    if (failed != 0) FailInVips();
    thumbnail.bytes.assign(static_cast<const char*>(bytes), length);
    vips.g_free(bytes);
    return thumbnail;
}

bool HasProfile(VipsImage* picture) {
    return Vips().vips_image_get_typeof(picture, VIPS_META_ICC_NAME) != 0;
}

// The option that has libvips' thumbnail turn the colours of a picture with an embedded colour
// profile into sRGB: without it the pixels stay in the picture's own space (such as Display
// P3), and shown as sRGB they are wrong. Null, which ends the options, for a picture without
// one: it is taken as sRGB, and a transform would only round its colours.
const char* ProfileOption(bool embedded) {
    return embedded ? "export_profile" : nullptr;
}

// A picture shrunk to fit the box, never enlarged: upright and in sRGB. A decoded 8-bit
// picture that is upright and has no colour profile (most camera photos) needs nothing of a
// thumbnail but its resize, which libvips' thumbnail runs with the same factor: its few other
// operations would only copy, and each takes process-wide locks that the run's threads wait on.
Image Shrunk(VipsImage* picture, int box) {
    const VipsApi& vips = Vips();
    const int width = vips.vips_image_get_width(picture);
    const int height = vips.vips_image_get_height(picture);
    const int bands = vips.vips_image_get_bands(picture);
    const int longest = std::max(width, height);
    const bool profile = HasProfile(picture);
    VipsImage* out = nullptr;
    if (longest > box && vips.vips_image_get_format(picture) == VIPS_FORMAT_UCHAR &&
        (bands == 1 || bands == 3) && vips.vips_image_get_orientation(picture) <= 1 && !profile) {
        if (vips.vips_resize(picture, &out, static_cast<double>(box) / longest, nullptr) != 0) {
            FailInVips();
        }
    } else if (vips.vips_thumbnail_image(picture, &out, box, "size", VIPS_SIZE_DOWN,
                                         ProfileOption(profile), "srgb", nullptr) != 0) {
        FailInVips();
    }
    return Image(out);
}

// The thumbnail of a picture, at its own size when it fits the box.
Thumbnail ShrunkTo(VipsImage* picture, int size) {
    return Encode(Shrunk(picture, size));
}

// The pixels of an 8-bit picture, computed strip after strip on the calling thread (no libvips
// sink and its threads), into pixels, which the image given back reads: upright and in sRGB,
// the colour profile is not carried over. Null when the picture is not 8-bit.
Image HeldInMemory(VipsImage* image, std::vector<unsigned char>& pixels) {
    const VipsApi& vips = Vips();
    if (vips.vips_image_get_format(image) != VIPS_FORMAT_UCHAR) return nullptr;
    const int width = vips.vips_image_get_width(image);
    const int height = vips.vips_image_get_height(image);
    const int bands = vips.vips_image_get_bands(image);
    const std::size_t line = static_cast<std::size_t>(width) * bands;
    pixels.resize(line * height);
    const Region region(vips.vips_region_new(image));
    if (!region) FailInVips();
    const int rows = std::clamp(static_cast<int>((1 << 20) / line), 1, height);
    for (int top = 0; top < height; top += rows) {
        VipsRect strip{0, top, width, std::min(rows, height - top)};
        if (vips.vips_region_prepare(region.get(), &strip) != 0) FailInVips();
        const VipsRegion& r = *region;
        for (int y = top; y < top + strip.height; ++y) {
            std::memcpy(pixels.data() + line * y,
                        r.data + static_cast<std::ptrdiff_t>(y - r.valid.top) * r.bpl -
                            static_cast<std::ptrdiff_t>(r.valid.left) * bands,
                        line);
        }
    }
    Image held(vips.vips_image_new_from_memory(pixels.data(), pixels.size(), width, height, bands,
                                               VIPS_FORMAT_UCHAR));
    if (!held) FailInVips();
    return held;
}

// The thumbnail of a dense version whose 8-bit pixels (no alpha) are held in memory: each
// pixel the mean of the two by two it covers, the last row or column of an odd side alone
// (its size as libvips would round it). The dense version is already filtered down, and this
// takes no libvips operation: their process-wide locks are what the threads of a run would
// otherwise wait on.
Thumbnail HalfOf(const std::vector<unsigned char>& pixels, int width, int height, int bands) {
    const int w = (width + 1) / 2;
    const int h = (height + 1) / 2;
    std::vector<unsigned char> half(static_cast<std::size_t>(w) * h * bands);
    const std::size_t line = static_cast<std::size_t>(width) * bands;
    for (int y = 0; y < h; ++y) {
        const unsigned char* top = pixels.data() + line * (2 * y);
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
    Image image(Vips().vips_image_new_from_memory(half.data(), half.size(), w, h, bands,
                                                  VIPS_FORMAT_UCHAR));
    if (!image) FailInVips();
    return Encode(std::move(image));  // while half is alive
}

// Both thumbnails of a picture shrunk to the dense box: the dense version held in memory,
// and the thumbnail drawn from it (a quarter of the pixels to reduce).
ThumbnailPair BothOfShrunk(VipsImage* shrunk, int size) {
    const VipsApi& vips = Vips();
    ThumbnailPair made;
    std::vector<unsigned char> pixels;  // read by held until the end
    const int bands = vips.vips_image_get_bands(shrunk);
    // Alpha is told by the interpretation, which libvips keeps only in its own copy.
    Image held = bands == 1 || bands == 3 ? HeldInMemory(shrunk, pixels) : nullptr;
    if (held) {
        made.thumbnail = HalfOf(pixels, vips.vips_image_get_width(held.get()),
                                vips.vips_image_get_height(held.get()), bands);
    } else {
        held.reset(vips.vips_image_copy_memory(shrunk));
        if (!held) FailInVips();
        // Its colours are sRGB already: the profile libvips attached would transform them again.
        vips.vips_image_remove(held.get(), VIPS_META_ICC_NAME);
        made.thumbnail = ShrunkTo(held.get(), size);
    }
    made.dense = Encode(std::move(held));
    return made;
}

// Both thumbnails of decoded pixels, or the thumbnail alone without a dense version.
ThumbnailPair ThumbnailsOfDecoded(VipsImage* decoded, int size, bool dense) {
    ThumbnailPair made;
    if (!dense) {
        made.thumbnail = ShrunkTo(decoded, size);
        return made;
    }
    const Image shrunk = Shrunk(decoded, 2 * size);
    return BothOfShrunk(shrunk.get(), size);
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
bool ThumbnailOfJpeg(const std::vector<unsigned char>& file, const PictureHeader& picture, int size,
                     bool dense, ThumbnailPair& made) {
    const VipsApi& vips = Vips();
    // The header as libvips reads it: orientation and colour profile.
    Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                 VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) FailInVips();

    thread_local std::unique_ptr<void, DestroyDecoder> decoder;
    if (!decoder) decoder.reset(vips.tjInitDecompress());
    if (!decoder) Fail("TurboJPEG cannot be started");
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (vips.tjDecompressHeader3(decoder.get(), file.data(), file.size(), &width, &height,
                                 &subsampling, &colorspace) != 0) {
        Fail(vips.tjGetErrorStr2(decoder.get()));
    }
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return false;
    // The memory reserved was reckoned from these sizes.
    if (static_cast<std::uint64_t>(width) != picture.width ||
        static_cast<std::uint64_t>(height) != picture.height) {
        Fail("its JPEG header is damaged");
    }

    // The strongest reduction whose result still has a longest side of at least the largest
    // box.
    const int box = dense ? 2 * size : size;
    int count = 0;
    const tjscalingfactor* factors = vips.tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    const int longest = width > height ? width : height;
    for (int i = 0; factors != nullptr && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        if (f.num > f.denom) continue;
        if (TJSCALED(longest, f) >= box && f.num * best.denom < best.num * f.denom) best = f;
    }
    const int scaledWidth = TJSCALED(width, best);
    const int scaledHeight = TJSCALED(height, best);
    const bool grey = colorspace == TJCS_GRAY;
    const int bands = grey ? 1 : 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(scaledWidth) * scaledHeight * bands);
    if (vips.tjDecompress2(decoder.get(), file.data(), file.size(), pixels.data(), scaledWidth, 0,
                           scaledHeight, grey ? TJPF_GRAY : TJPF_RGB,
                           TJFLAG_FASTDCT | TJFLAG_LIMITSCANS) != 0) {
        const char* message = vips.tjGetErrorStr2(decoder.get());
        if (vips.tjGetErrorCode(decoder.get()) != TJERR_WARNING || IsTruncation(message)) {
            Fail(IsTruncation(message) ? std::string("it is truncated") : std::string(message));
        }
    }

    Image decoded(vips.vips_image_new_from_memory(pixels.data(), pixels.size(), scaledWidth,
                                                  scaledHeight, bands, VIPS_FORMAT_UCHAR));
    if (!decoded) FailInVips();
    vips.vips_image_set_int(decoded.get(), VIPS_META_ORIENTATION,
                            vips.vips_image_get_orientation(header.get()));
    if (vips.vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0) {
        const void* profile = nullptr;
        std::size_t length = 0;
        if (vips.vips_image_get_blob(header.get(), VIPS_META_ICC_NAME, &profile, &length) == 0) {
            vips.vips_image_set_blob_copy(decoded.get(), VIPS_META_ICC_NAME, profile, length);
        }
    }
    // The thumbnails are encoded while the decoded pixels they are drawn from are still alive.
    made = ThumbnailsOfDecoded(decoded.get(), size, dense);
    return true;
}

// Whether a PNG's chunks run whole up to its end chunk.
bool PngIsWhole(const std::vector<unsigned char>& file) {
    for (std::size_t at = 8; file.size() - at >= 12;) {
        const std::size_t length = static_cast<std::size_t>(file[at]) << 24 |
                                   static_cast<std::size_t>(file[at + 1]) << 16 |
                                   static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) return true;
        if (length > file.size() - at - 12) return false;
        at += 12 + length;
    }
    return false;
}

// A thumbnail through libvips of a picture read whole, once libvips' own reading of its
// content agrees with the format the header was read as: no other loader ever sees it.
ThumbnailPair ThumbnailOfBytes(const std::vector<unsigned char>& file, PictureFormat format,
                               int size, bool dense) {
    const VipsApi& vips = Vips();
    Source source(vips.vips_source_new_from_memory(file.data(), file.size()));
    if (!source) FailInVips();
    const char* loader = vips.vips_foreign_find_load_source(source.get());
    std::string_view expected;
    switch (format) {
        case PictureFormat::Jpeg:
            expected = "VipsForeignLoadJpeg";
            break;
        case PictureFormat::Png:
            expected = "VipsForeignLoadPng";
            break;
        case PictureFormat::Gif:
            expected = "VipsForeignLoadNsgif";
            break;
        case PictureFormat::Webp:
            expected = "VipsForeignLoadWebp";
            break;
        case PictureFormat::Heif:
            expected = "VipsForeignLoadHeif";
            break;
        case PictureFormat::Tiff:
            expected = "VipsForeignLoadTiff";
            break;
        case PictureFormat::Bmp:
            break;
    }
    if (loader == nullptr || expected.empty() || std::string_view(loader).rfind(expected, 0) != 0) {
        vips.vips_error_clear();
        Fail("it is not a picture in a format that can be read");
    }
    // libpng reads a PNG cut short as black rows with a warning only.
    if (format == PictureFormat::Png && !PngIsWhole(file)) Fail("it is truncated");
    // The header, for its colour profile.
    const Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                       VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) FailInVips();
    VipsImage* out = nullptr;
    // The loader's own options: libvips passes no fail_on of the thumbnail on to a source's
    // loader. With a dense version the loader shrinks to its box, and the thumbnail is drawn
    // from that, held in memory: the picture is decoded once.
    if (vips.vips_thumbnail_source(source.get(), &out, dense ? 2 * size : size, "size",
                                   VIPS_SIZE_DOWN, "option_string", "fail_on=error",
                                   ProfileOption(HasProfile(header.get())), "srgb", nullptr) != 0) {
        FailInVips();
    }
    // Encoded while the bytes the source reads are alive.
    ThumbnailPair made;
    if (!dense) {
        made.thumbnail = Encode(Image(out));
        return made;
    }
    const Image shrunk(out);
    return BothOfShrunk(shrunk.get(), size);
}

struct FreePixels {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// A BMP through stb_image, which knows no other format here: the whole picture at 3 or 4 bytes
// a pixel (as reserved), then shrunk by libvips.
ThumbnailPair ThumbnailOfBmp(const std::vector<unsigned char>& file, const PictureHeader& picture,
                             int size, bool dense) {
    const VipsApi& vips = Vips();
    int width = 0, height = 0, channels = 0;
    if (file.size() > static_cast<std::size_t>(INT32_MAX)) Fail("the file is too large");
    std::unique_ptr<stbi_uc, FreePixels> pixels(stbi_load_from_memory(
        file.data(), static_cast<int>(file.size()), &width, &height, &channels, 0));
    if (!pixels) {
        const char* why = stbi_failure_reason();
        const std::string_view reason = why != nullptr ? why : "";
        if (reason == "BMP RLE") Fail("it is a run-length compressed BMP, which cannot be read");
        if (reason == "not BMP" || reason == "unknown image type") {
            Fail("it is not a picture in a format that can be read");
        }
        if (reason == "outofmem") Fail("there is not enough memory to decode it");
        Fail("its BMP data is damaged or of a kind that cannot be read");
    }
    if (static_cast<std::uint64_t>(width) != picture.width ||
        static_cast<std::uint64_t>(height) != picture.height || channels < 1 || channels > 4) {
        Fail("its BMP header is damaged");
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * height * channels;
    Image decoded(vips.vips_image_new_from_memory(pixels.get(), bytes, width, height, channels,
                                                  VIPS_FORMAT_UCHAR));
    if (!decoded) FailInVips();
    return ThumbnailsOfDecoded(decoded.get(), size, dense);
}

// The whole file, which is size bytes long as its descriptor said.
std::vector<unsigned char> ReadWhole(int descriptor, std::uint64_t size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t r =
            ::pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) Fail(ErrnoReason(errno));
        if (r == 0) Fail("it changed while it was read");
        got += static_cast<std::size_t>(r);
    }
    return bytes;
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

}  // namespace

ThumbnailPair MakeThumbnails(int descriptor, int size, bool wanted) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) Fail(ErrnoReason(errno));
    if (!S_ISREG(st.st_mode)) Fail("it is not a regular file");
    if (st.st_size <= 0) Fail("the file is empty");
    const auto length = static_cast<std::uint64_t>(st.st_size);
    PictureHeader picture = ReadPictureHeader(descriptor, length, size);
    // A picture smaller than the dense box has no dense version (orientation only swaps its
    // sides); with one, the decode is for the dense box, and its memory reckoned so.
    const bool dense =
        wanted && std::max(picture.width, picture.height) >= 2 * static_cast<std::uint64_t>(size);
    if (dense) picture = ReadPictureHeader(descriptor, length, 2 * size);

    const std::uint64_t need = length + picture.decodeBytes + kDecodeOverhead;
    if (need > Budget().capacity()) {
        Fail("it would take " + Megabytes(need) + " of memory to decode, more than the " +
             Megabytes(Budget().capacity()) + " allowed");
    }
    const DecodeBudget::Reservation reservation = Budget().Reserve(need);
    const std::vector<unsigned char> file = ReadWhole(descriptor, length);

    if (picture.format == PictureFormat::Jpeg) {
        const std::size_t scans = CountJpegScans(file.data(), file.size());
        if (scans > kMaxJpegScans) {
            Fail("it is a JPEG of " + std::to_string(scans) + " scans, more than the " +
                 std::to_string(kMaxJpegScans) + " allowed");
        }
    }
    const auto make = [&]() -> ThumbnailPair {
        switch (picture.format) {
            case PictureFormat::Jpeg: {
                ThumbnailPair made;
                if (ThumbnailOfJpeg(file, picture, size, dense, made)) return made;
                return ThumbnailOfBytes(file, picture.format, size, dense);
            }
            case PictureFormat::Bmp:
                return ThumbnailOfBmp(file, picture, size, dense);
            default:
                return ThumbnailOfBytes(file, picture.format, size, dense);
        }
    };
    const auto started = std::chrono::steady_clock::now();
    try {
        const std::shared_lock<VipsErrorGate> shared(ErrorGate());
        return make();
    } catch (const VipsFailure&) {
        if (std::chrono::steady_clock::now() - started > kRepeatableFailure) throw;
    }
    const std::unique_lock<VipsErrorGate> alone(ErrorGate());
    Vips().vips_error_clear();
    return make();
}

Thumbnail MakeThumbnail(int descriptor, int size) {
    return MakeThumbnails(descriptor, size, false).thumbnail;
}

}  // namespace raravoz::thumbnails
