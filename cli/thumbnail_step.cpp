// The thumbnail step of raravoz-index over the thumbnails module, and the progress line.
#include "cli/thumbnail_step.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

#include "cli/option_values.h"
#include "core/atomic_file.h"
#include "core/path_text.h"
#include "core/photo_page.h"
#include "core/quoted_name.h"
#include "thumbnails/thumbnail_names.h"

#ifdef RARAVOZ_HAVE_THUMBNAILS
#include <unistd.h>

#include "thumbnails/file_batches.h"
#include "thumbnails/folder_thumbnails.h"
#include "thumbnails/page_cells.h"
#endif

namespace raravoz {

ThumbnailSettings ThumbnailOptions(bool thumbnails, const std::string& size, bool lazy,
                                   bool jobsGiven, const std::string& jobs, bool sizeGiven) {
    ThumbnailSettings settings;
    settings.thumbnails = thumbnails;
    settings.lazy = lazy;
    // Tested before the size is parsed, so a build without thumbnails says so even when SIZE is
    // wrong too.
    if (thumbnails && !ThumbnailsAvailable()) {
        throw CLI::ValidationError("Thumbnails are not available in this build of raravoz-index");
    }
    if (thumbnails) {  // a -t standing alone was given its default, so the size is never empty
        settings.size = NumberOption(size, "The thumbnail size", 16, 2048);
    }
    // Without -j, jobs stays 0, which means every core; a typed 0 is refused, as the least allowed
    // is 1. The number is checked even when no thumbnails are asked for.
    if (jobsGiven) {
        settings.jobs =
            static_cast<unsigned>(NumberOption(jobs, "The number of jobs", 1, INT16_MAX));
    }
    // Either -t or a given size satisfies --lazy; the message names --thumbnails only in a build
    // that has them.
    if (lazy && !thumbnails && !sizeGiven) {
        throw CLI::ValidationError(
            std::string(ThumbnailsAvailable() ? "--lazy needs --thumbnails or --size"
                                              : "--lazy needs --size") +
            ": a picture of unknown size makes the browser lay out the whole page again when it "
            "loads");
    }
    return settings;
}

// start_ is read from clock_, the member, because the parameter has been moved from by then; this
// relies on clock_ being declared before start_.
ProgressLine::ProgressLine(std::ostream& terminal, std::chrono::milliseconds delay, Clock clock)
    : terminal_(terminal), delay_(delay), clock_(std::move(clock)), start_(clock_()) {}

void ProgressLine::Show(std::size_t done, std::size_t total) {
    ShowLine("thumbnails " + std::to_string(done) + " of " + std::to_string(total));
}

void ProgressLine::ShowLine(const std::string& counts) {
    // Until the delay has passed nothing is written and shown_ is unchanged, so after short work
    // Clear writes nothing either.
    if (clock_() - start_ < delay_) return;
    const std::string line = "raravoz-index: " + counts;
    std::string text = "\r" + line;
    // The carriage return only moves back to the start, so blanks must cover a longer earlier
    // line: after 40 characters, a line of 37 gets 3 blanks. shown_ then stays 40, the widest so
    // far, which is what Clear has to wipe.
    if (line.size() < shown_) text += std::string(shown_ - line.size(), ' ');
    terminal_ << text << std::flush;
    shown_ = std::max(shown_, line.size());
}

void ProgressLine::Clear() {
    if (shown_ == 0) return;
    terminal_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
    shown_ = 0;
}

ThumbnailStep::ThumbnailStep(ThumbnailSettings settings, std::ostream* progress, WorkerPool* pool,
                             std::function<void(const std::string&)> say)
    : settings_(settings), progress_(progress), pool_(pool), say_(std::move(say)) {}

std::vector<std::string> ThumbnailStep::TakeMessages() {
    return std::exchange(messages_, {});
}

std::string ThumbnailStep::CountsText() const {
    return counts_;
}

SkipRule ThumbnailStep::Skip() const {
    return thumbnails::ThumbnailFolders();
}

ThumbnailStep::FolderNotes ThumbnailStep::TakeFolderNotes(const std::string& folderText) {
    std::lock_guard<std::mutex> lock(notesMutex_);
    const auto found = notes_.find(folderText);
    if (found == notes_.end()) return {};
    FolderNotes notes = std::move(found->second);
    notes_.erase(found);
    return notes;
}

#ifdef RARAVOZ_HAVE_THUMBNAILS

bool ThumbnailsAvailable() {
    return true;
}

// The address is compared because isatty asks about the process's standard error: another stream,
// such as a string stream, gets no progress even when that is a terminal.
std::ostream* ProgressTerminal(std::ostream& err) {
    return &err == &std::cerr && ::isatty(STDERR_FILENO) != 0 ? &err : nullptr;
}

namespace {

// What a run says when it waits for another to finish with folder's thumbnails.
std::string WaitingMessage(const FolderHandle& folder) {
    return "waiting for another run to finish with " +
           TerminalSafe(QuotedName(TextFromPath(folder.Path() / thumbnails::kThumbnailFolder)));
}

// Where one folder's thumbnails report: progress of done of total, the wait for another run.
struct ThumbnailHooks {
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<void()> waiting;
};

// The cells of one folder's page: its thumbnails, their messages and counts.
struct FolderCells {
    CellExtras extras;
    ThumbnailStep::FolderNotes notes;
};

FolderCells MakeCells(const ThumbnailSettings& settings, WorkerPool* pool,
                      const std::string& patterns, const std::string& folderText,
                      const FolderHandle& folder, const ImageListing& listing,
                      const ThumbnailHooks& hooks, bool details,
                      thumbnails::FolderCommits* commits = nullptr) {
    FolderCells cells;
    if (!settings.thumbnails) {
        cells.extras.lazy = settings.lazy;
        return cells;
    }
    thumbnails::PageCellOptions options;
    options.size = settings.size;
    options.lazy = settings.lazy;
    options.jobs = settings.jobs;
    options.pool = pool;
    options.patterns = patterns;
    options.progress = hooks.progress;
    options.waiting = hooks.waiting;
    options.commits = commits;
    options.details = details;
    thumbnails::PageCells made = thumbnails::MakePageCells(folderText, folder, listing, options);
    cells.extras = std::move(made.extras);
    cells.notes.messages = std::move(made.messages);
    cells.notes.counts = std::move(made.counts);
    return cells;
}

}  // namespace

CellSource ThumbnailStep::Source(const PageOptions& options) {
    counts_.clear();
    if (!settings_.thumbnails && !settings_.lazy) return {};
    return [this, patterns = options.sFilePattern, details = ReadsPictureDetails(options)](
               const std::string& folderText, const FolderHandle& folder,
               const ImageListing& listing) {
        std::optional<ProgressLine> line;
        ThumbnailHooks hooks;
        if (progress_ != nullptr) {
            line.emplace(*progress_, std::chrono::seconds(1));
            hooks.progress = [&](std::size_t done, std::size_t total) { line->Show(done, total); };
        }
        if (say_) {
            hooks.waiting = [&] { say_(WaitingMessage(folder)); };
        } else if (progress_ != nullptr) {
            hooks.waiting = [&] {
                *progress_ << "raravoz-index: " << WaitingMessage(folder) << std::endl;
            };
        }
        FolderCells cells =
            MakeCells(settings_, pool_, patterns, folderText, folder, listing, hooks, details);
        if (line) line->Clear();
        for (std::string& message : cells.notes.messages) messages_.push_back(std::move(message));
        counts_ = std::move(cells.notes.counts);
        return std::move(cells.extras);
    };
}

CellSource ThumbnailStep::TreeSource(const PageOptions& options, ThumbnailCount& count) {
    if (!settings_.thumbnails && !settings_.lazy) return {};
    commits_.reset();
    if (settings_.thumbnails && pool_ != nullptr) {
        commits_ = std::make_shared<thumbnails::FolderCommits>(*pool_);
    }
    return [this, &count, commits = commits_, patterns = options.sFilePattern,
            details = ReadsPictureDetails(options)](const std::string& folderText,
                                                    const FolderHandle& folder,
                                                    const ImageListing& listing) {
        // The folder's own figures, added to the tree's as they grow.
        std::size_t done = 0, total = 0;
        ThumbnailHooks hooks;
        hooks.progress = [&](std::size_t nowDone, std::size_t nowTotal) {
            if (nowTotal > total) count.total += nowTotal - total;
            if (nowDone > done) count.done += nowDone - done;
            done = std::max(done, nowDone);
            total = std::max(total, nowTotal);
        };
        if (say_) hooks.waiting = [&] { say_(WaitingMessage(folder)); };
        // A folder whose thumbnails failed to be put in place with others makes them again on
        // its own, and says what failed then.
        const bool again = commits && commits->TakeFailed(folderText);
        FolderCells cells = MakeCells(settings_, pool_, patterns, folderText, folder, listing,
                                      hooks, details, again ? nullptr : commits.get());
        {
            std::lock_guard<std::mutex> lock(notesMutex_);
            if (again) {
                notes_.insert_or_assign(folderText, std::move(cells.notes));
            } else {
                notes_.try_emplace(folderText, std::move(cells.notes));
            }
        }
        return std::move(cells.extras);
    };
}

std::function<void(const FolderHandle&, const ImageListing&)> ThumbnailStep::Tidy() const {
    return [](const FolderHandle& folder, const ImageListing& listing) {
        if (listing.ListCount() == 0)
            thumbnails::RemoveStaleThumbnailTemporaries(folder, listing.Subfolders());
    };
}

void ThumbnailStep::CommitHooks(TreeSettings& tree) {
    if (!commits_) return;
    tree.beforeCommit = [commits = commits_] { commits->Flush(); };
    tree.cellsFailed = [commits = commits_](const std::string& folderText) {
        return commits->Failed(folderText);
    };
}

#else

bool ThumbnailsAvailable() {
    return false;
}

// Without thumbnails of its own a run still tidies the temporaries another build's killed run
// left in a thumbnail folder, opened never through a link.
std::function<void(const FolderHandle&, const ImageListing&)> ThumbnailStep::Tidy() const {
    return [](const FolderHandle& folder, const ImageListing& listing) {
        const std::vector<std::string>& subfolders = listing.Subfolders();
        if (listing.ListCount() != 0 || std::find(subfolders.begin(), subfolders.end(),
                                                  thumbnails::kThumbnailFolder) == subfolders.end())
            return;
        if (const auto thumbs =
                FolderHandle::OpenSubfolder(folder, PathFromText(thumbnails::kThumbnailFolder)))
            RemoveStaleTemporaries(*thumbs);
    };
}

std::ostream* ProgressTerminal(std::ostream&) {
    return nullptr;
}

CellSource ThumbnailStep::Source(const PageOptions&) {
    counts_.clear();
    if (!settings_.lazy) return {};
    return [](const std::string&, const FolderHandle&, const ImageListing&) {
        CellExtras extras;
        extras.lazy = true;
        return extras;
    };
}

CellSource ThumbnailStep::TreeSource(const PageOptions& options, ThumbnailCount&) {
    return Source(options);
}

void ThumbnailStep::CommitHooks(TreeSettings&) {}

#endif

}  // namespace raravoz
