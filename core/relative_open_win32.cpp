// NtCreateFile relative to a folder's handle, and what the callers check on the handle it gives.
#include "core/relative_open_win32.h"

#include <aclapi.h>
#include <sddl.h>
#include <winternl.h>

extern "C" ULONG NTAPI RtlNtStatusToDosError(NTSTATUS status);

namespace raravoz {

namespace {

constexpr ULONG kReparse = 0x00200000;      // FILE_OPEN_REPARSE_POINT
constexpr ULONG kSynchronous = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT

}  // namespace

HANDLE OpenRelative(HANDLE root, std::wstring_view name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, DWORD& error, ULONG attributes, bool follow,
                    PSECURITY_DESCRIPTOR security) {
    UNICODE_STRING text{};
    text.Buffer = const_cast<wchar_t*>(name.data());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, security);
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

}  // namespace raravoz
