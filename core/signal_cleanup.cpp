// Signal and console handlers that remove the writer's temporary files.
#include "core/signal_cleanup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

constexpr std::size_t kSlots = TemporaryFileWatch::kMaxWatched;
std::counting_semaphore<kSlots> freeSlots(kSlots);
std::mutex installMutex;
int watchers = 0;  // guarded by installMutex
std::atomic<std::size_t> nextSlot{0};

#ifdef _WIN32
// The console handler runs on a thread of its own, so it may take a lock.
struct Slot {
    std::atomic<bool> taken{false};
    bool live = false;  // guarded by slotsMutex
    std::wstring path;
};
std::array<Slot, kSlots> slots;
std::mutex slotsMutex;

BOOL WINAPI OnConsoleEvent(DWORD) {
    std::lock_guard lock(slotsMutex);
    // The writer opened the file with FILE_SHARE_DELETE: it goes when the process ends.
    for (Slot& slot : slots) {
        if (slot.live) DeleteFileW(slot.path.c_str());
    }
    return FALSE;  // on to the default handler, which ends the process
}

void Install() {
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}
void Uninstall() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
}
#else
// Everything the handler reads is set up before the file exists: an atomic descriptor and a
// name in a fixed buffer, so the handler only calls unlinkat, sigaction and raise.
struct Slot {
    std::atomic<bool> taken{false};
    // The folder's descriptor plus one while the file exists, else 0: all zero at start, the
    // table takes no room in the program's file and no page until it is used.
    std::atomic<int> folderPlusOne{0};
    char name[TemporaryFileWatch::kMaxName + 1] = {};
};
std::array<Slot, kSlots> slots;
static_assert(std::atomic<int>::is_always_lock_free);

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
std::array<struct sigaction, kSignals.size()> previous;
std::array<bool, kSignals.size()> installed;

extern "C" void OnSignal(int signal) {
    const int savedErrno = errno;
    for (Slot& slot : slots) {
        const int folder = slot.folderPlusOne.load() - 1;
        if (folder >= 0) unlinkat(folder, slot.name, 0);
    }
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i] == signal) sigaction(signal, &previous[i], nullptr);
    }
    // Blocked until this handler returns; then it meets the earlier action, by default the
    // end of the process with this signal.
    raise(signal);
    errno = savedErrno;
}

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
}

void Install() {
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    action.sa_mask = WatchedSignals();
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
        if ((previous[i].sa_flags & SA_SIGINFO) == 0 && previous[i].sa_handler == SIG_IGN) {
            continue;  // an ignored signal stays ignored: it cannot end the write
        }
        installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

void Uninstall() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (installed[i]) sigaction(kSignals[i], &previous[i], nullptr);
    }
}
#endif

}  // namespace

TemporaryFileWatch::TemporaryFileWatch(const FolderHandle& folder,
                                       const std::filesystem::path& name) {
    freeSlots.acquire();
    // The search starts past the slot taken last, where slots are most likely free, and reads
    // a slot before it tries to take it: many watches are held at once, by several threads.
    slot_ = nextSlot.fetch_add(1, std::memory_order_relaxed) % kSlots;
    for (bool expected = false; slots[slot_].taken.load(std::memory_order_relaxed) ||
                                !slots[slot_].taken.compare_exchange_strong(expected, true);
         expected = false) {
        slot_ = (slot_ + 1) % kSlots;
    }
    Slot& slot = slots[slot_];
#ifdef _WIN32
    slot.path = folder.Join(name.native());
#else
    folder_ = folder.Descriptor();
    const std::string& text = name.native();
    const std::size_t length = std::min(text.size(), kMaxName);
    std::memcpy(slot.name, text.data(), length);
    slot.name[length] = '\0';
#endif
    std::lock_guard lock(installMutex);
    if (watchers++ == 0) Install();
}

void TemporaryFileWatch::BeginCreate() {
#ifdef _WIN32
    slotsMutex.lock();
#else
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &earlierMask_);
#endif
    holding_ = true;
}

void TemporaryFileWatch::EndCreate(bool created) {
    if (!holding_) return;
#ifdef _WIN32
    slots[slot_].live = created;
    slotsMutex.unlock();
#else
    if (created) slots[slot_].folderPlusOne.store(folder_ + 1);
    pthread_sigmask(SIG_SETMASK, &earlierMask_, nullptr);
#endif
    holding_ = false;
}

TemporaryFileWatch::~TemporaryFileWatch() {
    EndCreate(false);
    {
        std::lock_guard lock(installMutex);
        if (--watchers == 0) Uninstall();
    }
    Slot& slot = slots[slot_];
#ifdef _WIN32
    {
        std::lock_guard lock(slotsMutex);
        slot.live = false;
    }
#else
    slot.folderPlusOne.store(0);
#endif
    slot.taken.store(false);
    freeSlots.release();
}

}  // namespace raravoz
