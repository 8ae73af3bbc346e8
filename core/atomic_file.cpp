// Replaces a file atomically through a hidden temporary file in the same folder.
#include "core/atomic_file.h"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/signal_cleanup.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

// Small pieces are gathered to this size before they are written.
constexpr std::size_t kBufferSize = 64 * 1024;
// While a large file is written, the disk starts on what is written so far, so the final sync
// has less to wait for.
constexpr std::size_t kWritebackStep = 1 << 20;
// The target's name is cut to this many bytes in the temporary name, which stays short of
// every file system's limit.
constexpr std::size_t kNameInTemporary = 100;

// ".NAME.0123456789ab.tmp": hidden, in the same folder, unlikely to meet another.
std::filesystem::path TemporaryName(const std::filesystem::path& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string base = TextFromPath(name);
    if (base.size() > kNameInTemporary) {
        std::size_t cut = kNameInTemporary;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    std::string suffix;
    for (std::uint64_t bits = random(); suffix.size() < 12; bits >>= 4) suffix += kHex[bits & 0xF];
    return PathFromText("." + base + "." + suffix + ".tmp");
}

// One replacement of a file: the names, and the message of its failure.
class Replacement {
  public:
    Replacement(const FolderHandle& folder, const std::filesystem::path& name,
                std::string_view what)
        : folder_(folder), name_(name), what_(what) {}

    const FolderHandle& Folder() const { return folder_; }

    [[noreturn]] void Fail(const std::string& reason) const {
        throw PageError("Cannot write " + std::string(what_) + " " +
                            QuotedName(TextFromPath(folder_.Path() / name_)) + ": " + reason,
                        reason);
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

// The temporary file while it is written: closed and removed unless Commit renamed it.
class TemporaryFile {
  public:
    TemporaryFile(const Replacement& replacement, std::filesystem::path name)
        : replacement_(replacement),
          path_(replacement.Folder().Path() / name),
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
    FileIdentity Commit(DWORD attributes, const std::filesystem::path& target) {
        if (!Sys().flushFileBuffers(file_)) FailWith(replacement_, GetLastError());
        FILE_BASIC_INFO info = {};  // zero times are left as they are
        info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        if (!Sys().setFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info)) {
            FailWith(replacement_, GetLastError());
        }
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        if (!Sys().closeHandle(file)) FailWith(replacement_, GetLastError());
        if (!Sys().moveFileEx(path_.c_str(), target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            FailWith(replacement_, GetLastError());
        }
        committed_ = true;
        return {};
    }

  private:
    const Replacement& replacement_;
    std::filesystem::path path_;
    TemporaryFileWatch watch_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool created_ = false;
    bool committed_ = false;
};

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
        if (created_) return true;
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
    FileIdentity Commit(std::optional<mode_t> mode, const std::filesystem::path& target) {
        if (mode && Sys().fchmod(fd_, *mode) != 0) FailWith(replacement_, errno);
        if (Sys().fsync(fd_) != 0) FailWith(replacement_, errno);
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
        Sys().fsync(Folder());
        return FileIdentity{static_cast<std::uint64_t>(opened.st_dev),
                            static_cast<std::uint64_t>(opened.st_ino)};
    }

  private:
    int Folder() const { return replacement_.Folder().Descriptor(); }

    const Replacement& replacement_;
    std::filesystem::path name_;
    TemporaryFileWatch watch_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

#endif

}  // namespace

FileIdentity WriteFileAtomically(const FolderHandle& folder, const std::filesystem::path& name,
                                 const ContentProducer& produce, std::string_view what) {
    const Replacement replacement(folder, name, what);

    // An existing page must be one we may write: the rename alone would replace even a
    // read-only page. Only a missing file counts as absent; a link is replaced as itself.
#ifdef _WIN32
    const std::filesystem::path target = folder.Path() / name;
    DWORD keep = 0;
    const DWORD attributes = Sys().getFileAttributes(target.c_str());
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
        keep = attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
    const auto& keepMode = keep;
#else
    const std::filesystem::path& target = name;
    std::optional<mode_t> keepMode;
    struct stat status;
    if (Sys().fstatat(folder.Descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(status.st_mode)) FailWith(replacement, EISDIR);
        if (S_ISREG(status.st_mode)) {
            if (Sys().faccessat(folder.Descriptor(), name.c_str(), W_OK, AT_EACCESS) != 0) {
                FailWith(replacement, errno);
            }
            keepMode = status.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        FailWith(replacement, errno);
    }
#endif

    std::optional<TemporaryFile> file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        file.emplace(replacement, TemporaryName(name));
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
    if (!error.empty()) replacement.Fail(error);
    return file->Commit(keepMode, target);
}

FileIdentity WriteFileAtomically(const std::filesystem::path& target,
                                 const ContentProducer& produce, std::string_view what) {
    const std::filesystem::path parent = target.parent_path();
    const FolderHandle folder(parent.empty() ? std::filesystem::path(".") : parent,
                              [&](const std::string& reason) {
                                  return "Cannot write " + std::string(what) + " " +
                                         QuotedName(TextFromPath(target)) + ": " + reason;
                              });
    return WriteFileAtomically(folder, target.filename(), produce, what);
}

}  // namespace raravoz
