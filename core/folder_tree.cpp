// The pages of a tree of folders: the walk as a state machine (see the header), its loop and
// the steps it starts on the pool. The folders' pages are in tree_pages.cpp, their states'
// changes in tree_states.cpp, their handles in tree_handles.cpp.
#include "core/folder_tree.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/tree_run.h"

namespace raravoz {
namespace tree_detail {

TreeRun::TreeRun(const PageOptions& options, const TreeSettings& settings)
    : options_(options), settings_(settings), commit_(*settings.pool), tasks_(*settings.pool) {
    const std::size_t jobs = std::max(1u, settings.pool->Jobs());
    maxRunning_ = std::min(4 * jobs, kMaxRunning);
    // Each step in work holds up to four descriptors, each page of a batch three: the
    // folder handles kept idle and the batch share what is left.
    const std::size_t files = RaiseOpenFileLimit();
    openFiles_ = files;
    if (files != SIZE_MAX) {
        // Fewer steps at once where the limit is low: each holds up to four descriptors.
        maxRunning_ = std::clamp<std::size_t>((files - std::min<std::size_t>(files, 128)) / 8, 1,
                                              maxRunning_);
        const std::size_t reserve = 4 * maxRunning_ + 64;
        const std::size_t room = files > reserve ? files - reserve : 0;
        idleLimit_ = std::clamp<std::size_t>(room / 4, 4, 1024);
        batchLimit_ = std::clamp<std::size_t>((room - std::min(room, idleLimit_)) / 3, 8, kBatch);
    }
}

bool TreeRun::Run(const std::string& folder) {
    topText_ = FolderText(folder);
    auto root = std::make_unique<Node>();
    root->handle = std::make_unique<FolderHandle>(PathFromText(topText_));
#ifndef _WIN32
    // Room for the descriptors of the steps, of a window of idle handles and of a batch, made
    // while the pool's threads most likely have not started.
    ReserveOpenFiles(std::min(openFiles_, 4 * maxRunning_ + std::min(idleLimit_, kReservedIdle) +
                                              3 * batchLimit_),
                     root->handle->Descriptor());
#endif
    RefuseSkipped(settings_.skip, *root->handle);
    List(*root, true);  // a top folder that cannot be listed fails as a whole
    if (settings_.tidy) settings_.tidy(*root->handle, *root->listing);
    if (!root->children.empty()) root->listing.reset();
    root->state = State::kOpening;
    root_ = root.get();
    nodes_.emplace(root_, std::move(root));
    frontier_.push_back(root_);
    ++found_;
    Loop();
    if (settings_.beforeCommit) settings_.beforeCommit();
    commit_.Finish();
    return ok_;
}

std::string TreeRun::FolderTextOf(const Node& node) const {
    std::vector<const Node*> chain;
    for (const Node* n = &node; n->parent != nullptr; n = n->parent) chain.push_back(n);
    std::string text;
    text.reserve(node.pathBytes);
    text = topText_;
    for (auto n = chain.rbegin(); n != chain.rend(); ++n) (text += (*n)->name) += kFolderSeparator;
    return text;
}

std::string TreeRun::ShownOf(const Node& node) const {
    return ShownFolderPath(PathFromText(FolderTextOf(node)));
}

std::string TreeRun::PageTextOf(const Node& node) const {
    return FolderTextOf(node) + options_.sPageFileName;
}

void TreeRun::Loop() {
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
        // Every step it may start is started: rather than sleep until one ends (on a busy
        // machine, a wait for a core each time), the loop does one no thread took yet, its
        // thread one of the jobs. Not with thumbnails, whose folder could keep it from the
        // loop for long.
        if (settings_.cells || !RunQueued()) {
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

void TreeRun::StartReady() {
    Node* node = ready_.front();
    ready_.pop_front();
    // Queued again, or waiting again since.
    if (nodes_.count(node) == 0 || node->state != State::kReady) return;
    if (!Reopen(*node)) return;
    node->links.clear();
    for (Child& child : node->children) {
        child.shown = child.page == Page::kPending || child.page == Page::kInPlace;
        if (!child.shown) continue;
        node->links.push_back(SubfolderLink{child.name, child.cover.hasSource
                                                            ? FromParent(child.name, child.cover)
                                                            : PictureCell{}});
    }
    node->stale = false;
    node->up = node->parent != nullptr && node->parent->notWritable.empty() &&
               node->parent->state != State::kNoPage;
    Start(node, Step::kMake);
}

void TreeRun::EnterNext() {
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

bool TreeRun::Known(const Node& parent, Child& child) const {
    if (!settings_.known) return false;
    const auto outcome = settings_.known(FolderTextOf(parent) + child.name + kFolderSeparator);
    if (!outcome) return false;
    child.page = outcome->page ? Page::kInPlace : Page::kNone;
    child.cover = outcome->page ? outcome->cover : PictureCell{};
    return true;
}

void TreeRun::Start(Node* node, Step step) {
    ++running_;
    ++node->busy;
    node->state = step == Step::kEnter ? State::kEntering : State::kMaking;
    // The loop's own thread is one of the jobs where it takes steps too (see Loop).
    const std::size_t jobs = std::max(1u, settings_.pool->Jobs()) - (settings_.cells ? 0 : 1);
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.emplace_back(node, step);
        post = takers_ < jobs && takers_ < queued_.size();
        if (post) ++takers_;
    }
    if (post) tasks_.Run([this] { TakeQueued(); });
}

void TreeRun::TakeQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!queued_.empty()) {
        const auto [node, step] = queued_.front();
        queued_.pop_front();
        lock.unlock();
        const Outcome outcome = RunStep(*node, step);
        lock.lock();
        // The loop was woken by the first of those it has not taken yet.
        if (finished_.empty()) finishedSignal_.notify_one();
        finished_.emplace_back(node, outcome);
    }
    --takers_;
}

bool TreeRun::RunQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (queued_.empty()) return false;
    const auto [node, step] = queued_.front();
    queued_.pop_front();
    lock.unlock();
    const Outcome outcome = RunStep(*node, step);
    lock.lock();
    finished_.emplace_back(node, outcome);
    return true;
}

TreeRun::Outcome TreeRun::RunStep(Node& node, Step step) {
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
    return outcome;
}

void TreeRun::TakeFinished() {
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
                if (node->leftAlone) {
                    node->leftAlone = false;
                    LeftAsItWas(node);
                } else if (!node->prepared) {
                    NoPage(node);
                } else if (node->unchanged && !settings_.cellsFailed && Current(*node)) {
                    // Thumbnails to commit with the batch (cellsFailed) make it wait for it.
                    LeftAsItWas(node);
                } else {
                    Written(node);
                }
                break;
        }
    }
}

}  // namespace tree_detail

bool MakeTreePages(const std::string& folder, const PageOptions& options,
                   const TreeSettings& settings) {
    if (options.nColumns == 0) throw PageError("Images on each row must be at least 1.");
    if (folder.empty()) throw PageError("No folder was given for the page.");
    tree_detail::TreeRun run(options, settings);
    return run.Run(folder);
}

}  // namespace raravoz
