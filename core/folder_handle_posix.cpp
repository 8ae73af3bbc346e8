// A folder held by its descriptor, so every later call works relative to it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/folder_handle.h"
#include "core/page_error.h"
#include "core/system_calls.h"

namespace raravoz {

FolderHandle::FolderHandle(std::filesystem::path folder,
                           const std::function<std::string(const std::string& reason)>& failure)
    : path_(std::move(folder)) {
    fd_ = Sys().openat(AT_FDCWD, path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd_ < 0) {
        const int error = errno;
        const std::string reason = error == ENOTDIR ? kNotAFolder : ErrnoReason(error);
        throw PageError(failure(reason), reason, ErrnoCode(error));
    }
}

std::unique_ptr<FolderHandle> FolderHandle::OpenSubfolder(const FolderHandle& parent,
                                                          const std::filesystem::path& name) {
    const int fd = Sys().openat(parent.Descriptor(), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FolderHandle>(new FolderHandle(parent.Path() / name, fd));
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0) Sys().close(fd_);
}

bool HoldsEntry(const FolderHandle& folder, const char* name) {
    struct stat status;
    return Sys().fstatat(folder.Descriptor(), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace raravoz
