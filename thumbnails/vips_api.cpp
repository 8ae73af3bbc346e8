// Loads libvips, TurboJPEG and libjpeg with dlopen and starts libvips once.
#include "thumbnails/vips_api.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "thumbnails/thumbnail_error.h"

namespace raravoz::thumbnails {

namespace {

// library names the library in messages: "libvips", "TurboJPEG" or "libjpeg".
void* OpenLibrary(const char* soname, const char* library) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw ThumbnailError(std::string(library) +
                             " cannot be loaded: " + (why != nullptr ? why : soname));
    }
    return handle;
}

template <typename Function>
void Resolve(void* handle, const char* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) {
        throw ThumbnailError(std::string(library) + " cannot be loaded: it lacks " + name);
    }
}

void EndVips();

VipsApi Load() {
    VipsApi api;
    // The libraries stay loaded for the rest of the run: libvips cannot be shut down and
    // started again.
    void* vips = OpenLibrary(RARAVOZ_VIPS_SONAME, "libvips");
    void* turbojpeg = OpenLibrary(RARAVOZ_TURBOJPEG_SONAME, "TurboJPEG");
    // libjpeg is libvips' own; its encoder is called directly for JPEG thumbnails.
    void* jpeg = OpenLibrary(RARAVOZ_JPEG_SONAME, "libjpeg");
#define RARAVOZ_RESOLVE_VIPS(name) Resolve(vips, "libvips", #name, api.name);
#define RARAVOZ_RESOLVE_TURBOJPEG(name) Resolve(turbojpeg, "TurboJPEG", #name, api.name);
#define RARAVOZ_RESOLVE_JPEG(name) Resolve(jpeg, "libjpeg", #name, api.name);
    RARAVOZ_VIPS_FUNCTIONS(RARAVOZ_RESOLVE_VIPS)
    RARAVOZ_TURBOJPEG_FUNCTIONS(RARAVOZ_RESOLVE_TURBOJPEG)
    RARAVOZ_JPEG_FUNCTIONS(RARAVOZ_RESOLVE_JPEG)
#undef RARAVOZ_RESOLVE_VIPS
#undef RARAVOZ_RESOLVE_TURBOJPEG
#undef RARAVOZ_RESOLVE_JPEG

    // libvips' warnings would reach the terminal raw; a picture's failure is reported by its
    // caller instead.
    api.g_log_set_handler(
        "VIPS",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                    G_LOG_LEVEL_DEBUG),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    if (api.vips_init("raravoz-index") != 0) {
        throw ThumbnailError(std::string("libvips cannot be started: ") + api.vips_error_buffer());
    }
    // Our own workers each run one picture at a time; libvips adds no threads of its own, and
    // keeps no cache of decoded pictures, so memory stays bounded by the number of workers.
    api.vips_concurrency_set(1);
    api.vips_cache_set_max(0);
    api.vips_cache_set_max_mem(0);
    api.vips_cache_set_max_files(0);
    // Only the loaders of formats a page can show are reachable, whatever a file holds: those
    // libvips marks untrusted (ImageMagick, SVG, PDF...) and every other one are blocked.
    api.vips_block_untrusted_set(TRUE);
    api.vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader :
         {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
          "VipsForeignLoadWebp", "VipsForeignLoadHeif", "VipsForeignLoadTiff"}) {
        api.vips_operation_block_set(loader, FALSE);
    }
    // liborc, which libvips uses for its vector code, frees compiled code unsafely when many
    // threads run operations at once (crashes in orc_code_free); the plain C paths are safe and,
    // on pictures already shrunk while decoding, about as fast.
    api.vips_vector_set_enabled(FALSE);
    // libvips' idle worker threads are ended at exit, before the process's own clean-up.
    std::atexit(EndVips);
    return api;
}

std::once_flag once;
VipsApi api;
std::string failure;
std::atomic<bool> started{false};

}  // namespace

const VipsApi& Vips() {
    std::call_once(once, [] {
        try {
            api = Load();
            started = true;
        } catch (const ThumbnailError& e) {
            failure = e.what();
        }
    });
    if (!failure.empty()) throw ThumbnailError(failure);
    return api;
}

namespace {

void EndVips() {
    api.vips_shutdown();
}

}  // namespace

void EndThumbnailThread() {
    if (started) api.vips_thread_shutdown();
}

}  // namespace raravoz::thumbnails
