// The pages of a tree of folders: one in a folder and in every folder below it that holds
// pictures, linked to each other.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_handle.h"
#include "core/page_options.h"
#include "core/page_writer.h"
#include "core/worker_pool.h"

namespace raravoz {

// What became of one folder of the tree.
struct TreeFolder {
    std::filesystem::path page;         // the page's path
    std::size_t pictures = 0;           // how many pictures it lists
    std::string counts;                 // the cell source's counts (CellExtras::counts)
    std::vector<std::string> messages;  // the cell source's messages (CellExtras::messages)
    std::string error;                  // why the page was not written; empty when it was
};

struct TreeSettings {
    WorkerPool* pool = nullptr;  // runs the folders' pages; required
    // Makes each folder's cells; called on the pool's threads, for several folders at once.
    CellSource cells;
    // Called on the calling thread for every folder that got a page or failed, children before
    // their parent, once the outcome is final (the page in place).
    std::function<void(const TreeFolder&)> report;
    // Called on the calling thread now and then: folders done of those found so far.
    std::function<void(std::size_t done, std::size_t found)> progress;
};

// Writes a page into folder and into every folder below it whose subtree holds a listed
// picture; each page gets the navigation block (see Navigation): a link up (but on folder's
// own page), and one to each subfolder's page, with its cover when the cells give thumbnails.
// Never entered: hidden folders, thumbnail folders (kThumbnailFolderName or any folder holding
// a thumbnail record), links to folders; every folder is opened relative to its parent's
// handle and never through a link. Pages are written to their temporary files, synced
// together, then renamed, children before parents; a parent links only to pages in place. A
// folder that fails is reported with its error and the others are still written. Returns
// whether every page was written. Throws PageError only when folder itself cannot be opened.
bool MakeTreePages(const std::string& folder, const PageOptions& options,
                   const TreeSettings& settings);

}  // namespace raravoz
