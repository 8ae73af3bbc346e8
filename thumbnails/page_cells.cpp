// A folder's page cells from its thumbnails.
#include "thumbnails/page_cells.h"

#include <algorithm>
#include <utility>

#include "core/atomic_file.h"

#include "core/page_error.h"
#include "core/quoted_name.h"
#include "thumbnails/folder_thumbnails.h"
#include "thumbnails/thumbnail_folder.h"

namespace raravoz::thumbnails {

namespace {

PageCells MakeCells(const std::string& folderText, const FolderHandle& folder,
                    const ImageListing& listing, const PageCellOptions& options) {
    FolderThumbnailOptions thumbnailOptions;
    thumbnailOptions.size = options.size;
    thumbnailOptions.jobs = options.jobs;
    thumbnailOptions.pool = options.pool;
    thumbnailOptions.patterns = options.patterns;
    thumbnailOptions.progress = options.progress;
    thumbnailOptions.waiting = options.waiting;
    thumbnailOptions.cancel = options.cancel;
    thumbnailOptions.commits = options.commits;
    thumbnailOptions.key = folderText;
    thumbnailOptions.details = options.details;
    FolderThumbnails made = UpdateThumbnails(folder, listing.Names(), thumbnailOptions);

    PageCells result;
    result.cancelled = made.cancelled;
    CellExtras& extras = result.extras;
    extras.lazy = options.lazy;
    extras.details = std::move(made.details);
    extras.cells.resize(made.pictures.size());
    // No source folder for all cells: a picture that is its own thumbnail is named as it is.
    const std::string thumbnailFolder = std::string(kThumbnailFolder) + "/";
    for (std::size_t i = 0; i < made.pictures.size(); ++i) {
        PictureThumbnail& picture = made.pictures[i];
        const std::string& name = listing.Names()[i];
        PictureCell& cell = extras.cells[i];
        // Every cell has a size within the box, so that no picture breaks the page: the
        // thumbnail's, or the one its header gives, or the box itself.
        cell.width = static_cast<std::int16_t>(picture.width != 0 ? picture.width : options.size);
        cell.height =
            static_cast<std::int16_t>(picture.height != 0 ? picture.height : options.size);
        if (picture.truncated) {
            result.messages.push_back("The thumbnail of " + QuotedName(folderText + name) +
                                      " shows the part that could be read: it is truncated");
        }
        if (picture.own) {
            cell.source = name;
            cell.hasSource = true;
            continue;
        }
        if (picture.file.empty()) {
            if (picture.error.empty()) continue;  // the folder's problem says why
            result.messages.push_back("Cannot make a thumbnail of " +
                                      QuotedName(folderText + name) + ": " +
                                      TerminalSafe(picture.error));
            continue;
        }
        cell.source = thumbnailFolder + picture.file;
        if (!picture.file2x.empty()) cell.source2x = thumbnailFolder + picture.file2x;
        cell.hasSource = true;
    }
    for (const std::string& problem : made.problems) {
        result.messages.push_back(TerminalSafe(problem));
    }
    result.counts = ", thumbnails: " + std::to_string(made.made) + " made, " +
                    std::to_string(made.kept) + " kept, " + std::to_string(made.removed) +
                    " removed";
    return result;
}

}  // namespace

PageCells MakePageCells(const std::string& folderText, const FolderHandle& folder,
                        const ImageListing& listing, const PageCellOptions& options) {
    try {
        return MakeCells(folderText, folder, listing, options);
    } catch (const PageError&) {
        throw;
    } catch (const std::exception& e) {
        throw PageError("Cannot make the thumbnails of the folder " +
                        ShownFolderPath(folder.Path()) + ": " + FailureReason(e));
    }
}

void RemoveStaleThumbnailTemporaries(const FolderHandle& folder,
                                     const std::vector<std::string>& subfolders) {
    if (std::find(subfolders.begin(), subfolders.end(), kThumbnailFolder) == subfolders.end())
        return;
    // Opened as an update opens it, so a folder it would not use is left alone too; the
    // temporary of a live run is never taken, as its writer holds a lock on it.
    try {
        const OpenedFolder opened = OpenThumbnailFolder(folder, false);
        if (opened.folder) RemoveStaleTemporaries(*opened.folder);
    } catch (const std::exception&) {
    }
}

}  // namespace raravoz::thumbnails
