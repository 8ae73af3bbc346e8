// The pages of a tree of folders: one in a folder and in every folder below it that holds
// pictures, linked to each other.
//
// Each folder of the walk is in one state; its steps (entering, making its page) run on the
// worker pool, everything else on the calling thread:
//
//   Entering --(subfolders)--> Opening --(each one entered)--> Waiting
//      |  \                                                       |
//      |   (none: its page made in the same step)   (their pages written, or none to be)
//      |                 \                                        v
//      |                  `------------------> Making <------- Ready <-----------.
//      |                                       |    |                            |
//      |                                (written)  (nothing to list, or failed)  |
//      v                                       v    v                            |
//   (dropped: a link, gone, skipped)      Written  NoPage          (made again: a subfolder
//                                          |  ^ \                   it links to failed, or
//                              (renamed with  |  `--(held back)---> Waiting;  its parent's
//                               its batch)    |                     page failed: no link up)
//                                          v  |                                  |
//                                        InPlace ------------------------------'
//
// InPlace and NoPage are final once the parent's own page is final (a page links up only to a
// page in place); a folder is reported once it is final and its subfolders were reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/page_options.h"
#include "core/page_writer.h"
#include "core/worker_pool.h"

namespace raravoz {

// What became of one folder of the tree.
struct TreeFolder {
    std::string folder;          // the folder as the cell source was given it (FolderText)
    std::filesystem::path page;  // the page's path
    std::size_t pictures = 0;    // how many pictures it lists
    std::string error;           // why the page was not written; empty when it was
    bool unchanged = false;      // the page in place held its bytes already: left as it was
};

// What a parent's page shows of a subfolder: a link when its page is in place, with its cover.
struct SubfolderOutcome {
    bool page = false;
    PictureCell cover;  // relative to the subfolder; hasSource false: none
};

struct TreeSettings {
    WorkerPool* pool = nullptr;  // runs the folders' steps; required
    // Makes each folder's cells; called on the pool's threads, for several folders at once, and
    // again for a folder whose page is made again. Its PageError is the folder's failure.
    CellSource cells;
    // The folders never entered beside hidden ones and links (thumbnail folders, say); the top
    // folder is refused when the rule's reason names it.
    SkipRule skip;
    // Called on the pool's threads for every folder entered (the top too), with its listing and
    // its subfolders: removes what killed runs of the caller left there (the thumbnails'
    // temporaries, say), as the tree does with the pages' temporaries. Never fails.
    std::function<void(const FolderHandle& folder, const ImageListing& listing)> tidy;
    // When given, called on the calling thread before each batch of pages is synced, and at the
    // end: puts in place the files that the cells of those pages name and that the cell source
    // left to it (a tree's thumbnails, synced together).
    std::function<void()> beforeCommit;
    // When given: whether such files of the folder (its folder text) failed to be put in place;
    // its page is then made again rather than renamed.
    std::function<bool(const std::string& folderText)> cellsFailed;
    // Called on the calling thread for every folder that got a page or failed, children before
    // their parent, once the outcome is final (the page in place, and so is its parent's).
    std::function<void(const TreeFolder&)> report;
    // The outcome of a subfolder from an earlier walk, which spares entering it (and its whole
    // subtree) again; given the subfolder's text (as FolderText gives it), nullopt to enter it.
    // Called on the calling thread; empty: every subfolder is entered.
    std::function<std::optional<SubfolderOutcome>(const std::string& folder)> known;
    // Called on the calling thread with the final outcome of every folder walked (the top's
    // too) that did not fail, for a later walk's known.
    std::function<void(const std::string& folder, const SubfolderOutcome&)> settled;
    // Called on the calling thread now and then: folders done of those found so far.
    std::function<void(std::size_t done, std::size_t found)> progress;
};

// Writes a page into folder and into every folder below it whose subtree holds a listed
// picture; each page gets the navigation block (see Navigation): a link up to its parent's page
// when that is in place (but on folder's own page), and one to each subfolder's page, with its
// cover when the cells give thumbnails. Never entered: hidden folders, those the skip rule
// names, links to folders; every folder is opened relative to its parent's handle and never
// through a link, and only the folders in work hold a descriptor (the soft limit of descriptors
// is raised to the hard one first). Pages are written to their temporary files, synced
// together, then renamed, children before parents; a parent links only to pages in place. A
// folder that fails is reported with its error and the others are still written; a limit met
// (too many open files) is said once. Returns whether every page was written. Throws PageError
// only when folder itself cannot be opened or is refused by the rule.
bool MakeTreePages(const std::string& folder, const PageOptions& options,
                   const TreeSettings& settings);

}  // namespace raravoz
