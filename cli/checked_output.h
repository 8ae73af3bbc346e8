// raravoz-index's standard output, whose failure (a full disk, a closed pipe) fails the run.
#pragma once

#include <ostream>

namespace raravoz {

// Standard output that failed fails the run: the first failure is reported once, with the
// system's reason when there is one.
class CheckedOutput {
  public:
    explicit CheckedOutput(std::ostream& out) : out_(out) {}

    // Flushes what was written; false (once reported to err) when the stream failed.
    bool Flush(std::ostream& err);

  private:
    std::ostream& out_;
    bool failed_ = false;
};

}  // namespace raravoz
