// The thumbnail step of raravoz-index: thumbnails and lazy marks for a folder's page cells,
// the messages of pictures that have none, and the progress line on a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/folder_tree.h"
#include "core/page_writer.h"
#include "core/worker_pool.h"

namespace raravoz {

namespace thumbnails {
class FolderCommits;
}

struct ThumbnailSettings {
    bool thumbnails = false;  // -t
    int size = 160;           // its SIZE
    bool lazy = false;        // --lazy
    unsigned jobs = 0;        // -j; 0: every core
};

// Whether this build of raravoz-index can make thumbnails.
bool ThumbnailsAvailable();

// The settings from the parsed options; throws CLI::ValidationError for a bad SIZE or N, for -t
// in a build without thumbnails, and for --lazy without sizes.
ThumbnailSettings ThumbnailOptions(bool thumbnails, const std::string& size, bool lazy,
                                   bool jobsGiven, const std::string& jobs, bool sizeGiven);

// The standard error stream when it is a terminal (progress is shown there), else nothing.
std::ostream* ProgressTerminal(std::ostream& err);

// One line counting pictures done, written in place on a terminal once the work has taken
// longer than the delay, and cleared when the work is over.
class ProgressLine {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    ProgressLine(std::ostream& terminal, std::chrono::milliseconds delay,
                 Clock clock = std::chrono::steady_clock::now);
    void Show(std::size_t done, std::size_t total);
    // Any line of counts, "raravoz-index: " put before it.
    void ShowLine(const std::string& counts);
    void Clear();

  private:
    std::ostream& terminal_;
    std::chrono::milliseconds delay_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::size_t shown_ = 0;  // length of the line on the terminal
};

// The thumbnails counted over the folders of a tree, from the folders' threads.
struct ThumbnailCount {
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
};

// Makes the cell extras of each folder's page; keeps what it has to say about the folder.
class ThumbnailStep {
  public:
    // progress, when given, is the terminal that shows the progress line; pool, when given,
    // makes the thumbnails; say, when given, tells at once that a run waits for another (from
    // any thread in a tree), with no "raravoz-index: " before it.
    ThumbnailStep(ThumbnailSettings settings, std::ostream* progress, WorkerPool* pool = nullptr,
                  std::function<void(const std::string&)> say = {});

    // The cell source for MakePage, or an empty one when the page needs none.
    CellSource Source(const PageOptions& options);
    // The same for the folders of a tree, made at once: what it has to say about a folder is
    // kept for TakeFolderNotes (what it said the first time, for a page made again), and its
    // thumbnails are counted into count.
    CellSource TreeSource(const PageOptions& options, ThumbnailCount& count);
    // Lets the tree put the thumbnails of TreeSource's folders in place together with its
    // batches of pages (its beforeCommit and cellsFailed).
    void CommitHooks(TreeSettings& tree);
    // The folders a page is never written into, nor a tree enters: thumbnail folders.
    SkipRule Skip() const;
    // The tidying of a tree's folders: the temporaries of killed runs in the thumbnail folder of
    // a folder that lists no picture (where the cells do not tidy), whether or not thumbnails
    // are made now; empty in a build without thumbnails.
    std::function<void(const FolderHandle&, const ImageListing&)> Tidy() const;

    // What the tree's cell source had to say about a folder (its folder text), then forgotten.
    struct FolderNotes {
        std::vector<std::string> messages;
        std::string counts;
    };
    FolderNotes TakeFolderNotes(const std::string& folderText);

    // After each folder: the messages for pictures without a thumbnail and for the thumbnail
    // folder ("Cannot make a thumbnail of PATH: REASON"), then cleared.
    std::vector<std::string> TakeMessages();
    // ", thumbnails: M made, K kept, R removed" for the folder last done, or "".
    std::string CountsText() const;

  private:
    ThumbnailSettings settings_;
    std::ostream* progress_;
    WorkerPool* pool_;
    std::function<void(const std::string&)> say_;
    std::vector<std::string> messages_;
    std::string counts_;
    std::mutex notesMutex_;
    std::map<std::string, FolderNotes> notes_;  // by folder text; guarded by notesMutex_
    // The tree's thumbnails, put in place together; shared with the cell source.
    std::shared_ptr<thumbnails::FolderCommits> commits_;
};

}  // namespace raravoz
