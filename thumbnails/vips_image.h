// Owners of libvips' objects, and the failure whose reason is libvips' error buffer.
#pragma once

#include <memory>
#include <string>

#include "thumbnails/thumbnail_error.h"
#include "thumbnails/vips_api.h"

namespace raravoz::thumbnails {

struct Unref {
    void operator()(void* object) const { Vips().g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, Unref>;
using Source = std::unique_ptr<VipsSource, Unref>;
using Region = std::unique_ptr<VipsRegion, Unref>;

[[noreturn]] inline void Fail(const std::string& reason) {
    throw ThumbnailError(reason);
}

// A failure whose reason is libvips' error buffer, which is the whole process's: while other
// threads' pictures are in libvips too, it may hold their messages, or have been cleared by
// them (see RunInErrorGate).
class VipsFailure : public ThumbnailError {
  public:
    using ThumbnailError::ThumbnailError;
};

// Throws VipsFailure with a short sentence from libvips' errors, which it clears.
[[noreturn]] void FailInVips();

}  // namespace raravoz::thumbnails
