#include "core/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace raravoz {

// One call's items, shared by the threads that take part. Guarded by the pool's mutex.
struct WorkerPool::Job {
    std::size_t count = 0;
    std::size_t batch = 1;
    const std::function<void(std::size_t)>* work = nullptr;  // or, for a task, task
    std::function<void()> task;
    const std::function<void()>* threadEnd = nullptr;
    std::size_t helpers = 0;     // the pool's threads that may take part
    std::size_t joined = 0;      // the pool's threads taking part now
    std::size_t helped = 0;      // the pool's threads that ever took part
    std::size_t next = 0;        // the first item nobody took
    std::size_t running = 0;     // batches being worked on
    std::size_t done = 0;        // items done
    std::vector<char> finished;  // each item's end, when they are handed on in order
    std::exception_ptr error;
    std::condition_variable changed;

    bool Taken() const { return next >= count || error; }
    bool Over() const { return Taken() && running == 0 && joined == 0; }
};

WorkerPool::WorkerPool(unsigned jobs, ThreadStarter start)
    : jobs_(jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency())),
      start_(start ? std::move(start)
                   : [](std::function<void()> run) { return std::thread(std::move(run)); }) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::ForEach(std::size_t count, const std::function<void(std::size_t)>& work,
                         const Shape& shape) {
    Run(count, &work, nullptr, shape);
}

void WorkerPool::ForEachInOrder(std::size_t count, const std::function<void(std::size_t)>& work,
                                const std::function<void(std::size_t)>& hand, const Shape& shape) {
    Run(count, &work, &hand, shape);
}

// Puts the job where the pool's threads find it, and starts threads for it when too few are
// idle. A thread that cannot start leaves its share to the others.
std::shared_ptr<WorkerPool::Job> WorkerPool::Post(std::size_t count, std::size_t batch,
                                                  std::size_t helpers) {
    auto job = std::make_shared<Job>();
    job->count = count;
    job->batch = batch;
    job->helpers = helpers;
    if (helpers == 0) return job;
    // Idle threads already woken for earlier jobs that they have not taken yet are not free:
    // counting them would leave a task posted just after another without a thread, for as long
    // as the other runs.
    std::size_t promised = 0;
    for (const auto& open : open_) {
        if (open->Taken() || open->joined >= open->helpers) continue;
        const std::size_t left = (open->count - open->next + open->batch - 1) / open->batch;
        promised += std::min(open->helpers - open->joined, left);
    }
    open_.push_back(job);
    const std::size_t free = idle_ > promised ? idle_ - promised : 0;
    std::size_t wanted = helpers > free ? helpers - free : 0;
    wanted = std::min(wanted, jobs_ - threads_.size());
    threads_.reserve(jobs_);
    for (; wanted > 0; --wanted) {
        try {
            threads_.push_back(start_([this] { Worker(); }));
        } catch (const std::system_error&) {
            break;
        }
        ++idle_;
    }
    // As many idle threads woken as may help: a thread that wakes to find nothing costs a
    // switch, and a task of a single helper is posted often.
    if (helpers >= idle_) {
        wake_.notify_all();
    } else {
        for (std::size_t i = 0; i < helpers; ++i) wake_.notify_one();
    }
    return job;
}

// Takes the job's next batch and works on it, the lock released meanwhile. False when no item
// is left to take.
bool WorkerPool::RunPiece(Job& job, std::unique_lock<std::mutex>& lock, bool helper) {
    if (job.Taken()) return false;
    const std::size_t first = job.next;
    const std::size_t end = std::min(job.count, first + job.batch);
    job.next = end;
    ++job.running;
    const auto close = [&] {
        if (job.Taken()) {
            std::erase_if(open_,
                          [&](const std::shared_ptr<Job>& open) { return open.get() == &job; });
        }
    };
    close();
    lock.unlock();
    std::size_t i = first;
    std::exception_ptr error;
    try {
        for (; i < end; ++i) {
            if (job.work != nullptr) {
                (*job.work)(i);
            } else {
                job.task();
            }
            if (!job.finished.empty()) {
                const std::lock_guard<std::mutex> relock(mutex_);
                job.finished[i] = 1;
                job.changed.notify_all();
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !job.error) job.error = error;
    close();
    --job.running;
    job.done += i - first;
    // A helper's end is told when it leaves the job.
    if (!helper || job.Over()) job.changed.notify_all();
    return true;
}

void WorkerPool::Worker() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        wake_.wait(lock, [&] {
            const auto found = std::find_if(open_.begin(), open_.end(), [](const auto& open) {
                return open->joined < open->helpers && !open->Taken();
            });
            if (found != open_.end()) job = *found;
            return job || stopping_;
        });
        if (!job) return;
        --idle_;
        ++job->joined;
        ++job->helped;
        bool ran = false;
        while (RunPiece(*job, lock, true)) ran = true;
        if (ran && job->threadEnd != nullptr && *job->threadEnd) {
            lock.unlock();
            try {
                (*job->threadEnd)();
            } catch (...) {
                // A clean-up's failure is no failure of the work.
            }
            lock.lock();
        }
        --job->joined;
        ++idle_;
        job->changed.notify_all();
    }
}

void WorkerPool::Wait(Job& job, std::unique_lock<std::mutex>& lock) {
    job.changed.wait(lock, [&] { return job.Over(); });
}

void WorkerPool::Run(std::size_t count, const std::function<void(std::size_t)>* work,
                     const std::function<void(std::size_t)>* hand, const Shape& shape) {
    using Clock = std::chrono::steady_clock;
    const auto& tick = shape.tick;
    if (count == 0) {
        if (tick) tick(0);
        return;
    }
    const std::size_t batch = std::max<std::size_t>(1, shape.batch);
    const std::size_t batches = (count - 1) / batch + 1;
    // A ticking caller leaves the work to the pool; otherwise it is one of the jobs.
    const std::size_t helpers = tick ? std::min<std::size_t>(jobs_, batches)
                                     : std::min<std::size_t>(jobs_ - 1, batches - 1);
    std::unique_lock<std::mutex> lock(mutex_);
    const std::shared_ptr<Job> job = Post(count, batch, helpers);
    job->work = work;
    job->threadEnd = &shape.threadEnd;
    if (hand != nullptr) job->finished.assign(count, 0);

    std::size_t handed = 0;
    // A ticking caller works itself when no thread came within a tick: none may be free.
    bool alone = threads_.empty() || helpers == 0;
    auto nextTick = Clock::now() + std::chrono::milliseconds(100);
    try {
        for (;;) {
            while (hand != nullptr && handed < count && job->finished[handed] && !job->error) {
                lock.unlock();
                (*hand)(handed);
                lock.lock();
                ++handed;
            }
            if (job->Over() && (hand == nullptr || handed == count || job->error)) break;
            if ((!tick || (alone && job->helped == 0)) && RunPiece(*job, lock, false)) {
                if (!tick || Clock::now() < nextTick) continue;
            } else if (tick) {
                job->changed.wait_until(lock, nextTick);
                if (Clock::now() < nextTick) continue;
                alone = true;
            } else {
                job->changed.wait(lock);
                continue;
            }
            nextTick = Clock::now() + std::chrono::milliseconds(100);
            const std::size_t done = job->done;
            lock.unlock();
            tick(done);
            lock.lock();
        }
        if (tick && !job->error) {
            lock.unlock();
            tick(count);
            lock.lock();
        }
    } catch (...) {
        // A hand or a tick threw, with the lock released.
        if (!lock.owns_lock()) lock.lock();
        if (!job->error) job->error = std::current_exception();
        std::erase(open_, job);
        Wait(*job, lock);
    }
    if (job->error) std::rethrow_exception(job->error);
}

WorkerPool::Tasks::~Tasks() {
    if (jobs_.empty()) return;  // the pool's lock is not taken for nothing
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    for (const auto& job : jobs_) {
        // Tasks nobody took are dropped: an exception leaves this scope.
        job->next = job->count;
        std::erase(pool_.open_, job);
        pool_.Wait(*job, lock);
    }
}

void WorkerPool::Tasks::Run(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    // Tasks that ended well are forgotten now and then, so that a long run of tasks (the folders
    // of a tree) keeps only those still running and those whose failure is still to be passed on.
    if (jobs_.size() >= 2 * kept_ + 64) {
        std::erase_if(jobs_,
                      [](const std::shared_ptr<Job>& job) { return job->Over() && !job->error; });
        kept_ = jobs_.size();
    }
    jobs_.reserve(jobs_.size() + 1);
    const std::shared_ptr<Job> job = pool_.Post(1, 1, pool_.jobs_ > 1 ? 1 : 0);
    job->task = std::move(task);
    jobs_.push_back(job);
    if (pool_.threads_.empty() || job->helpers == 0) pool_.RunPiece(*job, lock, false);
}

void WorkerPool::Tasks::GetAll() {
    if (jobs_.empty()) return;
    std::unique_lock<std::mutex> lock(pool_.mutex_);
    std::exception_ptr error;
    for (const auto& job : jobs_) {
        while (pool_.RunPiece(*job, lock, false)) {
        }
        pool_.Wait(*job, lock);
        if (!error) error = job->error;
    }
    jobs_.clear();
    kept_ = 0;
    if (error) std::rethrow_exception(error);
}

}  // namespace raravoz
