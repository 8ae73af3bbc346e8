// The raravoz-index command line: parsed and checked, then the folders' pages written; the
// exit status.
#include "cli/index_command.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "cli/index_options.h"
#include "cli/index_run.h"
#include "core/quoted_name.h"

namespace raravoz {

int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    return RunIndexCommand(argc, argv, out, err, PageMaker{});
}

int RunIndexCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    const PageMaker& makePage) {
    // The help says what the program does (IndexHelp), so the app has no description of its
    // own.
    CLI::App app{"", kIndexProgram};
    IndexArguments arguments;
    AddIndexOptions(app, arguments);

    CheckedOutput output(out);
    CommandLineWords words;
    IndexSettings settings;
    try {
        words = GnuArguments(app, argc, argv);
        std::vector<const char*> pointers;
        for (const std::string& argument : words.arguments) pointers.push_back(argument.c_str());
        app.parse(static_cast<int>(pointers.size()), pointers.data());
        settings = CheckIndexOptions(app, arguments);
    } catch (const CLI::CallForHelp&) {
        out << IndexHelp(app);
        return output.Flush(err) ? 0 : 1;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n';
        return output.Flush(err) ? 0 : 1;
    } catch (const CLI::Error& e) {
        // CLI11's messages repeat what was typed: its control bytes must not reach the terminal,
        // and a line break in one cannot make it two lines.
        err << UsageErrorText(kIndexProgram, TerminalSafe(e.what()));
        return 2;
    }
    return WriteIndexPages(settings, words, makePage, out, err, output);
}

}  // namespace raravoz
