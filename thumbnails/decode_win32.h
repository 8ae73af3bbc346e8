// The decoders of the Windows build: JPEG through libjpeg-turbo (TurboJPEG, linked statically),
// PNG, GIF, BMP and TIFF through the Windows Imaging Component, each WIC decoder created by its
// class ID from the system's windowscodecs.dll for the format the header reader found, never
// chosen by WIC. Resizing (pixel_resize.h) and orientation are ours, JPEG encoding TurboJPEG's,
// PNG encoding WIC's.
#pragma once

#include <cstddef>
#include <vector>

#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_maker.h"

namespace raravoz::thumbnails {

// A picture's bytes, read into a buffer kept from an earlier picture where one is free
// (decode_win32.cpp says why); the buffer is kept again when this goes.
struct FileBytes {
    explicit FileBytes(std::size_t length);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    std::vector<unsigned char> bytes;
};

// Throws ThumbnailError for a format no decoder of the build reads (WebP, HEIF); sets what a
// WIC decode takes: the whole picture at 4 bytes a pixel, and our copy of it.
void CheckWindowsDecoder(PictureHeader& picture);

// Whether a small JPEG, PNG or GIF that fits the box (MayShowItself) is shown by browsers as it
// is: one frame, in sRGB (no colour profile or an sRGB one), and whole (it decodes without
// error). If so, made is the picture as its own thumbnail.
bool ShowsItself(const std::vector<unsigned char>& file, const PictureHeader& picture,
                 ThumbnailPair& made);

// Both thumbnails of the file, decoded by its format's decoder; a PNG's text and other chunks
// of no use are dropped from file first, a JPEG cut short decoded as far as it goes
// (truncated).
ThumbnailPair ThumbnailsOnWindows(std::vector<unsigned char>& file, const PictureHeader& picture,
                                  int size, bool dense);

}  // namespace raravoz::thumbnails
