// The thread on which a front end runs its work, away from the window's thread.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace raravoz::forms {

// Runs work on a thread of its own: the work's failure is kept for the window's thread, and
// ended is called on the work's thread once it is over (Finished is true by then), to wake the
// window's loop.
class WorkThread {
  public:
    WorkThread(const std::function<void()>& work, std::function<void()> ended);
    ~WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    bool Finished() const { return finished_.load(); }
    // Waits for the thread, and gives the work's failure (null when it ended well).
    std::exception_ptr Join();

  private:
    std::atomic<bool> finished_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace raravoz::forms
