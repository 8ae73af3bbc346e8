// raravoz-index's standard output, flushed and checked.
#include "cli/checked_output.h"

#include <cerrno>
#include <string>

#include "cli/index_command.h"
#include "core/page_error.h"

#ifdef _WIN32
#include "cli/windows_console.h"
#endif

namespace raravoz {

bool CheckedOutput::Flush(std::ostream& err) {
    if (failed_) return false;
    errno = 0;
    out_.flush();
    if (out_) return true;
    std::string reason = errno != 0 ? ErrnoReason(errno) : std::string();
#ifdef _WIN32
    // Windows reports the failure of the console buffer's WriteFile, not in errno.
    if (const auto* console = dynamic_cast<const ConsoleBuffer*>(out_.rdbuf())) {
        if (console->Error() != 0) reason = WindowsReason(console->Error());
    }
#endif
    failed_ = true;
    err << kMessagePrefix << "Cannot write to standard output"
        << (!reason.empty() ? ": " + reason : std::string()) << '\n';
    return false;
}

}  // namespace raravoz
