// Files opened relative to an open folder's handle on Windows, through NtCreateFile with the
// folder as its root directory: the name is looked up in that folder and no other, even after
// the folder is renamed, and a reparse point met is opened as itself.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace raravoz::thumbnails {

// The file name of the folder open on root, opened with access, share and the create
// disposition and options of NtCreateFile (FILE_OPEN_REPARSE_POINT always added), synchronous;
// attributes are those of a file it creates. INVALID_HANDLE_VALUE with error set to the Win32
// error when it cannot be opened.
HANDLE OpenRelative(HANDLE root, std::wstring_view name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, DWORD& error, ULONG attributes = 0);

// The name in the form the Windows calls take; throws ThumbnailError when it is not one.
std::wstring WideName(const std::string& name);

// The owner of an open file as a string SID, empty when it cannot be read.
std::wstring OwnerOf(HANDLE file);

// The identity of an open file: its volume's serial number and its file index.
struct FileKey {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileKey&) const = default;
};
bool KeyOf(HANDLE file, FileKey& key);

}  // namespace raravoz::thumbnails
