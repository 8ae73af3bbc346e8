// A PNG held in memory, cut down to what a thumbnail needs before libpng sees it.
#pragma once

#include <vector>

namespace raravoz::thumbnails {

// Removes from the PNG in file every ancillary chunk a thumbnail does not use: text (tEXt,
// zTXt, iTXt), which libpng would inflate and libvips keep beside the pixels, suggested
// palettes, times and the unknown ones. The pixels, palette, transparency, colour (gAMA,
// cHRM, sRGB, iCCP, sBIT), background and Exif stay; bytes past a chunk that does not fit the
// file are left as they are, for the decoder to report.
void DropPngExtras(std::vector<unsigned char>& file);

}  // namespace raravoz::thumbnails
