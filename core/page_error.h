// The one error type of listing and writing, and the reasons its messages give.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace raravoz {

// Every failure of listing or writing: a message for a person naming what could not be done,
// the path and the system's reason.
class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // The message, and the system's reason alone for callers that name the file themselves.
    PageError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}

    // The reason alone; the whole message when none was given apart.
    std::string Reason() const { return reason_.empty() ? what() : reason_; }

  private:
    std::string reason_;
};

// The system's reason for an errno value, e.g. "Permission denied".
std::string ErrnoReason(int error);
#ifdef _WIN32
// The same for a Windows error code (a DWORD): the common ones read as their POSIX twins.
std::string WindowsReason(unsigned long error);
#endif

// The reason an exception gives, for a person: "Cannot allocate memory" for std::bad_alloc,
// the code's message for a std::system_error (a thread that cannot start, a file system error),
// else its text with control bytes escaped. Every exception that becomes a message goes
// through here, so none shows as "std::bad_alloc".
std::string FailureReason(const std::exception& error);

}  // namespace raravoz
