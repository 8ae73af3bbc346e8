// raravoz-index --watch: after the first run, keeps the pages of the folders current.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/thumbnail_step.h"
#include "core/folder_tree.h"
#include "core/page_options.h"
#include "core/worker_pool.h"

namespace raravoz {

struct WatchCommand {
    std::vector<std::string> folders;  // as the command line named them
    // Makes a folder named absolute, as the run does; throws when it cannot.
    std::function<std::string(const std::string&)> absolute;
    PageOptions options;
    ThumbnailSettings thumbnails;
    bool recursive = false;
    bool verbose = false;
    WorkerPool* pool = nullptr;  // required
    // With recursive: the outcome of every folder the first run's walks settled, by its text
    // (FolderText), so the watch's first update need not walk the whole tree again.
    std::map<std::string, SubfolderOutcome> outcomes = {};
};

// Watches the folders (with recursive their trees) and writes their pages again as they
// change, until SIGINT or SIGTERM. On a terminal standard error shows one line of what was
// done last; with verbose one line per page goes to out; failures are lines on err and the
// watch goes on. Returns the exit status: 0 when a signal ended the watch, 1 when the watch
// could not start or every folder went.
int WatchFolders(const WatchCommand& command, std::ostream& out, std::ostream& err);

}  // namespace raravoz
