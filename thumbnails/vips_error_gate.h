// The gate that gives a picture failing in libvips its own message: libvips keeps one error
// buffer for the whole process.
#pragma once

#include <functional>

#include "thumbnails/thumbnail_maker.h"

namespace raravoz::thumbnails {

// Runs make while other pictures are in libvips too; when it fails there (VipsFailure) within
// a second, runs it again alone, when no other picture is in libvips, so that the message it
// fails with is its own. A slower failure is passed on as it is: the others would wait as long.
ThumbnailPair RunInErrorGate(const std::function<ThumbnailPair()>& make);

}  // namespace raravoz::thumbnails
