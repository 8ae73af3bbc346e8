// The error of a thumbnail that could not be made: the reason, for a person.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace raravoz::thumbnails {

class ThumbnailError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    ThumbnailError(const std::string& reason, std::uint64_t shownWidth, std::uint64_t shownHeight)
        : std::runtime_error(reason), width(shownWidth), height(shownHeight) {}

    // The picture's size as its header gives it, upright; 0 when no header gave one.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

}  // namespace raravoz::thumbnails
