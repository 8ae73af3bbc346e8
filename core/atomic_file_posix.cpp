// The atomic writer on POSIX: everything relative to the folder's descriptor, the temporary file
// locked while it is written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_file_platform.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"

namespace raravoz {

namespace atomic_detail {

Failure ErrnoFailure(int error) {
    return {ErrnoReason(error), ErrnoCode(error), 0};
}

std::string ShownTargetPath(const FolderHandle& folder, const std::filesystem::path& name) {
    return TextFromPath(folder.Path() / name);
}

KeptMode CheckTarget(const Replacement& replacement, const std::filesystem::path& name,
                     TargetName& target) {
    const int folder = replacement.Folder().Descriptor();
    target = name;
    struct stat status;
    if (Sys().fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) replacement.FailWith(errno);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) replacement.FailWith(EISDIR);
    if (!S_ISREG(status.st_mode)) return std::nullopt;  // a link or other: a new file's mode
    if (Sys().faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        replacement.FailWith(errno);
    }
    // Permission bits only: the runner's new file never takes on set-user-ID, set-group-ID or
    // sticky bits meant for someone else's file.
    return status.st_mode & 0777;
}

void FailNoFreeName(const Replacement& replacement) {
    replacement.FailWith(EEXIST);
}

TemporaryFile::TemporaryFile(const Replacement& replacement, std::filesystem::path name)
    : replacement_(replacement), watch_(replacement.Folder(), name), name_(std::move(name)) {}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) Sys().close(fd_);
    if (created_ && !committed_) Sys().unlinkat(Folder(), name_.c_str(), 0);
    if (lockFd_ >= 0) Sys().close(lockFd_);
}

bool TemporaryFile::Create() {
    watch_.BeginCreate();
    fd_ = Sys().openat(Folder(), name_.c_str(),
                       O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
    const int error = errno;
    created_ = fd_ >= 0;
    watch_.EndCreate(created_);
    if (created_) return Lock();
    if (error == EEXIST) return false;
    replacement_.FailWith(error);
}

bool TemporaryFile::Write(std::string_view data, Failure& error) {
    while (!data.empty()) {
        const ssize_t written =
            Sys().write(fd_, data.data(), std::min<std::size_t>(data.size(), 1 << 30));
        if (written < 0 && errno == EINTR) continue;  // nothing written: the same again
        if (written <= 0) {
            error = ErrnoFailure(written < 0 ? errno : EIO);
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool TemporaryFile::StartWriteback(Failure& error) {
    if (Sys().syncRange(fd_) == 0 || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == ESPIPE) {
        return true;  // a file system without it syncs in full at the end
    }
    error = ErrnoFailure(errno);
    return false;
}

void TemporaryFile::Sync(const KeptMode& mode) {
    SetMode(mode);
    if (Sys().fsync(fd_) != 0) replacement_.FailWith(errno);
}

void TemporaryFile::SetMode(const KeptMode& mode) {
    if (mode && Sys().fchmod(fd_, *mode) != 0) replacement_.FailWith(errno);
}

FileIdentity TemporaryFile::Rename(const TargetName& target, bool syncFolder) {
    // The lock lasts until the rename: a second descriptor of the same open file keeps it once
    // the first is closed.
    if (locked_) lockFd_ = Sys().dup(fd_);
    // Whoever may write the folder could have put something else at the temporary name; that
    // is never renamed over the target.
    struct stat opened, named;
    if (Sys().fstat(fd_, &opened) != 0) replacement_.FailWith(errno);
    if (Sys().fstatat(Folder(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        replacement_.FailWith(errno);
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        replacement_.Fail("its temporary file " + QuotedName(TextFromPath(name_)) +
                          " was replaced by someone else");
    }
    const int fd = fd_;
    fd_ = -1;
    if (Sys().close(fd) != 0) replacement_.FailWith(errno);
    if (Sys().renameat(Folder(), name_.c_str(), Folder(), target.c_str()) != 0) {
        replacement_.FailWith(errno);
    }
    committed_ = true;
    // Makes the rename itself durable. The page is already in place, so a folder that cannot be
    // synced (some file systems refuse) changes nothing that could be undone.
    if (syncFolder) Sys().fsync(Folder());
    return FileIdentity{static_cast<std::uint64_t>(opened.st_dev),
                        static_cast<std::uint64_t>(opened.st_ino)};
}

// Locks the new file while it is written, which tells another run's RemoveStaleTemporaries that
// it is alive. False when that tidying took the file away before the lock was had: another name
// is tried. A file system without locks gets its file unlocked.
bool TemporaryFile::Lock() {
    if (Sys().flock(fd_, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
    locked_ = true;
    struct stat opened, named;
    if (Sys().fstat(fd_, &opened) != 0) replacement_.FailWith(errno);
    if (Sys().fstatat(Folder(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) replacement_.FailWith(errno);
        created_ = false;  // gone: nothing of ours to remove
        return false;
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        replacement_.Fail("its temporary file " + QuotedName(TextFromPath(name_)) +
                          " was replaced by someone else");
    }
    return true;
}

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

void SplitTarget(const std::filesystem::path& target, std::filesystem::path& parent,
                 std::filesystem::path& name) {
    parent = target.parent_path();
    if (parent.empty()) parent = ".";
    name = target.filename();
}

}  // namespace atomic_detail

using namespace atomic_detail;

void PreparedFile::SetMode() {
    State& s = *state_;
    if (s.renamed) throw std::logic_error("a prepared file changed after its commit");
    if (!s.unchanged) s.file->SetMode(s.keepMode);
}

void PreparedFile::MarkSynced() {
    state_->synced = true;
}

FileIdentity PreparedFile::Identity() const {
    if (state_->unchanged) return state_->kept;
    struct stat status {};
    if (Sys().fstat(Descriptor(), &status) != 0) return {};
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

int PreparedFile::Descriptor() const {
    return state_->unchanged ? -1 : state_->file->Descriptor();
}

}  // namespace raravoz
