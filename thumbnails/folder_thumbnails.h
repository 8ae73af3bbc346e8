// Keeps a folder's thumbnails in step with its pictures: makes what is missing or out of date,
// keeps what is current, removes what no picture needs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/folder_handle.h"
#include "core/picture_metadata.h"
#include "core/worker_pool.h"
#include "thumbnails/thumbnail_names.h"

namespace raravoz::thumbnails {

class FolderCommits;

struct FolderThumbnailOptions {
    int size = 160;              // longest side in pixels
    bool dense = true;           // also make the versions of twice the size, where they fit
    unsigned jobs = 0;           // thumbnails made at once; 0: one for each core
    WorkerPool* pool = nullptr;  // the threads to use, in place of a pool of jobs threads
    std::string patterns;        // the listing's patterns: only files named after a matching
                                 // picture are ever removed from the thumbnail folder
    // Called now and then on the calling thread while thumbnails are made: done of total.
    std::function<void(std::size_t done, std::size_t total)> progress;
    // Called once on the calling thread when another run has held the thumbnail folder for a
    // second; this run waits for it, up to LockWait().
    std::function<void()> waiting;
    // When given and set (from any thread), no further picture is begun: the pictures being
    // made are finished, the folder is not tidied, and the result says it was cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // When given, a folder of a few new thumbnails leaves them and its record to be put in
    // place with those of other folders (see FolderCommits), under key; the result then counts
    // them as made, and a failure there marks the key failed.
    FolderCommits* commits = nullptr;
    std::string key;
    // Also give each picture's details (date taken, description, modification time) for its
    // page: a current thumbnail's record holds its picture's metadata as of the state it was
    // made of, so an unchanged picture is not read; the others' headers are read, and kept in
    // the record where the thumbnail is current.
    bool details = false;
};

struct PictureThumbnail {
    std::string file;  // its name inside the thumbnail folder; empty when it has none
    // Its dense version's name there ("@2x" before the extension, twice the size); empty when
    // the picture is smaller than twice the box, or it has no thumbnail.
    std::string file2x;
    // The thumbnail's size; without one, the size it would have from the picture's header
    // (FitThumbnail), or 0 when no header gave one.
    int width = 0;
    int height = 0;
    bool own = false;        // the picture is its own thumbnail (no file), at its own size
    bool truncated = false;  // the picture is cut short: its thumbnail shows what was read
    std::string error;       // why it has none, for a person; empty when the whole folder failed
};

struct FolderThumbnails {
    std::vector<PictureThumbnail> pictures;  // one for each name, in the same order
    std::size_t made = 0;
    std::size_t kept = 0;
    std::size_t removed = 0;
    std::vector<std::string> problems;  // failures that concern the whole folder
    bool cancelled = false;             // the cancel flag stopped the run before its end
    // With the details option: one for each name, in the same order; else (or cancelled) none.
    std::vector<PictureDetails> details;
};

// How long a run waits for another that holds a thumbnail folder before it gives up with a
// problem of that folder: a minute unless set otherwise (tests shorten it).
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

// Brings the thumbnail folder of folder up to date for the listed picture names. A thumbnail
// is made when it is missing, of another size, or its picture changed since (time or length);
// a current one is not touched. The thumbnail folder is opened relative to folder and never
// through a link, and locked: one run at a time updates it, a second one waits. Pictures are
// opened relative to folder without blocking, must be regular files, and are followed through
// a link only when the link and its target have the same owner. A thumbnail folder that is not
// the runner's, or that others may write, is not used: one problem of the folder. Thumbnails
// and their record are written by the atomic writer; temporaries left by an earlier, killed
// run are removed. A small picture that browsers show as it is is its own thumbnail: no file is
// made, and one of an earlier run is removed. Every picture without a thumbnail has the size
// its header gives, fitted into the box, where a header gives one. Never throws for a picture:
// its failure is in its error.
FolderThumbnails UpdateThumbnails(const FolderHandle& folder, const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options);

}  // namespace raravoz::thumbnails
