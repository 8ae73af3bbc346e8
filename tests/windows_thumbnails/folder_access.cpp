// Shows or sets a folder's access list, as the tests need it: `folder_access PATH` prints the
// list in SDDL; `folder_access PATH SDDL` sets it from SDDL on the folder's handle, protected
// from the parent's when the SDDL says so (D:P).
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 2 || argc > 3) return 2;
    const HANDLE folder = CreateFileW(argv[1], READ_CONTROL | WRITE_DAC,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the folder: %lu\n", GetLastError());
        return 1;
    }
    if (argc == 2) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        LPWSTR text = nullptr;
        if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            nullptr, nullptr, &descriptor) != ERROR_SUCCESS ||
            !ConvertSecurityDescriptorToStringSecurityDescriptorW(
                descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
            std::fprintf(stderr, "cannot read the access list: %lu\n", GetLastError());
            return 1;
        }
        std::wprintf(L"%ls\n", text);
        return 0;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(argv[2], SDDL_REVISION_1, &descriptor,
                                                              nullptr) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorControl(descriptor, &control, &revision)) {
        std::fprintf(stderr, "not an access list: %lu\n", GetLastError());
        return 1;
    }
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD error =
        SetSecurityInfo(folder, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    if (error != ERROR_SUCCESS) {
        std::fprintf(stderr, "cannot set the access list: %lu\n", error);
        return 1;
    }
    return 0;
}
