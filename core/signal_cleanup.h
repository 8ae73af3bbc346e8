// Removes temporary files when a signal (or a console event on Windows) ends the process.
#pragma once

#include <cstddef>
#include <filesystem>

#include "core/folder_handle.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace raravoz {

// While one of these lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE (Ctrl-C, Ctrl-Break, a closed
// console, log-off and shut-down on Windows) remove the temporary file it watches, and then the
// signal goes on to what was set before, by default ending the process as the signal would.
// A signal that was ignored stays ignored. The handlers are installed while any file is
// watched and the earlier ones put back when the last watch ends; several threads may watch
// files at once.
class TemporaryFileWatch {
  public:
    // Temporary names longer than this are never watched; callers keep theirs shorter.
    static constexpr std::size_t kMaxName = 255;
    // Files watched at once, at most: a further watch waits until one ends. A tree of folders
    // keeps a batch of pages written and not yet renamed.
    static constexpr std::size_t kMaxWatched = 4096;

    TemporaryFileWatch(const FolderHandle& folder, const std::filesystem::path& name);
    ~TemporaryFileWatch();
    TemporaryFileWatch(const TemporaryFileWatch&) = delete;
    TemporaryFileWatch& operator=(const TemporaryFileWatch&) = delete;

    // Call around the creation of the file: signals wait from BeginCreate to EndCreate, so the
    // file is never there unwatched. created tells whether the file now exists.
    void BeginCreate();
    void EndCreate(bool created);

  private:
    std::size_t slot_ = 0;
    bool holding_ = false;
#ifndef _WIN32
    int folder_ = -1;
    sigset_t earlierMask_;
#endif
};

}  // namespace raravoz
