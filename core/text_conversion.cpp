// Windows only: UTF-16 to WTF-8 and back, and text to show.
#include "core/text_conversion.h"

#ifdef _WIN32

#include "core/utf8.h"

namespace raravoz {

namespace {

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character at the start of text under WTF-8: a valid UTF-8 sequence or a surrogate's
// three bytes (ED A0..BF 80..BF); length 0 when neither starts there.
Utf8Char DecodeWtf8(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xED) {
        const auto second = static_cast<unsigned char>(text[1]);
        const auto third = static_cast<unsigned char>(text[2]);
        if (second >= 0xA0 && second <= 0xBF && (third & 0xC0) == 0x80) {
            return {0xD000 | static_cast<char32_t>((second & 0x3F) << 6) | (third & 0x3F), 3};
        }
    }
    return DecodeUtf8(text);
}

void AppendUtf16(std::wstring& wide, char32_t code) {
    if (code >= 0x10000) {
        wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
        wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        wide += static_cast<wchar_t>(code);
    }
}

}  // namespace

std::string Wtf8FromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = wide[i];
        if (IsHighSurrogate(unit) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);  // an unpaired surrogate too
        }
    }
    return out;
}

bool WideFromWtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    wide.reserve(text.size());
    bool afterHigh = false;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeWtf8(text.substr(i));
        if (c.length == 0 || (afterHigh && IsLowSurrogate(c.code))) return false;
        afterHigh = IsHighSurrogate(c.code);
        AppendUtf16(wide, c.code);
        i += c.length;
    }
    return true;
}

std::wstring ShownWide(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = DecodeWtf8(text.substr(i));
        AppendUtf16(wide, c.length == 0 ? 0xFFFD : c.code);
        i += c.length == 0 ? 1 : c.length;
    }
    return wide;
}

}  // namespace raravoz

#endif
