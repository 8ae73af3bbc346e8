// Windows only: paths as Windows itself reads them.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace raravoz {

// The absolute form of path as Windows makes it (GetFullPathNameW): drive, drive-relative
// ("C:pics"), UNC, "\\?\" and "\\.\" paths each keep their meaning; "." and ".." go, "/"
// becomes "\", and trailing dots and spaces of the last name go as Windows drops them. Returns
// 0 or the Windows error code.
unsigned long FullPath(std::wstring_view path, std::wstring& full);
// The same for UTF-8 text; throws std::system_error with the Windows error code.
std::string FullPathText(const std::string& path);

// A full path in the "\\?\" form, which no length limit and no rewriting applies to, without
// a trailing separator: "C:\a" becomes "\\?\C:\a", "\\server\share\a" "\\?\UNC\server\share\a",
// "\\.\C:\a" "\\?\C:\a"; a "\\?\" path stays as it is.
std::wstring ExtendedPath(std::wstring_view full);

}  // namespace raravoz

#endif
