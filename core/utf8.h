// The rules of UTF-8 for the whole program: a valid sequence is the shortest form of a Unicode
// scalar value, so overlong forms, surrogates and values past U+10FFFF are all invalid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace raravoz {

// A character read from UTF-8 text: its code point and its length in bytes; length 0 when no
// valid sequence starts there (an invalid byte, or a sequence cut short or empty text).
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character at the start of text. The ranges of the first two bytes are those of the
// table of well-formed sequences: they rule out overlong forms (E0 and F0 with a low second
// byte), surrogates (ED A0 to ED BF) and values past U+10FFFF (F4 90 and up), so no decoded
// value needs checking afterwards.
constexpr Utf8Char DecodeUtf8(std::string_view text) {
    if (text.empty()) return {};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(i);
        if (next < low || next > high) return {};
        low = 0x80;
        high = 0xBF;
        code = (code << 6) | (next & 0x3F);
    }
    return {code, length};
}

// The length of the UTF-8 sequence at the start of text: 1 to 4, or 0 when none starts there.
constexpr std::size_t Utf8SequenceLength(std::string_view text) {
    return DecodeUtf8(text).length;
}

// Hands put the bytes of code's UTF-8 form one by one (a surrogate's code point gets the three
// bytes of its WTF-8 form).
template <typename Put>
constexpr void EncodeUtf8(char32_t code, Put&& put) {
    if (code < 0x80) {
        put(static_cast<unsigned char>(code));
    } else if (code < 0x800) {
        put(static_cast<unsigned char>(0xC0 | (code >> 6)));
        put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        put(static_cast<unsigned char>(0xE0 | (code >> 12)));
        put(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    } else {
        put(static_cast<unsigned char>(0xF0 | (code >> 18)));
        put(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
        put(static_cast<unsigned char>(0x80 | (code & 0x3F)));
    }
}

inline void AppendUtf8(std::string& out, char32_t code) {
    EncodeUtf8(code, [&](unsigned char byte) { out += static_cast<char>(byte); });
}

}  // namespace raravoz
