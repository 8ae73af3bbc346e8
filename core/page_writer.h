#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/image_listing.h"
#include "core/page_options.h"

namespace raravoz {

// Every failure of listing or writing: a message for a person naming what could not be done,
// the path and the system's reason.
class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PageResult {
    std::filesystem::path page;  // the page written
    std::size_t pictures = 0;    // how many pictures it lists
};

// The folder's separator appended to the folder text when it lacks one.
#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// The folder with a separator appended when its last character is not one.
std::string FolderText(const std::string& folder);

// The folder text less its last character.
std::string ShownFolder(const std::string& folderText);

// The whole page for a folder text and the listed names, CRLF on every line.
std::string RenderPage(const std::string& folderText, const PageOptions& options,
                       const std::vector<std::string>& names);

// The same page handed to sink in pieces of a few hundred kilobytes.
void RenderPage(const std::string& folderText, const PageOptions& options,
                const std::vector<std::string>& names,
                const std::function<void(std::string_view)>& sink);

// Lists the folder through File1 and writes the index page into it, replacing an earlier page
// atomically. The folder is a path in the platform's narrow encoding (UTF-8 on Windows), with
// or without a trailing separator. Throws PageError; on any failure an earlier page is left as
// it was. Zero images per row is refused before anything is touched. Makes no sound.
PageResult MakePage(const std::string& folder, const PageOptions& options, ImageListing& File1);

// A path from text in the platform's narrow encoding, and back.
std::filesystem::path PathFromText(const std::string& text);
std::string TextFromPath(const std::filesystem::path& path);

}  // namespace raravoz
