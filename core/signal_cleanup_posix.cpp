// The signal handlers that remove the writer's temporary files on POSIX.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "core/signal_cleanup.h"
#include "core/signal_cleanup_platform.h"

namespace raravoz {

using namespace signal_detail;

namespace {

// Everything the handler reads is set up before the file exists: an atomic descriptor and a
// name in a fixed buffer, so the handler only calls unlinkat, sigaction and raise.
struct Slot {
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

}  // namespace

namespace signal_detail {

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
}  // namespace signal_detail

TemporaryFileWatch::TemporaryFileWatch(const FolderHandle& folder,
                                       const std::filesystem::path& name)
    : slot_(TakeSlot()), folder_(folder.Descriptor()) {
    Slot& slot = slots[slot_];
    const std::string& text = name.native();
    const std::size_t length = std::min(text.size(), kMaxName);
    std::memcpy(slot.name, text.data(), length);
    slot.name[length] = '\0';
    AddWatcher();
}

void TemporaryFileWatch::BeginCreate() {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &earlierMask_);
    holding_ = true;
}

void TemporaryFileWatch::EndCreate(bool created) {
    if (!holding_) return;
    if (created) slots[slot_].folderPlusOne.store(folder_ + 1);
    pthread_sigmask(SIG_SETMASK, &earlierMask_, nullptr);
    holding_ = false;
}

TemporaryFileWatch::~TemporaryFileWatch() {
    EndCreate(false);
    RemoveWatcher();
    slots[slot_].folderPlusOne.store(0);
    ReleaseSlot(slot_);
}

}  // namespace raravoz
