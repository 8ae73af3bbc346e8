// The cells of a folder's page with thumbnails, as both programs write them: raravoz-index -t
// and the desktop program with its "Thumbnails" box.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/page_writer.h"
#include "core/worker_pool.h"

namespace raravoz::thumbnails {

class FolderCommits;

struct PageCellOptions {
    int size = 160;              // longest side in pixels
    bool lazy = false;           // LOADING=LAZY on every IMG
    unsigned jobs = 0;           // thumbnails made at once; 0: one for each core
    WorkerPool* pool = nullptr;  // the threads to use, in place of a pool of jobs threads
    std::string patterns;        // the listing's patterns
    // As in FolderThumbnailOptions: done of total now and then, the wait for another run, and
    // the flag that stops the run between pictures.
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<void()> waiting;
    const std::atomic<bool>* cancel = nullptr;
    // Where a folder of a few new thumbnails leaves them, under the folder's text (see
    // FolderThumbnailOptions).
    FolderCommits* commits = nullptr;
    // Also give the pictures' details (captions, date order), kept in the thumbnails' record.
    bool details = false;
};

struct PageCells {
    CellExtras extras;
    // "Cannot make a thumbnail of PATH: REASON" for each picture without one, then the thumbnail
    // folder's problems; safe to show on a terminal.
    std::vector<std::string> messages;
    std::string counts;      // ", thumbnails: M made, K kept, R removed"
    bool cancelled = false;  // the cancel flag stopped the thumbnails: the page is not whole
};

// Brings the folder's thumbnails up to date for the listed pictures (UpdateThumbnails) and
// gives the page's cells: each picture with a thumbnail shows it at its size, the others show
// themselves. folderText is the folder as the page names it, for the messages. Any failure is
// a PageError "Cannot make the thumbnails of the folder FOLDER: REASON" (a PageError of its own
// passed on as it is).
PageCells MakePageCells(const std::string& folderText, const FolderHandle& folder,
                        const ImageListing& listing, const PageCellOptions& options);

// Removes the temporaries that killed runs left in the thumbnail folder of a folder whose
// thumbnails are not brought up to date, as in a folder that lost its pictures (which gets no
// page any more, and nothing else would tidy). Costs nothing where the folder has no thumbnail
// folder: subfolders are the folder's, as its listing met them. Never fails.
void RemoveStaleThumbnailTemporaries(const FolderHandle& folder,
                                     const std::vector<std::string>& subfolders);

}  // namespace raravoz::thumbnails
