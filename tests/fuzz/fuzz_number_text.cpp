// Fuzz target of the number and colour text readers of the options dialog and the command line:
// they accept and give what small independent readers accept and give.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/number_text.h"
#include "core/page_options.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;

// Optional spaces, an optional sign, one or more digits, optional spaces, and a value from
// min to max. The digits are compared as text, so no length of them can overflow.
std::optional<long> ReferenceNumber(std::string_view text, long min, long max) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view body = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool negative = body[0] == '-';
    if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
    if (body.empty() || body.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    body.remove_prefix(std::min(body.find_first_not_of('0'), body.size()));
    if (body.size() > 6) return std::nullopt;  // a million or more: outside every range
    const long magnitude = body.empty() ? 0 : std::stol(std::string(body));
    const long value = negative ? -magnitude : magnitude;
    if (value < min || value > max) return std::nullopt;
    return value;
}

bool IsHexDigit(char c) {
    return std::strchr("0123456789abcdefABCDEF", c) != nullptr && c != '\0';
}

std::string ReferenceColorFromHex(std::string_view text) {
    if (text.size() != 6) return {};
    std::string color;
    for (const char c : text) {
        if (!IsHexDigit(c)) return {};
        color += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 32) : c;
    }
    return color;
}

bool ReferenceIsColorText(std::string_view text) {
    if (text == "default") return true;
    return text.size() == 6 && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

void CheckNumber(std::string_view text, std::optional<std::int16_t> got, long min, long max) {
    const std::optional<long> expected = ReferenceNumber(text, min, max);
    const auto detail = [&] {
        return Shown(text) + " in [" + std::to_string(min) + ", " + std::to_string(max) +
               "] gives " + (got ? std::to_string(*got) : "nothing") + ", expected " +
               (expected ? std::to_string(*expected) : "nothing");
    };
    FUZZ_REQUIRE(got.has_value() == expected.has_value(), detail());
    if (!got) return;
    FUZZ_REQUIRE(*got == *expected, detail());
    // The page's two ways of writing a number read back as the same number.
    FUZZ_REQUIRE(raravoz::ParseNumberText(raravoz::PlainNumberText(*got)) == got, detail());
    FUZZ_REQUIRE(raravoz::ParseNumberText(raravoz::SignPlaceNumberText(*got)) == got, detail());
}

}  // namespace

// The whole input is number text and colour text. Its first four bytes also give a range
// (two little-endian 16-bit numbers) for the text that follows them, and a colour in the
// platform layout.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::AsText(data, size));

    CheckNumber(text, raravoz::ParseNumberText(text), INT16_MIN, INT16_MAX);
    if (size >= 4) {
        const auto min = static_cast<std::int16_t>(data[0] | (data[1] << 8));
        const auto max = static_cast<std::int16_t>(data[2] | (data[3] << 8));
        const std::string_view rest = std::string_view(text).substr(4);
        CheckNumber(rest, raravoz::ParseNumberText(rest, min, max), min, max);

        const std::uint32_t bgr = static_cast<std::uint32_t>(data[0]) |
                                  (static_cast<std::uint32_t>(data[1]) << 8) |
                                  (static_cast<std::uint32_t>(data[2]) << 16) |
                                  (static_cast<std::uint32_t>(data[3]) << 24);
        char expected[7];
        std::snprintf(expected, sizeof expected, "%02X%02X%02X", data[0], data[1], data[2]);
        const std::string color = raravoz::ColorTextFromBgr(bgr);
        FUZZ_REQUIRE(color == expected, "colour " + std::to_string(bgr) + " gives " + Shown(color));
    }

    const std::string color = raravoz::ColorTextFromHex(text);
    FUZZ_REQUIRE(color == ReferenceColorFromHex(text),
                 "colour text of " + Shown(text) + " is " + Shown(color));
    FUZZ_REQUIRE(color.empty() || raravoz::IsColorText(color), "colour text " + Shown(color));
    FUZZ_REQUIRE(raravoz::IsColorText(text) == ReferenceIsColorText(text),
                 "whether " + Shown(text) + " is colour text");
    return 0;
}
