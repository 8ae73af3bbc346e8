// The grammar of raravoz-index's command line where it goes beyond what CLI11 parses itself,
// and the texts it shows a person: the help in the GNU layout and the one-line usage error.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace raravoz {

// The arguments as CLI11 is to parse them, and what the rewrite learnt on the way.
struct CommandLineWords {
    std::vector<std::string> arguments;
    // Each argument that came right after an option with an optional argument standing alone
    // ("200" in "-t 200"): it is a folder, though the user may have meant the option's value.
    std::vector<std::string> afterOptionalArgument;
};

// Applies the GNU rules of options that CLI11 lacks, for the options registered in app:
// - An optional argument (an option with expected(0, 1), such as -t, --thumbnails) is taken
//   only when attached: -t200, --thumbnails=200. The option standing alone, also at the end of
//   a group of short flags (-vt), is given its default value (its default_str), so in "-t 200"
//   the 200 stays a folder.
// - A long option that takes an argument, written with an empty attached value
//   ("--patterns="), gets that empty value, where CLI11 would take the next argument.
// Nothing after "--" is rewritten: those are all folders.
CommandLineWords GnuArguments(const CLI::App& app, int argc, const char* const* argv);

// The help in the GNU layout: usage, a blank line, one entry for each option of app
// ("  -c, --columns N", "      --lazy", "  -t, --thumbnails[=SIZE]") with the descriptions
// starting in one column and wrapped within 80 columns, help and version last, then after.
std::string HelpText(const CLI::App& app, const std::string& usage, const std::string& after);

// A usage error as two lines: "PROGRAM: MESSAGE" and where to read more.
std::string UsageErrorText(const std::string& program, const std::string& message);

}  // namespace raravoz
