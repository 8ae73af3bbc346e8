// A thumbnail folder's system calls on POSIX systems, through the system call table.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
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

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why a folder or file of the thumbnails cannot be trusted: it is not the runner's, or others
// may write it; empty when it can.
std::string Untrusted(const struct stat& st) {
    if (st.st_uid != ::geteuid()) return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others may write it (mode " + Octal(st.st_mode) + ")";
    }
    return {};
}

}  // namespace

OpenedFolder OpenThumbnailFolder(const FolderHandle& folder, bool make) {
    OpenedFolder opened;
    opened.folder = FolderHandle::OpenSubfolder(folder, kThumbnailFolder);
    int openError = opened.folder ? 0 : errno;
    if (!opened.folder && openError == ENOENT) {
        if (!make) return opened;
        // Only its owner may write it: another's thumbnails would be shown on the page.
        if (Sys().mkdirat(folder.Descriptor(), kThumbnailFolder, 0755) != 0 && errno != EEXIST) {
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
        return opened;
    }
    // Another user could swap its thumbnails, or hold its lock and record.
    struct stat st {};
    if (Sys().fstat(opened.folder->Descriptor(), &st) != 0) {
        opened.what = "Cannot read the thumbnail folder";
        opened.reason = Reason(errno);
    } else {
        opened.reason = Untrusted(st);
        if (!opened.reason.empty()) opened.what = "Cannot use the thumbnail folder";
    }
    if (!opened.what.empty()) {
        opened.folder.reset();
        opened.made = false;
    }
    return opened;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) Sys().close(fd_);
}

bool FolderLock::Take(const FolderHandle& folder, const std::function<void()>& waiting,
                      const std::atomic<bool>* cancel, bool& cancelled, std::string& reason) {
    // A file only the runner can open: anyone may open a folder, and so hold its lock.
    fd_ = Sys().openat(folder.Descriptor(), kLockName,
                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
        // A folder nobody may write: its lock is read, and without one nothing can change.
        fd_ = Sys().openat(folder.Descriptor(), kLockName,
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd_ < 0 && errno == ENOENT) return true;
    }
    if (fd_ < 0) {
        reason = errno == ELOOP ? "its lock " + std::string(kLockName) + " is a symbolic link"
                                : Reason(errno);
        return false;
    }
    struct stat st {};
    if (Sys().fstat(fd_, &st) != 0) {
        reason = Reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "its lock " + std::string(kLockName) + " is not a regular file";
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        reason = "its lock " + std::string(kLockName) + " may be opened by others (" +
                 (st.st_uid != ::geteuid() ? std::string("it belongs to another user")
                                           : "mode " + Octal(st.st_mode)) +
                 ")";
        return false;
    }
    const auto tryLock = [&](bool& busy) {
        if (Sys().flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        busy = errno == EWOULDBLOCK || errno == EINTR;
        if (!busy) reason = Reason(errno);
        return false;
    };
    return WaitForLock(tryLock, LockWait(), waiting, cancel, cancelled, reason);
}

bool FolderWritable(const FolderHandle& folder, std::string& reason) {
    if (Sys().faccessat(folder.Descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    reason = Reason(errno);
    return false;
}

bool IsFolderFailure(const std::error_code& code, const FolderHandle& folder) {
    for (const int error : {EROFS, ENOSPC, EDQUOT}) {
        if (code == ErrnoCode(error)) return true;
    }
    return (code == ErrnoCode(EACCES) || code == ErrnoCode(EPERM)) &&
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
