// BMP through stb_image's BMP decoder, compiled in from its header alone, and run-length coded
// BMP, which stb_image cannot read, through our own; libvips has no BMP loader of its own that a
// page's formats allow.
#include <cstdint>
#include <memory>
#include <string_view>

#include "thumbnails/bmp_rle.h"
#include "thumbnails/picture_decoders.h"
#include "thumbnails/thumbnail_resize.h"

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

struct FreePixels {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

ThumbnailPair ThumbnailOfBmp(const std::vector<unsigned char>& file, const PictureHeader& picture,
                             int size, bool dense) {
    const VipsApi& vips = Vips();
    int width = 0, height = 0, channels = 0;
    if (file.size() > static_cast<std::size_t>(INT32_MAX)) Fail("the file is too large");
    if (IsRleBmp(file.data(), file.size())) {
        const RgbPixels rle =
            DecodeRleBmp(file.data(), file.size(), picture.width * picture.height);
        if (static_cast<std::uint64_t>(rle.width) != picture.width ||
            static_cast<std::uint64_t>(rle.height) != picture.height) {
            Fail("its BMP header is damaged");
        }
        Image decoded(vips.vips_image_new_from_memory(rle.rgb.data(), rle.rgb.size(), rle.width,
                                                      rle.height, 3, VIPS_FORMAT_UCHAR));
        if (!decoded) FailInVips();
        return ThumbnailsOfDecoded(decoded.get(),
                                   FitThumbnail(picture.width, picture.height, size, dense));
    }
    // The fourth byte of a 32-bit pixel is reserved under the common header of 40 bytes, and
    // Windows and browsers show such a picture opaque: only a later header's alpha mask gives
    // it transparency. stb_image takes that byte for alpha, so the pixels are asked of it in
    // three bands.
    const bool reserved =
        file.size() >= 18 && file[14] == 40 && file[15] == 0 && file[16] == 0 && file[17] == 0;
    std::unique_ptr<stbi_uc, FreePixels> pixels(stbi_load_from_memory(
        file.data(), static_cast<int>(file.size()), &width, &height, &channels, reserved ? 3 : 0));
    if (pixels && reserved) channels = 3;
    if (!pixels) {
        const char* why = stbi_failure_reason();
        const std::string_view reason = why != nullptr ? why : "";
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
    if (channels == 4) {
        // Colour and alpha: raw pixels of four bands are taken for four bands of anything.
        VipsImage* coloured = nullptr;
        if (vips.vips_copy(decoded.get(), &coloured, "interpretation", VIPS_INTERPRETATION_sRGB,
                           nullptr) != 0) {
            FailInVips();
        }
        decoded.reset(coloured);
    }
    return ThumbnailsOfDecoded(decoded.get(),
                               FitThumbnail(picture.width, picture.height, size, dense));
}

}  // namespace raravoz::thumbnails
