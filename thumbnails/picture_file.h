// The file layer under the thumbnails, one implementation for each platform
// (picture_file_posix.cpp, picture_file_win32.cpp): a listed picture opened safely relative to its
// folder, its state, and the reads of its bytes through the open file. Nothing here reads a picture
// by path.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/folder_handle.h"
#include "core/picture_open.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails {

// A listed picture opened for reading as OpenedPicture opens it: relative to its folder,
// without blocking, a regular file on the open descriptor, a link followed only to a file of
// the link's owner. Throws ThumbnailError with the reason.
class PictureFile {
  public:
    PictureFile(const FolderHandle& folder, const std::string& name) : file_(folder, name) {
        if (!file_.IsOpen()) throw ThumbnailError(file_.Error());
        state_ = FileState{file_.ModifiedNanoseconds(), file_.Length()};
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    NativeFile Descriptor() const { return file_.Native(); }
    const OpenedPicture& Opened() const { return file_; }
    // Taken on the open file, before anything is read.
    const FileState& State() const { return state_; }

  private:
    OpenedPicture file_;
    FileState state_;
};

// The state of a regular file (links followed) named in an open folder; false for anything
// else. A lookup of one name is much cheaper than one of a whole path, which counts in folders
// of many pictures. A link followed here only tells whether its picture changed: the picture is
// read, if at all, by PictureFile, which checks the link's owner.
bool StatFile(const FolderHandle& folder, const std::string& name, FileState& state);

// The length of the regular file open on descriptor; throws ThumbnailError when it is not one,
// or is empty.
std::uint64_t RegularFileLength(NativeFile descriptor);

// Reads n bytes at offset of the file open on descriptor into data; throws ThumbnailError with
// the reason, or "it changed while it was read" when the file ends before.
void ReadExactlyAt(NativeFile descriptor, std::uint64_t offset, unsigned char* data, std::size_t n);

// Fills data with up to n bytes of a file, by calls of readSome(to, count, got) (a read or
// pread of count bytes into to, got the bytes already read), tried again when interrupted.
// Gives the count read, which is short only at the end of the file or, with error set to the
// call's errno, after a failure.
template <typename ReadSome>
std::size_t ReadFully(unsigned char* data, std::size_t n, int& error, const ReadSome& readSome) {
    error = 0;
    std::size_t got = 0;
    while (got < n) {
        const auto r = readSome(data + got, n - got, got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) error = errno != 0 ? errno : EIO;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace raravoz::thumbnails
