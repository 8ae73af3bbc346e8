// PNG, GIF, WebP, HEIF/AVIF, TIFF and CMYK JPEG through libvips, each by the one loader of the
// format its header showed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "thumbnails/picture_decoders.h"
#include "thumbnails/png_chunks.h"
#include "thumbnails/thumbnail_encoder.h"
#include "thumbnails/thumbnail_resize.h"

namespace raravoz::thumbnails {

namespace {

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

// The libvips loader of a format, by its class name's start; empty for one libvips does not
// load here.
std::string_view LoaderOf(PictureFormat format) {
    static constexpr std::pair<PictureFormat, std::string_view> kLoaders[] = {
        {PictureFormat::Jpeg, "VipsForeignLoadJpeg"}, {PictureFormat::Png, "VipsForeignLoadPng"},
        {PictureFormat::Gif, "VipsForeignLoadNsgif"}, {PictureFormat::Webp, "VipsForeignLoadWebp"},
        {PictureFormat::Heif, "VipsForeignLoadHeif"}, {PictureFormat::Tiff, "VipsForeignLoadTiff"}};
    for (const auto& [known, loader] : kLoaders) {
        if (known == format) return loader;
    }
    return {};
}

}  // namespace

// The decoder's own view of the picture, after its header is read and before any pixel: the
// memory was reserved for the size the header reader found, so a picture the decoder sees as
// larger, or of more samples, is refused. GIF canvases and HEIF pictures (their property
// sizes are the largest of the file, and rotated by libheif) may be smaller.
void CheckDecoderView(VipsImage* image, const PictureHeader& picture) {
    const VipsApi& vips = Vips();
    const auto width = static_cast<std::uint64_t>(vips.vips_image_get_width(image));
    const auto height = static_cast<std::uint64_t>(vips.vips_image_get_height(image));
    const auto bands = static_cast<std::uint64_t>(vips.vips_image_get_bands(image));
    const bool smaller =
        picture.format == PictureFormat::Gif || picture.format == PictureFormat::Heif;
    const bool fits = smaller ? (width <= picture.width && height <= picture.height) ||
                                    (picture.format == PictureFormat::Heif &&
                                     width <= picture.height && height <= picture.width)
                              : width == picture.width && height == picture.height;
    if (!fits) {
        Fail("its decoder reads it as " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels, not the " + std::to_string(picture.width) + "x" +
             std::to_string(picture.height) + " its header gives");
    }
    // A palette is expanded to colours, with alpha at most.
    if (bands > std::max<std::uint64_t>(picture.bands, 4)) {
        Fail("its decoder reads it as " + std::to_string(bands) + " samples a pixel, more than " +
             "its header gives");
    }
}

ThumbnailPair ThumbnailThroughLibvips(std::vector<unsigned char>& file,
                                      const PictureHeader& picture, int size, bool dense) {
    const VipsApi& vips = Vips();
    const PictureFormat format = picture.format;
    Source source(vips.vips_source_new_from_memory(file.data(), file.size()));
    if (!source) FailInVips();
    const char* loader = vips.vips_foreign_find_load_source(source.get());
    const std::string_view expected = LoaderOf(format);
    if (loader == nullptr || expected.empty() || std::string_view(loader).rfind(expected, 0) != 0) {
        vips.vips_error_clear();
        Fail("it is not a picture in a format that can be read");
    }
    // libpng reads a PNG cut short as black rows with a warning only.
    if (format == PictureFormat::Png && !PngIsWhole(file)) Fail("it is truncated");
    if (format == PictureFormat::Png) DropPngExtras(file);
    // The header, for its colour profile.
    const Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                       VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) FailInVips();
    CheckDecoderView(header.get(), picture);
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

}  // namespace raravoz::thumbnails
