// What the fuzz targets share: failing a property with a readable message, splitting the input
// into pieces, and a reference reader of UTF-8 characters written apart from the core's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Bytes as C-style quoted text, so a failure message shows the input exactly.
inline std::string Shown(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown + '"';
}

[[noreturn]] inline void Fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "\n==== property failed: %s\n%s\n", property, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Aborts with the property and the detail (a string) when the condition does not hold.
#define FUZZ_REQUIRE(condition, detail)                                  \
    do {                                                                 \
        if (!(condition)) ::fuzz::Fail(#condition, std::string(detail)); \
    } while (0)

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte; at most limit pieces, the last one holding the rest.
inline std::vector<std::string> SplitAtNul(std::string_view input, std::size_t limit) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (pieces.size() + 1 < limit) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) break;
        pieces.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    pieces.emplace_back(input.substr(start));
    return pieces;
}

// One character of a text: its first byte, its length in bytes and its code point. A byte
// that starts no well-formed UTF-8 sequence is a character of its own, with code U+FFFD.
struct Char {
    std::size_t start = 0;
    std::size_t length = 0;
    std::uint32_t code = 0;
};

// The characters of a text, read with the table of well-formed UTF-8 byte sequences of the
// Unicode standard (table 3-7), which rules out overlong forms, surrogates and values past
// U+10FFFF by the ranges of the first two bytes.
inline std::vector<Char> ReferenceChars(std::string_view text) {
    struct Form {
        unsigned char firstLow, firstHigh, secondLow, secondHigh;
        std::size_t length;
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::vector<Char> chars;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char first = at(i);
        Char c{i, 1, first < 0x80 ? first : 0xFFFDu};
        for (const Form& form : kForms) {
            if (first < form.firstLow || first > form.firstHigh) continue;
            if (i + form.length > text.size()) break;
            bool wellFormed = at(i + 1) >= form.secondLow && at(i + 1) <= form.secondHigh;
            for (std::size_t k = 2; k < form.length; ++k) {
                wellFormed = wellFormed && at(i + k) >= 0x80 && at(i + k) <= 0xBF;
            }
            if (!wellFormed) break;
            c.length = form.length;
            c.code = first & (0x7Fu >> form.length);
            for (std::size_t k = 1; k < form.length; ++k)
                c.code = (c.code << 6) | (at(i + k) & 0x3F);
            break;
        }
        chars.push_back(c);
        i += c.length;
    }
    return chars;
}

}  // namespace fuzz
