// raravoz-index: parses the command line and writes a page into each folder named.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "core/image_listing.h"
#include "core/page_options.h"
#include "core/page_writer.h"

namespace raravoz {

// The program's name, and what begins each of its lines on standard error.
inline constexpr const char* kIndexProgram = "raravoz-index";
inline constexpr const char* kMessagePrefix = "raravoz-index: ";

// What writes one folder's page; MakePage in the program, a stand-in in tests.
using PageMaker =
    std::function<PageResult(const std::string& folder, const PageOptions&, ImageListing&)>;

// Runs raravoz-index with the given arguments (an empty makePage writes the real pages, with
// their thumbnails, and the trees of -r) and returns its exit status: 0 when every page
// was written, 1 when any folder failed, 2 for a usage error. A makePage given is handed each
// folder named, with or without -r, and nothing else is written.
int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const PageMaker& makePage);

}  // namespace raravoz
