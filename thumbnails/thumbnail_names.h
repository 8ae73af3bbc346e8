// The names the thumbnails give a folder, and the rule that keeps pages out of their folders.
// Header-only over the core, so that a build without thumbnails (the Windows cross-build) still
// passes over the thumbnail folders another build made.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/page_writer.h"
#include "core/picture_open.h"
#include "core/quoted_name.h"

namespace raravoz::thumbnails {

// The subfolder of the pictures' folder that holds their thumbnails, and the record inside it:
// a folder holding the record is a thumbnail folder, wherever it lies.
inline constexpr const char* kThumbnailFolder = "raravoz-thumbs";
inline constexpr const char* kThumbnailRecord = ".raravoz-thumbs";

// Whether the folder holds a thumbnail record (as anything: a planted link counts too).
inline bool HoldsThumbnailRecord(const FolderHandle& folder) {
    return HoldsEntry(folder, kThumbnailRecord);
}

// Why a folder holding a thumbnail record is or is not taken for a thumbnail folder: empty when
// it is one, its record a regular file that begins as a record does ("raravoz-thumbs 3"), and
// every other entry of it a file named as thumbnails are (".jpg", ".png"); else what disproves
// it. A record planted in a folder of pictures, or any file of that name, proves nothing.
inline std::string NotAThumbnailFolder(const FolderHandle& folder) {
    constexpr std::string_view kHead = "raravoz-thumbs ";
    const OpenedPicture record(folder, kThumbnailRecord);
    if (!record.IsOpen()) return "the record cannot be read (" + record.Error() + ")";
    std::string head(kHead.size() + 8, '\0');
    head.resize(record.Read(head.data(), head.size()));
    const std::size_t digits =
        std::min(head.find_first_not_of("0123456789", kHead.size()), head.size());
    if (!head.starts_with(kHead) || digits == kHead.size() || digits == head.size() ||
        head[digits] != '\n') {
        return "the record is not one of thumbnails";
    }
    ImageListing entries;
    entries.Path(folder.Path());
    entries.Pattern("*");
    entries.CollectSubfolders(true);
    try {
        entries.Refresh(folder);
    } catch (const PageError& e) {
        return "its entries cannot be read (" + e.Reason() + ")";
    }
    for (const std::string& name : entries.Names()) {
        if (!name.ends_with(".jpg") && !name.ends_with(".png"))
            return "it holds a file that is no thumbnail, " + QuotedName(name);
    }
    if (!entries.Subfolders().empty())
        return "it holds a folder, " + QuotedName(entries.Subfolders().front());
    return {};
}

// Thumbnail folders get no page: passed over by name without being opened, and, wherever they
// lie, by the record they hold ("it is a thumbnail folder (it holds .raravoz-thumbs)"). A
// folder that holds a record but is no thumbnail folder is skipped too, though not silently:
// "it holds .raravoz-thumbs but is no thumbnail folder: ...".
inline SkipRule ThumbnailFolders() {
    SkipRule rule;
    rule.name = [](const std::string& name) { return name == kThumbnailFolder; };
    rule.reason = [](const FolderHandle& folder) {
        SkipReason reason;
        if (!HoldsThumbnailRecord(folder)) return reason;
        const std::string disproof = NotAThumbnailFolder(folder);
        reason.sure = disproof.empty();
        reason.text = reason.sure ? std::string("it is a thumbnail folder (it holds ") +
                                        kThumbnailRecord + ")"
                                  : std::string("it holds ") + kThumbnailRecord +
                                        " but is no thumbnail folder: " + disproof;
        return reason;
    };
    return rule;
}

}  // namespace raravoz::thumbnails
