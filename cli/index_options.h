// raravoz-index's options: registered with CLI11 as they are typed, then checked and turned
// into the settings of a run.
#pragma once

#include <string>
#include <vector>

#include "cli/option_values.h"
#include "cli/thumbnail_step.h"
#include "core/page_options.h"

namespace CLI {
class App;
}

namespace raravoz {

// The options as typed, filled in by CLI11 while it parses; checked by CheckIndexOptions.
struct IndexArguments {
    std::string columns = "4", border = "0", size, patterns;
    std::string backgroundColor, textColor, backgroundPicture;
    bool noCenter = false, showFilenames = false, verbose = false, recursive = false, watch = false;
    std::vector<std::string> folders;
    std::string thumbnailSize, jobs;
    bool lazy = false;
    PhotoPageWords photo;  // --viewer, --captions, --order, --title
};

// What a run does, from options that were checked.
struct IndexSettings {
    PageOptions page;
    ThumbnailSettings thumbnails;
    std::vector<std::string> folders;  // as typed, at least one
    bool recursive = false;            // -r
    bool verbose = false;              // -v
    bool watch = false;                // -w
};

// Registers -h, --version and every option of raravoz-index (those of thumbnails only in a
// build that makes them) in app, bound to arguments, which must outlive the parse.
void AddIndexOptions(CLI::App& app, IndexArguments& arguments);

// The settings of the options app parsed into arguments. Throws CLI::RequiredError without a
// folder and CLI::ValidationError for a value out of range or of the wrong form, the message
// quoting what was typed.
IndexSettings CheckIndexOptions(const CLI::App& app, const IndexArguments& arguments);

// --help: the usage, every option, and what the exit status says.
std::string IndexHelp(const CLI::App& app);

}  // namespace raravoz
