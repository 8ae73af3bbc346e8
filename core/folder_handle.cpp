// Opens a folder once for listing and writing.
#include "core/folder_handle.h"

#include <cerrno>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace raravoz {

std::string ShownFolderPath(const std::filesystem::path& folder) {
    std::string shown = TextFromPath(folder);
    if (shown.size() > 1 && IsFolderSeparator(shown.back())) shown.pop_back();
    return QuotedName(shown);
}

FolderHandle::FolderHandle(std::filesystem::path folder)
    : FolderHandle(std::move(folder), [&](const std::string& reason) {
          return "Cannot list the folder " + ShownFolderPath(path_) + ": " + reason;
      }) {}

FolderHandle::FolderHandle(std::filesystem::path folder,
                           const std::function<std::string(const std::string& reason)>& failure)
    : path_(std::move(folder)) {
#ifndef _WIN32
    fd_ = Sys().openat(AT_FDCWD, path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd_ < 0) throw PageError(failure(ErrnoReason(errno)));
#else
    (void)failure;
#endif
}

#ifndef _WIN32
std::unique_ptr<FolderHandle> FolderHandle::OpenSubfolder(const FolderHandle& parent,
                                                          const std::filesystem::path& name) {
    const int fd = Sys().openat(parent.Descriptor(), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FolderHandle>(new FolderHandle(parent.Path() / name, fd));
}
#endif

FolderHandle::~FolderHandle() {
#ifndef _WIN32
    if (fd_ >= 0) Sys().close(fd_);
#endif
}

}  // namespace raravoz
