// The thumbnails' file layer on Windows: the states of pictures taken relative to their folder's
// handle with NtCreateFile, their bytes read with positioned ReadFile calls.
#include <windows.h>
#include <winternl.h>

#include <algorithm>

#include "core/page_error.h"
#include "core/relative_open_win32.h"
#include "core/text_conversion.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/thumbnail_error.h"

namespace raravoz::thumbnails {

bool StatFile(const FolderHandle& folder, const std::string& name, FileState& state) {
    const HANDLE root = folder.Native();
    std::wstring wide;
    if (root == nullptr || !WideFromWtf8(name, wide) || wide.empty()) return false;
    // Opened for its attributes only, links followed (NtQueryFullAttributesFile would save the
    // open, but Wine does not look its name up relative to the folder).
    DWORD error = 0;
    const OwnedHandle file(OpenRelative(root, wide, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        FILE_OPEN, FILE_NON_DIRECTORY_FILE, error, 0, true));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    IO_STATUS_BLOCK status{};
    FILE_NETWORK_OPEN_INFORMATION info{};
    if (NtQueryInformationFile(file.get(), &status, &info, sizeof info,
                               static_cast<FILE_INFORMATION_CLASS>(34)) < 0) {  // NetworkOpen
        return false;
    }
    // 100 ns steps since 1601 as nanoseconds since 1970, as on POSIX systems.
    state = FileState{(info.LastWriteTime.QuadPart - 116444736000000000) * 100,
                      info.EndOfFile.QuadPart};
    return true;
}

std::uint64_t RegularFileLength(NativeFile descriptor) {
    LARGE_INTEGER size{};
    if (GetFileType(descriptor) != FILE_TYPE_DISK) throw ThumbnailError("it is not a regular file");
    if (!GetFileSizeEx(descriptor, &size)) throw ThumbnailError(WindowsReason(GetLastError()));
    if (size.QuadPart <= 0) throw ThumbnailError("the file is empty");
    return static_cast<std::uint64_t>(size.QuadPart);
}

void ReadExactlyAt(NativeFile descriptor, std::uint64_t offset, unsigned char* data,
                   std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        OVERLAPPED at{};
        const std::uint64_t position = offset + got;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(n - got, 1 << 30));
        DWORD read = 0;
        if (!ReadFile(descriptor, data + got, count, &read, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            throw ThumbnailError(WindowsReason(error));
        }
        if (read == 0) break;
        got += read;
    }
    if (got < n) throw ThumbnailError("it changed while it was read");
}

}  // namespace raravoz::thumbnails
