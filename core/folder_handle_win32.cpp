// A folder held by its "\\?\" path, which every later call is given.
#include <cerrno>

#include "core/folder_handle.h"
#include "core/page_error.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"
#include "core/windows_paths.h"

namespace raravoz {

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

// The errno value OpenSubfolder gives for a Windows error: ENOENT only for a folder that is
// gone, and for an error without a POSIX twin the nearest one, never one that would pass for
// a folder that went away.
int SubfolderErrno(DWORD error) {
    switch (error) {
        case ERROR_INVALID_NAME:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default: {
            const std::error_code code = WindowsCode(error);
            return code.category() == std::generic_category() ? code.value() : EIO;
        }
    }
}

}  // namespace

FolderHandle::FolderHandle(std::filesystem::path folder,
                           const std::function<std::string(const std::string& reason)>& failure)
    : path_(std::move(folder)) {
    const auto fail = [&](DWORD error) {
        const std::string reason = error == ERROR_DIRECTORY ? kNotAFolder : WindowsReason(error);
        throw PageError(failure(reason), reason, WindowsCode(error), error);
    };
    std::wstring full;
    if (const DWORD error = FullPath(path_.native(), full); error != 0) fail(error);
    extended_ = ExtendedPath(full);
    const DWORD attributes =
        Sys().getFileAttributes((IsRoot(extended_) ? extended_ + L'\\' : extended_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) fail(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) fail(ERROR_DIRECTORY);
}

std::wstring FolderHandle::Join(std::wstring_view name) const {
    std::wstring joined;
    joined.reserve(extended_.size() + 1 + name.size());
    joined.append(extended_).append(1, L'\\').append(name);
    return joined;
}

// The name is joined onto the parent's "\\?\" path as it is: made absolute again by Windows'
// rules, "sp " would lose its space and name the folder "sp", and "CON" would name a device.
std::unique_ptr<FolderHandle> FolderHandle::OpenSubfolder(const FolderHandle& parent,
                                                          const std::filesystem::path& name) {
    std::wstring extended = parent.Join(name.native());
    const DWORD attributes = Sys().getFileAttributes(extended.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = SubfolderErrno(GetLastError());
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
    return std::unique_ptr<FolderHandle>(
        new FolderHandle(parent.Path() / name, std::move(extended)));
}

void* FolderHandle::Native() const {
    const std::lock_guard<std::mutex> lock(nativeMutex_);
    if (native_ == nullptr) {
        const HANDLE opened = Sys().createFile(
            (IsRoot(extended_) ? extended_ + L'\\' : extended_).c_str(),
            FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (opened != INVALID_HANDLE_VALUE) native_ = opened;
    }
    return native_;
}

std::unique_ptr<FolderHandle> FolderHandle::Adopt(const FolderHandle& parent,
                                                  const std::filesystem::path& name, void* handle) {
    std::unique_ptr<FolderHandle> folder(
        new FolderHandle(parent.Path() / name, parent.Join(name.native())));
    folder->native_ = handle;
    return folder;
}

FolderHandle::~FolderHandle() {
    if (native_ != nullptr) Sys().closeHandle(native_);
}

bool HoldsEntry(const FolderHandle& folder, const char* name) {
    std::wstring wide;
    WideFromWtf8(name, wide);
    return Sys().getFileAttributes(folder.Join(wide).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace raravoz
