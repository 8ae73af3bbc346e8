// Paths as text in the platform's narrow encoding (UTF-8 on Windows), and the folder separator.
#pragma once

#include <filesystem>
#include <string>

namespace raravoz {

// The folder's separator appended to the folder text when it lacks one.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// Whether c separates folders: "/" everywhere, and the backslash on Windows too.
constexpr bool IsFolderSeparator(char c) {
    return c == '/' || c == kFolderSeparator;
}

// A path from text in the platform's narrow encoding, and back.
std::filesystem::path PathFromText(const std::string& text);
std::string TextFromPath(const std::filesystem::path& path);

}  // namespace raravoz
