// The index page: its text, and writing it into a folder.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/page_options.h"
#include "core/path_text.h"

namespace raravoz {

struct PageResult {
    std::filesystem::path page;  // the page written
    std::size_t pictures = 0;    // how many pictures it lists
};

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

// The reason an exception gives, for a person: "Cannot allocate memory" for std::bad_alloc,
// the code's message for a std::system_error (a thread that cannot start, a file system error),
// else its text with control bytes escaped.
std::string FailureReason(const std::exception& error);

// Lists the folder through the listing and writes the index page into it, replacing an earlier page
// atomically. The folder is a path in the platform's narrow encoding (UTF-8 on Windows), with
// or without a trailing separator. Throws PageError; on any failure an earlier page is left as
// it was. Zero images per row is refused before anything is touched. Makes no sound.
PageResult MakePage(const std::string& folder, const PageOptions& options, ImageListing& listing);

}  // namespace raravoz
