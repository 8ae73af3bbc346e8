// raravoz-index's pages: each folder named, or the tree below it, and the lines that say how
// each went.
#include "cli/index_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "cli/option_values.h"
#include "cli/thumbnail_step.h"
#include "cli/watch_command.h"
#include "core/folder_tree.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/worker_pool.h"

namespace raravoz {

namespace {

// The words of the message when folder does not exist and is a number that came right after
// a -t standing alone: the user most likely meant it as the thumbnail size.
std::string ThumbnailSizeHint(const CommandLineWords& words, const std::string& folder,
                              const std::string& absolute) {
    if (folder.empty() || folder.find_first_not_of("0123456789") != std::string::npos ||
        std::find(words.afterOptionalArgument.begin(), words.afterOptionalArgument.end(), folder) ==
            words.afterOptionalArgument.end()) {
        return {};
    }
    std::error_code error;
    if (std::filesystem::symlink_status(PathFromText(absolute), error).type() !=
        std::filesystem::file_type::not_found) {
        return {};
    }
    return " (to set the thumbnail size, write -t" + folder + " or --thumbnails=" + folder + ")";
}

// One run over the folders named: the pool and the thumbnail step they share, and the exit
// status their outcomes add up to.
class IndexRun {
  public:
    IndexRun(const IndexSettings& settings, const CommandLineWords& words,
             const PageMaker& makePage, std::ostream& out, std::ostream& err, CheckedOutput& output)
        : settings_(settings),
          words_(words),
          makePage_(makePage),
          out_(out),
          err_(err),
          output_(output),
          pool_(settings.thumbnails.jobs),
          progress_(ProgressTerminal(err)),
          step_(settings.thumbnails, progress_, &pool_, [this](const std::string& message) {
              // In a tree the progress line may be showing: the message goes below it.
              SayAtOnce((treeLine_ ? "\n" : "") + std::string(kMessagePrefix) + message);
          }) {
        listing_.Pool(&pool_);  // also reads the pictures' captions and dates
    }

    int Run() {
        for (const std::string& folder : settings_.folders) {
            WriteFolder(folder);
            for (const std::string& message : step_.TakeMessages()) Fail(message);
        }
        // Only the program itself watches: a stand-in page writer is run once.
        if (settings_.watch && !makePage_) {
            return WatchFolders(
                WatchCommand{settings_.folders, &AbsolutePath, settings_.page, settings_.thumbnails,
                             settings_.recursive, settings_.verbose, &pool_, std::move(outcomes_)},
                out_, err_);
        }
        return status_;
    }

  private:
    // The page of one folder named, or with -r the pages of its tree; a failure is reported
    // with the folder's name.
    void WriteFolder(const std::string& folder) {
        std::string absolute;
        try {
            if (folder.empty()) throw PageError("A folder name is empty.");
            absolute = AbsolutePath(folder);
            // A stand-in for the page writer (tests, the fuzz target) is handed each folder as
            // it is, -r or not: only the program itself walks a tree and writes its pages.
            if (settings_.recursive && !makePage_) {
                WriteTree(absolute);
                return;
            }
            const PageResult result =
                makePage_ ? makePage_(absolute, settings_.page, listing_)
                          : MakePageWithCells(absolute, settings_.page, listing_,
                                              step_.Source(settings_.page), step_.Skip());
            if (settings_.verbose) {
                PageLine(result.page, result.pictures, step_.CountsText(), result.unchanged);
            }
        } catch (const PageError& e) {
            Fail(e.what() + ThumbnailSizeHint(words_, folder, absolute));
        } catch (const std::exception& e) {
            // Whatever the cause, the message names the folder (as typed, when even making it
            // absolute failed).
            Fail("Cannot write the page into " + QuotedName(absolute.empty() ? folder : absolute) +
                 ": " + FailureReason(e));
        }
    }

    // The pages of the tree below folder, each reported as it is done, with the count of
    // folders (and thumbnails) on the progress line of a terminal.
    void WriteTree(const std::string& folder) {
        std::optional<ProgressLine> line;
        if (progress_ != nullptr) line.emplace(*progress_, std::chrono::seconds(1));
        treeLine_ = line.has_value();
        ThumbnailCount count;
        TreeSettings tree;
        tree.pool = &pool_;
        tree.cells = step_.TreeSource(settings_.page, count);
        tree.skip = step_.Skip();
        tree.tidy = step_.Tidy();
        step_.CommitHooks(tree);
        // The watch that follows starts from what this walk settled.
        if (settings_.watch) {
            tree.settled = [&](const std::string& done, const SubfolderOutcome& outcome) {
                outcomes_[done] = outcome;
            };
        }
        tree.report = [&](const TreeFolder& done) {
            if (line) line->Clear();
            const ThumbnailStep::FolderNotes notes = step_.TakeFolderNotes(done.folder);
            // A folder that failed makes the tree's run fail: MakeTreePages returns false.
            if (!done.error.empty()) {
                Say(done.error);
            } else if (settings_.verbose) {
                PageLine(done.page, done.pictures, notes.counts, done.unchanged);
            }
            for (const std::string& message : notes.messages) Fail(message);
        };
        if (line) {
            tree.progress = [&](std::size_t done, std::size_t found) {
                std::string counts =
                    "folders " + std::to_string(done) + " of " + std::to_string(found);
                if (settings_.thumbnails.thumbnails) {
                    counts += ", thumbnails " + std::to_string(count.done.load()) + " of " +
                              std::to_string(count.total.load());
                }
                line->ShowLine(counts);
            };
        }
        const bool written = MakeTreePages(folder, settings_.page, tree);
        if (line) line->Clear();
        treeLine_ = false;
        if (!written) status_ = 1;
    }

    // One line for each page: its path, its pictures and its thumbnails, and "unchanged" for a
    // page left as it was.
    void PageLine(const std::filesystem::path& page, std::size_t pictures,
                  const std::string& counts, bool unchanged) {
        out_ << QuotedName(TextFromPath(page)) << ": " << pictures
             << (pictures == 1 ? " picture" : " pictures") << counts
             << (unchanged ? ", unchanged" : "") << '\n';
        if (!output_.Flush(err_)) status_ = 1;
    }

    void Say(const std::string& message) { SayAtOnce(kMessagePrefix + message); }
    // One line in one write; a tree's folders say they wait from their own threads.
    void SayAtOnce(const std::string& line) {
        const std::lock_guard<std::mutex> lock(sayMutex_);
        err_ << line + '\n' << std::flush;
    }

    void Fail(const std::string& message) {
        Say(message);
        status_ = 1;
    }

    const IndexSettings& settings_;
    const CommandLineWords& words_;
    const PageMaker& makePage_;
    std::ostream& out_;
    std::ostream& err_;
    CheckedOutput& output_;
    ImageListing listing_;
    WorkerPool pool_;
    std::ostream* progress_;
    ThumbnailStep step_;
    std::mutex sayMutex_;
    std::atomic<bool> treeLine_{false};  // a tree's progress line may be showing
    int status_ = 0;
    std::map<std::string, SubfolderOutcome> outcomes_;  // of the trees written, for a watch
};

}  // namespace

int WriteIndexPages(const IndexSettings& settings, const CommandLineWords& words,
                    const PageMaker& makePage, std::ostream& out, std::ostream& err,
                    CheckedOutput& output) {
    return IndexRun(settings, words, makePage, out, err, output).Run();
}

}  // namespace raravoz
