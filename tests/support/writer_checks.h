// What the writer's tests look at: every entry of a folder, and the message of a failed page.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/page_writer.h"

namespace raravoz::testing {

// Every entry of the folder: a failed run must leave exactly what was there before.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The message of the page error that writing the folder's page gives; empty on success.
inline std::string MakePageError(const std::string& folder, const PageOptions& options = {}) {
    ImageListing listing;
    try {
        MakePage(folder, options, listing);
    } catch (const PageError& e) {
        return e.what();
    }
    return "";
}

}  // namespace raravoz::testing
