// The record of page settings, its defaults and colour text.
#pragma once

#include <cstdint>
#include <string>

namespace raravoz {

// Flags hold -1 for true and 0 for false; readers take any non-zero value as true.
inline constexpr std::int16_t kTrue = -1;
inline constexpr std::int16_t kFalse = 0;

// The order of a page's pictures: by name (as listed), or by date taken.
enum class PictureOrder : std::int16_t { kName, kDate };

// The one record of settings that shape the index page. A fresh record holds the defaults.
// Texts hold the platform's narrow encoding of names (UTF-8 on Windows, the raw bytes on POSIX).
struct PageOptions {
    std::int16_t bSpecifySize = kFalse;
    std::int16_t nImageHeight = 100;
    std::int16_t nImageWidth = 100;
    std::string sFilePattern = "*.gif;*.jpg;*.jpeg;*.bmp";
    std::string sBackColor = "default";
    std::string sTextColor = "default";
    std::string sBackPicture;
    std::int16_t nColumns = 4;
    std::int16_t nBorder = 0;
    std::int16_t bCenterTable = kTrue;
    std::string sPageFileName = "raravoz.htm";
    std::int16_t bShowFilenames = kFalse;
    // Photo pages: the larger view, captions, the order and a title of one's own; the defaults
    // leave the page as without them.
    std::int16_t bViewer = kFalse;
    std::int16_t bCaptions = kFalse;
    PictureOrder order = PictureOrder::kName;
    std::string sTitle;  // shown in place of the folder's path; empty: the path

    bool operator==(const PageOptions&) const = default;
};

// Gives every field of the record its default.
void SetDefaults(PageOptions& options);

// Colour text: the word "default" or six upper-case hex digits RRGGBB.
inline constexpr const char* kDefaultColor = "default";
bool IsColorText(const std::string& text);

// Colour text of a colour in the platform layout: red in the lowest byte, green in the next,
// blue in the third; the top byte is ignored.
std::string ColorTextFromBgr(std::uint32_t bgr);

// Six hex digits in either case become colour text; anything else gives an empty string.
std::string ColorTextFromHex(const std::string& hex);

}  // namespace raravoz
