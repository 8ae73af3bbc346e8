// Compares the bytes a writer would give a file with the file in place, reading no more of it
// than was produced.
#include "core/page_compare.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

// Thrown by the comparing sink at the first piece that differs, so the rest is not produced.
struct Differs {};

#ifdef _WIN32
// The file opened for reading, never through a link (the reparse point itself is opened, and
// refused), sharing everything so no writer waits on it.
class OpenedFile {
  public:
    OpenedFile(const FolderHandle& folder, const std::filesystem::path& name) {
        file_ = Sys().createFile(folder.Join(name.native()).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return;
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileType(file_) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file_, &information) ||
            (information.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            Close();
            return;
        }
        size_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
        identity_ = {information.dwVolumeSerialNumber,
                     std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    }
    ~OpenedFile() { Close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    FileIdentity Identity() const { return identity_; }
    std::uint64_t Size() const { return size_; }

    // Up to size bytes; 0 at the end, -1 when the read failed.
    long long Read(char* data, std::size_t size) {
        DWORD got = 0;
        const auto ask = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        if (!ReadFile(file_, data, ask, &got, nullptr)) return -1;
        return got;
    }

  private:
    void Close() {
        if (file_ != INVALID_HANDLE_VALUE) Sys().closeHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
    FileIdentity identity_;
};
#else
// The file opened for reading relative to the folder's descriptor: never through a link, never
// waiting on a fifo or a device, and kept only when the descriptor is a regular file's.
class OpenedFile {
  public:
    OpenedFile(const FolderHandle& folder, const std::filesystem::path& name) {
        fd_ = Sys().openat(folder.Descriptor(), name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
        if (fd_ < 0) return;
        struct stat status {};
        if (Sys().fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
            Close();
            return;
        }
        identity_ = {static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino)};
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~OpenedFile() { Close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    FileIdentity Identity() const { return identity_; }
    std::uint64_t Size() const { return size_; }

    long long Read(char* data, std::size_t size) {
        while (true) {
            const ssize_t got = Sys().read(fd_, data, size);
            if (got >= 0 || errno != EINTR) return got;
        }
    }

  private:
    void Close() {
        if (fd_ >= 0) Sys().close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    FileIdentity identity_;
    std::uint64_t size_ = 0;
};
#endif

// Fills data with exactly size bytes of the file; false at its end or on a failure. last: these
// are the bytes the file should end with, so one more is asked for (data has room for it), and
// ended tells whether a read came short of what was asked, which a regular file does only at
// its end: no further read is needed to see it.
bool ReadExactly(OpenedFile& file, char* data, std::size_t size, bool last, bool& ended) {
    while (size > 0) {
        const std::size_t ask = size + (last ? 1 : 0);
        const long long got = file.Read(data, ask);
        if (got <= 0 || static_cast<std::size_t>(got) > size) return false;
        ended = static_cast<std::size_t>(got) < ask;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

bool HoldsSameBytes(const FolderHandle& folder, const std::filesystem::path& name,
                    const ContentProducer& produce, FileIdentity& identity) {
    OpenedFile file(folder, name);
    if (!file.IsOpen()) return false;
    // The file's size when opened: a page of another size differs at once, and one read short
    // of it is not needed to see its end. The last read still checks that it ends there.
    std::string old;
    std::uint64_t compared = 0;
    bool ended = false;
    try {
        produce([&](std::string_view piece) {
            if (piece.empty()) return;
            compared += piece.size();
            if (compared > file.Size()) throw Differs{};
            old.resize(piece.size() + 1);
            if (!ReadExactly(file, old.data(), piece.size(), compared == file.Size(), ended) ||
                std::memcmp(old.data(), piece.data(), piece.size()) != 0) {
                throw Differs{};
            }
        });
    } catch (const Differs&) {
        return false;
    }
    // The same only when the file ends where the new bytes do.
    char more = 0;
    if (compared != file.Size() || (!ended && file.Read(&more, 1) != 0)) return false;
    identity = file.Identity();
    return true;
}

}  // namespace raravoz
