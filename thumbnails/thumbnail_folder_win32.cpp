// A thumbnail folder's system calls on Windows: every file of it opened with NtCreateFile
// relative to the folder's handle, never through a reparse point; its entries listed with their
// file IDs on that handle; one run at a time by a lock on a file only its owner may open.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/page_error.h"
#include "core/relative_open_win32.h"
#include "core/text_conversion.h"
#include "thumbnails/folder_thumbnails.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
using Handle = OwnedHandle;

std::wstring Wide(const char* name) {
    std::wstring wide;
    WideFromWtf8(name, wide);
    return wide;
}

// The string SIDs that may own the runner's files: its user's, and the owner its new files get
// (the Administrators group for an elevated one).
std::vector<std::wstring> RunnerOwners() {
    std::vector<std::wstring> owners;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return owners;
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD length = 0;
        GetTokenInformation(token, kind, nullptr, 0, &length);
        std::vector<unsigned char> data(length);
        if (length == 0 || !GetTokenInformation(token, kind, data.data(), length, &length)) {
            continue;
        }
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(data.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(data.data())->Owner;
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(sid, &text)) {
            owners.emplace_back(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return owners;
}

// Whether the runner owns the open file; a file system without owners (FAT) counts as owned.
bool OwnedByRunner(HANDLE file) {
    const std::wstring owner = OwnerOf(file);
    if (owner.empty()) return true;
    static const std::vector<std::wstring> owners = RunnerOwners();
    return std::find(owners.begin(), owners.end(), owner) != owners.end();
}

// The rights that let a trustee change what the folder holds or who may: writing or deleting
// its entries (FILE_WRITE_DATA and FILE_APPEND_DATA of a file inside it), or its access list or
// owner.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The trustees whose writing is no threat: the folder's owner (the runner, checked first), the
// runner itself, the system and the Administrators, who may change any file anyway, and the
// owner's placeholders.
bool TrustedWriter(PSID sid, PSID owner) {
    if (owner != nullptr && EqualSid(sid, owner)) return true;
    for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid,
                                           WinCreatorOwnerSid, WinCreatorOwnerRightsSid}) {
        if (IsWellKnownSid(sid, type)) return true;
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return false;
    static const std::vector<std::wstring> owners = RunnerOwners();
    const bool runner = std::find(owners.begin(), owners.end(), std::wstring(text)) != owners.end();
    LocalFree(text);
    return runner;
}

// The trustee and rights of an allowing entry of an access list; false for other entries.
bool AllowedEntry(ACE_HEADER* header, PSID& sid, ACCESS_MASK*& mask) {
    auto* bytes = reinterpret_cast<unsigned char*>(header);
    std::size_t at = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
    switch (header->AceType) {
        case ACCESS_ALLOWED_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            break;
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
            DWORD flags = 0;
            std::memcpy(&flags, bytes + at, sizeof flags);
            at += sizeof flags;
            if ((flags & ACE_OBJECT_TYPE_PRESENT) != 0) at += sizeof(GUID);
            if ((flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) != 0) at += sizeof(GUID);
            break;
        }
        default:
            return false;
    }
    if (at + 8 > header->AceSize) return false;
    sid = bytes + at;
    if (!IsValidSid(sid) || at + GetLengthSid(sid) > header->AceSize) return false;
    mask = reinterpret_cast<ACCESS_MASK*>(bytes + sizeof(ACE_HEADER));
    return true;
}

// Whether an entry bears on the folder itself or on the files made in it.
bool Applies(const ACE_HEADER* header) {
    return (header->AceFlags & INHERIT_ONLY_ACE) == 0 ||
           (header->AceFlags & OBJECT_INHERIT_ACE) != 0;
}

std::wstring NameOf(PSID sid) {
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        return name;
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return L"an unknown account";
    std::wstring shown = text;
    LocalFree(text);
    return shown;
}

// Who of the access list's trustees but the owner and the trusted may write the folder or the
// files made in it; empty when none may. With strip, the rights of every such trustee are
// taken from its entries instead, and none is named.
std::wstring OthersWriting(PACL dacl, PSID owner, bool strip) {
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        PSID sid = nullptr;
        ACCESS_MASK* mask = nullptr;
        if (!GetAce(dacl, i, &entry)) continue;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (strip) header->AceFlags &= ~INHERITED_ACE;
        if (!AllowedEntry(header, sid, mask) || !Applies(header) || (*mask & kWriteRights) == 0 ||
            TrustedWriter(sid, owner)) {
            continue;
        }
        if (!strip) return NameOf(sid);
        // Deleting and changing attributes go too: what stays is reading.
        if ((*mask & GENERIC_ALL) != 0) *mask |= GENERIC_READ | GENERIC_EXECUTE;
        *mask &= ~(kWriteRights | DELETE | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES);
    }
    return {};
}

// Whether the open folder's volume keeps access lists; a file system that keeps none (FAT)
// lets everyone write, and as with its owners there is nothing to check.
bool KeepsAccessLists(HANDLE folder) {
    DWORD flags = 0;
    return GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                         0) &&
           (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Why others may write the open folder or the files made in it, empty when none may. With
// strip (for a folder this run made), their rights are taken away first, and the access list,
// protected from what its parent passes on, written back.
std::string OthersMayWrite(HANDLE folder, bool strip) {
    if (!KeepsAccessLists(folder)) return {};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::string reason;
    std::vector<unsigned char> stripped;
    if (dacl != nullptr && strip && !OthersWriting(dacl, owner, false).empty()) {
        stripped.assign(reinterpret_cast<unsigned char*>(dacl),
                        reinterpret_cast<unsigned char*>(dacl) + dacl->AclSize);
        dacl = reinterpret_cast<PACL>(stripped.data());
        OthersWriting(dacl, owner, true);
        if (SetSecurityInfo(folder, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr) != ERROR_SUCCESS) {
            reason = "others may write it, and its access list cannot be changed";
        }
    }
    if (reason.empty() && dacl == nullptr) {
        reason = "others may write it (it has no access list, which lets everyone)";
    } else if (reason.empty()) {
        const std::wstring writer = OthersWriting(dacl, owner, false);
        if (!writer.empty()) {
            reason =
                "others may write it (its access list lets " + Wtf8FromWide(writer) + " write)";
        }
    }
    LocalFree(descriptor);
    return reason;
}

// The security of a thumbnail folder to be made in parent: the access list it would inherit
// from parent, computed by the system, without the writers others would have, and protected
// from what parent passes on later. Given at its making, so that nobody else may write it
// even for a moment.
class MadeFolderSecurity {
  public:
    explicit MadeFolderSecurity(HANDLE parent) {
        DWORD error = 0;
        const HANDLE opened = OpenRelative(parent, L"", READ_CONTROL, kShareAll, FILE_OPEN,
                                           FILE_DIRECTORY_FILE, error);
        if (opened == INVALID_HANDLE_VALUE) return;
        const Handle folder(opened);
        if (!KeepsAccessLists(folder.get())) return;
        PSECURITY_DESCRIPTOR parentSecurity = nullptr;
        if (GetSecurityInfo(
                folder.get(), SE_FILE_OBJECT,
                OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                nullptr, nullptr, nullptr, nullptr, &parentSecurity) != ERROR_SUCCESS) {
            return;
        }
        HANDLE token = nullptr;
        PSECURITY_DESCRIPTOR inherited = nullptr;
        GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                FILE_ALL_ACCESS};
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            if (!CreatePrivateObjectSecurityEx(
                    parentSecurity, nullptr, &inherited, nullptr, TRUE,
                    SEF_DACL_AUTO_INHERIT | SEF_AVOID_OWNER_CHECK | SEF_AVOID_PRIVILEGE_CHECK,
                    token, &mapping)) {
                inherited = nullptr;
            }
            CloseHandle(token);
        }
        LocalFree(parentSecurity);
        if (inherited == nullptr) return;
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        if (GetSecurityDescriptorDacl(inherited, &present, &dacl, &defaulted) && present &&
            dacl != nullptr) {
            list_.assign(reinterpret_cast<unsigned char*>(dacl),
                         reinterpret_cast<unsigned char*>(dacl) + dacl->AclSize);
        }
        DestroyPrivateObjectSecurity(&inherited);
        if (list_.empty()) return;
        OthersWriting(reinterpret_cast<PACL>(list_.data()), nullptr, true);
        ready_ = InitializeSecurityDescriptor(&security_, SECURITY_DESCRIPTOR_REVISION) &&
                 SetSecurityDescriptorDacl(&security_, TRUE, reinterpret_cast<PACL>(list_.data()),
                                           FALSE) &&
                 SetSecurityDescriptorControl(&security_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    }
    MadeFolderSecurity(const MadeFolderSecurity&) = delete;
    MadeFolderSecurity& operator=(const MadeFolderSecurity&) = delete;

    // The security to make the folder with; null (the parent's inheritance, checked after) when
    // it cannot be computed.
    PSECURITY_DESCRIPTOR get() { return ready_ ? &security_ : nullptr; }

  private:
    std::vector<unsigned char> list_;
    SECURITY_DESCRIPTOR security_{};
    bool ready_ = false;
};

std::string Reason(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return ErrnoReason(ENOENT);
    if (error == ERROR_DIRECTORY) return ErrnoReason(ENOTDIR);
    return WindowsReason(error);
}

}  // namespace

OpenedFolder OpenThumbnailFolder(const FolderHandle& folder, bool make) {
    OpenedFolder opened;
    const HANDLE parent = folder.Native();
    if (parent == nullptr) {
        opened.what = "Cannot read the thumbnail folder";
        opened.reason = Reason(GetLastError());
        return opened;
    }
    const std::wstring name = Wide(kThumbnailFolder);
    const ACCESS_MASK access =
        FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | FILE_ADD_FILE;
    DWORD error = 0;
    HANDLE handle =
        OpenRelative(parent, name, access, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE, error);
    if (handle == INVALID_HANDLE_VALUE &&
        (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
        if (!make) return opened;
        MadeFolderSecurity security(parent);
        handle =
            OpenRelative(parent, name, access | WRITE_DAC, kShareAll, FILE_CREATE,
                         FILE_DIRECTORY_FILE, error, FILE_ATTRIBUTE_NORMAL, false, security.get());
        opened.made = handle != INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS &&
            error != ERROR_ALREADY_EXISTS) {
            opened.what = "Cannot make the thumbnail folder";
            opened.reason = Reason(error);
            return opened;
        }
        if (handle == INVALID_HANDLE_VALUE) {  // made by another run meanwhile
            handle = OpenRelative(parent, name, access, kShareAll, FILE_OPEN, FILE_DIRECTORY_FILE,
                                  error);
        }
    }
    if (handle == INVALID_HANDLE_VALUE) {
        opened.what = "Cannot read the thumbnail folder";
        opened.reason = Reason(error);
        return opened;
    }
    Handle held(handle);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        opened.what = "Cannot read the thumbnail folder";
        opened.reason = Reason(GetLastError());
        return opened;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        opened.what = "Cannot use the thumbnail folder";
        opened.reason = "it is a symbolic link or junction";
        return opened;
    }
    if (!OwnedByRunner(handle)) {
        opened.what = "Cannot use the thumbnail folder";
        opened.reason = "it belongs to another user";
        return opened;
    }
    // A folder made here has only its owner's writers, as on Linux: made so where the system
    // computes its inheritance, else its writers are taken away now, before it is used.
    const std::string writers = OthersMayWrite(handle, opened.made);
    if (!writers.empty()) {
        opened.what = "Cannot use the thumbnail folder";
        opened.reason = writers;
        return opened;
    }
    opened.folder = FolderHandle::Adopt(folder, kThumbnailFolder, held.release());
    return opened;
}

FolderLock::~FolderLock() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool FolderLock::Take(const FolderHandle& folder, const std::function<void()>& waiting,
                      const std::atomic<bool>* cancel, bool& cancelled, std::string& reason) {
    const std::string lockName = kLockName;
    // Only its owner may open the lock's file, so nobody else can hold the lock; a file of
    // another owner is not used.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        reason = WindowsReason(GetLastError());
        return false;
    }
    DWORD error = 0;
    // Opened relative to the folder, then given its owner-only access list on the handle.
    HANDLE opened = OpenRelative(
        folder.Native(), Wide(kLockName), GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
        FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, 0, error, FILE_ATTRIBUTE_HIDDEN);
    bool readOnly = false;
    if (opened == INVALID_HANDLE_VALUE &&
        (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)) {
        // A folder nobody may write: its lock is read, and without one nothing can change.
        opened = OpenRelative(folder.Native(), Wide(kLockName), GENERIC_READ | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN, 0, error);
        if (opened == INVALID_HANDLE_VALUE &&
            (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            LocalFree(descriptor);
            return true;
        }
        readOnly = true;
    }
    if (opened == INVALID_HANDLE_VALUE) {
        LocalFree(descriptor);
        reason = Reason(error);
        return false;
    }
    Handle lock(opened);
    if (!readOnly) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        SetSecurityInfo(lock.get(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, dacl, nullptr);
    }
    LocalFree(descriptor);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(lock.get(), FileBasicInfo, &basic, sizeof basic)) {
        reason = Reason(GetLastError());
        return false;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = "its lock " + lockName + " is a symbolic link";
        return false;
    }
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(lock.get()) != FILE_TYPE_DISK) {
        reason = "its lock " + lockName + " is not a regular file";
        return false;
    }
    if (!OwnedByRunner(lock.get())) {
        reason = "its lock " + lockName + " may be opened by others (it belongs to another user)";
        return false;
    }
    const auto tryLock = [&](bool& busy) {
        OVERLAPPED at{};
        if (LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &at)) {
            handle_ = lock.release();  // held until the lock is destroyed
            return true;
        }
        const DWORD error = GetLastError();
        busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
        if (!busy) reason = WindowsReason(error);
        return false;
    };
    return WaitForLock(tryLock, LockWait(), waiting, cancel, cancelled, reason);
}

bool FolderWritable(const FolderHandle& folder, std::string& reason) {
    // A probe file made and removed at once; one left by a killed run is a temporary that
    // tidying removes.
    const std::wstring name = L".raravoz-probe-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    DWORD error = 0;
    const HANDLE probe =
        OpenRelative(folder.Native(), name, DELETE, 0, FILE_CREATE,
                     FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE, error, FILE_ATTRIBUTE_HIDDEN);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    reason = Reason(error);
    return false;
}

bool IsFolderFailure(const std::error_code& code, const FolderHandle& folder) {
    for (const DWORD error : {DWORD{ERROR_DISK_FULL}, DWORD{ERROR_HANDLE_DISK_FULL},
                              DWORD{ERROR_WRITE_PROTECT}, DWORD{ERROR_NOT_ENOUGH_QUOTA}}) {
        if (code == WindowsCode(error)) return true;
    }
    std::string unused;
    return code == WindowsCode(ERROR_ACCESS_DENIED) && !FolderWritable(folder, unused);
}

bool ReadEntries(const FolderHandle& folder, std::size_t expected, FolderEntries& entries,
                 std::string& reason) {
    const HANDLE handle = folder.Native();
    if (handle == nullptr) {
        reason = Reason(GetLastError());
        return false;
    }
    entries.Reserve(expected);
    std::vector<unsigned char> buffer(64 * 1024);
    for (bool first = true;; first = false) {
        if (!GetFileInformationByHandleEx(
                handle, first ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo,
                buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD error = GetLastError();
            if (error == ERROR_NO_MORE_FILES) break;
            reason = Reason(error);
            return false;
        }
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                const std::wstring_view name(entry->FileName,
                                             entry->FileNameLength / sizeof(wchar_t));
                entries.Add(Wtf8FromWide(name), entry->FileId.QuadPart);
            }
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    entries.Index();
    return true;
}

bool RemoveEntry(const FolderHandle& folder, const std::string& name, std::string& reason) {
    std::wstring wide;
    if (!WideFromWtf8(name, wide)) return true;  // no file of the folder has such a name
    DWORD error = 0;
    const HANDLE file = OpenRelative(folder.Native(), wide, DELETE, kShareAll, FILE_OPEN,
                                     FILE_NON_DIRECTORY_FILE, error);
    if (file == INVALID_HANDLE_VALUE) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        reason = Reason(error);
        return false;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    const bool removed =
        SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove) != 0;
    if (!removed) reason = Reason(GetLastError());
    CloseHandle(file);
    return removed;
}

void SyncFolder(const FolderHandle&) {}  // renames are durable on their own

RecordFile ReadRecordFile(const FolderHandle& folder, std::size_t limit) {
    RecordFile record;
    DWORD error = 0;
    const HANDLE opened =
        OpenRelative(folder.Native(), Wide(kRecordName), GENERIC_READ | FILE_READ_ATTRIBUTES,
                     kShareAll, FILE_OPEN, 0, error);
    record.absent = opened == INVALID_HANDLE_VALUE &&
                    (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
    if (opened == INVALID_HANDLE_VALUE) return record;
    Handle file(opened);
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    bool ok =
        GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) &&
        GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard);
    const bool folderOfName = ok && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ok = ok && !folderOfName && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
         GetFileType(file.get()) == FILE_TYPE_DISK && standard.EndOfFile.QuadPart >= 0 &&
         static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) <= limit;
    record.absent = folderOfName;
    record.modified = (basic.LastWriteTime.QuadPart - 116444736000000000) * 100;  // since 1970
    if (ok) {
        // One byte more than its length shows a record that grows meanwhile.
        std::string& text = record.text;
        text.resize(static_cast<std::size_t>(standard.EndOfFile.QuadPart) + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            DWORD read = 0;
            if (!ReadFile(file.get(), text.data() + got, static_cast<DWORD>(text.size() - got),
                          &read, nullptr)) {
                ok = false;
                break;
            }
            if (read == 0) break;
            got += read;
        }
        ok = ok && got <= static_cast<std::size_t>(standard.EndOfFile.QuadPart);
        text.resize(got);
    }
    record.read = ok;
    return record;
}

// Windows keeps no change time a run could trust to mark the folder seen: its entries are
// always compared.
bool TakeSnapshot(const FolderHandle&, FolderSnapshot&) {
    return false;
}

bool SeenAsRecorded(const FolderSnapshot&, std::int64_t) {
    return false;
}

void MarkSeenAsRecorded(const FolderHandle&, const FolderSnapshot&) {}

}  // namespace raravoz::thumbnails
