// The libvips, TurboJPEG and libjpeg functions the thumbnails use, loaded on first use so that a
// run with nothing to make never pays for starting them.
#pragma once

#include <turbojpeg.h>
#include <vips/vips.h>

// After stdio.h (through vips.h), which it needs.
#include <jpeglib.h>

// After vips.h, which it needs.
#include <vips/vector.h>

#include <string>

namespace raravoz::thumbnails {

#define RARAVOZ_VIPS_FUNCTIONS(X)    \
    X(vips_init)                     \
    X(vips_shutdown)                 \
    X(vips_concurrency_set)          \
    X(vips_cache_set_max)            \
    X(vips_cache_set_max_mem)        \
    X(vips_cache_set_max_files)      \
    X(vips_vector_set_enabled)       \
    X(vips_error_buffer)             \
    X(vips_error_clear)              \
    X(vips_thread_shutdown)          \
    X(vips_block_untrusted_set)      \
    X(vips_operation_block_set)      \
    X(vips_foreign_find_load_source) \
    X(vips_source_new_from_memory)   \
    X(vips_image_new_from_memory)    \
    X(vips_image_new_from_buffer)    \
    X(vips_image_get_width)          \
    X(vips_image_get_height)         \
    X(vips_image_get_bands)          \
    X(vips_image_get_format)         \
    X(vips_image_get_interpretation) \
    X(vips_image_get_orientation)    \
    X(vips_image_get_n_pages)        \
    X(vips_image_get_typeof)         \
    X(vips_image_get_blob)           \
    X(vips_image_set_blob_copy)      \
    X(vips_image_set_int)            \
    X(vips_image_remove)             \
    X(vips_image_hasalpha)           \
    X(vips_thumbnail_source)         \
    X(vips_thumbnail_image)          \
    X(vips_resize)                   \
    X(vips_image_copy_memory)        \
    X(vips_region_new)               \
    X(vips_region_prepare)           \
    X(vips_colourspace)              \
    X(vips_cast)                     \
    X(vips_copy)                     \
    X(vips_jpegsave_buffer)          \
    X(vips_pngsave_buffer)           \
    X(g_object_unref)                \
    X(g_free)                        \
    X(g_log_set_handler)

#define RARAVOZ_TURBOJPEG_FUNCTIONS(X) \
    X(tjInitDecompress)                \
    X(tjDecompressHeader3)             \
    X(tjDecompress2)                   \
    X(tjDestroy)                       \
    X(tjGetErrorStr2)                  \
    X(tjGetErrorCode)                  \
    X(tjGetScalingFactors)

#define RARAVOZ_JPEG_FUNCTIONS(X) \
    X(jpeg_std_error)             \
    X(jpeg_CreateCompress)        \
    X(jpeg_set_defaults)          \
    X(jpeg_set_quality)           \
    X(jpeg_mem_dest)              \
    X(jpeg_start_compress)        \
    X(jpeg_write_scanlines)       \
    X(jpeg_finish_compress)       \
    X(jpeg_destroy_compress)

#define RARAVOZ_DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;

struct VipsApi {
    RARAVOZ_VIPS_FUNCTIONS(RARAVOZ_DECLARE_FUNCTION)
    RARAVOZ_TURBOJPEG_FUNCTIONS(RARAVOZ_DECLARE_FUNCTION)
    RARAVOZ_JPEG_FUNCTIONS(RARAVOZ_DECLARE_FUNCTION)
};

#undef RARAVOZ_DECLARE_FUNCTION

// The loaded functions, with libvips started (vips_init, no operation cache, one thread per
// operation: the caller runs its own workers; no loader but those of JPEG, PNG, GIF, WebP,
// HEIF/AVIF and TIFF). Loads them on the first call and is safe to call
// from several threads. Throws ThumbnailError when the libraries cannot be loaded or started.
const VipsApi& Vips();

// Frees what libvips keeps for the calling thread, when libvips was started; call it before a
// worker thread ends.
void EndThumbnailThread();

}  // namespace raravoz::thumbnails
