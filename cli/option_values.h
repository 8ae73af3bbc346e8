// Checks of the values given to raravoz-index's options, with messages that quote what was typed,
// and the absolute form of a path typed.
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

// The path made absolute against the current folder, "." and ".." removed lexically; links
// are not resolved, so the page shows the path as the user named it. On Windows it is what
// Windows itself makes of the path, UNC and "\\?\" paths included.
std::string AbsolutePath(const std::string& path);

}  // namespace raravoz
