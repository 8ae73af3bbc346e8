// A folder's page cells from its thumbnails.
#include "thumbnails/page_cells.h"

#include <utility>

#include "core/page_error.h"
#include "core/quoted_name.h"
#include "thumbnails/folder_thumbnails.h"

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
    FolderThumbnails made = UpdateThumbnails(folder, listing.Names(), thumbnailOptions);

    PageCells result;
    result.cancelled = made.cancelled;
    CellExtras& extras = result.extras;
    extras.lazy = options.lazy;
    extras.cells.resize(made.pictures.size());
    extras.sourceFolder = std::string(kThumbnailFolder) + "/";
    for (std::size_t i = 0; i < made.pictures.size(); ++i) {
        PictureThumbnail& picture = made.pictures[i];
        if (picture.file.empty()) {
            if (picture.error.empty()) continue;  // the folder's problem says why
            result.messages.push_back("Cannot make a thumbnail of " +
                                      QuotedName(folderText + listing.Names()[i]) + ": " +
                                      TerminalSafe(picture.error));
            continue;
        }
        PictureCell& cell = extras.cells[i];
        cell.source = std::move(picture.file);
        cell.source2x = std::move(picture.file2x);
        cell.width = static_cast<std::int16_t>(picture.width);
        cell.height = static_cast<std::int16_t>(picture.height);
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

}  // namespace raravoz::thumbnails
