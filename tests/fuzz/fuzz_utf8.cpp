// Fuzz target of the UTF-8 reader: at every position of the input it reads what the
// reference reader of the Unicode standard's table reads, and what the three readers it
// replaced read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "fuzz_support.h"

namespace {

constexpr char32_t kInvalidByte = 0x110000;

std::uint32_t OldHtmlDecode(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    int length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(length);
    return code;
}

char32_t OldNaturalDecode(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t more = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    if (more == 0 || s.size() - i <= more) {
        ++i;
        return lead < 0x80 ? lead : kInvalidByte + lead;
    }
    for (std::size_t k = 1; k <= more; ++k) {
        const unsigned char next = byte(i + k);
        if (next < low || next > high) {
            ++i;
            return kInvalidByte + lead;
        }
        low = 0x80;
        high = 0xBF;
        c = (c << 6) | (next & 0x3F);
    }
    i += more + 1;
    return c;
}

std::size_t OldQuotedLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const auto detail = [&](std::size_t at) {
        return fuzz::Shown(text) + " at " + std::to_string(at);
    };
    for (const fuzz::Char& c : fuzz::ReferenceChars(text)) {
        const raravoz::Utf8Char read = raravoz::DecodeUtf8(text.substr(c.start));
        const bool valid = c.code != 0xFFFD || c.length != 1;
        FUZZ_REQUIRE(read.length == (valid ? c.length : 0), detail(c.start));
        FUZZ_REQUIRE(!valid || read.code == c.code, detail(c.start));
    }
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        const raravoz::Utf8Char read = raravoz::DecodeUtf8(rest);
        FUZZ_REQUIRE(read.length == raravoz::Utf8SequenceLength(rest), detail(i));
        FUZZ_REQUIRE(read.length == OldQuotedLength(rest), detail(i));
        if (i == text.size()) break;
        std::size_t html = i, natural = i;
        const std::uint32_t htmlCode = OldHtmlDecode(text, html);
        const char32_t naturalCode = OldNaturalDecode(text, natural);
        const auto lead = static_cast<unsigned char>(text[i]);
        FUZZ_REQUIRE(html - i == (read.length == 0 ? 1 : read.length), detail(i));
        FUZZ_REQUIRE(natural - i == (read.length == 0 ? 1 : read.length), detail(i));
        FUZZ_REQUIRE(htmlCode == (read.length == 0 ? 0xFFFD : read.code), detail(i));
        FUZZ_REQUIRE(naturalCode == (read.length == 0 ? kInvalidByte + lead : read.code),
                     detail(i));
    }
    return 0;
}
