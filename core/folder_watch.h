// Watching folders for changes (--watch): the set of watched folders of one or more trees, the
// debounce of each folder's changes into one update, and the system's event sources.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/folder_handle.h"
#include "core/page_writer.h"

namespace raravoz {

using WatchClock = std::chrono::steady_clock;

// A watched folder: one of the top folders, and the names leading from it down to the folder
// (none for the top itself).
struct WatchedPath {
    std::size_t top = 0;
    std::vector<std::string> below;
    auto operator<=>(const WatchedPath&) const = default;
};

// What an event source reports about one watched folder (watch is the id its Add gave).
struct WatchEvent {
    enum class Kind {
        kChanged,        // an entry was created, removed, renamed or had its attributes changed
        kWritten,        // data was written into the file name, which may still be open
        kClosed,         // the file name, written, was closed: it is whole
        kFolderAdded,    // the subfolder name was created or moved in
        kFolderRemoved,  // the subfolder name was removed or moved away
        kGone,           // the watched folder itself went, or its watch ended
        kOverflow,       // events were lost (watch is -1): every folder is looked at again
    };
    Kind kind = Kind::kChanged;
    int watch = -1;
    std::string name;
};

// What became of a request to watch a folder.
struct WatchAdded {
    enum class Outcome { kWatched, kLimit, kNotEntered, kFailed };
    Outcome outcome = Outcome::kFailed;
    int watch = -1;      // with kWatched
    std::string reason;  // with kFailed: the system's reason
};

// The system's events: inotify on Linux, ReadDirectoryChangesW on Windows; a test's fake.
class WatchSource {
  public:
    WatchSource() = default;
    virtual ~WatchSource() = default;
    WatchSource(const WatchSource&) = delete;
    WatchSource& operator=(const WatchSource&) = delete;
    // Starts watching the folder, opened from its top through each name and never through a
    // link or junction (kNotEntered then, as for a folder that is gone).
    virtual WatchAdded Add(const WatchedPath& folder) = 0;
    virtual void Remove(int watch) = 0;
    // Waits for events until the deadline (none: as long as it takes) and appends them to
    // events; returns false once the watch is to end (SIGINT, SIGTERM, a console's Ctrl-C).
    virtual bool Wait(std::optional<WatchClock::time_point> deadline,
                      std::vector<WatchEvent>& events) = 0;
    // Called with true before each update and false after it (a signal meanwhile ends the
    // process once the writer removed its temporary files).
    virtual void Updating(bool) {}
    // The system's limit of watches and the setting that holds it, for the message when it is
    // reached; none when there is no such limit.
    virtual std::optional<std::uint64_t> WatchLimit() const { return std::nullopt; }
    virtual std::string LimitSetting() const { return {}; }
};

struct FolderWatchSettings {
    std::vector<std::string> tops;  // the top folders' paths, as given to the run
    bool recursive = false;         // every folder below the tops is watched too
    // The debounce: a folder's update starts once it has been quiet this long...
    std::chrono::milliseconds quiet{300};
    // ...or at most this long after its first change,...
    std::chrono::milliseconds most{3000};
    // ...but not while a file written and not yet closed changed within this time.
    std::chrono::milliseconds settle{2000};
    std::function<WatchClock::time_point()> now = WatchClock::now;
    // The subfolders of a watched folder that are watched too (the rule of a tree's walk: no
    // links, hidden folders or thumbnail folders); none when it cannot be listed.
    std::function<std::optional<std::vector<std::string>>(const WatchedPath&)> subfolders;
    // Whether the subfolder name of a watched folder is entered, by the same rule.
    std::function<bool(const WatchedPath& parent, const std::string& name)> enters;
    // Whether a change of the entry name of a folder can change its page (a picture, not the
    // page itself or a hidden temporary file).
    std::function<bool(const std::string& name)> matters;
    // The folders whose pages are to be made again, at once; in the order of their paths.
    std::function<void(const std::vector<WatchedPath>&)> update;
    // A message for the user: a folder that cannot be watched, the limit of watches reached.
    std::function<void(const std::string&)> message;
};

// Keeps the set of watched folders current and turns a source's events into updates.
class FolderWatch {
  public:
    FolderWatch(FolderWatchSettings settings, WatchSource& source);

    // Watches every top (and with recursive every folder below), then waits for events and
    // makes the updates until the source says the watch ends. Returns false when no top folder
    // is left to watch.
    bool Run();

    // The pieces of Run: the first watches; the waits and updates (tests step through time
    // with NextDue and Handle instead).
    void Start();
    bool Loop();
    // The time of the next due update, if any is pending.
    std::optional<WatchClock::time_point> NextDue() const;
    // Applies the events, then makes the updates that are due.
    void Handle(const std::vector<WatchEvent>& events);

    std::size_t WatchedFolders() const { return folders_.size(); }
    std::size_t PendingFolders() const { return pending_.size(); }

  private:
    struct Folder {
        WatchedPath path;
        int parent = -1;
        std::map<std::string, int> children;  // watched subfolders by name
    };
    struct Pending {
        WatchClock::time_point first, last;
        // Files written and not yet closed, with the time of their last write.
        std::unordered_map<std::string, WatchClock::time_point> writing;
    };

    void AddTree(const WatchedPath& path, int parent, std::vector<int>* added);
    void RemoveTree(int watch);
    void Touch(int watch, WatchClock::time_point now);
    void Rescan();
    WatchClock::time_point Due(const Pending& pending) const;
    void SayLimit();
    std::string Shown(const WatchedPath& path) const;

    FolderWatchSettings settings_;
    WatchSource& source_;
    std::unordered_map<int, Folder> folders_;
    std::map<int, Pending> pending_;
    std::vector<int> topWatches_;  // by top; -1 when not watched
    std::size_t found_ = 0;        // folders to be watched, watched or not
    bool limitReached_ = false;
    bool limitSaid_ = false;
    std::optional<std::vector<WatchedPath>> overflowUpdate_;
};

// The folder opened from its top through each name, never through a link; null with errno
// set when it cannot be.
std::unique_ptr<FolderHandle> OpenWatchedFolder(const std::string& top,
                                                const std::vector<std::string>& below);

// What a source says of a folder OpenWatchedFolder could not open (errno): not entered when it
// is a link, something else or gone, else failed with the system's reason.
WatchAdded NotOpened(int error);

// The subfolders a tree's walk enters (no links, hidden or thumbnail folders), and whether it
// enters one; the rules of FolderWatchSettings for folders on disk.
// skip is the tree's rule of folders that get no page (the caller's: thumbnail folders).
std::optional<std::vector<std::string>> TreeSubfolders(const std::string& top,
                                                       const std::vector<std::string>& below,
                                                       const SkipRule& skip);
bool TreeEnters(const std::string& top, const std::vector<std::string>& below,
                const std::string& name, const SkipRule& skip);

// The system's event source for the tops: inotify on Linux, ReadDirectoryChangesW on Windows.
// It also ends the watch on SIGINT and SIGTERM (Ctrl-C, Ctrl-Break and a closed console on
// Windows). Throws PageError when the system has none.
std::unique_ptr<WatchSource> SystemWatchSource(const std::vector<std::string>& tops);

}  // namespace raravoz
