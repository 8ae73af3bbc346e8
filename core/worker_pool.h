// One pool of threads for all work that is spread over threads: items of a count, in batches
// or one at a time, optionally handed on in order; and tasks started along the way. The calling
// thread takes part, so work also gets done when no thread can be started, and a pool's work
// may itself use the pool (a folder's thumbnails within a tree of folders) without waiting on
// threads that wait in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace raravoz {

// How one call of WorkerPool spreads its items.
struct WorkShape {
    // Items a thread takes at a time: for cheap work, where a thread pays off only for
    // many items. No thread helps with a single batch.
    std::size_t batch = 1;
    // Called on each of the pool's threads that ran items of this call, after its last
    // one and before the call returns (a library's per-thread state freed). Never called
    // on the calling thread.
    std::function<void()> threadEnd;
    // Called on the calling thread with the items done so far, about ten times a second
    // and once at the end. The calling thread then leaves the items to up to jobs threads
    // and only waits, unless no thread takes part.
    std::function<void(std::size_t done)> tick;
};

class WorkerPool {
  public:
    // Starts a thread running the function; may throw std::system_error when none can start.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // At most jobs threads, which start when work first needs them and stay until the pool
    // goes; 0: one for each core. A call's items run on at most jobs threads at once, the
    // calling thread among them unless it ticks.
    explicit WorkerPool(unsigned jobs = 0, ThreadStarter start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Jobs() const { return jobs_; }

    using Shape = WorkShape;

    // Runs work(i) for every i below count and returns when all are done. When one throws, no
    // further items start, and the first exception is passed on once the running ones ended.
    void ForEach(std::size_t count, const std::function<void(std::size_t)>& work,
                 const Shape& shape = {});

    // The same, and hand(i) is called on the calling thread for every i in order, as soon as
    // work(i) and every hand before it are done: results made at once, passed on in order.
    void ForEachInOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                        const std::function<void(std::size_t)>& hand, const Shape& shape = {});

    struct Job;

    // Tasks started along the way while the calling thread goes on. Waits for those still
    // running when it goes, also when leaving early by an exception, so that no task outlives
    // the data it works on.
    class Tasks {
      public:
        explicit Tasks(WorkerPool& pool) : pool_(pool) {}
        ~Tasks();
        Tasks(const Tasks&) = delete;
        Tasks& operator=(const Tasks&) = delete;

        // Hands the task to a thread of the pool, or runs it here when the pool has none.
        void Run(std::function<void()> task);
        // Runs the tasks no thread took yet, waits for the others, and passes on the first
        // exception one of them ended with.
        void GetAll();

      private:
        WorkerPool& pool_;
        std::vector<std::shared_ptr<Job>> jobs_;
        std::size_t kept_ = 0;  // tasks kept after the last forgetting
    };

  private:
    void Run(std::size_t count, const std::function<void(std::size_t)>* work,
             const std::function<void(std::size_t)>* hand, const Shape& shape);
    std::shared_ptr<Job> Post(std::size_t count, std::size_t batch, std::size_t helpers);
    bool RunPiece(Job& job, std::unique_lock<std::mutex>& lock, bool helper);
    void Wait(Job& job, std::unique_lock<std::mutex>& lock);
    void Worker();

    const unsigned jobs_;
    const ThreadStarter start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Job>> open_;  // jobs with items no thread took yet
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace raravoz
