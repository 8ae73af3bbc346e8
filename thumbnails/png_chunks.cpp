// The chunks of a PNG in memory, moved down over those that are dropped.
#include "thumbnails/png_chunks.h"

#include <cstddef>
#include <cstring>

namespace raravoz::thumbnails {

namespace {

bool Kept(const unsigned char* type) {
    if ((type[0] & 0x20) == 0) return true;  // critical: the decoder needs or refuses it
    for (const char* kept : {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD", "eXIf"}) {
        if (std::memcmp(type, kept, 4) == 0) return true;
    }
    return false;
}

}  // namespace

void DropPngExtras(std::vector<unsigned char>& file) {
    std::size_t at = 8, to = 8;
    while (file.size() - at >= 12) {
        const unsigned char* p = file.data() + at;
        const std::size_t length = static_cast<std::size_t>(p[0]) << 24 |
                                   static_cast<std::size_t>(p[1]) << 16 |
                                   static_cast<std::size_t>(p[2]) << 8 | p[3];
        if (length > file.size() - at - 12) break;
        const std::size_t chunk = 12 + length;
        const bool end = std::memcmp(p + 4, "IEND", 4) == 0;
        if (Kept(p + 4)) {
            if (to != at) std::memmove(file.data() + to, p, chunk);
            to += chunk;
        }
        at += chunk;
        if (end) break;
    }
    if (to == at) return;
    std::memmove(file.data() + to, file.data() + at, file.size() - at);
    file.resize(file.size() - (at - to));
}

}  // namespace raravoz::thumbnails
