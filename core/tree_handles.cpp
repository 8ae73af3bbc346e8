// The tree's folder handles: only the folders in work hold one, idle ones are kept in a window
// of bounded size, and a folder whose handle went is opened again and checked to be the same.
#include "core/tree_run.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz::tree_detail {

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

void TreeRun::Unbusy(Node* node) {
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

void TreeRun::LeaveIdle(Node& node) {
    if (node.idleMark == 0) return;
    idleBytes_ -= node.HandleBytes();
    node.idleMark = 0;
}

void TreeRun::Close(Node& node) {
    LeaveIdle(node);
    if (!node.handle || &node == root_) return;
    node.handle.reset();
    --handles_;
}

bool TreeRun::Reopen(Node& node) {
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

void TreeRun::Fail(Node& node, const std::string& reason) {
    if (node.state == State::kNoPage) return;
    if (node.error.empty()) node.error = "Cannot list the folder " + ShownOf(node) + ": " + reason;
    if (node.state == State::kOpening) {
        frontier_.erase(std::find(frontier_.begin(), frontier_.end(), &node));
        node.next = node.children.size();
    }
    node.listing.reset();
    NoPage(&node);
}

}  // namespace raravoz::tree_detail
