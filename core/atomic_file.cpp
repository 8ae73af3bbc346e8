// Replaces a file atomically through a hidden temporary file in the same folder.
#include "core/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_compare.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/signal_cleanup.h"
#include "core/system_calls.h"

#ifdef _WIN32
#include "core/windows_paths.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz {

// Named (not anonymous) because PreparedFile::State holds its classes.
namespace atomic_detail {

// Small pieces are gathered to this size before they are written.
constexpr std::size_t kBufferSize = 64 * 1024;
// While a large file is written, the disk starts on what is written so far, so the final sync
// has less to wait for.
constexpr std::size_t kWritebackStep = 1 << 20;
// The target's name is cut to this many bytes in the temporary name, which stays short of
// every file system's limit.
constexpr std::size_t kNameInTemporary = 100;

constexpr char kHex[] = "0123456789abcdef";
constexpr std::size_t kTemporaryDigits = 12;
constexpr std::string_view kTemporaryEnd = ".tmp";

// The target's name as it appears in its temporary names: cut short, on a character boundary.
std::string NameInTemporary(const std::filesystem::path& name) {
    std::string base = TextFromPath(name);
    if (base.size() > kNameInTemporary) {
        std::size_t cut = kNameInTemporary;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return base;
}

// ".NAME.0123456789ab.tmp": hidden, in the same folder, unlikely to meet another.
std::filesystem::path TemporaryName(const std::filesystem::path& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix;
    for (std::uint64_t bits = random(); suffix.size() < kTemporaryDigits; bits >>= 4) {
        suffix += kHex[bits & 0xF];
    }
    return PathFromText("." + NameInTemporary(name) + "." + suffix + std::string(kTemporaryEnd));
}

// Whether entry is a name TemporaryName gives: for the target whose name in temporaries is base,
// or for any target when base is empty.
bool IsTemporaryName(std::string_view entry, std::string_view base) {
    constexpr std::size_t kTail = 1 + kTemporaryDigits + kTemporaryEnd.size();
    if (entry.size() < 2 + kTail || entry.front() != '.' || !entry.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::string_view name = entry.substr(1, entry.size() - 1 - kTail);
    const std::string_view digits = entry.substr(entry.size() - kTail + 1, kTemporaryDigits);
    return entry[entry.size() - kTail] == '.' && (base.empty() || name == base) &&
           digits.find_first_not_of(kHex) == std::string_view::npos;
}

// One replacement of a file: the names, and the message of its failure.
class Replacement {
  public:
    Replacement(const FolderHandle& folder, const std::filesystem::path& name,
                std::string_view what)
        : folder_(folder), name_(name), what_(what) {}

    const FolderHandle& Folder() const { return folder_; }

    [[noreturn]] void Fail(const std::string& reason) const {
#ifdef _WIN32
        // The folder as given joined as text: std::filesystem would misread a UNC root.
        std::string path = TextFromPath(folder_.Path());
        if (path.empty() || !IsFolderSeparator(path.back())) path += kFolderSeparator;
        path += TextFromPath(name_);
#else
        const std::string path = TextFromPath(folder_.Path() / name_);
#endif
        throw PageError(
            "Cannot write " + std::string(what_) + " " + QuotedName(path) + ": " + reason, reason);
    }

  private:
    const FolderHandle& folder_;
    const std::filesystem::path& name_;
    std::string_view what_;
};

#ifdef _WIN32

[[noreturn]] void FailWith(const Replacement& replacement, DWORD error) {
    replacement.Fail(WindowsReason(error));
}

// Why a rename over target failed: Windows refuses it with "access denied" when another
// program holds the file open, which an open for deletion tells apart as a sharing violation.
DWORD RenameError(DWORD error, const std::wstring& target) {
    if (error != ERROR_ACCESS_DENIED) return error;
    const HANDLE probe = Sys().createFile(
        target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        Sys().closeHandle(probe);
        return error;
    }
    const DWORD probeError = GetLastError();
    return probeError == ERROR_SHARING_VIOLATION || probeError == ERROR_LOCK_VIOLATION ? probeError
                                                                                       : error;
}

// The temporary file while it is written: closed and removed unless Commit renamed it.
class TemporaryFile {
  public:
    TemporaryFile(const Replacement& replacement, std::filesystem::path name)
        : replacement_(replacement),
          path_(replacement.Folder().Join(name.native())),
          watch_(replacement.Folder(), name) {}
    ~TemporaryFile() {
        if (file_ != INVALID_HANDLE_VALUE) Sys().closeHandle(file_);
        if (created_ && !committed_) Sys().deleteFile(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file; false when one of that name is already there.
    bool Create() {
        watch_.BeginCreate();
        // FILE_SHARE_DELETE lets the console handler remove the file while it is open.
        file_ = Sys().createFile(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        const DWORD error = GetLastError();
        created_ = file_ != INVALID_HANDLE_VALUE;
        watch_.EndCreate(created_);
        if (created_) return true;
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        FailWith(replacement_, error);
    }

    bool Write(std::string_view data, std::string& error) {
        while (!data.empty()) {
            const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 30));
            DWORD written = 0;
            if (!Sys().writeFile(file_, data.data(), size, &written, nullptr)) {
                error = WindowsReason(GetLastError());
                return false;
            }
            if (written == 0) {
                error = WindowsReason(ERROR_WRITE_FAULT);
                return false;
            }
            data.remove_prefix(written);
        }
        return true;
    }

    bool StartWriteback(std::string&) { return true; }

    // attributes: those the page gets, 0 for a new file's.
    void Sync(DWORD attributes) {
        if (!Sys().flushFileBuffers(file_)) FailWith(replacement_, GetLastError());
        FILE_BASIC_INFO info = {};  // zero times are left as they are
        info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        if (!Sys().setFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info)) {
            FailWith(replacement_, GetLastError());
        }
    }

    // Renames the synced file over target. The folder needs no sync of its own on Windows.
    FileIdentity Rename(const std::wstring& target, bool) {
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!Sys().closeHandle(file)) FailWith(replacement_, GetLastError());
        if (!Sys().moveFileEx(path_.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            FailWith(replacement_, RenameError(GetLastError(), target));
        }
        committed_ = true;
        return {};
    }

  private:
    const Replacement& replacement_;
    std::wstring path_;  // in the folder's "\\?\" form
    TemporaryFileWatch watch_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool created_ = false;
    bool committed_ = false;
};

// The folder's hidden names ending in ".tmp", of anything but a folder.
std::vector<std::string> TemporaryCandidates(const FolderHandle& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find =
        Sys().findFirstFileEx(folder.Join(L".*.tmp").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(Wtf8FromWide(found.cFileName));
        }
    } while (Sys().findNextFile(find, &found));
    Sys().findClose(find);
    return names;
}

// Removes the temporary file name of the folder when no live run holds it open. A run keeps its
// temporary file open while it writes it, and an open that shares nothing fails while any other
// handle is open; one that succeeds removes the file when it is closed. A link goes itself.
void RemoveIfStale(const FolderHandle& folder, const std::string& name) {
    std::wstring wide;
    if (!WideFromWtf8(name, wide)) return;
    const HANDLE file =
        Sys().createFile(folder.Join(wide).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) Sys().closeHandle(file);
}

#else

[[noreturn]] void FailWith(const Replacement& replacement, int error) {
    replacement.Fail(ErrnoReason(error));
}

// The temporary file while it is written: closed and removed unless Commit renamed it.
class TemporaryFile {
  public:
    TemporaryFile(const Replacement& replacement, std::filesystem::path name)
        : replacement_(replacement), name_(std::move(name)), watch_(replacement.Folder(), name_) {}
    ~TemporaryFile() {
        if (fd_ >= 0) Sys().close(fd_);
        if (created_ && !committed_) Sys().unlinkat(Folder(), name_.c_str(), 0);
        if (lockFd_ >= 0) Sys().close(lockFd_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file with a new file's mode; false when one of that name is already there.
    bool Create() {
        watch_.BeginCreate();
        fd_ = Sys().openat(Folder(), name_.c_str(),
                           O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
        const int error = errno;
        created_ = fd_ >= 0;
        watch_.EndCreate(created_);
        if (created_) return Lock();
        if (error == EEXIST) return false;
        FailWith(replacement_, error);
    }

    bool Write(std::string_view data, std::string& error) {
        while (!data.empty()) {
            const ssize_t written =
                Sys().write(fd_, data.data(), std::min<std::size_t>(data.size(), 1 << 30));
            if (written < 0 && errno == EINTR) continue;  // nothing written: the same again
            if (written <= 0) {
                error = ErrnoReason(written < 0 ? errno : EIO);
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    bool StartWriteback(std::string& error) {
        if (Sys().syncRange(fd_) == 0 || errno == ENOSYS || errno == EINVAL ||
            errno == EOPNOTSUPP || errno == ESPIPE) {
            return true;  // a file system without it syncs in full at the end
        }
        error = ErrnoReason(errno);
        return false;
    }

    // mode: the permission bits the file gets, or nullopt to keep a new file's.
    void Sync(std::optional<mode_t> mode) {
        SetMode(mode);
        if (Sys().fsync(fd_) != 0) FailWith(replacement_, errno);
    }
    void SetMode(std::optional<mode_t> mode) {
        if (mode && Sys().fchmod(fd_, *mode) != 0) FailWith(replacement_, errno);
    }

    int Descriptor() const { return fd_; }

    // Renames the synced file over target, then syncs the folder when syncFolder is set (else
    // the caller syncs it, once for many renames).
    FileIdentity Rename(const std::filesystem::path& target, bool syncFolder) {
        // The lock lasts until the rename: a second descriptor of the same open file keeps it
        // once the first is closed.
        if (locked_) lockFd_ = Sys().dup(fd_);
        // Whoever may write the folder could have put something else at the temporary name;
        // that is never renamed over the target.
        struct stat opened, named;
        if (Sys().fstat(fd_, &opened) != 0) FailWith(replacement_, errno);
        if (Sys().fstatat(Folder(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            FailWith(replacement_, errno);
        }
        if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            replacement_.Fail("its temporary file " + QuotedName(TextFromPath(name_)) +
                              " was replaced by someone else");
        }
        const int fd = fd_;
        fd_ = -1;
        if (Sys().close(fd) != 0) FailWith(replacement_, errno);
        if (Sys().renameat(Folder(), name_.c_str(), Folder(), target.c_str()) != 0) {
            FailWith(replacement_, errno);
        }
        committed_ = true;
        // Makes the rename itself durable. The page is already in place, so a folder that
        // cannot be synced (some file systems refuse) changes nothing that could be undone.
        if (syncFolder) Sys().fsync(Folder());
        return FileIdentity{static_cast<std::uint64_t>(opened.st_dev),
                            static_cast<std::uint64_t>(opened.st_ino)};
    }

  private:
    int Folder() const { return replacement_.Folder().Descriptor(); }

    // Locks the new file while it is written, which tells another run's RemoveStaleTemporaries
    // that it is alive. False when that tidying took the file away before the lock was had:
    // another name is tried. A file system without locks gets its file unlocked.
    bool Lock() {
        if (Sys().flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
        locked_ = true;
        struct stat opened, named;
        if (Sys().fstat(fd_, &opened) != 0) FailWith(replacement_, errno);
        if (Sys().fstatat(Folder(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) FailWith(replacement_, errno);
            created_ = false;  // gone: nothing of ours to remove
            return false;
        }
        if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
            replacement_.Fail("its temporary file " + QuotedName(TextFromPath(name_)) +
                              " was replaced by someone else");
        }
        return true;
    }

    const Replacement& replacement_;
    std::filesystem::path name_;
    TemporaryFileWatch watch_;
    int fd_ = -1;
    int lockFd_ = -1;
    bool created_ = false;
    bool locked_ = false;
    bool committed_ = false;
};

// Removes the temporary file name of the folder when no live run holds its lock; anything that
// cannot be checked is left alone.
void RemoveIfStale(const FolderHandle& handle, const std::string& entry) {
    const int folder = handle.Descriptor();
    const char* name = entry.c_str();
    const int fd =
        Sys().openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return;
    struct stat opened, named;
    // The lock is had on the file opened; the name must still be that file when it is removed,
    // or a file put there meanwhile would go in its place.
    if (Sys().fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        Sys().flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        Sys().fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        Sys().unlinkat(folder, name, 0);
    }
    Sys().close(fd);
}

// The folder's hidden names ending in ".tmp", of regular files or of unknown type.
std::vector<std::string> TemporaryCandidates(const FolderHandle& folder) {
    std::vector<std::string> names;
    const int fd = Sys().openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return names;
    DIR* dir = Sys().fdopendir(fd);
    if (dir == nullptr) {
        Sys().close(fd);
        return names;
    }
    while (const dirent* entry = Sys().readdir(dir)) {
        const std::string_view name = entry->d_name;
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && name.front() == '.' &&
            name.ends_with(kTemporaryEnd)) {
            names.emplace_back(name);
        }
    }
    Sys().closedir(dir);
    return names;
}

#endif

}  // namespace atomic_detail

using namespace atomic_detail;

namespace {

#ifdef _WIN32
using KeptMode = DWORD;
using TargetName = std::wstring;
#else
using KeptMode = std::optional<mode_t>;
using TargetName = std::filesystem::path;
#endif

}  // namespace

// Everything of one replacement; it stays in one place, since its parts refer to each other.
struct PreparedFile::State {
    State(const FolderHandle& folder, std::filesystem::path name, std::string_view what)
        : name(std::move(name)), what(what), replacement(folder, this->name, this->what) {}
    std::filesystem::path name;
    std::string what;
    Replacement replacement;
    KeptMode keepMode{};
    TargetName target;
    std::optional<TemporaryFile> file;
    bool synced = false;
    bool renamed = false;
    bool unchanged = false;  // the file held these bytes already: no temporary file
    FileIdentity kept;       // then its identity
};

PreparedFile::PreparedFile(const FolderHandle& folder, std::filesystem::path name,
                           const ContentProducer& produce, std::string_view what, bool leaveSame)
    : state_(std::make_unique<State>(folder, std::move(name), what)) {
    State& s = *state_;
    const Replacement& replacement = s.replacement;
    // A file that holds these bytes already is left as it is, so nothing below applies to it.
    if (leaveSame && HoldsSameBytes(folder, s.name, produce, s.kept)) {
        s.unchanged = s.synced = true;
        return;
    }

    // An existing page must be one we may write: the rename alone would replace even a
    // read-only page. Only a missing file counts as absent; a link is replaced as itself.
#ifdef _WIN32
    s.target = folder.Join(s.name.native());
    const DWORD attributes = Sys().getFileAttributes(s.target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) FailWith(replacement, error);
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // a link: replaced like any rename, with a new file's attributes
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        replacement.Fail(ErrnoReason(EISDIR));
    } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        FailWith(replacement, ERROR_ACCESS_DENIED);
    } else {
        s.keepMode = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
#else
    s.target = s.name;
    struct stat status;
    if (Sys().fstatat(folder.Descriptor(), s.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) FailWith(replacement, EISDIR);
        if (S_ISREG(status.st_mode)) {
            if (Sys().faccessat(folder.Descriptor(), s.name.c_str(), W_OK, AT_EACCESS) != 0) {
                FailWith(replacement, errno);
            }
            // Permission bits only: the runner's new file never takes on set-user-ID,
            // set-group-ID or sticky bits meant for someone else's file.
            s.keepMode = status.st_mode & 0777;
        }
    } else if (errno != ENOENT) {
        FailWith(replacement, errno);
    }
#endif
    std::optional<TemporaryFile>& file = s.file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        file.emplace(replacement, TemporaryName(s.name));
        if (!file->Create()) file.reset();
    }
#ifdef _WIN32
    if (!file) FailWith(replacement, ERROR_FILE_EXISTS);
#else
    if (!file) FailWith(replacement, EEXIST);
#endif

    // The first failure is remembered and later pieces are dropped; it fails the run before
    // anything is renamed.
    std::string error;
    std::string buffer;
    buffer.reserve(kBufferSize);
    std::size_t unsynced = 0;
    const auto writeOut = [&](std::string_view data) {
        if (!error.empty() || data.empty() || !file->Write(data, error)) return;
        unsynced += data.size();
        if (unsynced >= kWritebackStep && file->StartWriteback(error)) unsynced = 0;
    };
    const ContentWriter write = [&](std::string_view piece) {
        if (!error.empty()) return;
        if (buffer.size() + piece.size() <= kBufferSize) {
            buffer.append(piece);
            return;
        }
        writeOut(buffer);
        buffer.clear();
        if (piece.size() < kBufferSize) {
            buffer.append(piece);
        } else {
            writeOut(piece);
        }
    };
    produce(write);
    writeOut(buffer);
    // The rest on its way to the disk too, on this thread: the sync that follows, maybe one of
    // a whole batch of files, then only waits for it.
    if (error.empty() && unsynced != 0) file->StartWriteback(error);
    if (!error.empty()) replacement.Fail(error);
}

PreparedFile::PreparedFile(PreparedFile&&) noexcept = default;
PreparedFile& PreparedFile::operator=(PreparedFile&&) noexcept = default;
PreparedFile::~PreparedFile() = default;

void PreparedFile::Sync() {
    State& s = *state_;
    if (s.renamed) throw std::logic_error("a prepared file synced after its commit");
    if (s.synced) return;
    s.file->Sync(s.keepMode);
    s.synced = true;
}

FileIdentity PreparedFile::Commit(bool syncFolder) {
    Sync();
    State& s = *state_;
    s.renamed = true;
    return s.unchanged ? s.kept : s.file->Rename(s.target, syncFolder);
}

bool PreparedFile::Unchanged() const {
    return state_->unchanged;
}

#ifndef _WIN32
void PreparedFile::SetMode() {
    State& s = *state_;
    if (s.renamed) throw std::logic_error("a prepared file changed after its commit");
    if (!s.unchanged) s.file->SetMode(s.keepMode);
}

void PreparedFile::MarkSynced() {
    state_->synced = true;
}

int PreparedFile::Descriptor() const {
    return state_->unchanged ? -1 : state_->file->Descriptor();
}
#endif

FileIdentity WriteFileAtomically(const FolderHandle& folder, const std::filesystem::path& name,
                                 const ContentProducer& produce, std::string_view what) {
    PreparedFile file(folder, name, produce, what);
    return file.Commit();
}

namespace {

// Tidying never fails: memory for the names that runs out leaves it for a later run.
void RemoveStaleAmong(const FolderHandle& folder,
                      const std::function<std::vector<std::string>()>& names,
                      std::string_view base) {
    try {
        for (const std::string& name : names()) {
            if (IsTemporaryName(name, base)) RemoveIfStale(folder, name);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

void RemoveStaleTemporaries(const FolderHandle& folder) {
    RemoveStaleAmong(folder, [&] { return TemporaryCandidates(folder); }, {});
}

void RemoveStaleTemporaries(const FolderHandle& folder, const std::filesystem::path& name) {
    RemoveStaleAmong(
        folder, [&] { return TemporaryCandidates(folder); }, NameInTemporary(name));
}

void RemoveStaleTemporaries(const FolderHandle& folder, const std::filesystem::path& name,
                            const std::vector<std::string>& entries) {
    RemoveStaleAmong(
        folder, [&] { return entries; }, NameInTemporary(name));
}

void RemoveStaleTemporaries(const FolderHandle& folder, const std::vector<std::string>& entries) {
    RemoveStaleAmong(folder, [&] { return entries; }, {});
}

FileIdentity WriteFileAtomically(const std::filesystem::path& target,
                                 const ContentProducer& produce, std::string_view what) {
#ifdef _WIN32
    // Split after the last separator (or a drive's colon) as Windows reads the path:
    // std::filesystem misreads UNC roots.
    const std::wstring& text = target.native();
    std::size_t cut = text.find_last_of(L"\\/");
    if (cut == std::wstring::npos && text.size() > 2 && text[1] == L':') cut = 1;
    const std::filesystem::path parent =
        cut == std::wstring::npos ? std::wstring(L".") : text.substr(0, cut + 1);
    const std::filesystem::path name = cut == std::wstring::npos ? text : text.substr(cut + 1);
#else
    std::filesystem::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    const std::filesystem::path name = target.filename();
#endif
    const FolderHandle folder(parent, [&](const std::string& reason) {
        return "Cannot write " + std::string(what) + " " + QuotedName(TextFromPath(target)) + ": " +
               reason;
    });
    return WriteFileAtomically(folder, name, produce, what);
}

}  // namespace raravoz
