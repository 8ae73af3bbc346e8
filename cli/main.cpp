// Entry point of raravoz-index.
#include <iostream>

#include "cli/index_command.h"

#ifdef _WIN32
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "cli/windows_console.h"

// Windows hands main its arguments in the ANSI code page, which cannot hold every name; the
// wide command line can, and is passed on as UTF-8. Messages reach a console as wide text.
int main() {
    const std::vector<std::string> arguments = raravoz::CommandLineArguments();
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    raravoz::ConsoleBuffer outBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    raravoz::ConsoleBuffer errBuffer(GetStdHandle(STD_ERROR_HANDLE));
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const int status =
        raravoz::RunIndexCommand(static_cast<int>(arguments.size()), argv.data(), out, err);
    out.flush();
    err.flush();
    return status;
}
#else
int main(int argc, char** argv) {
    return raravoz::RunIndexCommand(argc, argv, std::cout, std::cerr);
}
#endif
