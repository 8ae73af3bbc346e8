// A gate that work on another thread waits at until the test opens it (five seconds at most,
// so that a test whose gate is never opened fails instead of hanging).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace raravoz::testing {

class Gate {
  public:
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait_for(lock, std::chrono::seconds(5), [this] { return open_; });
    }
    void Open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace raravoz::testing
