// The folder readers of the image listing, one for each platform (image_listing_posix.cpp,
// image_listing_win32.cpp) behind one interface.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/natural_order.h"

namespace raravoz::listing_detail {

// The ending of the writer's temporary names, which the listing keeps for its tidying.
inline constexpr std::string_view kTemporaryEnd = ".tmp";

// An ASCII letter in small case; every other byte as it is.
char LowerAsciiLetter(char c);

// Throws PageError "Cannot list the folder <path>: <reason>" with the system's error.
[[noreturn]] void FailToList(const FolderHandle& folder, const std::string& reason,
                             std::error_code code, unsigned long windowsError = 0);

// Reads the folder once: hands sorter the names of the files patterns match (never page, the
// page's own name, nor hidden files, nor folders), keeps the hidden names ending in ".tmp" in
// temporaries, and the subfolders (links to folders left out) in subfolders when it is given.
void ReadFolder(const FolderHandle& folder, const PatternSet& patterns, std::string_view page,
                NaturalSorter& sorter, std::vector<std::string>& temporaries,
                std::vector<std::string>* subfolders);

}  // namespace raravoz::listing_detail
