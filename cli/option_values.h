// Checks of the values given to raravoz-index's options, with messages that quote what was typed.
#pragma once

#include <cstdint>
#include <string>

namespace raravoz {

// A value the user gave, in double quotes, its control bytes escaped.
std::string QuotedValue(const std::string& text);

// The whole number that text holds, from min to max; otherwise throws CLI::ValidationError
// "WHAT must be a whole number from MIN to MAX, not "TEXT"".
std::int16_t NumberOption(const std::string& text, const std::string& what, std::int16_t min,
                          std::int16_t max);

}  // namespace raravoz
