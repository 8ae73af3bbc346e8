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

FileState StateOf(const struct stat& st) {
    return FileState{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size)};
}

}  // namespace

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
