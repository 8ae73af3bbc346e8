// The atomic writer's parts that each platform provides (atomic_file_posix.cpp,
// atomic_file_win32.cpp) behind one interface; atomic_file.cpp drives them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/atomic_file.h"
#include "core/folder_handle.h"
#include "core/signal_cleanup.h"

#ifdef _WIN32
#include "core/system_calls.h"
#else
#include <sys/types.h>
#endif

namespace raravoz {

// Named (not anonymous) because PreparedFile::State holds its classes.
namespace atomic_detail {

constexpr std::size_t kTemporaryDigits = 12;
constexpr std::string_view kTemporaryEnd = ".tmp";

// A failed system call: the reason for a person, and its code.
struct Failure {
    std::string reason;
    std::error_code code;
    unsigned long windowsError = 0;
    bool Failed() const { return !reason.empty(); }
};
Failure ErrnoFailure(int error);
#ifdef _WIN32
Failure WindowsFailure(unsigned long error);
#endif

// One replacement of a file: the names, and the message of its failure.
class Replacement {
  public:
    Replacement(const FolderHandle& folder, const std::filesystem::path& name,
                std::string_view what)
        : folder_(folder), name_(name), what_(what) {}

    const FolderHandle& Folder() const { return folder_; }

    // Throws PageError "Cannot write <what> <path>: <reason>".
    [[noreturn]] void Fail(const Failure& failure) const;
    [[noreturn]] void Fail(const std::string& reason) const { Fail(Failure{reason, {}, 0}); }
    // The same for an errno value or (on Windows) a Windows error code.
    [[noreturn]] void FailWith(int error) const { Fail(ErrnoFailure(error)); }
#ifdef _WIN32
    [[noreturn]] void FailWithWindows(unsigned long error) const {
        Fail(WindowsFailure(error));
    }
#endif

  private:
    const FolderHandle& folder_;
    const std::filesystem::path& name_;
    std::string_view what_;
};

// The file's path in messages: its folder as given joined with its name.
std::string ShownTargetPath(const FolderHandle& folder, const std::filesystem::path& name);

// What an existing file keeps (on POSIX its permission bits, or nullopt for a new file's; on
// Windows its attributes, 0 for a new file's), and the name the rename goes to.
#ifdef _WIN32
using KeptMode = DWORD;
using TargetName = std::wstring;
#else
using KeptMode = std::optional<mode_t>;
using TargetName = std::filesystem::path;
#endif

// Checks the file at name: it must be one we may write, as the rename alone would replace even
// a read-only file; only a missing file counts as absent, and a link is replaced as itself.
// Fails through replacement; gives what the new file keeps and sets target.
KeptMode CheckTarget(const Replacement& replacement, const std::filesystem::path& name,
                     TargetName& target);

// Fails through replacement when every temporary name tried was taken.
[[noreturn]] void FailNoFreeName(const Replacement& replacement);

// The temporary file while it is written: closed and removed unless Rename renamed it.
class TemporaryFile {
  public:
    TemporaryFile(const Replacement& replacement, std::filesystem::path name);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file with a new file's mode; false when one of that name is already there
    // (or, on POSIX, another run's tidying took it away before it was locked).
    bool Create();
    // False with error set when a write fails.
    bool Write(std::string_view data, Failure& error);
    // Starts the disk on what is written so far; false with error set when that fails.
    bool StartWriteback(Failure& error);
    // Sets what the file keeps (see KeptMode) and makes it durable.
    void Sync(const KeptMode& mode);
    // Renames the synced file over target, then syncs the folder when syncFolder is set (else
    // the caller syncs it, once for many renames).
    FileIdentity Rename(const TargetName& target, bool syncFolder);
#ifndef _WIN32
    // Sets the permission bits only.
    void SetMode(const KeptMode& mode);
    int Descriptor() const {
        return fd_;
    }
#else
    // Sets what the file keeps (see KeptMode) and writes it out to its volume without the
    // flush of the device's cache, which a later Sync of any file of the volume then makes
    // durable; false when the system or file system cannot (Sync then makes it durable alone).
    bool WriteOut(const KeptMode& mode);
    // The open file's volume serial number and file index, which its rename keeps; zeros when
    // they cannot be read.
    FileIdentity Identity() const;
#endif

  private:
    const Replacement& replacement_;
    TemporaryFileWatch watch_;
    bool created_ = false;
    bool committed_ = false;
#ifdef _WIN32
    std::wstring path_;  // in the folder's "\\?\" form
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int Folder() const {
        return replacement_.Folder().Descriptor();
    }
    bool Lock();

    std::filesystem::path name_;
    int fd_ = -1;
    int lockFd_ = -1;
    bool locked_ = false;
#endif
};

// The folder's hidden names ending in ".tmp" of anything but a folder (on POSIX, of regular
// files or of unknown type): the candidates for RemoveIfStale.
std::vector<std::string> TemporaryCandidates(const FolderHandle& folder);

// Removes the temporary file name of the folder when no live run holds it; anything that
// cannot be checked is left alone.
void RemoveIfStale(const FolderHandle& folder, const std::string& name);

// The folder that holds target and its name in it, as the platform reads the path.
void SplitTarget(const std::filesystem::path& target, std::filesystem::path& parent,
                 std::filesystem::path& name);

}  // namespace atomic_detail

// Everything of one replacement; it stays in one place, since its parts refer to each other.
struct PreparedFile::State {
    State(const FolderHandle& folder, std::filesystem::path name, std::string_view what)
        : name(std::move(name)), what(what), replacement(folder, this->name, this->what) {}
    std::filesystem::path name;
    std::string what;
    atomic_detail::Replacement replacement;
    atomic_detail::KeptMode keepMode{};
    atomic_detail::TargetName target;
    std::optional<atomic_detail::TemporaryFile> file;
    bool synced = false;
    bool renamed = false;
    bool unchanged = false;  // the file held these bytes already: no temporary file
    FileIdentity kept;       // then its identity
};

}  // namespace raravoz
