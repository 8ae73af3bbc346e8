// Opens a folder once for listing and writing.
#include "core/folder_handle.h"

#include <cerrno>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#else
#include "core/text_conversion.h"
#include "core/windows_paths.h"
#endif

namespace raravoz {

const char* const kNotAFolder = "Not a folder";

#ifdef _WIN32
namespace {

// Whether a "\\?\" path without a trailing separator is a drive's or a share's root, which is
// named with its separator ("\\?\C:" alone is the volume, not its root folder).
bool IsRoot(std::wstring_view extended) {
    std::wstring_view rest = extended.substr(4);
    if (rest.size() == 2 && rest[1] == L':') return true;
    if (rest.size() < 4 || _wcsnicmp(rest.data(), L"UNC\\", 4) != 0) return false;
    rest.remove_prefix(4);
    const std::size_t server = rest.find(L'\\');
    return server != std::wstring_view::npos &&
           rest.find(L'\\', server + 1) == std::wstring_view::npos;
}

}  // namespace
#endif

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
    if (fd_ < 0) throw PageError(failure(errno == ENOTDIR ? kNotAFolder : ErrnoReason(errno)));
#else
    std::wstring full;
    if (const DWORD error = FullPath(path_.native(), full); error != 0) {
        throw PageError(failure(WindowsReason(error)));
    }
    extended_ = ExtendedPath(full);
    const DWORD attributes =
        Sys().getFileAttributes((IsRoot(extended_) ? extended_ + L'\\' : extended_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        throw PageError(failure(error == ERROR_DIRECTORY ? kNotAFolder : WindowsReason(error)));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw PageError(failure(kNotAFolder));
#endif
}

#ifdef _WIN32
std::wstring FolderHandle::Join(std::wstring_view name) const {
    std::wstring joined;
    joined.reserve(extended_.size() + 1 + name.size());
    joined.append(extended_).append(1, L'\\').append(name);
    return joined;
}

std::unique_ptr<FolderHandle> FolderHandle::OpenSubfolder(const FolderHandle& parent,
                                                          const std::filesystem::path& name) {
    const DWORD attributes = Sys().getFileAttributes(parent.Join(name.native()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ELOOP;
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return nullptr;
    }
    try {
        return std::make_unique<FolderHandle>(parent.Path() / name);
    } catch (const PageError&) {
        errno = EACCES;
        return nullptr;
    }
}
#else
std::unique_ptr<FolderHandle> FolderHandle::OpenSubfolder(const FolderHandle& parent,
                                                          const std::filesystem::path& name) {
    const int fd = Sys().openat(parent.Descriptor(), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FolderHandle>(new FolderHandle(parent.Path() / name, fd));
}
#endif

bool HoldsThumbnailRecord(const FolderHandle& folder) {
#ifdef _WIN32
    std::wstring record;
    WideFromWtf8(kThumbnailRecordName, record);
    return Sys().getFileAttributes(folder.Join(record).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status;
    return Sys().fstatat(folder.Descriptor(), kThumbnailRecordName, &status, AT_SYMLINK_NOFOLLOW) ==
           0;
#endif
}

FolderHandle::~FolderHandle() {
#ifndef _WIN32
    if (fd_ >= 0) Sys().close(fd_);
#endif
}

}  // namespace raravoz
