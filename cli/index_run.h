// The pages raravoz-index writes once its options are checked: one for each folder named, or
// with -r one for each folder of the tree below it, and what it says about them.
#pragma once

#include <ostream>

#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "cli/index_command.h"
#include "cli/index_options.h"

namespace raravoz {

// Writes the page of each folder of settings in turn (a makePage given is handed each folder
// as it is, -r or not), with -v one line on out for each page written, and each failure one
// line on err; the other folders are still written. words are the arguments the folders came
// from, for the hint after a folder that was meant as a thumbnail size. Returns the exit
// status: 0 when every page was written, 1 when any folder or picture failed.
int WriteIndexPages(const IndexSettings& settings, const CommandLineWords& words,
                    const PageMaker& makePage, std::ostream& out, std::ostream& err,
                    CheckedOutput& output);

}  // namespace raravoz
