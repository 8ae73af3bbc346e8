// The thumbnails' file layer on POSIX systems: openat, fstatat, fstat and pread, through the
// system call table where the tests need to make them fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/page_error.h"
#include "core/system_calls.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/thumbnail_error.h"

namespace raravoz::thumbnails {

namespace {

std::string Reason(int error) {
    return ErrnoReason(error != 0 ? error : EIO);
}

FileState StateOf(const struct stat& st) {
    return FileState{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size)};
}

}  // namespace

PictureFile::PictureFile(const FolderHandle& handle, const std::string& name) {
    const int folder = handle.Descriptor();
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    struct stat status {};
    const auto takeStatus = [&] {
        if (Sys().fstat(fd_, &status) != 0) throw ThumbnailError(Reason(errno));
    };
    fd_ = Sys().openat(folder, name.c_str(), flags | O_NOFOLLOW, 0);
    if (fd_ < 0 && errno == ELOOP) {
        struct stat link {};
        if (Sys().fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            throw ThumbnailError(Reason(errno));
        }
        if (!S_ISLNK(link.st_mode)) throw ThumbnailError(Reason(ELOOP));
        fd_ = Sys().openat(folder, name.c_str(), flags, 0);
        if (fd_ < 0) throw ThumbnailError(Reason(errno));
        takeStatus();
        // The link must still be the one whose owner was taken.
        struct stat again {};
        if (Sys().fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(again.st_mode) || again.st_ino != link.st_ino || again.st_dev != link.st_dev ||
            again.st_uid != link.st_uid) {
            throw ThumbnailError("it changed while it was opened");
        }
        if (status.st_uid != link.st_uid) {
            throw ThumbnailError("it is a link to a file of another owner");
        }
    } else if (fd_ < 0) {
        throw ThumbnailError(Reason(errno));
    } else {
        takeStatus();
    }
    if (!S_ISREG(status.st_mode)) throw ThumbnailError("it is not a regular file");
    state_ = StateOf(status);
}

PictureFile::~PictureFile() {
    if (fd_ >= 0) Sys().close(fd_);
}

bool StatFile(const FolderHandle& folder, const std::string& name, FileState& state) {
    struct stat st {};
    if (Sys().fstatat(folder.Descriptor(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    state = StateOf(st);
    return true;
}

std::uint64_t RegularFileLength(NativeFile descriptor) {
    struct stat st {};
    if (::fstat(descriptor, &st) != 0) throw ThumbnailError(ErrnoReason(errno));
    if (!S_ISREG(st.st_mode)) throw ThumbnailError("it is not a regular file");
    if (st.st_size <= 0) throw ThumbnailError("the file is empty");
    return static_cast<std::uint64_t>(st.st_size);
}

void ReadExactlyAt(NativeFile descriptor, std::uint64_t offset, unsigned char* data,
                   std::size_t n) {
    int error = 0;
    const std::size_t got =
        ReadFully(data, n, error, [&](void* to, std::size_t count, std::size_t done) {
            return ::pread(descriptor, to, count, static_cast<off_t>(offset + done));
        });
    if (error != 0) throw ThumbnailError(ErrnoReason(error));
    if (got < n) throw ThumbnailError("it changed while it was read");
}

}  // namespace raravoz::thumbnails
