// A picture opened on POSIX systems: openat, fstatat and fstat relative to the folder's
// descriptor, through the system call table where the tests need to make them fail.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/page_error.h"
#include "core/picture_open.h"
#include "core/system_calls.h"

namespace raravoz {

namespace {

std::string Reason(int error) {
    return ErrnoReason(error != 0 ? error : EIO);
}

// The reason the file open as fd cannot be read as the picture name (taken as status), or
// empty. A link (link its status) must still be the one whose owner was taken, and be that of
// its target.
std::string Refused(int folder, const char* name, int fd, struct stat& status, bool linked,
                    const struct stat& link) {
    if (Sys().fstat(fd, &status) != 0) return Reason(errno);
    if (linked) {
        struct stat again {};
        if (Sys().fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(again.st_mode) || again.st_ino != link.st_ino || again.st_dev != link.st_dev ||
            again.st_uid != link.st_uid) {
            return "it changed while it was opened";
        }
        if (status.st_uid != link.st_uid) return "it is a link to a file of another owner";
    }
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    return {};
}

}  // namespace

OpenedPicture::OpenedPicture(const FolderHandle& handle, const std::string& name) : file_(-1) {
    const int folder = handle.Descriptor();
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = Sys().openat(folder, name.c_str(), flags | O_NOFOLLOW, 0);
    struct stat link {};
    const bool linked = fd < 0 && errno == ELOOP;
    if (linked) {
        if (Sys().fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            error_ = Reason(errno);
            return;
        }
        if (!S_ISLNK(link.st_mode)) {
            error_ = Reason(ELOOP);
            return;
        }
        fd = Sys().openat(folder, name.c_str(), flags, 0);
    }
    if (fd < 0) {
        error_ = Reason(errno);
        return;
    }
    struct stat status {};
    error_ = Refused(folder, name.c_str(), fd, status, linked, link);
    if (!error_.empty()) {
        Sys().close(fd);
        return;
    }
    file_ = fd;
    modifiedSeconds_ = static_cast<std::int64_t>(status.st_mtim.tv_sec);
    modifiedNanoseconds_ = modifiedSeconds_ * 1000000000 + status.st_mtim.tv_nsec;
    length_ = static_cast<std::int64_t>(status.st_size);
}

OpenedPicture::~OpenedPicture() {
    if (file_ >= 0) Sys().close(file_);
}

std::ptrdiff_t OpenedPicture::Read(char* data, std::size_t size) const {
    while (true) {
        const ssize_t got = Sys().read(file_, data, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

}  // namespace raravoz
