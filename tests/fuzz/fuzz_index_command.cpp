// Fuzz target of raravoz-index's command line, with a stand-in for the page writer: the exit
// status is 0, 1 or 2, messages go where they belong, and only valid options reach the writer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/index_command.h"
#include "core/page_error.h"
#include "core/page_options.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;

bool IsFlag(std::int16_t value) {
    return value == raravoz::kTrue || value == raravoz::kFalse;
}

// Checks what the command line hands to the writer, and writes nothing. A folder whose name
// ends in "!" fails, so that the failure path is fuzzed too.
struct StandInWriter {
    std::vector<std::string> arguments;  // the whole command line, for messages
    int calls = 0;
    int failures = 0;
    std::optional<raravoz::PageOptions> options;

    std::string Command() const {
        std::string command = "command line:";
        for (const std::string& argument : arguments) command += " " + Shown(argument);
        return command;
    }

    raravoz::PageResult operator()(const std::string& folder, const raravoz::PageOptions& given,
                                   raravoz::ImageListing&) {
        const auto detail = [&] { return Command() + "\nhands the writer " + Shown(folder); };
        ++calls;
        FUZZ_REQUIRE(given.nColumns >= 1, detail());
        FUZZ_REQUIRE(raravoz::IsColorText(given.sBackColor),
                     detail() + " " + Shown(given.sBackColor));
        FUZZ_REQUIRE(raravoz::IsColorText(given.sTextColor),
                     detail() + " " + Shown(given.sTextColor));
        FUZZ_REQUIRE(IsFlag(given.bSpecifySize) && IsFlag(given.bCenterTable) &&
                         IsFlag(given.bShowFilenames),
                     detail());
        FUZZ_REQUIRE(given.sPageFileName == "raravoz.htm", detail());
        FUZZ_REQUIRE(!options || *options == given, detail() + ": options differ between folders");
        options = given;

        // The folder is absolute, without "." or ".." in it.
        const std::filesystem::path path(folder);
        FUZZ_REQUIRE(path.is_absolute(), detail() + " (not absolute)");
        for (const std::filesystem::path& part : path) {
            FUZZ_REQUIRE(part != "." && part != "..", detail() + " (holds . or ..)");
        }

        if (folder.ends_with('!')) {
            ++failures;
            throw raravoz::PageError("Cannot write the page " + folder + ": stand-in failure");
        }
        return {path / "raravoz.htm", folder.size()};
    }
};

}  // namespace

// The input is the arguments after the program's name, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments = fuzz::SplitAtNul(fuzz::AsText(data, size), 64);
    arguments.insert(arguments.begin(), "raravoz-index");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    StandInWriter writer;
    writer.arguments = arguments;

    std::ostringstream out, err;
    const int status = raravoz::RunIndexCommand(
        static_cast<int>(arguments.size()), argv.data(), out, err,
        [&writer](const std::string& folder, const raravoz::PageOptions& options,
                  raravoz::ImageListing& listing) { return writer(folder, options, listing); });

    const auto detail = [&] {
        return writer.Command() + "\nexits " + std::to_string(status) +
               "\nstandard output: " + Shown(out.str()) + "\nstandard error: " + Shown(err.str());
    };
    FUZZ_REQUIRE(status == 0 || status == 1 || status == 2, detail());
    if (status == 2) {
        // A usage error is found before any folder is written.
        FUZZ_REQUIRE(writer.calls == 0, detail());
        FUZZ_REQUIRE(err.str().starts_with("raravoz-index: "), detail());
    } else if (status == 1) {
        FUZZ_REQUIRE(err.str().starts_with("raravoz-index: "), detail());
    } else {
        FUZZ_REQUIRE(err.str().empty() && writer.failures == 0, detail());
    }
    FUZZ_REQUIRE(writer.failures == 0 || status == 1, detail());
    return 0;
}
