// The real system calls behind the table the writer and the folder reader call through.
#include "core/system_calls.h"

#include <cerrno>
#include <climits>
#include <system_error>

#ifdef _WIN32
#include <winternl.h>
#endif

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#include <unistd.h>
#endif

namespace raravoz {

namespace {

#ifdef _WIN32
// NtFlushBuffersFileEx (Windows 8 and later) looked up at run time: the build targets older
// systems too, and Wine has none.
BOOL WINAPI FlushWithoutDeviceSync(HANDLE file) {
    using Flush = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, IO_STATUS_BLOCK*);
    static const auto flush = reinterpret_cast<Flush>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtFlushBuffersFileEx")));
    if (flush == nullptr) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return FALSE;
    }
    constexpr ULONG kNoSync = 0x2;  // FLUSH_FLAGS_NO_SYNC
    IO_STATUS_BLOCK status{};
    const LONG result = flush(file, kNoSync, nullptr, 0, &status);
    if (result < 0) {
        SetLastError(RtlNtStatusToDosError(result));
        return FALSE;
    }
    return TRUE;
}

constexpr SystemCalls kReal = {
    &GetFileAttributesW,
    &CreateFileW,
    &WriteFile,
    &FlushFileBuffers,
    &FlushWithoutDeviceSync,
    &SetFileInformationByHandle,
    &CloseHandle,
    &MoveFileExW,
    &DeleteFileW,
    &GetFullPathNameW,
    &FindFirstFileExW,
    &FindNextFileW,
    &FindClose,
};
#else
int OpenAt(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}

// Offset 0 with length 0 means the whole file to its end. The call starts write-back without
// making the data durable; elsewhere it does nothing and reports success.
int SyncRange(int file) {
#ifdef __linux__
    return ::sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    return 0;
#endif
}

int SyncFileSystem(int file) {
#ifdef __linux__
    return ::syncfs(file);
#else
    (void)file;
    // Fails rather than returning 0 as SyncRange does, so a caller can't take the file system for
    // synced.
    errno = ENOSYS;
    return -1;
#endif
}

// glibc names the resource by an enum of its own.
int GetLimit(int resource, struct rlimit* limit) {
    return ::getrlimit(static_cast<decltype(RLIMIT_NOFILE)>(resource), limit);
}

int SetLimit(int resource, const struct rlimit* limit) {
    return ::setrlimit(static_cast<decltype(RLIMIT_NOFILE)>(resource), limit);
}

#ifdef __linux__
ssize_t ReadEntries(int folder, void* buffer, size_t size) {
    return ::getdents64(folder, buffer, size);
}
#else
ssize_t ReadEntries(int, void*, size_t) {
    errno = ENOSYS;
    return -1;
}
#endif

int DupCloseOnExec(int file) {
    return ::fcntl(file, F_DUPFD_CLOEXEC, 0);
}

#ifdef __linux__
int InotifyAddWatch(int inotify, const char* path, std::uint32_t mask) {
    return ::inotify_add_watch(inotify, path, mask);
}
constexpr auto kInotifyInit = &::inotify_init1;
constexpr auto kInotifyAddWatch = &InotifyAddWatch;
constexpr auto kInotifyRemoveWatch = &::inotify_rm_watch;
#else
int NoInotify(int) {
    errno = ENOSYS;
    return -1;
}
int NoInotifyAddWatch(int, const char*, std::uint32_t) {
    errno = ENOSYS;
    return -1;
}
int NoInotifyRemoveWatch(int, int) {
    errno = ENOSYS;
    return -1;
}
constexpr auto kInotifyInit = &NoInotify;
constexpr auto kInotifyAddWatch = &NoInotifyAddWatch;
constexpr auto kInotifyRemoveWatch = &NoInotifyRemoveWatch;
#endif

constexpr SystemCalls kReal = {
    &OpenAt,         &::fstatat,   &::faccessat,     &::write,
    &SyncRange,      &::fchmod,    &::fstat,         &::fsync,
    &::close,        &::renameat,  &::unlinkat,      &::flock,
    &DupCloseOnExec, &::fdopendir, &::readdir,       &::closedir,
    &ReadEntries,    &::read,      &::mkdirat,       &SyncFileSystem,
    &::utimensat,    kInotifyInit, kInotifyAddWatch, kInotifyRemoveWatch,
    &::poll,         &GetLimit,    &SetLimit,
};
#endif

// A changeable copy, so kReal keeps the real calls for putting back.
SystemCalls current = kReal;

}  // namespace

SystemCalls& Sys() {
    return current;
}

const SystemCalls& RealSystemCalls() {
    return kReal;
}

#ifdef _WIN32
std::size_t RaiseOpenFileLimit() {
    return SIZE_MAX;
}
#else
void ReserveOpenFiles(std::size_t count, int file) {
    if (count == 0 || count > static_cast<std::size_t>(INT_MAX)) return;
    const int copy = ::fcntl(file, F_DUPFD_CLOEXEC, static_cast<int>(count - 1));
    if (copy >= 0) ::close(copy);
}

std::size_t RaiseOpenFileLimit() {
    struct rlimit files {};
    if (Sys().getrlimit(RLIMIT_NOFILE, &files) != 0) return SIZE_MAX;
    if (files.rlim_cur != files.rlim_max) {
        struct rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (Sys().setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= SIZE_MAX) return SIZE_MAX;
    return static_cast<std::size_t>(files.rlim_cur);
}
#endif

}  // namespace raravoz
