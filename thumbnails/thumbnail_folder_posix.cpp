// A thumbnail folder's system calls on POSIX systems, through the system call table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/page_error.h"
#include "core/system_calls.h"
#include "thumbnails/folder_thumbnails.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails {

namespace {

std::string Reason(int error) {
    return ErrnoReason(error != 0 ? error : EIO);
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// How long ago the folder's last change must be for the seen mark, in nanoseconds.
constexpr std::int64_t kSettledFolder = 100'000'000;

}  // namespace

OpenedFolder OpenThumbnailFolder(const FolderHandle& folder, bool make) {
    OpenedFolder opened;
    opened.folder = FolderHandle::OpenSubfolder(folder, kThumbnailFolder);
    int openError = opened.folder ? 0 : errno;
    if (!opened.folder && openError == ENOENT) {
        if (!make) return opened;
        if (Sys().mkdirat(folder.Descriptor(), kThumbnailFolder, 0777) != 0 && errno != EEXIST) {
            opened.what = "Cannot make the thumbnail folder";
            opened.reason = Reason(errno);
            return opened;
        }
        opened.made = true;
        opened.folder = FolderHandle::OpenSubfolder(folder, kThumbnailFolder);
        openError = opened.folder ? 0 : errno;
    }
    if (!opened.folder) {
        struct stat st {};
        if ((openError == ELOOP || openError == ENOTDIR) &&
            Sys().fstatat(folder.Descriptor(), kThumbnailFolder, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            opened.what = "Cannot use the thumbnail folder";
            opened.reason = "it is a symbolic link";
        } else {
            opened.what = "Cannot read the thumbnail folder";
            opened.reason = Reason(openError);
        }
    }
    return opened;
}

bool LockFolder(const FolderHandle& folder, const std::function<void()>& waiting,
                const std::atomic<bool>* cancel, bool& cancelled, std::string& reason) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = 1ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms)) {
        if (Sys().flock(folder.Descriptor(), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            reason = Reason(errno);
            return false;
        }
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            return false;
        }
        if (!told && waiting && std::chrono::steady_clock::now() - start >= 1s) {
            waiting();
            told = true;
        }
        std::this_thread::sleep_for(pause);
    }
}

bool FolderWritable(const FolderHandle& folder, std::string& reason) {
    if (Sys().faccessat(folder.Descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    reason = Reason(errno);
    return false;
}

bool IsFolderFailure(const std::string& reason, const FolderHandle& folder) {
    for (const int error : {EROFS, ENOSPC, EDQUOT}) {
        if (reason == ErrnoReason(error)) return true;
    }
    return (reason == ErrnoReason(EACCES) || reason == ErrnoReason(EPERM)) &&
           Sys().faccessat(folder.Descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0;
}

bool ReadEntries(const FolderHandle& folder, std::size_t expected, FolderEntries& entries,
                 std::string& reason) {
    const int fd = Sys().openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        reason = Reason(errno);
        return false;
    }
    DIR* dir = Sys().fdopendir(fd);
    if (dir == nullptr) {
        reason = Reason(errno);
        Sys().close(fd);
        return false;
    }
    entries.Reserve(expected);
    errno = 0;
    while (const dirent* entry = Sys().readdir(dir)) {
        if (entry->d_type != DT_DIR) {
            entries.Add(entry->d_name, static_cast<std::int64_t>(entry->d_ino));
        }
        errno = 0;
    }
    const int error = errno;
    Sys().closedir(dir);
    if (error != 0) {
        reason = Reason(error);
        return false;
    }
    entries.Index();
    return true;
}

bool RemoveEntry(const FolderHandle& folder, const std::string& name, std::string& reason) {
    if (Sys().unlinkat(folder.Descriptor(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
    reason = Reason(errno);
    return false;
}

RecordFile ReadRecordFile(const FolderHandle& folder, std::size_t limit) {
    RecordFile record;
    const int fd = Sys().openat(folder.Descriptor(), kRecordName,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    record.absent = fd < 0 && errno == ENOENT;
    if (fd < 0) return record;
    struct stat st {};
    bool ok = Sys().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= limit;
    record.absent = !ok && S_ISDIR(st.st_mode);
    record.modified = Nanoseconds(st.st_mtim);
    if (ok) {
        // One byte more than its length shows a record that grows meanwhile.
        std::string& text = record.text;
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        int error = 0;
        const std::size_t got = ReadFully(
            reinterpret_cast<unsigned char*>(text.data()), text.size(), error,
            [&](void* to, std::size_t count, std::size_t) { return Sys().read(fd, to, count); });
        ok = error == 0 && got <= static_cast<std::size_t>(st.st_size);
        text.resize(got);
    }
    Sys().close(fd);
    record.read = ok;
    return record;
}

bool TakeSnapshot(const FolderHandle& folder, FolderSnapshot& snapshot) {
    struct timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    snapshot.seenBefore = Nanoseconds(clock);
    struct stat st {};
    if (Sys().fstat(folder.Descriptor(), &st) != 0) return false;
    snapshot.changed = st.st_ctim;
    return true;
}

bool SeenAsRecorded(const FolderSnapshot& snapshot, std::int64_t recordModified) {
    return recordModified == Nanoseconds(snapshot.changed) + 1;
}

void MarkSeenAsRecorded(const FolderHandle& folder, const FolderSnapshot& snapshot) {
    struct stat now {};
    const std::int64_t changed = Nanoseconds(snapshot.changed);
    if (snapshot.changed.tv_nsec < 1 || snapshot.changed.tv_nsec > 999'999'998 ||
        changed + kSettledFolder > snapshot.seenBefore ||
        Sys().fstat(folder.Descriptor(), &now) != 0 || Nanoseconds(now.st_ctim) != changed) {
        return;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, snapshot.changed};
    ++times[1].tv_nsec;
    // A mark only: may fail.
    Sys().utimensat(folder.Descriptor(), kRecordName, times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace raravoz::thumbnails
