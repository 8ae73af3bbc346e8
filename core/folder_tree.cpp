// The pages of a tree of folders: the walk, the pages made on the pool, and their commit.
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

#include "core/atomic_file.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/photo_page.h"
#include "core/quoted_name.h"
#include "core/signal_cleanup.h"
#include "core/system_calls.h"

#ifdef _WIN32
#include "core/windows_paths.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

// Pages written but not yet in place, at most, and pages made at once: each holds two
// descriptors and a signal watch until it is renamed. Watches beyond these are left for the
// thumbnails, so no writer waits for a watch that only a later commit would free.
constexpr std::size_t kBatch = 1536;
constexpr std::size_t kMaxRunning = 256;
static_assert(kBatch + kMaxRunning <= TemporaryFileWatch::kMaxWatched / 2);

// Where a subfolder's page stands, as its parent sees it.
enum class PageState {
    kOpen,     // not made yet, or to be made again
    kPending,  // written to its temporary file, renamed with the batch it is in
    kInPlace,  // renamed: final
    kNone,     // no page (not entered, nothing to list, or failed): final
};

// A subfolder as its parent's page sees it.
struct Child {
    std::string name;
    PageState state = PageState::kOpen;
    bool shown = false;  // linked from the parent's page being made or made
    PictureCell cover;   // relative to the subfolder; set once its page is written
};

// A folder of the tree from the moment it is entered until its outcome is final.
struct Node {
    Node* parent = nullptr;
    std::size_t index = 0;  // among the parent's children
    std::size_t depth = 0;
    std::unique_ptr<FolderHandle> handle;
    std::string folderText;
    ImageListing listing;
    std::vector<Child> children;
    std::size_t next = 0;     // the next subfolder to enter
    std::size_t open = 0;     // subfolders entered whose page is not written (or is again)
    bool entered = false;     // every subfolder was considered
    bool up = false;          // the page links up to its parent's
    bool writable = true;     // seen writable on entry: its subfolders' pages may link up to it
    std::string notWritable;  // else the reason
    bool hasPage = false;     // a page was written (or is in place, once committed)
    bool queued = false;      // in the queue of folders whose page can be made
    bool stale = false;       // a subfolder its page links to will not be in place as shown
    bool remake = false;      // its page is to be made again, the folder listed anew
    bool waiting = false;     // its outcome is final, to be reported after its subfolders'
    std::size_t pending = 0;  // subfolders whose pages are written and not yet renamed
    std::optional<PreparedFile> prepared;
    // The page's links to its subfolders, taken when it is started: the loop goes on changing
    // the children meanwhile.
    std::vector<SubfolderLink> links;
    PictureCell cover;  // relative to this folder
    TreeFolder report;
};

// The cover as seen from the parent: the subfolder's name put before its paths.
PictureCell FromParent(const std::string& name, PictureCell cover) {
    cover.source = name + "/" + cover.source;
    if (!cover.source2x.empty()) cover.source2x = name + "/" + cover.source2x;
    return cover;
}

#ifndef _WIN32
// Syncs the file system of each item's descriptor (-1: none) once; gives for each item whether
// its file system was synced.
template <typename Item, typename Descriptor>
std::vector<char> SyncFileSystems(const std::vector<Item>& items, Descriptor descriptor) {
    std::vector<char> synced(items.size());
    std::unordered_map<dev_t, bool> devices;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int fd = descriptor(items[i]);
        struct stat status;
        if (fd < 0 || Sys().fstat(fd, &status) != 0) continue;
        auto [device, first] = devices.emplace(status.st_dev, false);
        if (first) device->second = Sys().syncFileSystem(fd) == 0;
        synced[i] = device->second;
    }
    return synced;
}
#endif

std::string FailureText(const std::string& what, const std::exception& error) {
    if (const auto* page = dynamic_cast<const PageError*>(&error)) return page->what();
    return what + ": " + FailureReason(error);
}

class TreeRun {
  public:
    TreeRun(const PageOptions& options, const TreeSettings& settings)
        : options_(options), settings_(settings), tasks_(*settings.pool) {
        const unsigned jobs = std::max(1u, settings.pool->Jobs());
        maxWorkers_ = jobs;
        // Pieces queued ahead of the workers, so that a worker finds the next one waiting.
        maxRunning_ = std::min<std::size_t>(4 * static_cast<std::size_t>(jobs), kMaxRunning);
#ifndef _WIN32
        // Each page of a batch holds two descriptors: a batch leaves room for everything else.
        struct rlimit files {};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            const std::size_t room =
                files.rlim_cur > 4 * maxRunning_ + 64
                    ? static_cast<std::size_t>(files.rlim_cur) - 4 * maxRunning_ - 64
                    : 0;
            batchLimit_ = std::clamp<std::size_t>(room / 3, 8, kBatch);
        }
#endif
    }

    ~TreeRun() {
#ifndef _WIN32
        for (const auto& [device, fd] : fileSystems_) Sys().close(fd);
#endif
    }
    TreeRun(const TreeRun&) = delete;
    TreeRun& operator=(const TreeRun&) = delete;

    bool Run(const std::string& folder) {
        auto root = std::make_unique<Node>();
        root->folderText = FolderText(folder);
        root->handle = std::make_unique<FolderHandle>(PathFromText(root->folderText));
        if (HoldsThumbnailRecord(*root->handle)) {
            throw PageError("Cannot write a page into " + ShownFolderPath(root->handle->Path()) +
                            ": it is a thumbnail folder (it holds " + kThumbnailRecordName + ")");
        }
        List(*root);  // a top folder that cannot be listed fails as a whole
        Node* top = root.get();
        nodes_.emplace(top, std::move(root));
        frontier_.push_back(top);
        ++found_;
        Loop();
#ifndef _WIN32
        for (const auto& [device, fd] : fileSystems_) {
            Sys().syncFileSystem(fd);
            Sys().close(fd);
        }
        fileSystems_.clear();
#endif
        return ok_;
    }

  private:
    // What the pool is to do with a folder.
    enum class Step { kEnter, kMake };

    // What a task of the pool did with a folder.
    enum class Outcome {
        kSkipped,  // not entered: a link, a thumbnail folder, gone meanwhile
        kFailed,   // could not be opened or listed: report.error says why
        kEntered,  // listed, with subfolders to enter
        kMade,     // its page made (prepared, none needed, or failed)
    };

    // Lists the folder; first: on entry, when its subfolders are taken and its writability seen.
    void List(Node& node, bool first = true) {
        ImageListing& listing = node.listing;
        listing.Path(PathFromText(node.folderText));
        listing.Pattern(options_.sFilePattern);
        listing.PageName(settings_.cells ? options_.sPageFileName : std::string());
        listing.CollectSubfolders(first);
        listing.Pool(settings_.pool);
        listing.Refresh(*node.handle);
        if (!first) return;
        for (const std::string& name : listing.Subfolders()) {
            if (name != kThumbnailFolderName)
                node.children.push_back(Child{name, PageState::kOpen, false, {}});
        }
#ifndef _WIN32
        // A folder the run may not write fails now, so no page below it links up to it.
        if (Sys().faccessat(node.handle->Descriptor(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
            node.writable = false;
            node.notWritable = ErrnoReason(errno);
        }
#endif
    }

    void Loop() {
        using namespace std::chrono_literals;
        auto lastProgress = std::chrono::steady_clock::now();
        while (true) {
            TakeFinished();
            if (batch_.size() >= batchLimit_) CommitBatch();
            // Pages first, whose folders then go; then new folders, the deepest first.
            while (!ready_.empty() && running_ < maxRunning_) {
                Node* node = ready_.front();
                ready_.pop_front();
                node->queued = false;
                // A subfolder to be made again since: queued anew once it is written.
                if (node->open != 0 || node->waiting) continue;
                // The links the page gets: subfolders whose pages are written, in place or
                // still to be renamed; the commit renames the page only once they all are.
                node->links.clear();
                for (Child& child : node->children) {
                    child.shown =
                        child.state == PageState::kPending || child.state == PageState::kInPlace;
                    if (!child.shown) continue;
                    node->links.push_back(SubfolderLink{
                        child.name, child.cover.hasSource ? FromParent(child.name, child.cover)
                                                          : PictureCell{}});
                }
                node->stale = false;
                Start(node, Step::kMake);
            }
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

    // Starts entering the next subfolder of the deepest folder with some left, or takes that
    // folder off the frontier once every subfolder was started.
    void EnterNext() {
        Node* top = frontier_.back();
        if (top->next == top->children.size()) {
            frontier_.pop_back();
            top->entered = true;
            if (top->open == 0) Queue(top);
            return;
        }
        const std::size_t index = top->next++;
        auto node = std::make_unique<Node>();
        node->parent = top;
        node->index = index;
        node->depth = top->depth + 1;
        node->folderText = top->folderText + top->children[index].name + kFolderSeparator;
        node->up = top->writable;
        ++top->open;
        Node* child = node.get();
        nodes_.emplace(child, std::move(node));
        Start(child, Step::kEnter);
    }

    // On a thread of the pool: opens the folder relative to its parent, never through a link,
    // and lists it; a folder without subfolders gets its page at once.
    Outcome Enter(Node& node) {
        const std::string& name = node.parent->children[node.index].name;
        node.handle = FolderHandle::OpenSubfolder(*node.parent->handle, PathFromText(name));
        if (!node.handle) {
            // A link to a folder, or something put in the folder's place since: never entered.
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return Outcome::kSkipped;
            node.report.error = "Cannot list the folder " +
                                ShownFolderPath(PathFromText(node.folderText)) + ": " +
                                ErrnoReason(errno);
            return Outcome::kFailed;
        }
        if (HoldsThumbnailRecord(*node.handle)) return Outcome::kSkipped;
        try {
            List(node);
        } catch (const std::exception& e) {
            node.report.error = FailureText(
                "Cannot list the folder " + ShownFolderPath(PathFromText(node.folderText)), e);
            return Outcome::kFailed;
        }
        if (!node.children.empty()) return Outcome::kEntered;
        MakePage(node);
        return Outcome::kMade;
    }

    // Queues the folder's work for the pool; its outcome comes back to the loop. A few tasks
    // of the pool take the queued work one piece after another and end when there is none, so
    // a piece costs no hand-over to a thread of its own, and threads left free serve the
    // thumbnails of a folder.
    void Start(Node* node, Step step) {
        ++running_;
        bool another = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(node, step);
            if (workers_ < maxWorkers_) {
                ++workers_;
                another = true;
            }
        }
        if (another) tasks_.Run([this] { Work(); });
    }

    // On a thread of the pool: queued pieces until there are none.
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!queue_.empty()) {
            const auto [node, step] = queue_.front();
            queue_.pop_front();
            lock.unlock();
            Outcome outcome = Outcome::kFailed;
            try {
                if (step == Step::kEnter) {
                    outcome = Enter(*node);
                } else {
                    if (node->remake) List(*node, false);
                    MakePage(*node);
                    outcome = Outcome::kMade;
                }
            } catch (const std::exception& e) {
                node->report.error = FailureText(
                    "Cannot write the page into " + ShownFolderPath(PathFromText(node->folderText)),
                    e);
            }
            lock.lock();
            // The loop was woken by the first of those it has not taken yet.
            if (finished_.empty()) finishedSignal_.notify_one();
            finished_.emplace_back(node, outcome);
        }
        --workers_;
    }

    // On a thread of the pool: the folder's cells and page, written to its temporary file.
    void MakePage(Node& node) {
        const std::filesystem::path name = PathFromText(options_.sPageFileName);
        node.report.page = PathFromText(node.folderText + options_.sPageFileName);
        node.report.pictures = node.listing.ListCount();
        node.cover = PictureCell{};
        try {
            // A folder below the top whose whole subtree holds no picture gets no page.
            if (node.parent != nullptr && node.listing.ListCount() == 0 && node.links.empty()) {
                node.listing = ImageListing();
                return;
            }
            if (!node.writable) {
                throw PageError("Cannot write the page " +
                                QuotedName(TextFromPath(node.report.page)) + ": " +
                                node.notWritable);
            }
            CellExtras extras;
            if (settings_.cells) {
                try {
                    extras = settings_.cells(node.folderText, *node.handle, node.listing);
                } catch (const std::exception& e) {
                    throw PageError(FailureText("Cannot make the thumbnails of the folder " +
                                                    ShownFolderPath(node.listing.Path()),
                                                e));
                }
            }
            if (ReadsPictureDetails(options_))
                extras.details =
                    ReadPictureDetails(*node.handle, node.listing.Names(), settings_.pool);
            const Node* top = &node;  // a title of one's own names the folder below the top
            while (top->parent != nullptr) top = top->parent;
            const PageOptions pageOptions =
                OptionsBelowTop(options_, top->folderText, node.folderText);
            // A page made again reports what its cells said the first time.
            if (!node.remake) {
                node.report.messages = std::move(extras.messages);
                node.report.counts = std::move(extras.counts);
            }
            extras.navigation.up = node.up;
            extras.navigation.subfolders = std::move(node.links);
            const auto covered = std::find_if(
                extras.navigation.subfolders.begin(), extras.navigation.subfolders.end(),
                [](const SubfolderLink& link) { return link.cover.hasSource; });
            const auto own = std::find_if(extras.cells.begin(), extras.cells.end(),
                                          [](const PictureCell& c) { return c.hasSource; });
            if (own != extras.cells.end()) {
                node.cover = *own;
                node.cover.source = extras.sourceFolder + own->source;
                if (!own->source2x.empty())
                    node.cover.source2x = extras.sourceFolder + own->source2x;
            } else if (covered != extras.navigation.subfolders.end()) {
                node.cover = covered->cover;
            }
            node.prepared.emplace(
                *node.handle, name,
                [&](const ContentWriter& write) {
                    RenderPage(node.folderText, pageOptions, node.listing.Names(), extras, write);
                },
                "the page");
            node.hasPage = true;
            RemoveStaleTemporaries(*node.handle, name, node.listing.HiddenTemporaries());
        } catch (const std::exception& e) {
            node.prepared.reset();
            node.hasPage = false;
            node.report.error = FailureText(
                "Cannot write the page into " + ShownFolderPath(node.listing.Path()), e);
        }
        node.listing = ImageListing();  // its memory is not needed any more
    }

    void TakeFinished() {
        std::vector<std::pair<Node*, Outcome>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished.swap(finished_);
        }
        for (const auto& [node, outcome] : finished) {
            --running_;
            switch (outcome) {
                case Outcome::kEntered:
                    ++found_;
                    frontier_.push_back(node);
                    break;
                case Outcome::kSkipped:
                    Forget(node);
                    break;
                case Outcome::kFailed:
                case Outcome::kMade:
                    if (outcome == Outcome::kMade && !node->remake) ++found_;
                    if (node->prepared) {
                        Written(node);
                    } else {
                        Finish(node);
                    }
                    break;
            }
        }
    }

    // Syncs the batch's pages together, then renames them, the deepest first, and syncs their
    // folders. A page is renamed only once every subfolder it links to is in place: a page that
    // links to one that failed or is to be made again is made again itself, in a later batch.
    void CommitBatch() {
        std::vector<Node*> batch;
        batch.swap(batch_);
        std::stable_sort(batch.begin(), batch.end(),
                         [](const Node* a, const Node* b) { return a->depth > b->depth; });
        const auto failed = [](Node& node, const std::exception& e) {
            node.report.error = FailureText(
                "Cannot write the page " + QuotedName(TextFromPath(node.report.page)), e);
            node.prepared.reset();
            node.hasPage = false;
        };
#ifdef _WIN32
        settings_.pool->ForEach(batch.size(), [&](std::size_t i) {
            try {
                batch[i]->prepared->Sync();
            } catch (const std::exception& e) {
                failed(*batch[i], e);
            }
        });
#else
        // Each file system synced once for all its pages (a sync for each page costs more
        // than the rest of the page); where that fails, each page is synced for its own error.
        for (Node* node : batch) {
            try {
                node->prepared->SetMode();
            } catch (const std::exception& e) {
                failed(*node, e);
            }
        }
        const std::vector<char> synced = SyncFileSystems(batch, [](const Node* node) {
            return node->prepared ? node->prepared->Descriptor() : -1;
        });
        // Only the pages left unsynced go to the pool: waking its threads costs more than
        // marking a page synced.
        std::vector<Node*> unsynced;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (!batch[i]->prepared) continue;
            if (synced[i]) {
                batch[i]->prepared->MarkSynced();
            } else {
                unsynced.push_back(batch[i]);
            }
        }
        settings_.pool->ForEach(unsynced.size(), [&](std::size_t i) {
            try {
                unsynced[i]->prepared->Sync();
            } catch (const std::exception& e) {
                failed(*unsynced[i], e);
            }
        });
#endif
        // One depth at a time, its pages renamed at once: no two of them depend on each other.
        for (std::size_t begin = 0; begin < batch.size();) {
            std::size_t end = begin;
            while (end < batch.size() && batch[end]->depth == batch[begin]->depth) ++end;
            std::vector<char> again(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                Node& node = *batch[i];
                if (node.prepared &&
                    (node.stale || std::any_of(node.children.begin(), node.children.end(),
                                               [](const Child& child) {
                                                   return child.shown &&
                                                          child.state != PageState::kInPlace;
                                               }))) {
                    node.prepared.reset();
                    node.hasPage = false;
                    again[i - begin] = 1;
                }
            }
            settings_.pool->ForEach(end - begin, [&](std::size_t i) {
                Node& node = *batch[begin + i];
                if (!node.prepared) return;
                try {
                    node.prepared->Commit(false);
                } catch (const std::exception& e) {
                    failed(node, e);
                }
            });
#ifndef _WIN32
            // The renames made durable: at the end of the run, once for each file system that
            // could be synced whole, or else folder by folder now. A folder that cannot be
            // synced changes nothing that could be undone, as for a single page.
            std::vector<int> folders;
            for (std::size_t i = begin; i < end; ++i) {
                if (batch[i]->hasPage && !synced[i])
                    folders.push_back(batch[i]->handle->Descriptor());
            }
            settings_.pool->ForEach(folders.size(),
                                    [&](std::size_t i) { Sys().fsync(folders[i]); });
            for (std::size_t i = begin; i < end; ++i) {
                struct stat status;
                const int fd = batch[i]->handle->Descriptor();
                if (!batch[i]->hasPage || !synced[i] || Sys().fstat(fd, &status) != 0 ||
                    fileSystems_.count(status.st_dev) != 0) {
                    continue;
                }
                const int copy = Sys().dup(fd);
                if (copy >= 0) fileSystems_.emplace(status.st_dev, copy);
            }
#endif
            for (std::size_t i = begin; i < end; ++i) {
                if (again[i - begin]) {
                    MakeAgain(batch[i]);
                } else {
                    batch[i]->prepared.reset();
                    Finish(batch[i]);
                }
            }
            begin = end;
        }
    }

    // Queues the folder for its page, once.
    void Queue(Node* node) {
        if (node->queued) return;
        node->queued = true;
        ready_.push_back(node);
    }

    // One subfolder fewer whose page is still to be written.
    void Release(Node* parent) {
        --parent->open;
        Settle(parent);
    }

    // A folder whose own outcome is final but for subfolders still open or written and not
    // yet renamed is finished once they are final: reported after them, and kept until then.
    void Settle(Node* node) {
        if (node->waiting) {
            if (node->open == 0 && node->pending == 0) Finish(node);
        } else if (node->open == 0 && node->entered) {
            Queue(node);
        }
    }

    // A subfolder that was not entered: no page, no link, nothing to say.
    void Forget(Node* node) {
        Node* parent = node->parent;
        parent->children[node->index].state = PageState::kNone;
        nodes_.erase(node);
        Release(parent);
    }

    // The folder's page is written to its temporary file: its parent may now make its own page
    // with a link to it, and the two are renamed with the batch, the subfolder's first.
    void Written(Node* node) {
        batch_.push_back(node);
        if (Node* parent = node->parent) {
            Child& child = parent->children[node->index];
            child.state = PageState::kPending;
            child.cover = node->cover;
            ++parent->pending;
            Release(parent);
        }
    }

    // The folder's page links to a subfolder that will not be in place as it was shown: the
    // page is made again once its subfolders' pages are final, and so is its parent's.
    void MakeAgain(Node* node) {
        node->remake = true;
        if (Node* parent = node->parent) {
            Child& child = parent->children[node->index];
            child.state = PageState::kOpen;
            if (child.shown) parent->stale = true;
            --parent->pending;
            ++parent->open;
        }
        if (node->open == 0) Queue(node);
    }

    // The folder's outcome is final: reported, and handed to its parent.
    void Finish(Node* node) {
        if (node->open != 0 || node->pending != 0) {
            node->waiting = true;
            return;
        }
        ++done_;
        if (!node->report.error.empty()) ok_ = false;
        if ((node->hasPage || !node->report.error.empty()) && settings_.report) {
            settings_.report(node->report);
        }
        Node* parent = node->parent;
        const bool hasPage = node->hasPage;
        const std::size_t index = node->index;
        nodes_.erase(node);
        if (parent == nullptr) return;
        Child& child = parent->children[index];
        const bool written = child.state == PageState::kPending;
        child.state = hasPage ? PageState::kInPlace : PageState::kNone;
        if (child.shown && !hasPage) parent->stale = true;
        if (!written) {
            Release(parent);
        } else if (--parent->pending == 0 && parent->waiting && parent->open == 0) {
            Finish(parent);
        }
    }

    const PageOptions& options_;
    const TreeSettings& settings_;
#ifndef _WIN32
    // A folder of each file system pages were renamed in, synced once at the end.
    std::unordered_map<dev_t, int> fileSystems_;
#endif
    std::size_t maxWorkers_ = 1;  // tasks of the pool taking the queued pieces, at most
    std::size_t maxRunning_ = 1;  // pieces queued or being done, at most
    std::size_t batchLimit_ = kBatch;

    std::unordered_map<Node*, std::unique_ptr<Node>> nodes_;
    std::vector<Node*> frontier_;  // folders with subfolders left to enter, the deepest last
    std::deque<Node*> ready_;      // folders whose subfolders are final: their page can be made
    std::vector<Node*> batch_;     // pages written, waiting to be put in place
    std::size_t running_ = 0;
    std::size_t found_ = 0;
    std::size_t done_ = 0;
    bool ok_ = true;

    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    std::vector<std::pair<Node*, Outcome>> finished_;  // guarded by mutex_
    std::deque<std::pair<Node*, Step>> queue_;         // guarded by mutex_
    std::size_t workers_ = 0;                          // tasks taking from queue_; guarded
    // Last, so that it goes first: no task outlives the folders it works on.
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
