// The one error type of listing and writing, and the reasons its messages give.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace raravoz {

// Every failure of listing or writing: a message for a person naming what could not be done,
// the path and the system's reason, and beside the text the failure's code, for callers that
// decide by it (a read-only folder, a full disk).
class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // The message, and the system's reason alone for callers that name the file themselves.
    // code: the failure as an errno value (std::generic_category) where the system's error has
    // a POSIX twin, else the system's own (std::system_category); windowsError: the Windows
    // error code it came from, 0 for none.
    PageError(const std::string& message, std::string reason, std::error_code code = {},
              unsigned long windowsError = 0)
        : std::runtime_error(message),
          reason_(std::move(reason)),
          code_(code),
          windowsError_(windowsError) {}

    // The reason alone; the whole message when none was given apart.
    std::string Reason() const { return reason_.empty() ? what() : reason_; }
    // The failure's code; empty for a failure of no system call (a refused option).
    std::error_code Code() const { return code_; }
    unsigned long WindowsError() const { return windowsError_; }

  private:
    std::string reason_;
    std::error_code code_;
    unsigned long windowsError_ = 0;
};

// The system's reason for an errno value, e.g. "Permission denied".
std::string ErrnoReason(int error);
// An errno value as a code (std::generic_category).
std::error_code ErrnoCode(int error);
#ifdef _WIN32
// The same for a Windows error code (a DWORD): the common ones read as their POSIX twins.
std::string WindowsReason(unsigned long error);
// Its code: the POSIX twin's where it has one, else the Windows error in std::system_category.
std::error_code WindowsCode(unsigned long error);
#endif

// The reason an exception gives, for a person: "Cannot allocate memory" for std::bad_alloc,
// the code's message for a std::system_error (a thread that cannot start, a file system error),
// else its text with control bytes escaped. Every exception that becomes a message goes
// through here, so none shows as "std::bad_alloc".
std::string FailureReason(const std::exception& error);

}  // namespace raravoz
