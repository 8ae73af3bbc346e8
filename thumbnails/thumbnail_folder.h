// The system calls of a thumbnail folder, one implementation for each platform
// (thumbnail_folder_posix.cpp, thumbnail_folder_win32.cpp): opening or making it, its lock, its
// entries, the record's bytes and the mark that the folder is as the record says. Each works
// relative to a folder handle.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/folder_handle.h"
#include "thumbnails/folder_entries.h"

namespace raravoz::thumbnails {

// The thumbnail folder of folder, opened once and never through a link; made when it is absent
// and make is set. Null when it is absent and not made (what empty), or cannot be used (what
// and reason say why, for the folder's problem): also when it is not the runner's, or others
// may write it.
struct OpenedFolder {
    std::unique_ptr<FolderHandle> folder;
    bool made = false;
    std::string what;  // "Cannot read the thumbnail folder" and the like
    std::string reason;
};
OpenedFolder OpenThumbnailFolder(const FolderHandle& folder, bool make);

// The lock file of a thumbnail folder: hidden, and named like no thumbnail or temporary.
inline constexpr const char* kLockName = ".raravoz-lock";

// The lock of a thumbnail folder: a file of the folder that only the runner can open (its
// owner, mode 0600; on Windows an access list of its owner alone), held until destroyed.
class FolderLock {
  public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock, waiting while another run holds it; waiting is called once when that has
    // lasted a second, and the wait ends after LockWait(). False when cancelled meanwhile
    // (cancelled set), or with the reason when the lock cannot be taken.
    bool Take(const FolderHandle& folder, const std::function<void()>& waiting,
              const std::atomic<bool>* cancel, bool& cancelled, std::string& reason);

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The wait of FolderLock::Take on both platforms: tries tryLock (true when taken; false with
// busy set while another run holds the lock, else having set reason) with growing pauses,
// calling waiting once after a second, until it is taken, fails, is cancelled or has waited
// limit.
template <typename TryLock>
bool WaitForLock(const TryLock& tryLock, std::chrono::milliseconds limit,
                 const std::function<void()>& waiting, const std::atomic<bool>* cancel,
                 bool& cancelled, std::string& reason) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = 1ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms)) {
        bool busy = false;
        if (tryLock(busy)) return true;
        if (!busy) return false;
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            return false;
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!told && waiting && waited >= 1s) {
            waiting();
            told = true;
        }
        if (waited >= limit) {
            reason = "another run has held it for " + std::to_string((limit.count() + 999) / 1000) +
                     " s; try again later";
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
}

// Whether this process may create and remove files in the folder; the reason when not.
bool FolderWritable(const FolderHandle& folder, std::string& reason);

// Whether a failure to write a thumbnail is the whole folder's: every other would fail alike.
bool IsFolderFailure(const std::error_code& code, const FolderHandle& folder);

// Reads the folder's entries into entries (indexed), about expected of them; false with the
// reason when it cannot be read.
bool ReadEntries(const FolderHandle& folder, std::size_t expected, FolderEntries& entries,
                 std::string& reason);

// Removes a file of the folder; true too when it is gone already, else false with the reason.
bool RemoveEntry(const FolderHandle& folder, const std::string& name, std::string& reason);

// The record's bytes and modification time: a regular file of at most limit bytes, opened
// without following a link and without blocking. Not read for anything else: the record is
// then damaged, unless absent is set (there is none, or a folder of its name, which is left
// alone).
struct RecordFile {
    bool read = false;
    bool absent = false;
    std::string text;
    std::int64_t modified = 0;  // nanoseconds
};
RecordFile ReadRecordFile(const FolderHandle& folder, std::size_t limit);

// A thumbnail folder whose entries are as a run saw them, with every recorded thumbnail there
// and current, is not read again: the record's modification time is set one nanosecond past
// the folder's change time, which every entry added, removed or renamed moves and which
// nobody can set back. No write of the record gives that time, since its rename comes after
// the write and changes the folder. The mark is set only when the folder did not change while
// the run read it and its last change is long enough ago that a later one cannot bear the same
// time (the clock behind file times moves in ticks of a few milliseconds), and on a file system
// that keeps nanoseconds (elsewhere the added nanosecond is lost, and the mark never holds).
struct FolderSnapshot {
    std::int64_t seenBefore = 0;  // the clock just before the folder was read, nanoseconds
    struct timespec changed {};   // the folder's change time
};
// False when the folder's status cannot be taken.
bool TakeSnapshot(const FolderHandle& folder, FolderSnapshot& snapshot);
bool SeenAsRecorded(const FolderSnapshot& snapshot, std::int64_t recordModified);
void MarkSeenAsRecorded(const FolderHandle& folder, const FolderSnapshot& snapshot);

}  // namespace raravoz::thumbnails
