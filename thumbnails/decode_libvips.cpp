// PNG, GIF, WebP, HEIF/AVIF, TIFF and CMYK JPEG through libvips, each by the one loader of the
// format its header showed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "thumbnails/own_thumbnail.h"
#include "thumbnails/picture_decoders.h"
#include "thumbnails/png_chunks.h"
#include "thumbnails/thumbnail_encoder.h"
#include "thumbnails/thumbnail_resize.h"

namespace raravoz::thumbnails {

namespace {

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

// A source of the file's bytes, once libvips' own reading of its content agrees with the
// format the header was read as.
Source SourceOf(const std::vector<unsigned char>& file, PictureFormat format) {
    const VipsApi& vips = Vips();
    Source source(vips.vips_source_new_from_memory(file.data(), file.size()));
    if (!source) FailInVips();
    const char* loader = vips.vips_foreign_find_load_source(source.get());
    const std::string_view expected = LoaderOf(format);
    if (loader == nullptr || expected.empty() || std::string_view(loader).rfind(expected, 0) != 0) {
        vips.vips_error_clear();
        Fail("it is not a picture in a format that can be read");
    }
    return source;
}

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

}  // namespace

bool ShowsItself(const std::vector<unsigned char>& file, const PictureHeader& header,
                 ThumbnailPair& made) {
    const VipsApi& vips = Vips();
    const PictureFormat format = header.format;
    bool animated = false;
    if (format == PictureFormat::Png && (!PngIsWhole(file, &animated) || animated)) return false;
    // Decoded as the thumbnail would be: a PNG without its text and other chunks of no use.
    std::vector<unsigned char> bytes = file;
    if (format == PictureFormat::Png) DropPngExtras(bytes);
    const Source source = SourceOf(bytes, format);
    Image picture(vips.vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "fail_on",
                                                  VIPS_FAIL_ON_ERROR, nullptr));
    if (!picture) {
        vips.vips_error_clear();  // the thumbnail's own decode says what is wrong
        return false;
    }
    VipsImage* image = picture.get();
    CheckDecoderView(image, header);
    if (vips.vips_image_get_n_pages(image) != 1 || vips.vips_image_get_orientation(image) != 1 ||
        vips.vips_image_get_interpretation(image) == VIPS_INTERPRETATION_CMYK) {
        return false;
    }
    if (HasProfile(image)) {
        const void* profile = nullptr;
        std::size_t length = 0;
        if (vips.vips_image_get_blob(image, VIPS_META_ICC_NAME, &profile, &length) != 0 ||
            !IsSrgbProfile(static_cast<const unsigned char*>(profile), length)) {
            return false;
        }
    }
    // Decoded whole once: a picture whose data fails is not shown as it is.
    const Image decoded(vips.vips_image_copy_memory(image));
    if (!decoded) {
        vips.vips_error_clear();
        return false;
    }
    made.own = true;
    made.thumbnail.width = vips.vips_image_get_width(image);
    made.thumbnail.height = vips.vips_image_get_height(image);
    return true;
}

ThumbnailPair ThumbnailThroughLibvips(std::vector<unsigned char>& file,
                                      const PictureHeader& picture, int size, bool dense) {
    const VipsApi& vips = Vips();
    const PictureFormat format = picture.format;
    // libpng reads a PNG cut short as black rows with a warning only.
    if (format == PictureFormat::Png && !PngIsWhole(file)) Fail("it is truncated");
    // Before any source holds its bytes: libpng would inflate text chunks, and libvips keep
    // them beside the pixels.
    if (format == PictureFormat::Png) DropPngExtras(file);
    const Source source = SourceOf(file, format);
    // The header, for its size, orientation and colour profile, as the decoder sees it.
    const Image header(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                       VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!header) FailInVips();
    CheckDecoderView(header.get(), picture);
    const ThumbnailSize target = SizeOfThumbnails(header.get(), size, dense);
    const bool twice = target.denseWidth != 0;
    VipsImage* out = nullptr;
    // The loader's own options: libvips passes no fail_on of the thumbnail on to a source's
    // loader. A picture cut short is decoded as far as its data goes, the rest as the loader
    // fills it. With a dense version the loader shrinks to its size, and the thumbnail is drawn
    // from that, held in memory: the picture is decoded once.
    if (vips.vips_thumbnail_source(source.get(), &out, twice ? target.denseWidth : target.width,
                                   "height", twice ? target.denseHeight : target.height, "size",
                                   VIPS_SIZE_FORCE, "option_string",
                                   picture.truncated ? "fail_on=none" : "fail_on=error",
                                   ProfileOption(HasProfile(header.get())), "srgb", nullptr) != 0) {
        FailInVips();
    }
    // Encoded while the bytes the source reads are alive.
    ThumbnailPair made;
    made.truncated = picture.truncated;
    if (!twice) {
        made.thumbnail = Encode(ExactSize(Image(out), target.width, target.height));
        return made;
    }
    const Image shrunk = ExactSize(Image(out), target.denseWidth, target.denseHeight);
    ThumbnailPair both = BothOfShrunk(shrunk.get(), target);
    both.truncated = picture.truncated;
    return both;
}

}  // namespace raravoz::thumbnails
