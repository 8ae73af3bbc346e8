// A folder opened once, so that listing it and writing into it name the same folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace raravoz {

// On POSIX an open descriptor of the folder: the listing, the temporary file and the rename all
// work relative to it, so a folder renamed or swapped for a link meanwhile changes nothing. On
// Windows, which has no such calls, it keeps the path made absolute by Windows' rules, in the
// "\\?\" form that every file call gets, so no length limit or rewriting applies.
class FolderHandle {
  public:
    // Opens the folder; throws PageError "Cannot list the folder ...: reason" (with the
    // system's error) when it cannot, "Not a folder" when the path names something else.
    explicit FolderHandle(std::filesystem::path folder);
    // The same with the message made by failure from the system's reason.
    FolderHandle(std::filesystem::path folder,
                 const std::function<std::string(const std::string& reason)>& failure);
    ~FolderHandle();
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    const std::filesystem::path& Path() const { return path_; }
#ifndef _WIN32
    int Descriptor() const {
        return fd_;
    }

    // The subfolder name of parent, opened relative to parent's descriptor and never through a
    // link (O_NOFOLLOW | O_DIRECTORY): a folder moved meanwhile still gives its own subfolder.
    // Null with errno set when it cannot be opened (ELOOP or ENOTDIR for a link).
    static std::unique_ptr<FolderHandle> OpenSubfolder(const FolderHandle& parent,
                                                       const std::filesystem::path& name);
#else
    // The subfolder name of parent, its name joined as it is onto parent's "\\?\" path (so
    // trailing spaces and dots and names such as "CON" stay the folder's own), never through a
    // link or junction: null with errno set when it cannot be opened: ENOENT only when it is
    // gone, ELOOP for a reparse point, ENOTDIR for a file, else the nearest twin of the error.
    static std::unique_ptr<FolderHandle> OpenSubfolder(const FolderHandle& parent,
                                                       const std::filesystem::path& name);
    // The folder's "\\?\" path, without a trailing separator, and that of a name in it.
    const std::wstring& Extended() const {
        return extended_;
    }
    std::wstring Join(std::wstring_view name) const;
    // The folder's own handle (a HANDLE), opened on first use with every sharing allowed and
    // kept until the end: files opened relative to it find the folder even after it is
    // renamed. Null when it cannot be opened, with GetLastError's reason.
    void* Native() const;
    // The subfolder name of parent whose handle the caller opened (relative to parent's, not
    // through a link), owned from now on.
    static std::unique_ptr<FolderHandle> Adopt(const FolderHandle& parent,
                                               const std::filesystem::path& name, void* handle);
#endif

  private:
#ifndef _WIN32
    FolderHandle(std::filesystem::path folder, int fd) : path_(std::move(folder)), fd_(fd) {}
#else
    FolderHandle(std::filesystem::path folder, std::wstring extended)
        : path_(std::move(folder)), extended_(std::move(extended)) {}
#endif
    std::filesystem::path path_;
#ifndef _WIN32
    int fd_ = -1;
#else
    std::wstring extended_;
    mutable std::mutex nativeMutex_;
    mutable void* native_ = nullptr;
#endif
};

// Whether the folder holds an entry of this name, as anything (a link is not followed).
bool HoldsEntry(const FolderHandle& folder, const char* name);

// The folder's path as it appears in messages: quoted when hostile, no trailing separator.
std::string ShownFolderPath(const std::filesystem::path& folder);

// The reason given when a folder's path names a file: "Not a folder".
extern const char* const kNotAFolder;

}  // namespace raravoz
