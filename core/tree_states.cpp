// The tree's folders moved from state to state as their steps and their pages' batches end,
// and reported once final.
#include "core/tree_run.h"

#include <string>
#include <utility>

#include "core/path_text.h"

namespace raravoz::tree_detail {

void TreeRun::Ready(Node* node) {
    node->state = State::kReady;
    ready_.push_back(node);
}

void TreeRun::Settle(Node* node) {
    if (node->state == State::kWaiting && node->open == 0) Ready(node);
}

void TreeRun::Drop(Node* node) {
    Node* parent = node->parent;
    Child& child = parent->children[node->index];
    child.page = Page::kNone;
    child.node = nullptr;
    --parent->open;
    --parent->unreported;
    Free(node);
    Settle(parent);
}

void TreeRun::Written(Node* node) {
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

void TreeRun::LeftAsItWas(Node* node) {
    node->prepared.reset();
    if (Node* parent = node->parent) {
        Child& child = parent->children[node->index];
        child.page = Page::kInPlace;
        child.cover = node->cover;
        --parent->open;
        Settle(parent);
    }
    ++node->busy;  // not forgotten while its subfolders are reported
    InPlace(node);
    --node->busy;
    if (node->handle) {
        Unbusy(node);
    } else {
        TryReport(node);
    }
}

void TreeRun::MakeAgain(Node* node) {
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

void TreeRun::NoPage(Node* node) {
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

void TreeRun::InPlace(Node* node) {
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

void TreeRun::AgainWithoutUp(Node* node) {
    node->parent->children[node->index].page = Page::kOpen;
    ++node->parent->open;
    node->state = State::kWaiting;
    Settle(node);
}

void TreeRun::Decided(Node* node) {
    if (node->busy == 0) Close(*node);
    TryReport(node);
}

void TreeRun::TryReport(Node* node) {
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

void TreeRun::Free(Node* node) {
    Close(*node);
    if (node == root_) root_ = nullptr;
    nodes_.erase(node);
}

}  // namespace raravoz::tree_detail
