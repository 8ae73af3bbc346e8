// A picture opened on Windows: NtCreateFile relative to the folder's own handle, so the name is
// looked up in that folder even after it is renamed, sharing every access so that no other
// program is kept from the file. A reparse point is opened as itself first, and followed only
// when it and its target have the same owner.
#include "core/page_error.h"
#include "core/picture_open.h"
#include "core/relative_open_win32.h"
#include "core/text_conversion.h"

namespace raravoz {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The regular file name of the folder open on root, a link followed only to a file of its own
// owner; an invalid handle and error set when it cannot be opened so.
HANDLE OpenOwnFile(HANDLE root, const std::wstring& name, FILE_BASIC_INFO& basic,
                   std::string& error) {
    DWORD code = 0;
    OwnedHandle file(OpenRelative(root, name, GENERIC_READ, kShareAll, FILE_OPEN, 0, code));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = WindowsReason(code);
        return INVALID_HANDLE_VALUE;
    }
    if (!GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        error = WindowsReason(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return file.release();
    const std::wstring linkOwner = OwnerOf(file.get());
    FileKey before{};
    if (!KeyOf(file.get(), before)) {
        error = WindowsReason(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    OwnedHandle followed(OpenRelative(root, name, GENERIC_READ, kShareAll, FILE_OPEN,
                                      FILE_NON_DIRECTORY_FILE, code, 0, true));
    if (followed.get() == INVALID_HANDLE_VALUE) {
        error = WindowsReason(code);
        return INVALID_HANDLE_VALUE;
    }
    // The link must still be the one whose owner was taken.
    OwnedHandle link(OpenRelative(root, name, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                  FILE_OPEN, 0, code));
    FileKey after{};
    if (link.get() == INVALID_HANDLE_VALUE || !KeyOf(link.get(), after) || !(after == before)) {
        error = "it changed while it was opened";
        return INVALID_HANDLE_VALUE;
    }
    if (linkOwner.empty() || OwnerOf(followed.get()) != linkOwner) {
        error = "it is a link to a file of another owner";
        return INVALID_HANDLE_VALUE;
    }
    if (!GetFileInformationByHandleEx(followed.get(), FileBasicInfo, &basic, sizeof basic)) {
        error = WindowsReason(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    return followed.release();
}

}  // namespace

OpenedPicture::OpenedPicture(const FolderHandle& folder, const std::string& name)
    : file_(INVALID_HANDLE_VALUE) {
    const HANDLE root = static_cast<HANDLE>(folder.Native());
    std::wstring wide;
    if (root == nullptr) {
        error_ = WindowsReason(GetLastError());
        return;
    }
    if (!WideFromWtf8(name, wide) || wide.empty() ||
        wide.find_first_of(L"\\/") != std::wstring::npos) {
        error_ = "its name cannot be used on Windows";
        return;
    }
    FILE_BASIC_INFO basic{};
    OwnedHandle file(OpenOwnFile(root, wide, basic, error_));
    if (file.get() == INVALID_HANDLE_VALUE) return;
    FILE_STANDARD_INFO standard{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        error_ = "it is not a regular file";
        return;
    }
    // 100-nanosecond steps since 1601 become steps since 1970.
    const std::int64_t since1970 = basic.LastWriteTime.QuadPart - 116444736000000000;
    modifiedSeconds_ = since1970 / 10000000 - (since1970 % 10000000 < 0 ? 1 : 0);
    modifiedNanoseconds_ = since1970 * 100;
    length_ = standard.EndOfFile.QuadPart;
    file_ = file.release();
}

OpenedPicture::~OpenedPicture() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

std::ptrdiff_t OpenedPicture::Read(char* data, std::size_t size) const {
    DWORD got = 0;
    if (!ReadFile(file_, data, static_cast<DWORD>(size), &got, nullptr)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

}  // namespace raravoz
