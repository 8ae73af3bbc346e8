// The watch's events on Windows: one ReadDirectoryChangesW on each top folder with its
// subtree, and Ctrl-C, Ctrl-Break and a closed console.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>

#include "core/folder_watch.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"
#include "core/windows_paths.h"

namespace raravoz {

namespace {

HANDLE stopEvent = nullptr;
std::atomic<bool> updating{false};

// Runs after the writer's own handler (the later one registered is called first), which
// removed its temporary files: during an update the process ends at once, else the wait
// wakes and the watch ends.
BOOL WINAPI OnConsoleStop(DWORD) {
    if (updating.load()) ExitProcess(0);
    SetEvent(stopEvent);
    return TRUE;
}

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_ATTRIBUTES;

class DirectoryChangesSource final : public WatchSource {
  public:
    explicit DirectoryChangesSource(std::vector<std::string> tops)
        : tops_(std::move(tops)), watches_(tops_.size()) {
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (stopEvent == nullptr) {
            throw PageError("Cannot watch the folders: " + WindowsReason(GetLastError()));
        }
        SetConsoleCtrlHandler(&OnConsoleStop, TRUE);
    }

    ~DirectoryChangesSource() override {
        for (std::size_t top = 0; top < watches_.size(); ++top) Close(top);
        SetConsoleCtrlHandler(&OnConsoleStop, FALSE);
        CloseHandle(stopEvent);
        stopEvent = nullptr;
    }

    WatchAdded Add(const WatchedPath& folder) override {
        WatchAdded added;
        const auto handle = OpenWatchedFolder(tops_.at(folder.top), folder.below);
        if (!handle) return NotOpened(errno);
        if (folder.below.empty()) {
            Top& top = watches_.at(folder.top);
            top.root = handle->Extended();
            top.folder = Sys().createFile(
                handle->Extended().c_str(), FILE_LIST_DIRECTORY,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
            if (top.folder == INVALID_HANDLE_VALUE) {
                added.reason = WindowsReason(GetLastError());
                return added;
            }
            top.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (top.overlapped.hEvent == nullptr || !Start(top)) {
                added.reason = WindowsReason(GetLastError());
                Close(folder.top);
                return added;
            }
        }
        // The folder's events are those whose path leads through it.
        std::wstring relative;
        for (const std::string& name : folder.below) {
            std::wstring wide;
            WideFromWtf8(name, wide);
            relative += (relative.empty() ? L"" : L"\\") + wide;
        }
        added.outcome = WatchAdded::Outcome::kWatched;
        added.watch = next_++;
        ids_[{folder.top, relative}] = added.watch;
        paths_[added.watch] = {folder.top, relative};
        return added;
    }

    void Remove(int watch) override {
        const auto it = paths_.find(watch);
        if (it == paths_.end()) return;
        if (it->second.second.empty()) Close(it->second.first);
        ids_.erase(it->second);
        paths_.erase(it);
    }

    bool Wait(std::optional<WatchClock::time_point> deadline,
              std::vector<WatchEvent>& events) override {
        std::vector<HANDLE> handles{stopEvent};
        std::vector<std::size_t> tops;
        for (std::size_t top = 0; top < watches_.size(); ++top) {
            if (watches_[top].folder == INVALID_HANDLE_VALUE) continue;
            handles.push_back(watches_[top].overlapped.hEvent);
            tops.push_back(top);
        }
        DWORD timeout = INFINITE;  // idle: no timer wakes the process
        if (deadline) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - WatchClock::now());
            timeout = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
        }
        const DWORD ready = WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                                   handles.data(), FALSE, timeout);
        if (ready == WAIT_OBJECT_0) return false;
        if (ready == WAIT_TIMEOUT) return true;
        if (ready < WAIT_OBJECT_0 + 1 || ready >= WAIT_OBJECT_0 + handles.size()) {
            throw PageError("Cannot watch the folders: " + WindowsReason(GetLastError()));
        }
        const std::size_t top = tops[ready - WAIT_OBJECT_0 - 1];
        Top& watch = watches_[top];
        DWORD size = 0;
        const bool read = GetOverlappedResult(watch.folder, &watch.overlapped, &size, FALSE);
        ResetEvent(watch.overlapped.hEvent);
        if (!read || size == 0) {
            events.push_back(WatchEvent{WatchEvent::Kind::kOverflow, -1, {}});
        } else {
            Parse(top, size, events);
        }
        if (!Start(watch)) {
            // The top folder went: its watch ends.
            if (const auto id = ids_.find({top, L""}); id != ids_.end()) {
                events.push_back(WatchEvent{WatchEvent::Kind::kGone, id->second, {}});
            }
            Close(top);
        }
        return true;
    }

    void Updating(bool now) override { updating.store(now); }

  private:
    struct Top {
        HANDLE folder = INVALID_HANDLE_VALUE;
        std::wstring root;  // its "\\?\" path
        OVERLAPPED overlapped = {};
        std::vector<DWORD> buffer = std::vector<DWORD>(16 * 1024);  // 64 KiB, DWORD aligned
    };

    bool Start(Top& top) {
        return ReadDirectoryChangesW(top.folder, top.buffer.data(),
                                     static_cast<DWORD>(top.buffer.size() * sizeof(DWORD)), TRUE,
                                     kFilter, nullptr, &top.overlapped, nullptr) != 0;
    }

    void Close(std::size_t top) {
        Top& watch = watches_.at(top);
        if (watch.folder != INVALID_HANDLE_VALUE) {
            CancelIoEx(watch.folder, &watch.overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(watch.folder, &watch.overlapped, &ignored, TRUE);
            CloseHandle(watch.folder);
            watch.folder = INVALID_HANDLE_VALUE;
        }
        if (watch.overlapped.hEvent != nullptr) CloseHandle(watch.overlapped.hEvent);
        watch.overlapped = {};
    }

    // Each record names a path below the top: its folder must be watched (so nothing inside a
    // link, a hidden or a thumbnail folder counts), and its last name is the entry.
    void Parse(std::size_t top, DWORD size, std::vector<WatchEvent>& events) {
        using Kind = WatchEvent::Kind;
        const auto* bytes = reinterpret_cast<const unsigned char*>(watches_[top].buffer.data());
        for (DWORD at = 0; at < size;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + at);
            const std::wstring path(record->FileName, record->FileNameLength / sizeof(WCHAR));
            const std::size_t slash = path.find_last_of(L"\\/");
            const std::wstring folder = slash == std::wstring::npos ? L"" : path.substr(0, slash);
            const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
            if (const auto id = ids_.find({top, folder}); id != ids_.end()) {
                WatchEvent event{Kind::kChanged, id->second, Wtf8FromWide(name)};
                const DWORD action = record->Action;
                if (action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME) {
                    const DWORD attributes =
                        Sys().getFileAttributes((watches_[top].root + L"\\" + path).c_str());
                    if (attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                        event.kind = Kind::kFolderAdded;
                    }
                } else if (action == FILE_ACTION_REMOVED ||
                           action == FILE_ACTION_RENAMED_OLD_NAME) {
                    if (ids_.contains({top, path})) event.kind = Kind::kFolderRemoved;
                } else if (action == FILE_ACTION_MODIFIED && ids_.contains({top, path})) {
                    event.name.clear();  // a watched subfolder's own times: nothing to do
                }
                if (!event.name.empty()) events.push_back(std::move(event));
            }
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
    }

    std::vector<std::string> tops_;
    std::vector<Top> watches_;
    std::map<std::pair<std::size_t, std::wstring>, int> ids_;
    std::map<int, std::pair<std::size_t, std::wstring>> paths_;
    int next_ = 1;
};

}  // namespace

std::unique_ptr<WatchSource> SystemWatchSource(const std::vector<std::string>& tops) {
    return std::make_unique<DirectoryChangesSource>(tops);
}

}  // namespace raravoz
