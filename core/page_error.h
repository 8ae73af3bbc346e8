// The one error type of listing and writing: a message for a person.
#pragma once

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

}  // namespace raravoz
