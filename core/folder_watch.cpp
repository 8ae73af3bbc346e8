// The set of watched folders and the debounce of their changes, whatever the system's events.
#include "core/folder_watch.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/page_writer.h"
#include "core/path_text.h"
#include "core/system_calls.h"

namespace raravoz {

FolderWatch::FolderWatch(FolderWatchSettings settings, WatchSource& source)
    : settings_(std::move(settings)), source_(source) {}

std::string FolderWatch::Shown(const WatchedPath& path) const {
    std::string text = settings_.tops.at(path.top);
    for (const std::string& name : path.below) text = FolderText(text) + name;
    return ShownFolderPath(PathFromText(text));
}

// Watches the folder and, with recursive, every folder below it that the tree's walk enters;
// the watch of each folder watched is put into added. A folder that cannot be watched is still
// walked, so its subfolders are counted and watched while the limit allows.
void FolderWatch::AddTree(const WatchedPath& path, int parent, std::vector<int>* added) {
    std::vector<std::pair<WatchedPath, int>> stack{{path, parent}};
    while (!stack.empty()) {
        auto [folder, up] = std::move(stack.back());
        stack.pop_back();
        const WatchAdded result = source_.Add(folder);
        if (result.outcome == WatchAdded::Outcome::kNotEntered) continue;
        ++found_;
        int watch = -1;
        if (result.outcome == WatchAdded::Outcome::kWatched) {
            // The same folder met again (a bind mount of a folder into itself): walked once.
            if (folders_.contains(result.watch)) continue;
            watch = result.watch;
            folders_[watch] = Folder{folder, up, {}};
            if (up >= 0) folders_.at(up).children[folder.below.back()] = watch;
            if (folder.below.empty()) topWatches_.at(folder.top) = watch;
            if (added != nullptr) added->push_back(watch);
        } else if (result.outcome == WatchAdded::Outcome::kLimit) {
            limitReached_ = true;
        } else if (settings_.message) {
            settings_.message("Cannot watch the folder " + Shown(folder) + ": " + result.reason);
        }
        if (!settings_.recursive) continue;
        const auto names = settings_.subfolders(folder);
        if (!names) continue;
        for (auto name = names->rbegin(); name != names->rend(); ++name) {
            WatchedPath child = folder;
            child.below.push_back(*name);
            stack.emplace_back(std::move(child), watch);
        }
    }
}

// Stops watching the folder and every folder below it, in the source too (a folder the kernel
// ended the watch of already refuses the removal, harmlessly).
void FolderWatch::RemoveTree(int watch) {
    const auto it = folders_.find(watch);
    if (it == folders_.end()) return;
    if (it->second.parent >= 0) {
        if (const auto up = folders_.find(it->second.parent); up != folders_.end()) {
            up->second.children.erase(it->second.path.below.back());
        }
    }
    std::vector<int> stack{watch};
    while (!stack.empty()) {
        const int current = stack.back();
        stack.pop_back();
        const auto node = folders_.find(current);
        if (node == folders_.end()) continue;
        for (const auto& [name, child] : node->second.children) stack.push_back(child);
        source_.Remove(current);
        if (node->second.path.below.empty()) topWatches_.at(node->second.path.top) = -1;
        pending_.erase(current);
        folders_.erase(node);
        --found_;
    }
}

void FolderWatch::Touch(int watch, WatchClock::time_point now) {
    const auto [it, fresh] = pending_.try_emplace(watch, Pending{now, now, {}});
    if (!fresh) it->second.last = now;
}

// After lost events: every folder is watched anew from the tops, and every page made again.
void FolderWatch::Rescan() {
    for (const auto& [watch, folder] : folders_) source_.Remove(watch);
    folders_.clear();
    pending_.clear();
    found_ = 0;
    limitReached_ = false;
    std::fill(topWatches_.begin(), topWatches_.end(), -1);
    std::vector<int> added;
    for (std::size_t top = 0; top < settings_.tops.size(); ++top) {
        AddTree(WatchedPath{top, {}}, -1, &added);
    }
    std::vector<WatchedPath> paths;
    for (const int watch : added) paths.push_back(folders_.at(watch).path);
    overflowUpdate_ = std::move(paths);
    SayLimit();
}

WatchClock::time_point FolderWatch::Due(const Pending& pending) const {
    WatchClock::time_point due =
        std::min(pending.last + settings_.quiet, pending.first + settings_.most);
    // A file still being written is taken once whole: closed, or left alone for a while.
    for (const auto& [name, written] : pending.writing) {
        due = std::max(due, written + settings_.settle);
    }
    return due;
}

void FolderWatch::SayLimit() {
    if (!limitReached_ || limitSaid_ || !settings_.message) return;
    limitSaid_ = true;
    const auto limit = source_.WatchLimit();
    const std::string setting = source_.LimitSetting();
    settings_.message("Cannot watch every folder: the system's limit of " +
                      (limit ? std::to_string(*limit) + " " : std::string()) + "watches" +
                      (setting.empty() ? std::string() : " (" + setting + ")") + " is reached; " +
                      std::to_string(folders_.size()) + " of " + std::to_string(found_) +
                      " folders are watched and kept current");
}

void FolderWatch::Start() {
    topWatches_.assign(settings_.tops.size(), -1);
    for (std::size_t top = 0; top < settings_.tops.size(); ++top) {
        AddTree(WatchedPath{top, {}}, -1, nullptr);
    }
    SayLimit();
}

std::optional<WatchClock::time_point> FolderWatch::NextDue() const {
    std::optional<WatchClock::time_point> next;
    for (const auto& [watch, pending] : pending_) {
        const WatchClock::time_point due = Due(pending);
        if (!next || due < *next) next = due;
    }
    return next;
}

void FolderWatch::Handle(const std::vector<WatchEvent>& events) {
    using Kind = WatchEvent::Kind;
    const WatchClock::time_point now = settings_.now();
    bool overflow = false;
    for (const WatchEvent& event : events) {
        if (event.kind == Kind::kOverflow) {
            overflow = true;
            continue;
        }
        const auto it = folders_.find(event.watch);
        if (it == folders_.end()) continue;  // a folder no longer watched
        switch (event.kind) {
            case Kind::kChanged:
            case Kind::kWritten:
            case Kind::kClosed: {
                if (!settings_.matters(event.name)) break;
                Touch(event.watch, now);
                auto& writing = pending_.at(event.watch).writing;
                if (event.kind == Kind::kWritten) {
                    writing[event.name] = now;
                } else if (event.kind == Kind::kClosed) {
                    writing.erase(event.name);
                }
                break;
            }
            case Kind::kFolderAdded: {
                if (!settings_.recursive) break;
                WatchedPath child = it->second.path;
                if (!settings_.enters(child, event.name)) break;
                // A folder moved over another of the same name replaces it.
                if (const auto old = it->second.children.find(event.name);
                    old != it->second.children.end()) {
                    RemoveTree(old->second);
                }
                child.below.push_back(event.name);
                std::vector<int> added;
                const int parent = event.watch;
                AddTree(child, parent, &added);
                Touch(parent, now);
                for (const int watch : added) Touch(watch, now);
                SayLimit();
                break;
            }
            case Kind::kFolderRemoved: {
                if (const auto child = it->second.children.find(event.name);
                    child != it->second.children.end()) {
                    RemoveTree(child->second);
                    Touch(event.watch, now);
                }
                break;
            }
            case Kind::kGone: {
                const int parent = it->second.parent;
                const WatchedPath path = it->second.path;
                // Removed from the source too: a folder moved away keeps its watch in the kernel.
                RemoveTree(event.watch);
                if (parent >= 0 && folders_.contains(parent)) Touch(parent, now);
                if (path.below.empty() && settings_.message) {
                    settings_.message("The folder " + Shown(path) +
                                      " was removed or renamed: it is no longer watched");
                }
                break;
            }
            case Kind::kOverflow:
                break;
        }
    }
    if (overflow) Rescan();

    std::vector<WatchedPath> due;
    if (overflowUpdate_) due = std::exchange(overflowUpdate_, std::nullopt).value();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (Due(it->second) <= now) {
            due.push_back(folders_.at(it->first).path);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty()) return;
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    source_.Updating(true);
    settings_.update(due);
    source_.Updating(false);
}

bool FolderWatch::Run() {
    Start();
    return Loop();
}

bool FolderWatch::Loop() {
    std::vector<WatchEvent> events;
    while (std::any_of(topWatches_.begin(), topWatches_.end(), [](int w) { return w >= 0; })) {
        events.clear();
        if (!source_.Wait(NextDue(), events)) return true;
        Handle(events);
    }
    return false;
}

std::unique_ptr<FolderHandle> OpenWatchedFolder(const std::string& top,
                                                const std::vector<std::string>& below) {
    std::unique_ptr<FolderHandle> folder;
    try {
        folder = std::make_unique<FolderHandle>(PathFromText(top));
    } catch (const PageError&) {
        if (errno == 0) errno = ENOENT;
        return nullptr;
    }
    for (const std::string& name : below) {
        folder = FolderHandle::OpenSubfolder(*folder, PathFromText(name));
        if (!folder) return nullptr;
    }
    return folder;
}

WatchAdded NotOpened(int error) {
    WatchAdded added;
    if (error == ELOOP || error == ENOTDIR || error == ENOENT) {
        added.outcome = WatchAdded::Outcome::kNotEntered;
    } else {
        added.reason = ErrnoReason(error);
    }
    return added;
}

namespace {

bool Skipped(const SkipRule& skip, const FolderHandle& folder) {
    return skip.reason && !skip.reason(folder).text.empty();
}

}  // namespace

std::optional<std::vector<std::string>> TreeSubfolders(const std::string& top,
                                                       const std::vector<std::string>& below,
                                                       const SkipRule& skip) {
    const auto folder = OpenWatchedFolder(top, below);
    if (!folder) return std::nullopt;
    ImageListing listing;
    listing.Path(folder->Path());
    listing.CollectSubfolders(true);
    try {
        listing.Refresh(*folder);
    } catch (const PageError&) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const std::string& name : listing.Subfolders()) {
        if (skip.name && skip.name(name)) continue;
        const auto child = FolderHandle::OpenSubfolder(*folder, PathFromText(name));
        if (child && !Skipped(skip, *child)) names.push_back(name);
    }
    return names;
}

bool TreeEnters(const std::string& top, const std::vector<std::string>& below,
                const std::string& name, const SkipRule& skip) {
    if (name.empty() || name.front() == '.' || (skip.name && skip.name(name))) return false;
    const auto folder = OpenWatchedFolder(top, below);
    if (!folder) return false;
#ifdef _WIN32
    const DWORD attributes =
        Sys().getFileAttributes(folder->Join(PathFromText(name).native()).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
        return false;
    }
#endif
    const auto child = FolderHandle::OpenSubfolder(*folder, PathFromText(name));
    return child && !Skipped(skip, *child);
}

}  // namespace raravoz
