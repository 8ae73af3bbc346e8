// A picture opened on Windows: CreateFileW on the name joined onto the folder's "\\?\" path,
// which shares every access so that no other program is kept from the file; a folder opens
// too (backup semantics), to be refused as no regular file.
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/picture_open.h"
#include "core/system_calls.h"

namespace raravoz {

OpenedPicture::OpenedPicture(const FolderHandle& folder, const std::string& name)
    : file_(INVALID_HANDLE_VALUE) {
    const HANDLE file =
        Sys().createFile(folder.Join(PathFromText(name).native()).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = WindowsReason(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        error_ = WindowsReason(GetLastError());
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = "it is not a regular file";
    }
    if (!error_.empty()) {
        Sys().closeHandle(file);
        return;
    }
    file_ = file;
    // 100-nanosecond steps since 1601 become steps since 1970.
    const std::uint64_t ticks = (std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                information.ftLastWriteTime.dwLowDateTime;
    const std::int64_t since1970 = static_cast<std::int64_t>(ticks) - 116444736000000000;
    modifiedSeconds_ = static_cast<std::int64_t>(ticks / 10000000) - 11644473600;
    modifiedNanoseconds_ = since1970 * 100;
    length_ = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                        information.nFileSizeLow);
}

OpenedPicture::~OpenedPicture() {
    if (file_ != INVALID_HANDLE_VALUE) Sys().closeHandle(file_);
}

std::size_t OpenedPicture::Read(char* data, std::size_t size) const {
    DWORD got = 0;
    if (!ReadFile(file_, data, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

}  // namespace raravoz
