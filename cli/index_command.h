#pragma once

#include <ostream>

namespace raravoz {

// Runs raravoz-index with the given arguments and returns its exit status: 0 when every page
// was written, 1 when any folder failed, 2 for a usage error.
int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace raravoz
