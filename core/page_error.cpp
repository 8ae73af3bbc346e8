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

std::string ErrnoReason(int error) {
    return std::generic_category().message(error);
}

std::error_code ErrnoCode(int error) {
    return {error, std::generic_category()};
}

#ifdef _WIN32
namespace {

// The errno twin of a Windows error, 0 for none.
int ErrnoTwin(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return 0;
    }
}

}  // namespace

std::string WindowsReason(unsigned long error) {
    if (const int twin = ErrnoTwin(error); twin != 0) return ErrnoReason(twin);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return "In use by another program";
    }
    return std::system_category().message(static_cast<int>(error));
}

std::error_code WindowsCode(unsigned long error) {
    if (const int twin = ErrnoTwin(error); twin != 0) return ErrnoCode(twin);
    return {static_cast<int>(error), std::system_category()};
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
