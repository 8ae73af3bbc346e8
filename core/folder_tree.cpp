// The pages of a tree of folders: the walk as a state machine (see the header), its steps on
// the pool, and the pages committed in batches.
#include "core/folder_tree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/atomic_file.h"
#include "core/batch_commit.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/photo_page.h"
#include "core/quoted_name.h"
#include "core/signal_cleanup.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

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
    std::vector<SubfolderLink> links;  // taken when its page is started
    PictureCell cover;                 // relative to this folder
    std::size_t pictures = 0;
    std::string error;  // why it has no page; empty: none was needed, or it has one

    std::size_t HandleBytes() const { return pathBytes + kBytesPerComponent * depth; }
};

using State = Node::State;
using Page = Child::Page;

// The cover as seen from the parent: the subfolder's name put before its paths.
PictureCell FromParent(const std::string& name, PictureCell cover) {
    cover.source = name + "/" + cover.source;
    if (!cover.source2x.empty()) cover.source2x = name + "/" + cover.source2x;
    return cover;
}

std::string FailureText(const std::string& what, const std::exception& error) {
    if (const auto* page = dynamic_cast<const PageError*>(&error)) return page->what();
    return what + ": " + FailureReason(error);
}

bool IsLimit(int error) {
    return error == EMFILE || error == ENFILE;
}

#ifdef _WIN32
FileIdentity IdentityOf(const FolderHandle&) {
    return {};
}
#else
FileIdentity IdentityOf(const FolderHandle& folder) {
    struct stat status {};
    if (Sys().fstat(folder.Descriptor(), &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}
#endif

class TreeRun {
  public:
    TreeRun(const PageOptions& options, const TreeSettings& settings)
        : options_(options), settings_(settings), commit_(*settings.pool), tasks_(*settings.pool) {
        const std::size_t jobs = std::max(1u, settings.pool->Jobs());
        maxRunning_ = std::min(4 * jobs, kMaxRunning);
        // Each step in work holds up to four descriptors, each page of a batch three: the
        // folder handles kept idle and the batch share what is left.
        const std::size_t files = RaiseOpenFileLimit();
        if (files != SIZE_MAX) {
            const std::size_t reserve = 4 * maxRunning_ + 64;
            const std::size_t room = files > reserve ? files - reserve : 0;
            idleLimit_ = std::clamp<std::size_t>(room / 4, 4, 1024);
            batchLimit_ =
                std::clamp<std::size_t>((room - std::min(room, idleLimit_)) / 3, 8, kBatch);
        }
    }
    TreeRun(const TreeRun&) = delete;
    TreeRun& operator=(const TreeRun&) = delete;

    bool Run(const std::string& folder) {
        topText_ = FolderText(folder);
        auto root = std::make_unique<Node>();
        root->handle = std::make_unique<FolderHandle>(PathFromText(topText_));
        RefuseSkipped(settings_.skip, *root->handle);
        List(*root, true);  // a top folder that cannot be listed fails as a whole
        if (!root->children.empty()) root->listing.reset();
        root->state = State::kOpening;
        root_ = root.get();
        nodes_.emplace(root_, std::move(root));
        frontier_.push_back(root_);
        ++found_;
        Loop();
        commit_.Finish();
        return ok_;
    }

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
    std::string FolderTextOf(const Node& node) const {
        std::vector<const Node*> chain;
        for (const Node* n = &node; n->parent != nullptr; n = n->parent) chain.push_back(n);
        std::string text;
        text.reserve(node.pathBytes);
        text = topText_;
        for (auto n = chain.rbegin(); n != chain.rend(); ++n)
            (text += (*n)->name) += kFolderSeparator;
        return text;
    }
    std::string ShownOf(const Node& node) const {
        return ShownFolderPath(PathFromText(FolderTextOf(node)));
    }
    std::string PageTextOf(const Node& node) const {
        return FolderTextOf(node) + options_.sPageFileName;
    }

    // Lists the folder through its handle; first: on entry, when its subfolders are taken and
    // its writability seen.
    void List(Node& node, bool first) {
        ImageListing& listing = node.listing.emplace();
        listing.Path(PathFromText(FolderTextOf(node)));
        listing.Pattern(options_.sFilePattern);
        listing.PageName(settings_.cells ? options_.sPageFileName : std::string());
        listing.CollectSubfolders(first);
        listing.Pool(settings_.pool);
        listing.Refresh(*node.handle);
        if (!first) return;
        for (const std::string& name : listing.Subfolders()) {
            if (!settings_.skip.name || !settings_.skip.name(name))
                node.children.emplace_back().name = name;
        }
        node.notWritable = NotWritable(*node.handle);
    }

#ifdef _WIN32
    static std::string NotWritable(const FolderHandle&) {
        return {};
    }
#else
    // A folder the run may not write fails when its page is made, and no page below it links
    // up to it.
    static std::string NotWritable(const FolderHandle& folder) {
        if (Sys().faccessat(folder.Descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
        return ErrnoReason(errno);
    }
#endif

    void Loop() {
        using namespace std::chrono_literals;
        auto lastProgress = std::chrono::steady_clock::now();
        while (true) {
            TakeFinished();
            if (batch_.size() >= batchLimit_ || batchBytes_ >= kBatchPathBytes) CommitBatch();
            // Pages first, whose folders then go; then new folders, the deepest first.
            while (!ready_.empty() && running_ < maxRunning_) StartReady();
            if (!frontier_.empty() && running_ < maxRunning_) {
                EnterNext();
                continue;
            }
            if (running_ == 0) {
                tasks_.GetAll();  // forgets the tasks that ended
                if (!batch_.empty()) {
                    CommitBatch();
                    continue;
                }
                if (frontier_.empty() && ready_.empty()) break;
                continue;
            }
            {
                std::unique_lock<std::mutex> lock(mutex_);
                finishedSignal_.wait_for(lock, 100ms, [&] { return !finished_.empty(); });
            }
            if (settings_.progress && std::chrono::steady_clock::now() - lastProgress >= 100ms) {
                settings_.progress(done_, found_);
                lastProgress = std::chrono::steady_clock::now();
            }
        }
        if (settings_.progress) settings_.progress(done_, found_);
    }

    // Starts the page of the first folder ready, with links to the subfolders whose pages are
    // written, in place or still to be renamed; the commit renames it only once they all are.
    void StartReady() {
        Node* node = ready_.front();
        ready_.pop_front();
        // Queued again, or waiting again since.
        if (nodes_.count(node) == 0 || node->state != State::kReady) return;
        if (!Reopen(*node)) return;
        node->links.clear();
        for (Child& child : node->children) {
            child.shown = child.page == Page::kPending || child.page == Page::kInPlace;
            if (!child.shown) continue;
            node->links.push_back(SubfolderLink{
                child.name,
                child.cover.hasSource ? FromParent(child.name, child.cover) : PictureCell{}});
        }
        node->stale = false;
        node->up = node->parent != nullptr && node->parent->notWritable.empty() &&
                   node->parent->state != State::kNoPage;
        Start(node, Step::kMake);
    }

    // Starts entering the next subfolder of the deepest folder with some left, or takes that
    // folder off the frontier once every subfolder was started.
    void EnterNext() {
        Node* top = frontier_.back();
        if (top->next == top->children.size()) {
            frontier_.pop_back();
            top->state = State::kWaiting;
            Settle(top);
            return;
        }
        if (Known(*top, top->children[top->next])) {
            ++top->next;
            return;
        }
        if (!Reopen(*top)) return;
        const std::size_t index = top->next++;
        Child& child = top->children[index];
        auto node = std::make_unique<Node>();
        node->parent = top;
        node->index = index;
        node->depth = top->depth + 1;
        node->name = child.name;
        node->pathBytes =
            (top->parent == nullptr ? topText_.size() : top->pathBytes) + child.name.size() + 1;
        child.node = node.get();
        ++top->open;
        ++top->unreported;
        ++top->busy;  // its handle opens the subfolder
        Node* entered = node.get();
        nodes_.emplace(entered, std::move(node));
        Start(entered, Step::kEnter);
    }

    // A subfolder whose outcome an earlier walk gave: shown as it was, and not entered.
    bool Known(const Node& parent, Child& child) const {
        if (!settings_.known) return false;
        const auto outcome = settings_.known(FolderTextOf(parent) + child.name + kFolderSeparator);
        if (!outcome) return false;
        child.page = outcome->page ? Page::kInPlace : Page::kNone;
        child.cover = outcome->page ? outcome->cover : PictureCell{};
        return true;
    }

    void Start(Node* node, Step step) {
        ++running_;
        ++node->busy;
        node->state = step == Step::kEnter ? State::kEntering : State::kMaking;
        tasks_.Run([this, node, step] { RunStep(*node, step); });
    }

    // On a thread of the pool: the step, its outcome handed to the loop.
    void RunStep(Node& node, Step step) {
        Outcome outcome = Outcome::kFailed;
        try {
            if (step == Step::kEnter) {
                outcome = Enter(node);
            } else {
                if (!node.listing) List(node, false);
                MakePage(node);
                outcome = Outcome::kMade;
            }
        } catch (const std::exception& e) {
            node.error = FailureText("Cannot write the page into " + ShownOf(node), e);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The loop was woken by the first of those it has not taken yet.
        if (finished_.empty()) finishedSignal_.notify_one();
        finished_.emplace_back(&node, outcome);
    }

    // On a thread of the pool: opens the folder relative to its parent, never through a link,
    // and lists it; a folder without subfolders gets its page at once.
    Outcome Enter(Node& node) {
        node.handle = FolderHandle::OpenSubfolder(*node.parent->handle, PathFromText(node.name));
        if (!node.handle) {
            // A link to a folder, or something put in the folder's place since: never entered.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return Outcome::kSkipped;
            node.limit = IsLimit(errno);
            node.error = "Cannot list the folder " + ShownOf(node) + ": " + ErrnoReason(errno);
            return Outcome::kFailed;
        }
        node.identity = IdentityOf(*node.handle);
        if (settings_.skip.reason && !settings_.skip.reason(*node.handle).empty())
            return Outcome::kSkipped;
        try {
            List(node, true);
        } catch (const std::exception& e) {
            node.error = FailureText("Cannot list the folder " + ShownOf(node), e);
            return Outcome::kFailed;
        }
        // Listed again when its page is made: a listing kept while its subtree is walked would
        // hold its names (and a string's buffer its path) for as long.
        if (!node.children.empty()) {
            node.listing.reset();
            return Outcome::kEntered;
        }
        node.up = node.parent->notWritable.empty();  // its parent has no outcome yet
        MakePage(node);
        return Outcome::kMade;
    }

    // On a thread of the pool: the folder's cells and page, written to its temporary file.
    void MakePage(Node& node) {
        const std::filesystem::path name = PathFromText(options_.sPageFileName);
        ImageListing listing = std::move(*node.listing);
        node.listing.reset();  // its memory is not needed any more
        node.pictures = listing.ListCount();
        node.cover = PictureCell{};
        // A folder below the top whose whole subtree holds no picture gets no page.
        if (node.parent != nullptr && listing.ListCount() == 0 && node.links.empty()) return;
        const std::string folderText = FolderTextOf(node);
        try {
            if (!node.notWritable.empty()) {
                throw PageError("Cannot write the page " +
                                QuotedName(folderText + options_.sPageFileName) + ": " +
                                node.notWritable);
            }
            CellExtras extras;
            if (settings_.cells) extras = settings_.cells(folderText, *node.handle, listing);
            if (ReadsPictureDetails(options_))
                extras.details = ReadPictureDetails(*node.handle, listing.Names(), settings_.pool);
            // A title of one's own names the folder below the top.
            const PageOptions pageOptions = OptionsBelowTop(options_, topText_, folderText);
            extras.navigation.up = node.up;
            extras.navigation.subfolders = std::move(node.links);
            node.cover = CoverOf(extras);
            node.prepared.emplace(
                *node.handle, name,
                [&](const ContentWriter& write) {
                    RenderPage(folderText, pageOptions, listing.Names(), extras, write);
                },
                "the page", true);
            node.unchanged = node.prepared->Unchanged();
            RemoveStaleTemporaries(*node.handle, name, listing.HiddenTemporaries());
        } catch (const std::exception& e) {
            node.prepared.reset();
            node.error = FailureText(
                "Cannot write the page into " + ShownFolderPath(PathFromText(folderText)), e);
        }
    }

    // The page's cover: its own first thumbnail, else its first subfolder's cover.
    static PictureCell CoverOf(const CellExtras& extras) {
        const auto own = std::find_if(extras.cells.begin(), extras.cells.end(),
                                      [](const PictureCell& c) { return c.hasSource; });
        if (own != extras.cells.end()) {
            PictureCell cover = *own;
            cover.source = extras.sourceFolder + own->source;
            if (!own->source2x.empty()) cover.source2x = extras.sourceFolder + own->source2x;
            return cover;
        }
        for (const SubfolderLink& link : extras.navigation.subfolders) {
            if (link.cover.hasSource) return link.cover;
        }
        return {};
    }

    void TakeFinished() {
        std::vector<std::pair<Node*, Outcome>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished.swap(finished_);
        }
        for (const auto& [node, outcome] : finished) {
            --running_;
            --node->busy;
            const bool entering = node->state == State::kEntering;
            if (entering) {
                if (node->handle) ++handles_;
                --node->parent->busy;  // its handle opened this one
                Unbusy(node->parent);
            }
            switch (outcome) {
                case Outcome::kSkipped:
                    Drop(node);
                    continue;
                case Outcome::kFailed:
                    NoPage(node);
                    break;
                case Outcome::kEntered:
                    ++found_;
                    node->state = State::kOpening;
                    frontier_.push_back(node);
                    Unbusy(node);
                    break;
                case Outcome::kMade:
                    if (entering) ++found_;
                    if (node->prepared) {
                        Written(node);
                    } else {
                        NoPage(node);
                    }
                    break;
            }
        }
    }

    // Syncs the batch's pages together, then renames them, the deepest first. A page is renamed
    // only once every subfolder it links to is in place: a page that links to one that failed
    // or is to be made again is made again itself, in a later batch.
    void CommitBatch() {
        std::vector<Node*> batch;
        batch.swap(batch_);
        batchBytes_ = 0;
        std::size_t deepest = 0;
        for (const Node* node : batch) deepest = std::max(deepest, node->depth);
        std::vector<BatchFile> files;
        for (Node* node : batch) {
            files.push_back(BatchFile{&node->prepared, node->handle.get(), deepest - node->depth});
        }
        std::vector<char> again(batch.size());
        std::vector<char> placed(batch.size());
        BatchSteps steps;
        steps.keep = [&](std::size_t i) {
            const Node& node = *batch[i];
            again[i] = node.stale ||
                       std::any_of(node.children.begin(), node.children.end(), [](const Child& c) {
                           return c.shown && c.page != Page::kInPlace;
                       });
            return !again[i];
        };
        steps.failed = [&](std::size_t i, const std::exception& e) {
            batch[i]->error =
                FailureText("Cannot write the page " + QuotedName(PageTextOf(*batch[i])), e);
        };
        steps.renamed = [&](std::size_t i, const FileIdentity&) {
            placed[i] = 1;
            InPlace(batch[i]);
        };
        commit_.Commit(files, steps);
        std::vector<std::size_t> order(batch.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return batch[a]->depth > batch[b]->depth;
        });
        for (const std::size_t i : order) {
            Node* node = batch[i];
            --node->busy;
            if (again[i]) {
                MakeAgain(node);
                Unbusy(node);
            } else if (!placed[i]) {
                NoPage(node);  // which may forget it
            } else {
                Unbusy(node);
            }
        }
    }

    void Ready(Node* node) {
        node->state = State::kReady;
        ready_.push_back(node);
    }

    // A folder waiting for its subfolders' pages is ready once none is left to be written.
    void Settle(Node* node) {
        if (node->state == State::kWaiting && node->open == 0) Ready(node);
    }

    // A subfolder that was not entered: no page, no link, nothing to say.
    void Drop(Node* node) {
        Node* parent = node->parent;
        Child& child = parent->children[node->index];
        child.page = Page::kNone;
        child.node = nullptr;
        --parent->open;
        --parent->unreported;
        Free(node);
        Settle(parent);
    }

    // The folder's page is written to its temporary file: its parent may now make its own page
    // with a link to it, and the two are renamed with the batch, the subfolder's first.
    void Written(Node* node) {
        node->state = State::kWritten;
        ++node->busy;
        batch_.push_back(node);
        batchBytes_ += node->HandleBytes();
        if (Node* parent = node->parent) {
            Child& child = parent->children[node->index];
            child.page = Page::kPending;
            child.cover = node->cover;
            --parent->open;
            Settle(parent);
        }
    }

    // The folder's page links to a subfolder that will not be in place as it was shown: the
    // page is made again once its subfolders' pages are written, and so is its parent's.
    void MakeAgain(Node* node) {
        if (Node* parent = node->parent) {
            Child& child = parent->children[node->index];
            child.page = Page::kOpen;
            if (child.shown) parent->stale = true;
            ++parent->open;
            if (parent->state == State::kReady) parent->state = State::kWaiting;
        }
        node->state = State::kWaiting;
        Settle(node);
    }

    // The folder gets no page: nothing to list, or it failed.
    void NoPage(Node* node) {
        const State was = node->state;
        node->state = State::kNoPage;
        if (Node* parent = node->parent) {
            Child& child = parent->children[node->index];
            if (child.page == Page::kOpen && was != State::kInPlace) --parent->open;
            if (child.shown) parent->stale = true;
            child.page = Page::kNone;
            Settle(parent);
        }
        // Its subfolders' pages in place that link up to it are made again without the link.
        for (Child& child : node->children) {
            if (child.node != nullptr && child.node->state == State::kInPlace && child.node->up)
                AgainWithoutUp(child.node);
        }
        Decided(node);
    }

    void InPlace(Node* node) {
        node->state = State::kInPlace;
        if (Node* parent = node->parent) {
            parent->children[node->index].page = Page::kInPlace;
            if (node->up && parent->state == State::kNoPage) {
                AgainWithoutUp(node);
                return;
            }
        }
        for (Child& child : node->children) {
            if (child.node != nullptr) TryReport(child.node);
        }
        Decided(node);
    }

    // A page in place whose parent's page failed: made again, its link up left out.
    void AgainWithoutUp(Node* node) {
        node->parent->children[node->index].page = Page::kOpen;
        ++node->parent->open;
        node->state = State::kWaiting;
        Settle(node);
    }

    void Decided(Node* node) {
        if (node->busy == 0) Close(*node);
        TryReport(node);
    }

    // Reports the folder once its page and its parent's are final and its subfolders were
    // reported, and forgets it.
    void TryReport(Node* node) {
        if (node->state != State::kInPlace && node->state != State::kNoPage) return;
        if (node->unreported != 0 || node->busy != 0) return;
        Node* parent = node->parent;
        if (node->state == State::kInPlace && node->up && parent->state != State::kInPlace) return;
        ++done_;
        if (!node->error.empty()) ok_ = false;
        if (node->error.empty() && settings_.settled) {
            const bool page = node->state == State::kInPlace;
            settings_.settled(FolderTextOf(*node),
                              SubfolderOutcome{page, page ? node->cover : PictureCell{}});
        }
        const bool said = node->limit && limitSaid_;
        if (node->limit) limitSaid_ = true;
        if ((node->state == State::kInPlace || !node->error.empty()) && !said && settings_.report) {
            TreeFolder report;
            report.folder = FolderTextOf(*node);
            report.page = PathFromText(report.folder + options_.sPageFileName);
            report.pictures = node->pictures;
            report.error = std::move(node->error);
            report.unchanged = node->unchanged;
            settings_.report(report);
        }
        if (parent == nullptr) {
            Free(node);
            return;
        }
        parent->children[node->index].node = nullptr;
        --parent->unreported;
        Free(node);
        TryReport(parent);
    }

    void Free(Node* node) {
        Close(*node);
        if (node == root_) root_ = nullptr;
        nodes_.erase(node);
    }

    // One use of the folder's handle fewer; an idle handle goes into the window, or is closed
    // when its folder is final.
    void Unbusy(Node* node) {
        if (node == nullptr || node->busy != 0 || !node->handle) return;
        if (node->state == State::kInPlace || node->state == State::kNoPage) {
            Close(*node);
            TryReport(node);
            return;
        }
        if (node == root_) return;
        LeaveIdle(*node);
        node->idleMark = ++marks_;
        idle_.emplace_back(node, node->idleMark);
        idleBytes_ += node->HandleBytes();
        // The handles in work and in the batch are bounded by their own limits.
        const auto idle = [&] { return handles_ - std::min(handles_, running_ + batch_.size()); };
        while ((idle() > idleLimit_ || idleBytes_ > kIdlePathBytes) && !idle_.empty()) {
            const auto [oldest, mark] = idle_.front();
            idle_.pop_front();
            if (nodes_.count(oldest) == 0 || oldest->idleMark != mark) continue;
            LeaveIdle(*oldest);
            if (oldest->busy == 0) Close(*oldest);
        }
    }

    void LeaveIdle(Node& node) {
        if (node.idleMark == 0) return;
        idleBytes_ -= node.HandleBytes();
        node.idleMark = 0;
    }

    void Close(Node& node) {
        LeaveIdle(node);
        if (!node.handle || &node == root_) return;
        node.handle.reset();
        --handles_;
    }

    // Opens again the handle of a folder whose handle was closed, relative to its parent's
    // (opened again first where needed), and checks that it is the same folder. A folder that
    // cannot be opened again fails.
    bool Reopen(Node& node) {
        std::vector<Node*> chain;
        for (Node* n = &node; !n->handle; n = n->parent) chain.push_back(n);
        for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
            Node& folder = **n;
            folder.handle =
                FolderHandle::OpenSubfolder(*folder.parent->handle, PathFromText(folder.name));
            std::string reason;
            if (!folder.handle) {
                folder.limit = IsLimit(errno);
                reason = ErrnoReason(errno);
            } else if (IdentityOf(*folder.handle) != folder.identity) {
                folder.handle.reset();
                reason = "it was moved or replaced while the tree was written";
            }
            if (!reason.empty()) {
                for (auto m = n; m != chain.rend(); ++m) Fail(**m, reason);
                return false;
            }
            ++handles_;
            Unbusy(folder.parent);
        }
        return true;
    }

    // A folder in work that cannot be opened again: no further subfolder is entered, and it
    // gets no page.
    void Fail(Node& node, const std::string& reason) {
        if (node.state == State::kNoPage) return;
        if (node.error.empty())
            node.error = "Cannot list the folder " + ShownOf(node) + ": " + reason;
        if (node.state == State::kOpening) {
            frontier_.erase(std::find(frontier_.begin(), frontier_.end(), &node));
            node.next = node.children.size();
        }
        node.listing.reset();
        NoPage(&node);
    }

    const PageOptions& options_;
    const TreeSettings& settings_;
    std::string topText_;
    std::size_t maxRunning_ = 1;  // steps in work, at most
    std::size_t batchLimit_ = kBatch;
    std::size_t idleLimit_ = SIZE_MAX;  // idle folder handles kept open, at most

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
    std::vector<std::pair<Node*, Outcome>> finished_;  // guarded by mutex_
    // Last, so that it goes first: no step outlives the folders it works on.
    WorkerPool::Tasks tasks_;
};

}  // namespace

bool MakeTreePages(const std::string& folder, const PageOptions& options,
                   const TreeSettings& settings) {
    if (options.nColumns == 0) throw PageError("Images on each row must be at least 1.");
    if (folder.empty()) throw PageError("No folder was given for the page.");
    TreeRun run(options, settings);
    return run.Run(folder);
}

}  // namespace raravoz
