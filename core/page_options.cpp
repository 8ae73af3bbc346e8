// The record of page settings, its defaults and colour text.
#include "core/page_options.h"

namespace raravoz {

// Resets the settings record and checks or builds colour text; both converters emit upper-case
// digits, the only hex form IsColorText accepts.
void SetDefaults(PageOptions& options) {
    options = PageOptions{};
}

namespace {
bool IsUpperHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}
}  // namespace

bool IsColorText(const std::string& text) {
    // Tested before the length, since "default" has seven characters.
    if (text == kDefaultColor) return true;
    if (text.size() != 6) return false;
    for (char c : text) {
        if (!IsUpperHexDigit(c)) return false;
    }
    return true;
}

std::string ColorTextFromBgr(std::uint32_t bgr) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint32_t red = bgr & 0xFFu;
    const std::uint32_t green = (bgr >> 8) & 0xFFu;
    const std::uint32_t blue = (bgr >> 16) & 0xFFu;
    // Swaps the outer bytes: bgr 0x00332211 gives rgb 0x112233, so the text is "112233".
    const std::uint32_t rgb = (red << 16) | (green << 8) | blue;
    std::string text(6, '0');
    // Fills from the last digit, lowest four bits first, so leading zeros stay.
    for (int i = 5, shift = 0; i >= 0; --i, shift += 4) {
        text[static_cast<std::size_t>(i)] = kDigits[(rgb >> shift) & 0xFu];
    }
    return text;
}

std::string ColorTextFromHex(const std::string& hex) {
    if (hex.size() != 6) return {};
    std::string text;
    for (char c : hex) {
        // Raised before the check, which refuses small letters: "ff80a0" becomes "FF80A0".
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
        if (!IsUpperHexDigit(c)) return {};
        text += c;
    }
    return text;
}

}  // namespace raravoz
