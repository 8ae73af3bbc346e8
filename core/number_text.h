// Number text as the page writes it and as a person types it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace raravoz {

// Plain number text: decimal, no spaces, a minus sign directly before a negative value.
std::string PlainNumberText(std::int16_t value);

// Number text with sign place: one space before a value that is not negative.
std::string SignPlaceNumberText(std::int16_t value);
// The same appended to out, without a string of its own (a page has thousands).
void AppendSignPlaceNumberText(std::string& out, std::int16_t value);

// Reads a whole number typed by a person: optional spaces, an optional "+" or "-", one or more
// digits, optional spaces. Gives nothing when the text is anything else or the value lies
// outside [min, max].
std::optional<std::int16_t> ParseNumberText(std::string_view text, std::int16_t min = INT16_MIN,
                                            std::int16_t max = INT16_MAX);

}  // namespace raravoz
