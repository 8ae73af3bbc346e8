#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace raravoz {
namespace {

using namespace std::chrono_literals;

// A thread starter that counts its calls and fails every failEvery-th one (0: none).
struct CountingStarter {
    std::atomic<int> calls = 0;
    int failEvery = 0;

    WorkerPool::ThreadStarter Starter() {
        return [this](std::function<void()> run) {
            if (++calls % (failEvery == 0 ? 1 << 30 : failEvery) == 0) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(run));
        };
    }
};

WorkShape Batches(std::size_t batch) {
    WorkShape shape;
    shape.batch = batch;
    return shape;
}

WorkShape Ticking(std::function<void(std::size_t)> tick) {
    WorkShape shape;
    shape.tick = std::move(tick);
    return shape;
}

// Every item runs once, on at most jobs threads at once, for every batch size and whether
// threads start or not.
TEST(WorkerPool, RunsEveryItemOnceWithinItsJobs) {
    for (const int failEvery : {0, 1, 2}) {
        for (const std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
            SCOPED_TRACE(testing::Message() << "batch " << batch << ", failing " << failEvery);
            CountingStarter starter;
            starter.failEvery = failEvery;
            WorkerPool pool(3, starter.Starter());
            constexpr std::size_t kCount = 2000;
            std::vector<std::atomic<int>> runs(kCount);
            std::atomic<int> busy = 0, most = 0;
            std::mutex mutex;
            std::set<std::thread::id> threads;
            pool.ForEach(
                kCount,
                [&](std::size_t i) {
                    const int now = ++busy;
                    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                    }
                    if (i % 50 == 0) std::this_thread::sleep_for(1ms);
                    ++runs[i];
                    {
                        const std::lock_guard<std::mutex> lock(mutex);
                        threads.insert(std::this_thread::get_id());
                    }
                    --busy;
                },
                Batches(batch));
            for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(runs[i], 1) << "item " << i;
            EXPECT_LE(most, 3);
            if (failEvery == 1) {
                EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
            } else if (failEvery == 0 && batch < kCount) {
                EXPECT_GT(threads.size(), 1u) << "no thread helped";
            }
        }
    }
}

// No items start no thread; the helper count once came from count - 1, which wraps at zero.
TEST(WorkerPool, NothingToDoStartsNoThread) {
    CountingStarter starter;
    WorkerPool pool(4, starter.Starter());
    int calls = 0;
    std::vector<std::size_t> ticks;
    pool.ForEach(0, [&](std::size_t) { ++calls; });
    pool.ForEach(
        0, [&](std::size_t) { ++calls; }, Ticking([&](std::size_t d) { ticks.push_back(d); }));
    pool.ForEachInOrder(
        0, [&](std::size_t) { ++calls; }, [&](std::size_t) { ++calls; });
    // One item is no work for a second thread.
    pool.ForEach(1, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(starter.calls, 0);
    EXPECT_EQ(ticks, std::vector<std::size_t>{0});
}

// Items done out of order are handed on in order, on the calling thread, each once its own
// work is done.
TEST(WorkerPool, HandsResultsOnInOrder) {
    for (const int failEvery : {0, 1}) {
        CountingStarter starter;
        starter.failEvery = failEvery;
        WorkerPool pool(4, starter.Starter());
        constexpr std::size_t kCount = 200;
        std::vector<std::atomic<bool>> worked(kCount);
        std::vector<std::size_t> handed;
        const auto caller = std::this_thread::get_id();
        pool.ForEachInOrder(
            kCount,
            [&](std::size_t i) {
                // Early items take longest, so later ones finish first.
                if (i < 8) std::this_thread::sleep_for(std::chrono::milliseconds(8 - i));
                worked[i] = true;
            },
            [&](std::size_t i) {
                ASSERT_EQ(std::this_thread::get_id(), caller);
                ASSERT_TRUE(worked[i]) << "item " << i << " handed on before it was done";
                handed.push_back(i);
            });
        ASSERT_EQ(handed.size(), kCount) << "failing " << failEvery;
        for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(handed[i], i);
    }
}

// Each thread that took part is cleaned up once, before the call returns; the calling thread
// is not.
TEST(WorkerPool, CleansUpEachThreadThatTookPart) {
    WorkerPool pool(4);
    std::mutex mutex;
    std::map<std::thread::id, int> worked, ended;
    WorkShape shape;
    shape.threadEnd = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ++ended[std::this_thread::get_id()];
    };
    for (int round = 0; round < 3; ++round) {
        worked.clear();
        ended.clear();
        pool.ForEach(
            64,
            [&](std::size_t) {
                std::this_thread::sleep_for(1ms);
                const std::lock_guard<std::mutex> lock(mutex);
                ++worked[std::this_thread::get_id()];
            },
            shape);
        worked.erase(std::this_thread::get_id());
        EXPECT_FALSE(worked.empty());
        EXPECT_EQ(ended.count(std::this_thread::get_id()), 0u);
        ASSERT_EQ(ended.size(), worked.size());
        for (const auto& [thread, times] : ended) {
            EXPECT_EQ(times, 1);
            EXPECT_EQ(worked.count(thread), 1u);
        }
    }
}

// A ticking caller reports progress and the end, and leaves the work to the threads; when
// none can start, it does the work itself and still reports.
TEST(WorkerPool, TicksWhileThreadsWork) {
    for (const int failEvery : {0, 1}) {
        SCOPED_TRACE(failEvery);
        CountingStarter starter;
        starter.failEvery = failEvery;
        WorkerPool pool(2, starter.Starter());
        std::vector<std::size_t> ticks;
        std::atomic<int> onCaller = 0;
        const auto caller = std::this_thread::get_id();
        pool.ForEach(
            6,
            [&](std::size_t) {
                if (std::this_thread::get_id() == caller) ++onCaller;
                std::this_thread::sleep_for(60ms);
            },
            Ticking([&](std::size_t done) { ticks.push_back(done); }));
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.back(), 6u);
        EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
        EXPECT_GE(ticks.size(), 2u) << "no tick while working";
        EXPECT_EQ(onCaller, failEvery == 1 ? 6 : 0);
    }
}

// The first exception is passed on once running items ended; no further items start.
TEST(WorkerPool, PassesOnTheFirstException) {
    WorkerPool pool(4);
    std::atomic<int> started = 0;
    std::atomic<int> running = 0;
    std::atomic<bool> thrown = false;
    try {
        pool.ForEach(10000, [&](std::size_t i) {
            ++started;
            ++running;
            std::this_thread::sleep_for(100us);
            // Later items wait for the throw (bounded), so that a thread of item 10 that the
            // system holds back cannot let the others run every item first.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (i > 10 && !thrown && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(100us);
            }
            // And take a while after it, so that the rest cannot all run while the exception is
            // still on its way (unwinding under Wine is slow).
            if (i > 10) std::this_thread::sleep_for(1ms);
            --running;
            if (i == 10) {
                thrown = true;
                throw std::runtime_error("item 10");
            }
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 10");
    }
    EXPECT_EQ(running, 0);
    EXPECT_LT(started, 10000);
    // A hand that throws ends the handing on, and waits for the items still running too.
    std::vector<std::size_t> handed;
    running = 0;
    EXPECT_THROW(pool.ForEachInOrder(
                     1000,
                     [&](std::size_t) {
                         ++running;
                         std::this_thread::sleep_for(100us);
                         --running;
                     },
                     [&](std::size_t i) {
                         handed.push_back(i);
                         if (i == 5) throw std::runtime_error("hand 5");
                     }),
                 std::runtime_error);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // The pool works on after it.
    std::atomic<int> later = 0;
    pool.ForEach(100, [&](std::size_t) { ++later; });
    EXPECT_EQ(later, 100);
}

// Work on the pool may use the pool again: with every thread busy in outer items, the inner
// calls still finish, ticking ones too.
TEST(WorkerPool, NestedUseFinishes) {
    WorkerPool pool(3);
    std::atomic<int> inner = 0;
    pool.ForEach(6, [&](std::size_t outer) {
        WorkShape shape;
        if (outer % 2 == 0) shape.tick = [](std::size_t) {};
        pool.ForEach(
            20,
            [&](std::size_t) {
                std::this_thread::sleep_for(1ms);
                ++inner;
            },
            shape);
    });
    EXPECT_EQ(inner, 120);
}

// Tasks run while the caller goes on; without threads they run at once on the calling
// thread; GetAll passes on a task's exception.
TEST(WorkerPool, TasksStartedAlongTheWay) {
    for (const int failEvery : {0, 1}) {
        CountingStarter starter;
        starter.failEvery = failEvery;
        WorkerPool pool(3, starter.Starter());
        WorkerPool::Tasks tasks(pool);
        std::atomic<int> done = 0;
        std::atomic<bool> onCaller = false;
        const auto caller = std::this_thread::get_id();
        for (int i = 0; i < 20; ++i) {
            tasks.Run([&] {
                if (std::this_thread::get_id() == caller) onCaller = true;
                ++done;
            });
            if (failEvery == 1) {
                EXPECT_EQ(done, i + 1) << "a task waits without a thread";
            }
        }
        tasks.Run([] { throw std::runtime_error("task"); });
        EXPECT_THROW(tasks.GetAll(), std::runtime_error);
        EXPECT_EQ(done, 20);
        if (failEvery == 1) {
            EXPECT_TRUE(onCaller);
        }
        tasks.GetAll();  // nothing left
    }
}

// Tasks posted one right after another each get a thread of their own while the caller goes
// on, even when the first runs for long: each of these waits until all are running at once.
TEST(WorkerPool, TasksPostedTogetherRunTogether) {
    constexpr int kTasks = 4;
    WorkerPool pool(kTasks);
    WorkerPool::Tasks tasks(pool);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::atomic<int> together = 0;
    for (int i = 0; i < kTasks; ++i) {
        tasks.Run([&] {
            std::unique_lock<std::mutex> lock(mutex);
            ++running;
            changed.notify_all();
            if (changed.wait_for(lock, 5s, [&] { return running == kTasks; })) ++together;
            changed.notify_all();
        });
    }
    {
        // The caller takes no part before GetAll: the tasks must find threads of the pool.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, 10s, [&] { return together == kTasks; });
    }
    tasks.GetAll();
    EXPECT_EQ(together, kTasks) << "a task waited without a thread while another ran";
}

}  // namespace
}  // namespace raravoz
