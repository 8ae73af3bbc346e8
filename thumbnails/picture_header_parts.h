// What the readers of picture headers share (picture_header.cpp, and the ISO media files of
// HEIF and AVIF in picture_header_heif.cpp): a window on the file, the numbers of its bytes and
// the checks of a picture's size. Internal to the thumbnails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "thumbnails/picture_file.h"
#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_size.h"

namespace raravoz::thumbnails::header_parts {

[[noreturn]] inline void Fail(const std::string& reason) {
    throw ThumbnailError(reason);
}

[[noreturn]] inline void Damaged(const char* format) {
    Fail(std::string("its ") + format + " header is damaged");
}

// Bytes of a file read at their offsets through a window, so that headers are parsed without
// reading the whole file.
class FileWindow {
  public:
    FileWindow(NativeFile fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // n bytes (at most kWindow) at offset, or nullptr past the end; valid until the next call.
    const unsigned char* At(std::uint64_t offset, std::size_t n) {
        if (offset > size_ || n > size_ - offset) return nullptr;
        if (offset >= start_ && offset + n <= start_ + buffer_.size()) {
            return buffer_.data() + (offset - start_);
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(n, kWindow), size_ - offset));
        buffer_.resize(want);
        ReadExactlyAt(fd_, offset, buffer_.data(), want);
        start_ = offset;
        return buffer_.data();
    }
    std::uint64_t size() const { return size_; }

  private:
    static constexpr std::size_t kWindow = 65536;
    NativeFile fd_;
    std::uint64_t size_;
    std::uint64_t start_ = 0;
    std::vector<unsigned char> buffer_;
};

inline std::uint32_t Be16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
inline std::uint32_t Be32(const unsigned char* p) {
    return Be16(p) << 16 | Be16(p + 2);
}
inline std::uint32_t Le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}
inline std::uint32_t Le32(const unsigned char* p) {
    return Le16(p + 2) << 16 | Le16(p);
}

inline std::uint64_t DivUp(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

inline void CheckPixels(std::uint64_t width, std::uint64_t height, int orientation = 1) {
    if (width == 0 || height == 0) Fail("its header gives it no pixels");
    if (width * height > kMaxPixels) {
        std::uint64_t shownWidth = width, shownHeight = height;
        Upright(shownWidth, shownHeight, orientation);
        throw ThumbnailError("it has " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels; thumbnails are made of pictures of at most " +
                                 std::to_string(kMaxPixels) + " pixels",
                             shownWidth, shownHeight);
    }
}

// The largest picture size (ispe) in a HEIF file's item properties, checked against the AV1
// data of an AVIF file.
PictureHeader Heif(FileWindow& file);

}  // namespace raravoz::thumbnails::header_parts
