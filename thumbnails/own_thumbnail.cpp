#include "thumbnails/own_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "thumbnails/thumbnail_maker.h"

namespace raravoz::thumbnails {

bool MayShowItself(const PictureHeader& picture, std::uint64_t length, int box) {
    return length <= kMaxOwnThumbnailBytes &&
           std::max(picture.width, picture.height) <= static_cast<std::uint64_t>(box) &&
           !picture.cmyk && !picture.truncated && picture.orientation <= 1 &&
           (picture.format == PictureFormat::Jpeg || picture.format == PictureFormat::Png ||
            picture.format == PictureFormat::Gif || picture.format == PictureFormat::Webp);
}

bool PngIsWhole(const std::vector<unsigned char>& file, bool* animated) {
    for (std::size_t at = 8; file.size() - at >= 12;) {
        const std::size_t length = static_cast<std::size_t>(file[at]) << 24 |
                                   static_cast<std::size_t>(file[at + 1]) << 16 |
                                   static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) return true;
        if (animated != nullptr && std::memcmp(file.data() + at + 4, "acTL", 4) == 0) {
            *animated = true;
        }
        if (length > file.size() - at - 12) return false;
        at += 12 + length;
    }
    return false;
}

bool IsSrgbProfile(const unsigned char* profile, std::size_t length) {
    const auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(profile[at]) << 24 |
               static_cast<std::uint32_t>(profile[at + 1]) << 16 |
               static_cast<std::uint32_t>(profile[at + 2]) << 8 | profile[at + 3];
    };
    if (length < 132) return false;
    const std::uint32_t tags = be32(128);
    for (std::uint32_t i = 0; i < tags && 132 + 12 * (std::size_t{i} + 1) <= length; ++i) {
        const std::size_t entry = 132 + 12 * std::size_t{i};
        if (std::memcmp(profile + entry, "desc", 4) != 0) continue;
        const std::size_t at = be32(entry + 4), size = be32(entry + 8);
        if (at > length || size > length - at) return false;
        const std::string_view text(reinterpret_cast<const char*>(profile) + at, size);
        return text.find("sRGB") != std::string_view::npos ||
               text.find(std::string_view("s\0R\0G\0B", 7)) != std::string_view::npos;
    }
    return false;
}

std::vector<unsigned char> JpegProfile(const std::vector<unsigned char>& file) {
    // Each marker: FF E2, its length, "ICC_PROFILE\0", its number and the count, the bytes.
    constexpr std::string_view kTag("ICC_PROFILE\0", 12);
    std::vector<std::vector<unsigned char>> parts;
    for (std::size_t at = 2; at + 4 <= file.size() && file[at] == 0xFF;) {
        const unsigned marker = file[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;  // the scans begin: no more headers
        const std::size_t length = static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        if (length < 2 || at + 2 + length > file.size()) break;
        const unsigned char* body = file.data() + at + 4;
        if (marker == 0xE2 && length >= 2 + kTag.size() + 2 &&
            std::memcmp(body, kTag.data(), kTag.size()) == 0) {
            const std::size_t number = body[kTag.size()];
            if (number >= 1) {
                if (parts.size() < number) parts.resize(number);
                parts[number - 1].assign(body + kTag.size() + 2, file.data() + at + 2 + length);
            }
        }
        at += 2 + length;
    }
    std::vector<unsigned char> profile;
    for (const auto& part : parts) profile.insert(profile.end(), part.begin(), part.end());
    return profile;
}

}  // namespace raravoz::thumbnails
