// The system calls of folder reading and page writing, behind a table tests can replace.
#pragma once

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <cstddef>
#include <cstdint>

#include <string>

namespace raravoz {

// Every call the writer and the folder reader make to the system goes through this table, so a
// test can make any one of them fail, or act between two of them, without root. The entries
// start as the real calls and behave exactly like them (errno, or GetLastError on Windows).
struct SystemCalls {
#ifdef _WIN32
    DWORD(WINAPI* getFileAttributes)(LPCWSTR path);
    HANDLE(WINAPI* createFile)
    (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
     DWORD flags, HANDLE templateFile);
    BOOL(WINAPI* writeFile)
    (HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
    BOOL(WINAPI* flushFileBuffers)(HANDLE file);
    // Writes the file's data and metadata out to its volume without flushing the device's own
    // cache (NtFlushBuffersFileEx with FLUSH_FLAGS_NO_SYNC); fails with
    // ERROR_CALL_NOT_IMPLEMENTED where the system lacks that call (Wine).
    BOOL(WINAPI* flushWithoutDeviceSync)(HANDLE file);
    BOOL(WINAPI* setFileInformationByHandle)
    (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
    BOOL(WINAPI* closeHandle)(HANDLE file);
    BOOL(WINAPI* moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* deleteFile)(LPCWSTR path);
    DWORD(WINAPI* getFullPathName)(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* name);
    HANDLE(WINAPI* findFirstFileEx)
    (LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
     LPVOID filter, DWORD flags);
    BOOL(WINAPI* findNextFile)(HANDLE find, LPWIN32_FIND_DATAW data);
    BOOL(WINAPI* findClose)(HANDLE find);
#else
    int (*openat)(int folder, const char* path, int flags, mode_t mode);
    int (*fstatat)(int folder, const char* path, struct stat* status, int flags);
    int (*faccessat)(int folder, const char* path, int mode, int flags);
    ssize_t (*write)(int file, const void* data, size_t size);
    int (*syncRange)(int file);  // starts write-back of what was written so far
    int (*fchmod)(int file, mode_t mode);
    int (*fstat)(int file, struct stat* status);
    int (*fsync)(int file);
    int (*close)(int file);
    int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
    int (*unlinkat)(int folder, const char* path, int flags);
    int (*flock)(int file, int operation);
    int (*dup)(int file);  // a second descriptor of the same open file, closed on exec
    DIR* (*fdopendir)(int folder);
    struct dirent* (*readdir)(DIR* folder);
    int (*closedir)(DIR* folder);
    // Reads entries of the folder into buffer as the records of struct dirent64 (getdents64),
    // 0 at the end; on systems without it fails with ENOSYS.
    ssize_t (*readEntries)(int folder, void* buffer, size_t size);
    ssize_t (*read)(int file, void* data, size_t size);
    int (*mkdirat)(int folder, const char* path, mode_t mode);
    int (*syncFileSystem)(int file);  // syncs the whole file system of the file (ENOSYS: none)
    int (*utimensat)(int folder, const char* path, const struct timespec times[2], int flags);
    // The watch of folders (--watch); on systems without inotify they fail with ENOSYS.
    int (*inotifyInit)(int flags);
    int (*inotifyAddWatch)(int inotify, const char* path, std::uint32_t mask);
    int (*inotifyRemoveWatch)(int inotify, int watch);
    int (*poll)(struct pollfd* files, nfds_t count, int timeoutMs);
    int (*getrlimit)(int resource, struct rlimit* limit);
    int (*setrlimit)(int resource, const struct rlimit* limit);
#endif
};

// The table in use; tests change entries and put the real ones back (RealSystemCalls).
SystemCalls& Sys();
const SystemCalls& RealSystemCalls();

// Raises the soft limit of open descriptors to the hard one, so that a deep or wide tree is
// bounded by what the system allows rather than by a shell's default. Gives the soft limit now
// in place; SIZE_MAX where there is none (unlimited, or Windows, whose handles have no such
// limit). Nothing fails: a limit that cannot be raised stays.
std::size_t RaiseOpenFileLimit();

// Makes the process's table of descriptors hold at least count of them (within the limit), by
// a copy of file put at the last of them and closed again. The table grows by doubling as
// descriptors are opened, and each growth while other threads share it waits for every thread
// to pass a point of quiescence: milliseconds, with every thread that opens a file stalled
// meanwhile. Grown once before a walk starts its threads, it is not grown while they work.
// Nothing fails: the table then grows as it would have.
#ifndef _WIN32
void ReserveOpenFiles(std::size_t count, int file);
#endif

}  // namespace raravoz
