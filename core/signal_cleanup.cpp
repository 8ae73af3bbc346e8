// What the signal (and console) handlers of both platforms share: the slots of the files
// watched, and installing the handlers while any file is watched (signal_cleanup_posix.cpp and
// signal_cleanup_win32.cpp hold the handlers).
#include "core/signal_cleanup.h"

#include <array>
#include <atomic>
#include <mutex>
#include <semaphore>

#include "core/signal_cleanup_platform.h"

namespace raravoz::signal_detail {

namespace {

std::counting_semaphore<kSlots> freeSlots(kSlots);
// Zero at start, as the platforms' tables of slots are: no room in the program's file.
std::array<std::atomic<bool>, kSlots> taken;
std::mutex installMutex;
int watchers = 0;  // guarded by installMutex
std::atomic<std::size_t> nextSlot{0};

}  // namespace

std::size_t TakeSlot() {
    freeSlots.acquire();
    // The search starts past the slot taken last, where slots are most likely free, and reads
    // a slot before it tries to take it: many watches are held at once, by several threads.
    std::size_t slot = nextSlot.fetch_add(1, std::memory_order_relaxed) % kSlots;
    for (bool expected = false; taken[slot].load(std::memory_order_relaxed) ||
                                !taken[slot].compare_exchange_strong(expected, true);
         expected = false) {
        slot = (slot + 1) % kSlots;
    }
    return slot;
}

void ReleaseSlot(std::size_t slot) {
    taken[slot].store(false);
    freeSlots.release();
}

void AddWatcher() {
    std::lock_guard lock(installMutex);
    if (watchers++ == 0) Install();
}

void RemoveWatcher() {
    std::lock_guard lock(installMutex);
    if (--watchers == 0) Uninstall();
}

}  // namespace raravoz::signal_detail
