// The command line's own grammar beyond CLI11, its help in the GNU layout and its usage error.
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <utility>

namespace raravoz {

namespace {

// The help's descriptions start in this column (from 0), and no line is longer than kWidth.
constexpr std::size_t kColumn = 29;
constexpr std::size_t kWidth = 80;

const CLI::Option* Find(const CLI::App& app, const std::string& name) {
    return app.get_option_no_throw(name);
}

// CLI11's flags expect no value; an optional argument is expected from 0 to 1 times.
bool IsFlag(const CLI::Option* option) {
    return option != nullptr && option->get_expected_max() == 0;
}

bool TakesArgument(const CLI::Option* option) {
    return option != nullptr && option->get_type_size() != 0 && option->get_expected_max() != 0;
}

bool HasOptionalArgument(const CLI::Option* option) {
    return TakesArgument(option) && option->get_expected_min() == 0;
}

// The option with its default value attached, as if the user had written it so.
std::string WithDefault(const CLI::Option& option) {
    if (!option.get_lnames().empty()) {
        return "--" + option.get_lnames().front() + "=" + option.get_default_str();
    }
    return "-" + option.get_snames().front() + option.get_default_str();
}

// "-c, --columns N", "    --no-center", "-t, --thumbnails[=SIZE]".
std::string Names(const CLI::Option& option) {
    std::string names;
    for (const std::string& name : option.get_snames()) {
        names += (names.empty() ? "-" : ", -") + name;
    }
    names = names.empty() ? "    " : names + (option.get_lnames().empty() ? "" : ", ");
    bool first = true;
    for (const std::string& name : option.get_lnames()) {
        names += (first ? "--" : ", --") + name;
        first = false;
    }
    const std::string& text = option.get_option_text();
    if (!text.empty()) names += (text.starts_with('[') ? "" : " ") + text;
    return names;
}

// Appends head, then text from the column kColumn on (on the next line when head reaches it),
// its words wrapped within kWidth and each further line indented to the column.
void AppendEntry(std::string& out, const std::string& head, const std::string& text) {
    std::string line = head;
    if (line.size() + 2 > kColumn) {
        out += line + '\n';
        line.clear();
    }
    line.resize(kColumn, ' ');
    bool lineEmpty = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!lineEmpty && line.size() + 1 + word.size() > kWidth) {
            out += line + '\n';
            line.assign(kColumn, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    out += line + '\n';
}

}  // namespace

CommandLineWords GnuArguments(const CLI::App& app, int argc, const char* const* argv) {
    CommandLineWords words;
    bool options = true;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        if (i == 0 || !options || argument.size() < 2 || argument[0] != '-') {
            words.arguments.push_back(std::move(argument));
            continue;
        }
        if (argument == "--") {
            options = false;
            words.arguments.push_back(std::move(argument));
            continue;
        }
        const CLI::Option* alone = nullptr;  // an option with an optional argument, standing alone
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            const CLI::Option* option = Find(app, argument.substr(0, equals));
            if (equals == argument.size() - 1 && TakesArgument(option)) {
                argument.pop_back();
                words.arguments.push_back(std::move(argument));
                words.arguments.emplace_back();
                continue;
            }
            if (equals == std::string::npos && HasOptionalArgument(option)) alone = option;
        } else {
            // A group of short flags, perhaps ended by one option that takes an argument.
            std::size_t k = 1;
            while (k < argument.size() && IsFlag(Find(app, std::string{'-', argument[k]}))) ++k;
            const CLI::Option* last =
                k + 1 == argument.size() ? Find(app, std::string{'-', argument[k]}) : nullptr;
            if (HasOptionalArgument(last)) {
                if (k > 1) words.arguments.push_back(argument.substr(0, k));
                alone = last;
            }
        }
        if (alone == nullptr) {
            words.arguments.push_back(std::move(argument));
            continue;
        }
        words.arguments.push_back(WithDefault(*alone));
        if (i + 1 < argc) words.afterOptionalArgument.emplace_back(argv[i + 1]);
    }
    return words;
}

std::string HelpText(const CLI::App& app, const std::string& usage, const std::string& after) {
    std::string out = usage + '\n';
    const CLI::Option* help = app.get_help_ptr();
    const CLI::Option* version = app.get_version_ptr();
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() || option == help || option == version) continue;
        AppendEntry(out, "  " + Names(*option), option->get_description());
    }
    for (const CLI::Option* option : {help, version}) {
        if (option != nullptr) AppendEntry(out, "  " + Names(*option), option->get_description());
    }
    return after.empty() ? out : out + '\n' + after;
}

std::string UsageErrorText(const std::string& program, const std::string& message) {
    return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

}  // namespace raravoz
