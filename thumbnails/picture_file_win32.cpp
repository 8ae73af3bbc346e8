// The thumbnails' file layer on Windows: pictures opened with NtCreateFile relative to their
// folder's handle, their states taken the same way, read with positioned ReadFile calls.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <utility>

#include "core/page_error.h"
#include "core/windows_paths.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/relative_open_win32.h"
#include "thumbnails/thumbnail_error.h"

extern "C" ULONG NTAPI RtlNtStatusToDosError(NTSTATUS status);

namespace raravoz::thumbnails {

namespace {

constexpr ULONG kReparse = 0x00200000;      // FILE_OPEN_REPARSE_POINT
constexpr ULONG kSynchronous = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT

// A file time (100 ns since 1601) as nanoseconds since 1970, as on POSIX systems.
std::int64_t Nanoseconds(LARGE_INTEGER time) {
    return (time.QuadPart - 116444736000000000) * 100;
}

struct Name {
    explicit Name(std::wstring_view name) {
        text.Buffer = const_cast<wchar_t*>(name.data());
        text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
        text.MaximumLength = text.Length;
    }
    UNICODE_STRING text{};
};

using Handle = OwnedHandle;

}  // namespace

HANDLE OpenRelative(HANDLE root, std::wstring_view name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, DWORD& error, ULONG attributes, bool follow) {
    Name text(name);
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text.text, OBJ_CASE_INSENSITIVE, root, nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE file = INVALID_HANDLE_VALUE;
    const NTSTATUS result =
        NtCreateFile(&file, access | SYNCHRONIZE, &object, &status, nullptr, attributes, share,
                     disposition, options | (follow ? 0 : kReparse) | kSynchronous, nullptr, 0);
    if (result < 0) {
        error = RtlNtStatusToDosError(result);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

std::wstring WideName(const std::string& name) {
    std::wstring wide;
    if (!WideFromWtf8(name, wide) || wide.empty() ||
        wide.find_first_of(L"\\/") != std::wstring::npos) {
        throw ThumbnailError("its name cannot be used on Windows");
    }
    return wide;
}

std::wstring OwnerOf(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring text;
    LPWSTR shown = nullptr;
    if (owner != nullptr && ConvertSidToStringSidW(owner, &shown)) {
        text = shown;
        LocalFree(shown);
    }
    LocalFree(descriptor);
    return text;
}

bool KeyOf(HANDLE file, FileKey& key) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    key.volume = info.dwVolumeSerialNumber;
    key.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

PictureFile::PictureFile(const FolderHandle& handle, const std::string& name) {
    const HANDLE folder = handle.Native();
    if (folder == nullptr) throw ThumbnailError(WindowsReason(GetLastError()));
    const std::wstring wide = WideName(name);
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD error = 0;
    Handle file(
        OpenRelative(folder, wide, GENERIC_READ, share, FILE_OPEN, FILE_NON_DIRECTORY_FILE, error));
    if (file.get() == INVALID_HANDLE_VALUE) {
        throw ThumbnailError(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                 ? ErrnoReason(ENOENT)
                                 : WindowsReason(error));
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        throw ThumbnailError(WindowsReason(GetLastError()));
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link (or junction) is followed only when it and its target have the same owner.
        const std::wstring linkOwner = OwnerOf(file.get());
        FileKey before{};
        if (!KeyOf(file.get(), before)) throw ThumbnailError(WindowsReason(GetLastError()));
        DWORD followError = 0;
        Handle followed(OpenRelative(folder, wide, GENERIC_READ, share, FILE_OPEN,
                                     FILE_NON_DIRECTORY_FILE, followError, 0, true));
        if (followed.get() == INVALID_HANDLE_VALUE)
            throw ThumbnailError(WindowsReason(followError));
        // The link must still be the one whose owner was taken.
        DWORD again = 0;
        Handle link(OpenRelative(folder, wide, FILE_READ_ATTRIBUTES | READ_CONTROL, share,
                                 FILE_OPEN, 0, again));
        FileKey after{};
        if (link.get() == INVALID_HANDLE_VALUE || !KeyOf(link.get(), after) || !(after == before)) {
            throw ThumbnailError("it changed while it was opened");
        }
        if (linkOwner.empty() || OwnerOf(followed.get()) != linkOwner) {
            throw ThumbnailError("it is a link to a file of another owner");
        }
        file.reset(followed.release());
        if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
            throw ThumbnailError(WindowsReason(GetLastError()));
        }
    }
    FILE_STANDARD_INFO standard{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        throw ThumbnailError("it is not a regular file");
    }
    state_ = FileState{Nanoseconds(basic.LastWriteTime), standard.EndOfFile.QuadPart};
    fd_ = file.release();
}

PictureFile::~PictureFile() {
    if (fd_ != nullptr) CloseHandle(fd_);
}

bool StatFile(const FolderHandle& folder, const std::string& name, FileState& state) {
    const HANDLE root = folder.Native();
    std::wstring wide;
    if (root == nullptr || !WideFromWtf8(name, wide) || wide.empty()) return false;
    // Opened for its attributes only, links followed (NtQueryFullAttributesFile would save the
    // open, but Wine does not look its name up relative to the folder).
    DWORD error = 0;
    const Handle file(OpenRelative(root, wide, FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_OPEN, FILE_NON_DIRECTORY_FILE, error, 0, true));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    IO_STATUS_BLOCK status{};
    FILE_NETWORK_OPEN_INFORMATION info{};
    if (NtQueryInformationFile(file.get(), &status, &info, sizeof info,
                               static_cast<FILE_INFORMATION_CLASS>(34)) < 0) {  // NetworkOpen
        return false;
    }
    state = FileState{Nanoseconds(info.LastWriteTime), info.EndOfFile.QuadPart};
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
