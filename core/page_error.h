// The one error type of listing and writing: a message for a person.
#pragma once

#include <stdexcept>

namespace raravoz {

// Every failure of listing or writing: a message for a person naming what could not be done,
// the path and the system's reason.
class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace raravoz
