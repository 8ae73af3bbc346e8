// Opens a folder once for listing and writing: what both platforms share
// (folder_handle_posix.cpp and folder_handle_win32.cpp open it).
#include "core/folder_handle.h"

#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#else
#include "core/text_conversion.h"
#endif

namespace raravoz {

const char* const kNotAFolder = "Not a folder";

std::string ShownFolderPath(const std::filesystem::path& folder) {
    std::string shown = TextFromPath(folder);
    // The size check keeps a lone "/" from becoming empty.
    if (shown.size() > 1 && IsFolderSeparator(shown.back())) shown.pop_back();
    return QuotedName(shown);
}

// The message reads path_, not folder, which has been moved from by then. The other constructor
// sets path_ before it can call failure.
FolderHandle::FolderHandle(std::filesystem::path folder)
    : FolderHandle(std::move(folder), [&](const std::string& reason) {
          return "Cannot list the folder " + ShownFolderPath(path_) + ": " + reason;
      }) {}

}  // namespace raravoz
