// Files opened relative to an open folder's handle on Windows, through NtCreateFile with the
// folder as its root directory: the name is looked up in that folder and no other, even after
// the folder is renamed, and a reparse point met is opened as itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace raravoz {

// A handle closed at the end.
class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~OwnedHandle() { reset(INVALID_HANDLE_VALUE); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle) {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = handle;
    }

  private:
    HANDLE handle_;
};

// The file name of the folder open on root, opened with access, share and the create
// disposition and options of NtCreateFile, synchronous; a reparse point is opened as itself
// unless follow is set. attributes and security are those of a file it creates.
// INVALID_HANDLE_VALUE with error set to the Win32 error when it cannot be opened.
HANDLE OpenRelative(HANDLE root, std::wstring_view name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, DWORD& error, ULONG attributes = 0,
                    bool follow = false, PSECURITY_DESCRIPTOR security = nullptr);

// The owner of an open file as a string SID, empty when it cannot be read.
std::wstring OwnerOf(HANDLE file);

// The identity of an open file: its volume's serial number and its file index.
struct FileKey {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileKey&) const = default;
};
bool KeyOf(HANDLE file, FileKey& key);

}  // namespace raravoz
