// Runs raravoz-index in process, as the tests of the command line do, and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/index_command.h"

namespace raravoz::testing {

struct Outcome {
    int status;
    std::string out, err;
};

// The arguments after the program's name; makePage stands in for the page writer.
inline Outcome Index(std::vector<std::string> args, const PageMaker& makePage = MakePage) {
    args.insert(args.begin(), "raravoz-index");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status =
        RunIndexCommand(static_cast<int>(argv.size()), argv.data(), out, err, makePage);
    return {status, out.str(), err.str()};
}

}  // namespace raravoz::testing
