// The tree walk's inner parts, shared by its files: the folders' records, and the run that
// moves them through their states (see core/folder_tree.h). Not for use outside the walk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "core/batch_commit.h"
#include "core/folder_handle.h"
#include "core/folder_tree.h"
#include "core/image_listing.h"
#include "core/page_writer.h"
#include "core/signal_cleanup.h"
#include "core/worker_pool.h"

namespace raravoz::tree_detail {

// Pages written and not yet in place, at most: a batch is one sync of each file system, and the
// pages of a photo archive of a thousand-odd folders (ten years of months of events) go in
// one. Pages made at once, at most: four for each job keep every thread fed up to 64 jobs.
// Each holds two descriptors and a signal watch until it is renamed; the watches of both stay
// within half of the table, the other half left for the thumbnails' files, so no writer waits
// for a watch that only a later commit would free.
constexpr std::size_t kBatch = 1536;
constexpr std::size_t kMaxRunning = 256;
static_assert(kBatch + kMaxRunning <= TemporaryFileWatch::kMaxWatched / 2);
// Bytes of the paths the folder handles kept open hold, at most: those of the folders waiting
// for their subfolders, and those of the batch. A deep tree of long names holds a path of
// hundreds of kilobytes a folder; without these its memory would grow with the square of its
// depth.
constexpr std::size_t kIdlePathBytes = 4 << 20;
constexpr std::size_t kBatchPathBytes = 16 << 20;

// What a handle's path costs: its text, and a part of std::filesystem::path for each of its
// components.
constexpr std::size_t kBytesPerComponent = 64;

// Idle folder handles the table of descriptors is made room for before a walk starts, at most.
constexpr std::size_t kReservedIdle = 1024;

// A subfolder as its parent's page sees it.
struct Node;
struct Child {
    enum class Page {
        kOpen,     // not made yet, or to be made again
        kPending,  // written to its temporary file, renamed with the batch it is in
        kInPlace,  // renamed
        kNone,     // no page (not entered, nothing to list, or failed)
    };
    std::string name;
    Page page = Page::kOpen;
    bool shown = false;    // linked from the parent's page being made or made
    PictureCell cover;     // relative to the subfolder; set once its page is written
    Node* node = nullptr;  // while it is in the walk (until reported)
};

// A folder of the tree from the moment it is entered until it is reported.
struct Node {
    enum class State {
        kEntering,
        kOpening,
        kWaiting,
        kReady,
        kMaking,
        kWritten,
        kInPlace,
        kNoPage
    };
    State state = State::kEntering;
    Node* parent = nullptr;
    std::size_t index = 0;  // among the parent's children
    std::size_t depth = 0;
    std::size_t pathBytes = 0;  // the length of its path, which it keeps only in its handle
    std::string name;           // its own name (the top: none)
    std::unique_ptr<FolderHandle> handle;  // open while in work, or kept in the window
    FileIdentity identity;                 // the folder's, for a handle opened again
    std::size_t busy = 0;      // its own step, its subfolders' entering steps, its page's batch
    std::size_t idleMark = 0;  // the window's mark when its handle went idle
    std::optional<ImageListing> listing;  // from its entry until its page is made
    std::vector<Child> children;
    std::size_t next = 0;        // the next subfolder to enter
    std::size_t open = 0;        // subfolders entered whose page is not written (or is again)
    std::size_t unreported = 0;  // subfolders in the walk, not reported yet
    std::string notWritable;     // seen on entry: why its page cannot be written
    bool up = false;             // its page links up
    bool stale = false;          // a subfolder its page links to will not be in place as shown
    bool limit = false;          // failed by a limit of the system (descriptors)
    std::optional<PreparedFile> prepared;
    bool unchanged = false;            // its page held the bytes already
    bool leftAlone = false;            // so, and its step let go of the page and of its handle
    std::vector<SubfolderLink> links;  // taken when its page is started
    PictureCell cover;                 // relative to this folder
    std::size_t pictures = 0;
    std::string error;  // why it has no page; empty: none was needed, or it has one

    std::size_t HandleBytes() const { return pathBytes + kBytesPerComponent * depth; }
};

using State = Node::State;
using Page = Child::Page;

// The cover as seen from the parent: the subfolder's name put before its paths.
PictureCell FromParent(const std::string& name, PictureCell cover);
// The failure's own text when it is a PageError, else what failed with its reason.
std::string FailureText(const std::string& what, const std::exception& error);
// Whether the error is a limit of descriptors met.
bool IsLimit(int error);
// The folder's identity, to see that a handle opened again is the same folder.
FileIdentity IdentityOf(const FolderHandle& folder);

class TreeRun {
  public:
    TreeRun(const PageOptions& options, const TreeSettings& settings);
    TreeRun(const TreeRun&) = delete;
    TreeRun& operator=(const TreeRun&) = delete;

    bool Run(const std::string& folder);

  private:
    enum class Step { kEnter, kMake };
    // What a step of the pool did with a folder.
    enum class Outcome {
        kSkipped,  // not entered: a link, a folder the rule skips, gone meanwhile
        kFailed,   // could not be opened or listed: error says why
        kEntered,  // listed, with subfolders to enter
        kMade,     // its page made (prepared, none needed, or failed)
    };

    // The folder's path as text with a separator at its end, from its parents' names.
    std::string FolderTextOf(const Node& node) const;
    std::string ShownOf(const Node& node) const;
    std::string PageTextOf(const Node& node) const;

    // Lists the folder through its handle; first: on entry, when its subfolders are taken and
    // its writability seen.
    void List(Node& node, bool first);

    // Why the run may not write the folder, or empty: such a folder fails when its page is made,
    // and no page below it links up to it.
    static std::string NotWritable(const FolderHandle& folder);

    void Loop();

    // Starts the page of the first folder ready, with links to the subfolders whose pages are
    // written, in place or still to be renamed; the commit renames it only once they all are.
    void StartReady();

    // Starts entering the next subfolder of the deepest folder with some left, or takes that
    // folder off the frontier once every subfolder was started.
    void EnterNext();

    // A subfolder whose outcome an earlier walk gave: shown as it was, and not entered.
    bool Known(const Node& parent, Child& child) const;

    // Queues the step, and starts a task of the pool to take steps off the queue while fewer
    // run than the pool has threads: the pool's lock is taken once for many steps.
    void Start(Node* node, Step step);

    // On a thread of the pool: takes the queued steps one after another, each one's outcome
    // handed to the loop, until none is left.
    void TakeQueued();

    // On the loop's thread: takes one queued step, if there is one.
    bool RunQueued();

    // The step; a failure is the folder's error.
    Outcome RunStep(Node& node, Step step);

    // On a thread of the pool: opens the folder relative to its parent, never through a link,
    // and lists it; a folder without subfolders gets its page at once.
    Outcome Enter(Node& node);

    // On a thread of the pool: the folder's cells and page, written to its temporary file.
    void MakePage(Node& node);

    // The page's cover: its own first thumbnail, else its first subfolder's cover.
    static PictureCell CoverOf(const CellExtras& extras);

    void TakeFinished();

    // Whether the folder's page may be put in place as it was made: every subfolder it links
    // to is in place, and its thumbnails were.
    bool Current(const Node& node) const;

    // Syncs the batch's pages together, then renames them, the deepest first. A page is renamed
    // only once every subfolder it links to is in place: a page that links to one that failed
    // or is to be made again is made again itself, in a later batch.
    void CommitBatch();

    void Ready(Node* node);

    // A folder waiting for its subfolders' pages is ready once none is left to be written.
    void Settle(Node* node);

    // A subfolder that was not entered: no page, no link, nothing to say.
    void Drop(Node* node);

    // The folder's page is written to its temporary file: its parent may now make its own page
    // with a link to it, and the two are renamed with the batch, the subfolder's first.
    void Written(Node* node);

    // The folder's page held its bytes already, and every subfolder it links to is in place:
    // it is in place at once, with no batch to wait for and its handle closed.
    void LeftAsItWas(Node* node);

    // The folder's page links to a subfolder that will not be in place as it was shown: the
    // page is made again once its subfolders' pages are written, and so is its parent's.
    void MakeAgain(Node* node);

    // The folder gets no page: nothing to list, or it failed.
    void NoPage(Node* node);

    void InPlace(Node* node);

    // A page in place whose parent's page failed: made again, its link up left out.
    void AgainWithoutUp(Node* node);

    void Decided(Node* node);

    // Reports the folder once its page and its parent's are final and its subfolders were
    // reported, and forgets it.
    void TryReport(Node* node);

    void Free(Node* node);

    // One use of the folder's handle fewer; an idle handle goes into the window, or is closed
    // when its folder is final.
    void Unbusy(Node* node);

    void LeaveIdle(Node& node);

    void Close(Node& node);

    // Opens again the handle of a folder whose handle was closed, relative to its parent's
    // (opened again first where needed), and checks that it is the same folder. A folder that
    // cannot be opened again fails.
    bool Reopen(Node& node);

    // A folder in work that cannot be opened again: no further subfolder is entered, and it
    // gets no page.
    void Fail(Node& node, const std::string& reason);

    const PageOptions& options_;
    const TreeSettings& settings_;
    std::string topText_;
    std::size_t maxRunning_ = 1;  // steps in work, at most
    std::size_t batchLimit_ = kBatch;
    std::size_t idleLimit_ = SIZE_MAX;  // idle folder handles kept open, at most
    std::size_t openFiles_ = SIZE_MAX;  // the limit of open descriptors

    std::unordered_map<Node*, std::unique_ptr<Node>> nodes_;
    Node* root_ = nullptr;
    std::vector<Node*> frontier_;  // folders with subfolders left to enter, the deepest last
    std::deque<Node*> ready_;      // folders whose page can be made
    std::vector<Node*> batch_;     // pages written, waiting to be put in place
    std::size_t batchBytes_ = 0;
    std::deque<std::pair<Node*, std::size_t>> idle_;  // idle handles, the oldest first
    std::size_t idleBytes_ = 0;
    std::size_t handles_ = 0;  // folder handles open (but the top's)
    std::size_t marks_ = 0;
    std::size_t running_ = 0;
    std::size_t found_ = 0;
    std::size_t done_ = 0;
    bool ok_ = true;
    bool limitSaid_ = false;
    BatchCommit commit_;

    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    std::deque<std::pair<Node*, Step>> queued_;        // guarded by mutex_
    std::size_t takers_ = 0;                           // tasks taking queued steps; mutex_
    std::vector<std::pair<Node*, Outcome>> finished_;  // guarded by mutex_
    // Last, so that it goes first: no step outlives the folders it works on.
    WorkerPool::Tasks tasks_;
};

}  // namespace raravoz::tree_detail
