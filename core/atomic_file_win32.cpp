// The atomic writer on Windows: every file named by its "\\?\" path, the temporary file held
// open, sharing nothing but its deletion, while it is written.
#include <cerrno>
#include <stdexcept>

#include "core/atomic_file_platform.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"

namespace raravoz {

namespace atomic_detail {

namespace {

// Why a rename over target failed: Windows refuses it with "access denied" when another
// program holds the file open, which an open for deletion tells apart as a sharing violation.
DWORD RenameError(DWORD error, const std::wstring& target) {
    if (error != ERROR_ACCESS_DENIED) return error;
    const HANDLE probe = Sys().createFile(
        target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        Sys().closeHandle(probe);
        return error;
    }
    const DWORD probeError = GetLastError();
    return probeError == ERROR_SHARING_VIOLATION || probeError == ERROR_LOCK_VIOLATION ? probeError
                                                                                       : error;
}

}  // namespace

Failure ErrnoFailure(int error) {
    return {ErrnoReason(error), ErrnoCode(error), 0};
}

Failure WindowsFailure(unsigned long error) {
    return {WindowsReason(error), WindowsCode(error), error};
}

std::string ShownTargetPath(const FolderHandle& folder, const std::filesystem::path& name) {
    // The folder as given joined as text: std::filesystem would misread a UNC root.
    std::string path = TextFromPath(folder.Path());
    if (path.empty() || !IsFolderSeparator(path.back())) path += kFolderSeparator;
    return path + TextFromPath(name);
}

KeptMode CheckTarget(const Replacement& replacement, const std::filesystem::path& name,
                     TargetName& target) {
    target = replacement.Folder().Join(name.native());
    const DWORD attributes = Sys().getFileAttributes(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) replacement.FailWithWindows(error);
        return 0;
    }
    // A link is replaced like any rename, with a new file's attributes.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return 0;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) replacement.FailWith(EISDIR);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        replacement.FailWithWindows(ERROR_ACCESS_DENIED);
    return attributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

void FailNoFreeName(const Replacement& replacement) {
    replacement.FailWithWindows(ERROR_FILE_EXISTS);
}

TemporaryFile::TemporaryFile(const Replacement& replacement, std::filesystem::path name)
    : replacement_(replacement),
      watch_(replacement.Folder(), name),
      path_(replacement.Folder().Join(name.native())) {}

TemporaryFile::~TemporaryFile() {
    if (file_ != INVALID_HANDLE_VALUE) Sys().closeHandle(file_);
    if (created_ && !committed_) Sys().deleteFile(path_.c_str());
}

bool TemporaryFile::Create() {
    watch_.BeginCreate();
    // FILE_SHARE_DELETE lets the console handler remove the file while it is open.
    file_ = Sys().createFile(path_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    const DWORD error = GetLastError();
    created_ = file_ != INVALID_HANDLE_VALUE;
    watch_.EndCreate(created_);
    if (created_) return true;
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    replacement_.FailWithWindows(error);
}

bool TemporaryFile::Write(std::string_view data, Failure& error) {
    while (!data.empty()) {
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 30));
        DWORD written = 0;
        if (!Sys().writeFile(file_, data.data(), size, &written, nullptr)) {
            error = WindowsFailure(GetLastError());
            return false;
        }
        if (written == 0) {
            error = WindowsFailure(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

bool TemporaryFile::StartWriteback(Failure&) {
    return true;
}

void TemporaryFile::Sync(const KeptMode& attributes) {
    if (!Sys().flushFileBuffers(file_)) replacement_.FailWithWindows(GetLastError());
    FILE_BASIC_INFO info = {};  // zero times are left as they are
    info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!Sys().setFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info)) {
        replacement_.FailWithWindows(GetLastError());
    }
}

bool TemporaryFile::WriteOut(const KeptMode& attributes) {
    FILE_BASIC_INFO info = {};  // zero times are left as they are
    info.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!Sys().setFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info)) {
        replacement_.FailWithWindows(GetLastError());
    }
    return Sys().flushWithoutDeviceSync(file_) != 0;
}

FileIdentity TemporaryFile::Identity() const {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (file_ == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file_, &info)) return {};
    return {info.dwVolumeSerialNumber,
            static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The folder needs no sync of its own on Windows.
FileIdentity TemporaryFile::Rename(const TargetName& target, bool) {
    const FileIdentity identity = Identity();
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!Sys().closeHandle(file)) replacement_.FailWithWindows(GetLastError());
    if (!Sys().moveFileEx(path_.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        replacement_.FailWithWindows(RenameError(GetLastError(), target));
    }
    committed_ = true;
    return identity;
}

std::vector<std::string> TemporaryCandidates(const FolderHandle& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find =
        Sys().findFirstFileEx(folder.Join(L".*.tmp").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(Wtf8FromWide(found.cFileName));
        }
    } while (Sys().findNextFile(find, &found));
    Sys().findClose(find);
    return names;
}

// A run keeps its temporary file open while it writes it, and an open that shares nothing fails
// while any other handle is open; one that succeeds removes the file when it is closed. A link
// goes itself.
void RemoveIfStale(const FolderHandle& folder, const std::string& name) {
    std::wstring wide;
    if (!WideFromWtf8(name, wide)) return;
    const HANDLE file =
        Sys().createFile(folder.Join(wide).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) Sys().closeHandle(file);
}

// Split after the last separator (or a drive's colon) as Windows reads the path:
// std::filesystem misreads UNC roots.
void SplitTarget(const std::filesystem::path& target, std::filesystem::path& parent,
                 std::filesystem::path& name) {
    const std::wstring& text = target.native();
    std::size_t cut = text.find_last_of(L"\\/");
    if (cut == std::wstring::npos && text.size() > 2 && text[1] == L':') cut = 1;
    parent = cut == std::wstring::npos ? std::wstring(L".") : text.substr(0, cut + 1);
    name = cut == std::wstring::npos ? text : text.substr(cut + 1);
}

}  // namespace atomic_detail

bool PreparedFile::WriteOut() {
    State& s = *state_;
    if (s.renamed) throw std::logic_error("a prepared file written out after its commit");
    return s.synced || s.unchanged || s.file->WriteOut(s.keepMode);
}

void PreparedFile::MarkSynced() {
    state_->synced = true;
}

FileIdentity PreparedFile::Identity() const {
    return state_->unchanged ? state_->kept : state_->file->Identity();
}

}  // namespace raravoz
