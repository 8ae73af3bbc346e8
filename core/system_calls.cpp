// The real system calls behind the table the writer and the folder reader call through.
#include "core/system_calls.h"

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

#ifdef _WIN32
constexpr SystemCalls kReal = {
    &GetFileAttributesW,         &CreateFileW,      &WriteFile,     &FlushFileBuffers,
    &SetFileInformationByHandle, &CloseHandle,      &MoveFileExW,   &DeleteFileW,
    &GetFullPathNameW,           &FindFirstFileExW, &FindNextFileW, &FindClose,
};
#else
int OpenAt(int folder, const char* path, int flags, mode_t mode) {
    return ::openat(folder, path, flags, mode);
}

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
    errno = ENOSYS;
    return -1;
#endif
}

int DupCloseOnExec(int file) {
    return ::fcntl(file, F_DUPFD_CLOEXEC, 0);
}

constexpr SystemCalls kReal = {
    &OpenAt,     &::fstatat, &::faccessat,    &::write,        &SyncRange,
    &::fchmod,   &::fstat,   &::fsync,        &::close,        &::renameat,
    &::unlinkat, &::flock,   &DupCloseOnExec, &::fdopendir,    &::readdir,
    &::closedir, &::read,    &::mkdirat,      &SyncFileSystem,
};
#endif

SystemCalls current = kReal;

}  // namespace

SystemCalls& Sys() {
    return current;
}

const SystemCalls& RealSystemCalls() {
    return kReal;
}

std::string ErrnoReason(int error) {
    return std::generic_category().message(error);
}

#ifdef _WIN32
std::string WindowsReason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ErrnoReason(ENOENT);
        case ERROR_ACCESS_DENIED:
            return ErrnoReason(EACCES);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return ErrnoReason(EEXIST);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ErrnoReason(ENOSPC);
        case ERROR_WRITE_PROTECT:
            return ErrnoReason(EROFS);
        case ERROR_DIRECTORY:
            return ErrnoReason(ENOTDIR);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "In use by another program";
        default:
            return std::system_category().message(static_cast<int>(error));
    }
}
#endif

}  // namespace raravoz
