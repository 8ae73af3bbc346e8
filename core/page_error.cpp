// The reasons of failures, for a person.
#include "core/page_error.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "core/quoted_name.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace raravoz {

// Words errno values, Windows error codes and caught exceptions as short reasons; the common
// Windows codes and running out of memory go through ErrnoReason, so they read alike on each
// platform.
std::string ErrnoReason(int error) {
    return std::generic_category().message(error);
}

#ifdef _WIN32
std::string WindowsReason(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ErrnoReason(ENOENT);
        case ERROR_ACCESS_DENIED:
            return ErrnoReason(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrnoReason(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrnoReason(ENOSPC);
        case ERROR_WRITE_PROTECT:
            return ErrnoReason(EROFS);
        case ERROR_DIRECTORY:
            return ErrnoReason(ENOTDIR);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "In use by another program";
        default:
            // system_category reads Windows codes on this platform, while generic_category, used
            // for the cases above, reads errno values.
            return std::system_category().message(static_cast<int>(error));
    }
}
#endif

std::string FailureReason(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return ErrnoReason(ENOMEM);
    // The code's message leaves out the text and paths that what() may add, as for a
    // filesystem_error.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code().message();
    }
    // A PageError also ends here, giving its whole message, not its Reason().
    return TerminalSafe(error.what());
}

}  // namespace raravoz
