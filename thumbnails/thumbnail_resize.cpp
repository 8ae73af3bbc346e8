#include "thumbnails/thumbnail_resize.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "thumbnails/pixel_reduce.h"
#include "thumbnails/pixel_resize.h"
#include "thumbnails/thumbnail_encoder.h"

namespace raravoz::thumbnails {

bool HasProfile(VipsImage* picture) {
    return Vips().vips_image_get_typeof(picture, VIPS_META_ICC_NAME) != 0;
}

const char* ProfileOption(bool embedded) {
    return embedded ? "export_profile" : nullptr;
}

namespace {

// A picture shrunk to width x height (upright), never enlarged: upright and in sRGB. A decoded
// 8-bit picture that is upright and has no colour profile (most camera photos) needs nothing of
// a thumbnail but its resize, which libvips' thumbnail runs with the same factors: its few other
// operations would only copy, and each takes process-wide locks that the run's threads wait on.
Image Shrunk(VipsImage* picture, int width, int height) {
    const VipsApi& vips = Vips();
    const int from = vips.vips_image_get_width(picture);
    const int bands = vips.vips_image_get_bands(picture);
    const bool profile = HasProfile(picture);
    VipsImage* out = nullptr;
    if (from != width && vips.vips_image_get_format(picture) == VIPS_FORMAT_UCHAR &&
        (bands == 1 || bands == 3) && vips.vips_image_get_orientation(picture) <= 1 && !profile) {
        if (vips.vips_resize(picture, &out, static_cast<double>(width) / from, "vscale",
                             static_cast<double>(height) / vips.vips_image_get_height(picture),
                             nullptr) != 0) {
            FailInVips();
        }
    } else if (vips.vips_thumbnail_image(picture, &out, width, "height", height, "size",
                                         VIPS_SIZE_FORCE, ProfileOption(profile), "srgb",
                                         nullptr) != 0) {
        FailInVips();
    }
    return ExactSize(Image(out), width, height);
}

// The thumbnail of a picture at width x height.
Thumbnail ShrunkTo(VipsImage* picture, int width, int height) {
    return Encode(Shrunk(picture, width, height));
}

// The pixels of an 8-bit picture, computed strip after strip on the calling thread (no libvips
// sink and its threads), into pixels: upright and in sRGB, the colour profile is not carried
// over. False when the picture is not 8-bit.
bool HeldInMemory(VipsImage* image, std::vector<unsigned char>& pixels) {
    const VipsApi& vips = Vips();
    if (vips.vips_image_get_format(image) != VIPS_FORMAT_UCHAR) return false;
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
    return true;
}

// The thumbnail of a dense version whose 8-bit pixels (no alpha) are held in memory: each
// pixel the mean of the two by two it covers (a dense version is exactly twice the thumbnail;
// the last row or column of an odd side would be taken alone). The dense version is already
// filtered down, and this takes no libvips operation: their process-wide locks are what the threads
// of a run would otherwise wait on.
Thumbnail HalfOf(const unsigned char* pixels, int width, int height, int bands) {
    const std::vector<unsigned char> half = HalvedPixels(pixels, width, height, bands);
    return EncodePixels(half.data(), (width + 1) / 2, (height + 1) / 2, bands);
}

}  // namespace

ThumbnailSize SizeOfThumbnails(std::uint64_t width, std::uint64_t height, int orientation, int box,
                               bool dense) {
    Upright(width, height, orientation);
    return FitThumbnail(width, height, box, dense);
}

ThumbnailSize SizeOfThumbnails(VipsImage* header, int box, bool dense) {
    const VipsApi& vips = Vips();
    return SizeOfThumbnails(static_cast<std::uint64_t>(vips.vips_image_get_width(header)),
                            static_cast<std::uint64_t>(vips.vips_image_get_height(header)),
                            vips.vips_image_get_orientation(header), box, dense);
}

Image ExactSize(Image image, int width, int height) {
    const VipsApi& vips = Vips();
    const int w = vips.vips_image_get_width(image.get());
    const int h = vips.vips_image_get_height(image.get());
    if (w == width && h == height) return image;
    VipsImage* out = nullptr;
    if (vips.vips_resize(image.get(), &out, static_cast<double>(width) / w, "vscale",
                         static_cast<double>(height) / h, nullptr) != 0) {
        FailInVips();
    }
    Image resized(out);
    if (vips.vips_image_get_width(out) != width || vips.vips_image_get_height(out) != height) {
        Fail("its thumbnail cannot be made at its size");
    }
    return resized;
}

ThumbnailPair BothOfShrunk(VipsImage* shrunk, const ThumbnailSize& size) {
    const VipsApi& vips = Vips();
    ThumbnailPair made;
    std::vector<unsigned char> pixels;
    const int bands = vips.vips_image_get_bands(shrunk);
    // Alpha is told by the interpretation, which libvips keeps only in its own copy.
    if ((bands == 1 || bands == 3) && HeldInMemory(shrunk, pixels)) {
        const int width = vips.vips_image_get_width(shrunk);
        const int height = vips.vips_image_get_height(shrunk);
        made.thumbnail = HalfOf(pixels.data(), width, height, bands);
        made.dense = EncodePixels(pixels.data(), width, height, bands);
        return made;
    }
    Image held(vips.vips_image_copy_memory(shrunk));
    if (!held) FailInVips();
    // Its colours are sRGB already: the profile libvips attached would transform them again.
    vips.vips_image_remove(held.get(), VIPS_META_ICC_NAME);
    made.thumbnail = ShrunkTo(held.get(), size.width, size.height);
    made.dense = Encode(std::move(held));
    return made;
}

ThumbnailPair ThumbnailsOfPixels(const Pixels& decoded, const ThumbnailSize& size) {
    const bool dense = size.denseWidth != 0;
    const int width = dense ? size.denseWidth : size.width;
    const int height = dense ? size.denseHeight : size.height;
    std::optional<Pixels> resized;
    if (decoded.width != width || decoded.height != height)
        resized = Reduced(decoded, width, height);
    const Pixels& shrunk = resized ? *resized : decoded;
    if (shrunk.width != width || shrunk.height != height)
        Fail("its thumbnail cannot be made at its size");
    ThumbnailPair made;
    if (!dense) {
        made.thumbnail = EncodePixels(shrunk.data.data(), width, height, shrunk.bands);
        return made;
    }
    made.thumbnail = HalfOf(shrunk.data.data(), width, height, shrunk.bands);
    made.dense = EncodePixels(shrunk.data.data(), width, height, shrunk.bands);
    return made;
}

ThumbnailPair ThumbnailsOfDecoded(VipsImage* decoded, const ThumbnailSize& size) {
    ThumbnailPair made;
    if (size.denseWidth == 0) {
        made.thumbnail = ShrunkTo(decoded, size.width, size.height);
        return made;
    }
    const Image shrunk = Shrunk(decoded, size.denseWidth, size.denseHeight);
    return BothOfShrunk(shrunk.get(), size);
}

}  // namespace raravoz::thumbnails
