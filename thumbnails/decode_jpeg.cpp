// JPEG through TurboJPEG's scaled decoding: a picture of 4000x3000 for a box of 160 decodes at
// an eighth of its size, most of the work saved before any pixel is made.
#include <memory>
#include <string>
#include <utility>

#include "thumbnails/picture_decoders.h"
#include "thumbnails/thumbnail_resize.h"
#include "thumbnails/turbojpeg_scale.h"

namespace raravoz::thumbnails {

namespace {

struct DestroyDecoder {
    void operator()(void* handle) const { Vips().tjDestroy(handle); }
};

}  // namespace

bool ThumbnailOfJpeg(const std::vector<unsigned char>& file, const PictureHeader& picture, int size,
                     bool dense, ThumbnailPair& made) {
    const VipsApi& vips = Vips();
    // An upright picture without a colour profile (most camera photos) needs nothing of libvips:
    // its header is not read there. Any other has libvips read its orientation and profile.
    const bool plain = picture.orientation <= 1 && !picture.profile && !picture.exifUnread;
    Image header;
    if (!plain) {
        header.reset(vips.vips_image_new_from_buffer(file.data(), file.size(), "", "access",
                                                     VIPS_ACCESS_SEQUENTIAL, nullptr));
        if (!header) FailInVips();
    }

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

    // The decode covers the largest thumbnail, in the stored picture's orientation.
    const int orientation = plain ? 1 : vips.vips_image_get_orientation(header.get());
    const ThumbnailSize want =
        SizeOfThumbnails(picture.width, picture.height, orientation, size, dense);
    int wantWidth = want.denseWidth != 0 ? want.denseWidth : want.width;
    int wantHeight = want.denseWidth != 0 ? want.denseHeight : want.height;
    if (orientation >= 5) std::swap(wantWidth, wantHeight);
    int count = 0;
    const tjscalingfactor* factors = vips.tjGetScalingFactors(&count);
    const tjscalingfactor best =
        CoveringScale(factors, count, width, height, wantWidth, wantHeight);
    const bool grey = colorspace == TJCS_GRAY;
    Pixels decoded;
    decoded.width = TJSCALED(width, best);
    decoded.height = TJSCALED(height, best);
    decoded.bands = grey ? 1 : 3;
    decoded.data.resize(static_cast<std::size_t>(decoded.width) * decoded.height * decoded.bands);
    // Without TJFLAG_STOPONWARNING a picture cut short decodes as far as its data goes, the
    // rest grey, and gives a warning.
    bool truncated = picture.truncated;
    if (vips.tjDecompress2(decoder.get(), file.data(), file.size(), decoded.data.data(),
                           decoded.width, 0, decoded.height, grey ? TJPF_GRAY : TJPF_RGB,
                           TJFLAG_FASTDCT | TJFLAG_LIMITSCANS) != 0) {
        const char* message = vips.tjGetErrorStr2(decoder.get());
        if (vips.tjGetErrorCode(decoder.get()) != TJERR_WARNING) {
            Fail(IsTruncation(message) ? std::string("it is truncated") : std::string(message));
        }
        truncated = truncated || IsTruncation(message);
    }

    if (plain) {
        made = ThumbnailsOfPixels(decoded, want);
        made.truncated = truncated;
        return true;
    }
    Image image(vips.vips_image_new_from_memory(decoded.data.data(), decoded.data.size(),
                                                decoded.width, decoded.height, decoded.bands,
                                                VIPS_FORMAT_UCHAR));
    if (!image) FailInVips();
    vips.vips_image_set_int(image.get(), VIPS_META_ORIENTATION,
                            vips.vips_image_get_orientation(header.get()));
    if (vips.vips_image_get_typeof(header.get(), VIPS_META_ICC_NAME) != 0) {
        const void* profile = nullptr;
        std::size_t length = 0;
        if (vips.vips_image_get_blob(header.get(), VIPS_META_ICC_NAME, &profile, &length) == 0) {
            vips.vips_image_set_blob_copy(image.get(), VIPS_META_ICC_NAME, profile, length);
        }
    }
    // The thumbnails are encoded while the decoded pixels they are drawn from are still alive.
    made = ThumbnailsOfDecoded(image.get(), want);
    made.truncated = truncated;
    return true;
}

}  // namespace raravoz::thumbnails
