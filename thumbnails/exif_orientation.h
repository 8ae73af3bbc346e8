// The EXIF orientation of a picture in memory, read without a decoder: from a JPEG's APP1
// segment, a PNG's eXIf chunk or a TIFF's first directory.
#pragma once

#include <cstddef>

#include "thumbnails/picture_header.h"

namespace raravoz::thumbnails {

// 1 to 8 as the picture says, 1 when it says nothing or something else.
int ExifOrientation(PictureFormat format, const unsigned char* data, std::size_t size);

}  // namespace raravoz::thumbnails
