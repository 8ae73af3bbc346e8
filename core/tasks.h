// Work handed to other threads, done on the calling thread when no thread can be started.
#pragma once

#include <functional>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace raravoz {

// Starts a task on a thread of its own. It may throw std::system_error when no thread can be
// started; the caller then does the work itself.
using TaskStarter = std::function<std::future<void>(std::function<void()>)>;

// Starts tasks with std::async.
inline TaskStarter AsyncStarter() {
    return
        [](std::function<void()> task) { return std::async(std::launch::async, std::move(task)); };
}

// Tasks started together. Waits for those still running when it goes, also when leaving early
// by an exception, so that no task outlives the data it works on.
class TaskList {
  public:
    TaskList() = default;
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;
    ~TaskList() { WaitAll(); }

    // Starts the task, or runs it here when no thread can be started.
    void Run(const TaskStarter& start, std::function<void()> task) {
        tasks_.reserve(tasks_.size() + 1);
        try {
            tasks_.push_back(start(task));
        } catch (const std::system_error&) {
            task();
        }
    }

    // Waits for every task and passes on the first exception one of them ended with.
    void GetAll() {
        WaitAll();
        for (auto& task : tasks_) {
            if (task.valid()) task.get();
        }
        tasks_.clear();
    }

  private:
    void WaitAll() {
        for (auto& task : tasks_) {
            if (task.valid()) task.wait();
        }
    }

    std::vector<std::future<void>> tasks_;
};

}  // namespace raravoz
