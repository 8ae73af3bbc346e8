// The error of a thumbnail that could not be made: the reason, for a person.
#pragma once

#include <stdexcept>
#include <string>

namespace raravoz::thumbnails {

class ThumbnailError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace raravoz::thumbnails
