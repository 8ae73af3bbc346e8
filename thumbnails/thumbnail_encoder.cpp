// Thumbnails encoded: the JPEG of an 8-bit picture by libjpeg's encoder on the calling thread,
// anything else by libvips' savers.
#include "thumbnails/thumbnail_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <memory>

namespace raravoz::thumbnails {

namespace {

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
// The rows it reads: computed through region, or (region null) held in pixels, line bytes each.
struct JpegRows {
    VipsRegion* region = nullptr;
    const unsigned char* pixels = nullptr;
    std::size_t line = 0;
};

bool CompressJpeg(const JpegRows& source, int width, int height, int bands, JpegFailure* failure,
                  unsigned char** bytes, unsigned long* length) {
    VipsRegion* const region = source.region;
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
        if (region != nullptr && vips.vips_region_prepare(region, &strip) != 0) {
            vips.jpeg_destroy_compress(&info);
            return false;
        }
        for (int y = 0; y < strip.height; y += kRowsAtOnce) {
            const int count = std::min(kRowsAtOnce, strip.height - y);
            for (int i = 0; i < count; ++i) {
                const int row = top + y + i;
                // VIPS_REGION_ADDR for one byte a sample, without libvips' function it calls.
                // libjpeg only reads the rows it is given.
                pointers[i] = region == nullptr
                                  ? const_cast<unsigned char*>(source.pixels) + source.line * row
                                  : region->data +
                                        static_cast<std::ptrdiff_t>(row - region->valid.top) *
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

// thumbnail's JPEG bytes from the rows, at its size; throws the failure's reason.
void Compress(const JpegRows& rows, Thumbnail& thumbnail, int bands) {
    const auto failure = std::make_unique<JpegFailure>();
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    const bool done = CompressJpeg(rows, thumbnail.width, thumbnail.height, bands, failure.get(),
                                   &bytes, &length);
    if (done) thumbnail.bytes.assign(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    if (!done && failure->message[0] != '\0') Fail(failure->message);
    if (!done) FailInVips();
}

}  // namespace

Thumbnail EncodePixels(const unsigned char* pixels, int width, int height, int bands) {
    Thumbnail thumbnail;
    thumbnail.width = width;
    thumbnail.height = height;
    JpegRows rows;
    rows.pixels = pixels;
    rows.line = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
    Compress(rows, thumbnail, bands);
    return thumbnail;
}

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
        JpegRows rows;
        rows.region = region.get();
        Compress(rows, thumbnail, bands);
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

}  // namespace raravoz::thumbnails
