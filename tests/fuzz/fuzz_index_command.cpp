// Fuzz target of raravoz-index's command line, with a stand-in for the page writer: the exit
// status is 0, 1 or 2, messages go where they belong and are safe for a terminal, and only
// valid options reach the writer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/index_command.h"
#include "core/page_error.h"
#include "core/page_options.h"
#include "core/quoted_name.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;

bool IsFlag(std::int16_t value) {
    return value == raravoz::kTrue || value == raravoz::kFalse;
}

// Absolute, without "." or ".." in it.
bool IsAbsoluteAndNormal(const std::string& text) {
    const std::filesystem::path path(text);
    if (!path.is_absolute()) return false;
    for (const std::filesystem::path& part : path) {
        if (part == "." || part == "..") return false;
    }
    return true;
}

// Text that cannot drive a terminal: printable ASCII, line ends and valid UTF-8 other than the
// C1 controls.
bool TerminalSafe(std::string_view text) {
    for (const fuzz::Char& c : fuzz::ReferenceChars(text)) {
        if (c.code == 0xFFFD && c.length == 1) return false;  // a byte that is not UTF-8
        if ((c.code < 0x20 && c.code != '\n') || (c.code >= 0x7F && c.code < 0xA0)) return false;
    }
    return true;
}

// Standard output that can be made to fail, as a full disk or a closed pipe does, and counts
// what was written after that.
class BreakableOutput : public std::stringbuf {
  public:
    void Break() { broken_ = true; }
    bool broken() const { return broken_; }
    int lostWrites() const { return lostWrites_; }

  protected:
    int_type overflow(int_type c) override {
        if (!broken_) return std::stringbuf::overflow(c);
        ++lostWrites_;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (!broken_) return std::stringbuf::xsputn(s, n);
        ++lostWrites_;
        return 0;
    }

  private:
    bool broken_ = false;
    int lostWrites_ = 0;
};

// Checks what the command line hands to the writer, and writes nothing. A folder whose name
// ends in "!" fails with a PageError, one ending in "?" with another exception, and one ending
// in "|" breaks standard output, so that every failure path is fuzzed too.
struct StandInWriter {
    std::vector<std::string> arguments;  // the whole command line, for messages
    BreakableOutput* output = nullptr;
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
        // No value that makes a broken page: a negative border, a side of 0.
        FUZZ_REQUIRE(given.nBorder >= 0, detail());
        FUZZ_REQUIRE(given.bSpecifySize == raravoz::kFalse ||
                         (given.nImageHeight != 0 && given.nImageWidth != 0),
                     detail());
        FUZZ_REQUIRE(raravoz::IsColorText(given.sBackColor),
                     detail() + " " + Shown(given.sBackColor));
        FUZZ_REQUIRE(raravoz::IsColorText(given.sTextColor),
                     detail() + " " + Shown(given.sTextColor));
        FUZZ_REQUIRE(IsFlag(given.bSpecifySize) && IsFlag(given.bCenterTable) &&
                         IsFlag(given.bShowFilenames),
                     detail());
        FUZZ_REQUIRE(given.sPageFileName == "raravoz.htm", detail());
        FUZZ_REQUIRE(given.sBackPicture.empty() || IsAbsoluteAndNormal(given.sBackPicture),
                     detail() + " the background picture " + Shown(given.sBackPicture));
        FUZZ_REQUIRE(!options || *options == given, detail() + ": options differ between folders");
        options = given;
        FUZZ_REQUIRE(IsAbsoluteAndNormal(folder), detail() + " (not absolute and normal)");

        if (folder.ends_with('!')) {
            ++failures;
            throw raravoz::PageError("Cannot write the page " + raravoz::QuotedName(folder) +
                                     ": stand-in failure");
        }
        if (folder.ends_with('?')) {
            ++failures;
            throw std::runtime_error("stand-in failure");
        }
        if (folder.ends_with('|')) output->Break();
        return {std::filesystem::path(folder) / "raravoz.htm", folder.size()};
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

    BreakableOutput output;
    std::ostream out(&output);
    std::ostringstream err;
    StandInWriter writer;
    writer.arguments = arguments;
    writer.output = &output;
    const int status = raravoz::RunIndexCommand(
        static_cast<int>(arguments.size()), argv.data(), out, err,
        [&writer](const std::string& folder, const raravoz::PageOptions& options,
                  raravoz::ImageListing& listing) { return writer(folder, options, listing); });

    const auto detail = [&] {
        return writer.Command() + "\nexits " + std::to_string(status) +
               "\nstandard output: " + Shown(output.str()) +
               "\nstandard error: " + Shown(err.str());
    };
    FUZZ_REQUIRE(status == 0 || status == 1 || status == 2, detail());
    if (status == 2) {
        // A usage error is found before any folder is written, and is one line and a pointer
        // to the help.
        FUZZ_REQUIRE(writer.calls == 0, detail());
        FUZZ_REQUIRE(err.str().starts_with("raravoz-index: "), detail());
        const std::size_t end = err.str().find('\n');
        FUZZ_REQUIRE(
            end != std::string::npos &&
                err.str().substr(end + 1) == "Try 'raravoz-index --help' for more information.\n",
            detail());
    } else if (status == 1) {
        FUZZ_REQUIRE(err.str().starts_with("raravoz-index: "), detail());
    } else {
        FUZZ_REQUIRE(err.str().empty(), detail());
    }
    FUZZ_REQUIRE(writer.failures == 0 || status == 1, detail() + ": a failed page went unreported");
    FUZZ_REQUIRE(output.lostWrites() == 0 || status == 1,
                 detail() + ": a failed write to standard output went unreported");
    FUZZ_REQUIRE(TerminalSafe(output.str()) && TerminalSafe(err.str()),
                 detail() + ": a name reaches the terminal raw");
    return 0;
}
