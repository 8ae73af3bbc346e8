// The names the thumbnails give a folder, and the rule that keeps pages out of their folders.
// Header-only over the core, so that a build without thumbnails (the Windows cross-build) still
// passes over the thumbnail folders another build made.
#pragma once

#include <string>

#include "core/folder_handle.h"
#include "core/page_writer.h"

namespace raravoz::thumbnails {

// The subfolder of the pictures' folder that holds their thumbnails, and the record inside it:
// a folder holding the record is a thumbnail folder, wherever it lies.
inline constexpr const char* kThumbnailFolder = "raravoz-thumbs";
inline constexpr const char* kThumbnailRecord = ".raravoz-thumbs";

// Whether the folder holds a thumbnail record (as anything: a planted link counts too).
inline bool HoldsThumbnailRecord(const FolderHandle& folder) {
    return HoldsEntry(folder, kThumbnailRecord);
}

// Thumbnail folders get no page: passed over by name without being opened, and, wherever they
// lie, by the record they hold ("it is a thumbnail folder (it holds .raravoz-thumbs)").
inline SkipRule ThumbnailFolders() {
    SkipRule rule;
    rule.name = [](const std::string& name) { return name == kThumbnailFolder; };
    rule.reason = [](const FolderHandle& folder) {
        if (!HoldsThumbnailRecord(folder)) return std::string();
        return std::string("it is a thumbnail folder (it holds ") + kThumbnailRecord + ")";
    };
    return rule;
}

}  // namespace raravoz::thumbnails
