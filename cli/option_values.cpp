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
    // A result that already opens with a quote is kept, so it gets no second pair.
    return quoted.starts_with('"') ? quoted : '"' + quoted + '"';
}

std::int16_t NumberOption(const std::string& text, const std::string& what, std::int16_t min,
                          std::int16_t max) {
    // Text that is no number and a number out of range end in the same message: 8 for 16 to 2048
    // is refused just as abc is.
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

void AddPhotoPageOptions(CLI::App& app, PhotoPageWords& words) {
    app.add_flag("--viewer", words.viewer,
                 "open a picture larger inside the page, with the arrow keys, buttons and swipes")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--captions", words.captions,
                 "write under each picture its date taken and its description")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--order", words.order,
                   "the pictures by name (the default) or by date taken, oldest first")
        ->option_text("name|date");
    app.add_option("--title", words.title,
                   "the page says \"Imagelist for TEXT\" instead of the folder's path")
        ->option_text("TEXT");
}

void ApplyPhotoPageOptions(const CLI::App& app, const PhotoPageWords& words, PageOptions& options) {
    options.bViewer = words.viewer ? kTrue : kFalse;
    options.bCaptions = words.captions ? kTrue : kFalse;
    if (app.count("--order") > 0) {
        if (words.order == "date") {
            options.order = PictureOrder::kDate;
        } else if (words.order != "name") {
            throw CLI::ValidationError("The order must be \"name\" or \"date\", not " +
                                       QuotedValue(words.order));
        }
    }
    if (app.count("--title") > 0) {
        if (words.title.empty()) throw CLI::ValidationError("The title must not be empty");
        options.sTitle = words.title;
    }
}

}  // namespace raravoz
