// The watch's events on Linux: one inotify watch for each folder, and SIGINT and SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>

#include "core/folder_watch.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"

#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace raravoz {

namespace {

// The signals that end the watch: a wait is woken through a pipe, and during an update the
// process ends at once, after the writer's own handler removed its temporary files (it runs
// first, and hands the signal on to this one).
std::atomic<int> wakeFile{-1};
std::atomic<bool> updating{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
    if (updating.load()) _exit(0);
    const int saved = errno;
    const char byte = 1;
    if (const int file = wakeFile.load(); file >= 0) (void)!write(file, &byte, 1);
    errno = saved;
}

constexpr std::array<int, 2> kStopSignals = {SIGINT, SIGTERM};

#ifdef __linux__
constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

class InotifySource final : public WatchSource {
  public:
    explicit InotifySource(std::vector<std::string> tops) : tops_(std::move(tops)) {
        inotify_ = Sys().inotifyInit(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0) {
            throw PageError("Cannot watch the folders: " + ErrnoReason(errno));
        }
        if (pipe2(wake_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
            const int error = errno;
            Sys().close(inotify_);
            throw PageError("Cannot watch the folders: " + ErrnoReason(error));
        }
        wakeFile.store(wake_[1]);
        struct sigaction action = {};
        action.sa_handler = &OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            installed_[i] = false;
            if (sigaction(kStopSignals[i], nullptr, &previous_[i]) != 0) continue;
            // A signal ignored when the program started (nohup, a background job) stays so.
            if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN) {
                continue;
            }
            installed_[i] = sigaction(kStopSignals[i], &action, nullptr) == 0;
        }
    }

    ~InotifySource() override {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
            if (installed_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
        }
        wakeFile.store(-1);
        Sys().close(wake_[0]);
        Sys().close(wake_[1]);
        Sys().close(inotify_);
    }

    WatchAdded Add(const WatchedPath& folder) override {
        WatchAdded added;
        const auto handle = OpenWatchedFolder(tops_.at(folder.top), folder.below);
        if (!handle) return NotOpened(errno);
        // The folder as opened, never through a link; without /proc its path, whose last
        // name is not followed either.
        const std::string opened = "/proc/self/fd/" + std::to_string(handle->Descriptor());
        int watch = Sys().inotifyAddWatch(inotify_, opened.c_str(), kMask);
        if (watch < 0 && errno == ENOENT) {
            watch = Sys().inotifyAddWatch(inotify_, handle->Path().c_str(), kMask | IN_DONT_FOLLOW);
        }
        if (watch >= 0) {
            added.outcome = WatchAdded::Outcome::kWatched;
            added.watch = watch;
        } else if (errno == ENOSPC) {
            added.outcome = WatchAdded::Outcome::kLimit;
        } else if (errno == ENOENT || errno == ENOTDIR) {
            added.outcome = WatchAdded::Outcome::kNotEntered;
        } else {
            added.reason = ErrnoReason(errno);
        }
        return added;
    }

    void Remove(int watch) override { Sys().inotifyRemoveWatch(inotify_, watch); }

    bool Wait(std::optional<WatchClock::time_point> deadline,
              std::vector<WatchEvent>& events) override {
        while (true) {
            int timeout = -1;  // idle: no timer wakes the process
            if (deadline) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(*deadline - WatchClock::now());
                timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
            }
            std::array<pollfd, 2> files = {pollfd{inotify_, POLLIN, 0},
                                           pollfd{wake_[0], POLLIN, 0}};
            const int ready = Sys().poll(files.data(), files.size(), timeout);
            if (ready < 0) {
                if (errno == EINTR) continue;
                throw PageError("Cannot watch the folders: " + ErrnoReason(errno));
            }
            if (files[1].revents != 0) return false;
            if (ready == 0) return true;
            Read(events);
            return true;
        }
    }

    void Updating(bool now) override { updating.store(now); }

    std::optional<std::uint64_t> WatchLimit() const override {
        std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
        std::uint64_t limit = 0;
        if (file >> limit) return limit;
        return std::nullopt;
    }
    std::string LimitSetting() const override { return "fs.inotify.max_user_watches"; }

  private:
    // One buffer of events at most, so what a wait holds stays bounded however many come.
    void Read(std::vector<WatchEvent>& events) {
        alignas(inotify_event) char buffer[64 * 1024];
        const ssize_t size = Sys().read(inotify_, buffer, sizeof buffer);
        if (size <= 0) return;
        using Kind = WatchEvent::Kind;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= size;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            WatchEvent out;
            out.watch = event.wd;
            if (event.len > 0) out.name.assign(name, strnlen(name, event.len));
            const std::uint32_t mask = event.mask;
            if ((mask & IN_Q_OVERFLOW) != 0) {
                out.kind = Kind::kOverflow;
            } else if ((mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                out.kind = Kind::kGone;
            } else if ((mask & IN_ISDIR) != 0) {
                if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    out.kind = Kind::kFolderAdded;
                } else if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                    out.kind = Kind::kFolderRemoved;
                } else {
                    continue;  // a subfolder's own attributes
                }
            } else if ((mask & IN_MODIFY) != 0) {
                out.kind = Kind::kWritten;
            } else if ((mask & IN_CLOSE_WRITE) != 0) {
                out.kind = Kind::kClosed;
            } else if (!out.name.empty()) {
                out.kind = Kind::kChanged;
            } else {
                continue;  // the folder's own attributes
            }
            events.push_back(std::move(out));
        }
    }

    std::vector<std::string> tops_;
    int inotify_ = -1;
    std::array<int, 2> wake_ = {-1, -1};
    std::array<struct sigaction, kStopSignals.size()> previous_{};
    std::array<bool, kStopSignals.size()> installed_{};
};
#endif

}  // namespace

std::unique_ptr<WatchSource> SystemWatchSource(const std::vector<std::string>& tops) {
#ifdef __linux__
    return std::make_unique<InotifySource>(tops);
#else
    (void)tops;
    (void)&OnStopSignal;
    throw PageError("Cannot watch the folders: " + ErrnoReason(ENOSYS));
#endif
}

}  // namespace raravoz
