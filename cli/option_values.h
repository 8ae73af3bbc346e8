// Checks of the values given to raravoz-index's options, with messages that quote what was typed,
// and the absolute form of a path typed.
#pragma once

#include <cstdint>
#include <string>

#include "core/page_options.h"

namespace CLI {
class App;
}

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

// The photo page's options as typed: --viewer, --captions, --order name|date, --title TEXT.
struct PhotoPageWords {
    bool viewer = false;
    bool captions = false;
    std::string order;
    std::string title;
};

// Registers the photo page's options in app, their values going into words.
void AddPhotoPageOptions(CLI::App& app, PhotoPageWords& words);

// Puts the parsed words into options; throws CLI::ValidationError for an order other than
// "name" or "date" and for an empty title.
void ApplyPhotoPageOptions(const CLI::App& app, const PhotoPageWords& words, PageOptions& options);

}  // namespace raravoz
