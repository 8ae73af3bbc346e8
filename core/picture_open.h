// A picture of a folder opened for reading, as every reader of pictures opens one (the captions,
// the thumbnails), one implementation for each platform (picture_open_posix.cpp,
// picture_open_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/folder_handle.h"

namespace raravoz {

// The system's open file: a descriptor on POSIX, a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
#else
using NativeFile = int;
#endif

// A file named in a folder, opened for reading relative to the folder's handle, without
// blocking (a FIFO put in its place never hangs the run) and checked to be a regular file on
// the open file. A symbolic link is followed only when it and its target have the same owner,
// so a link planted by someone who may write the folder never reads another's file. When it
// cannot be opened it is not open, and Error says why: the system's reason, "it is a link to a
// file of another owner", "it changed while it was opened" or "it is not a regular file".
class OpenedPicture {
  public:
    OpenedPicture(const FolderHandle& folder, const std::string& name);
    ~OpenedPicture();
    OpenedPicture(const OpenedPicture&) = delete;
    OpenedPicture& operator=(const OpenedPicture&) = delete;

    bool IsOpen() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    NativeFile Native() const { return file_; }

    // Taken on the open file before anything is read: its last change, in seconds and in
    // nanoseconds since 1970, and its length in bytes.
    std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }
    std::int64_t ModifiedNanoseconds() const { return modifiedNanoseconds_; }
    std::int64_t Length() const { return length_; }

    // Reads up to size bytes from the file's position on; 0 at its end, -1 on a failure.
    std::ptrdiff_t Read(char* data, std::size_t size) const;

  private:
    NativeFile file_;
    std::string error_;
    std::int64_t modifiedSeconds_ = 0;
    std::int64_t modifiedNanoseconds_ = 0;
    std::int64_t length_ = 0;
};

}  // namespace raravoz
