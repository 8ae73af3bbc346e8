// Fuzz target of the picture header parser and the JPEG scan count, which read hostile files
// before any decoder does: no input may crash them, read past the file, or give a header
// outside the pixel limit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace raravoz::thumbnails;
    if (size < 1) return 0;
    const int box = 16 + data[0] * 8;
    const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (size > 1 && ::write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) std::abort();
    try {
        const PictureHeader header = ReadPictureHeader(fd, size - 1, box);
        if (header.width == 0 || header.height == 0 || header.width * header.height > kMaxPixels) {
            std::abort();
        }
    } catch (const ThumbnailError&) {
    }
    ::close(fd);
    if (CountJpegScans(data + 1, size - 1) > size) std::abort();
    return 0;
}
