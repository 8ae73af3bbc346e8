// Checks of the values given to raravoz-index's options, and paths made absolute.
#include "cli/option_values.h"

#include <CLI/CLI.hpp>
#include <filesystem>

#include "core/number_text.h"
#include "core/path_text.h"
#include "core/quoted_name.h"

#ifdef _WIN32
#include "core/windows_paths.h"
#endif

namespace raravoz {

std::string QuotedValue(const std::string& text) {
    const std::string quoted = QuotedName(text);
    return quoted.starts_with('"') ? quoted : '"' + quoted + '"';
}

std::int16_t NumberOption(const std::string& text, const std::string& what, std::int16_t min,
                          std::int16_t max) {
    if (const auto value = ParseNumberText(text, min, max)) return *value;
    throw CLI::ValidationError(what + " must be a whole number from " + std::to_string(min) +
                               " to " + std::to_string(max) + ", not " + QuotedValue(text));
}

std::string AbsolutePath(const std::string& path) {
#ifdef _WIN32
    return FullPathText(path);
#else
    return TextFromPath(std::filesystem::absolute(PathFromText(path)).lexically_normal());
#endif
}

}  // namespace raravoz
