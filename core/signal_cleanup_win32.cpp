// The console handler that removes the writer's temporary files on Windows.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <array>
#include <mutex>
#include <string>

#include "core/signal_cleanup.h"
#include "core/signal_cleanup_platform.h"

namespace raravoz {

using namespace signal_detail;

namespace {

// The console handler runs on a thread of its own, so it may take a lock.
struct Slot {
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

}  // namespace

namespace signal_detail {

void Install() {
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

void Uninstall() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
}

}  // namespace signal_detail

TemporaryFileWatch::TemporaryFileWatch(const FolderHandle& folder,
                                       const std::filesystem::path& name)
    : slot_(TakeSlot()) {
    slots[slot_].path = folder.Join(name.native());
    AddWatcher();
}

void TemporaryFileWatch::BeginCreate() {
    slotsMutex.lock();
    holding_ = true;
}

void TemporaryFileWatch::EndCreate(bool created) {
    if (!holding_) return;
    slots[slot_].live = created;
    slotsMutex.unlock();
    holding_ = false;
}

TemporaryFileWatch::~TemporaryFileWatch() {
    EndCreate(false);
    RemoveWatcher();
    {
        std::lock_guard lock(slotsMutex);
        slots[slot_].live = false;
    }
    ReleaseSlot(slot_);
}

}  // namespace raravoz
