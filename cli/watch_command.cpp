// raravoz-index --watch: the folders' events turned into their pages written again.
#include "cli/watch_command.h"

#include <map>
#include <optional>
#include <set>

#include "cli/index_command.h"
#include "core/folder_tree.h"
#include "core/folder_watch.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/page_writer.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "thumbnails/thumbnail_names.h"

#ifdef _WIN32
#include <cstring>
#endif

namespace raravoz {

namespace {

std::size_t PictureCount(const std::string& folderText, const PageOptions& options);

// Writes the pages again and says what was done.
class WatchUpdates {
  public:
    WatchUpdates(const WatchCommand& command, std::vector<std::string> tops, std::ostream& out,
                 std::ostream& err)
        : command_(command),
          tops_(std::move(tops)),
          out_(out),
          err_(err),
          terminal_(ProgressTerminal(err)),
          step_(command.thumbnails, nullptr, command.pool),
          outcomes_(command.outcomes) {
        if (terminal_ != nullptr) line_.emplace(*terminal_, std::chrono::milliseconds(0));
    }

    // The folder's text as the run writes it: with a separator after every name.
    std::string FolderTextOf(const WatchedPath& folder) const {
        std::string text = FolderText(tops_.at(folder.top));
        for (const std::string& name : folder.below) text += name + kFolderSeparator;
        return text;
    }

    // The pictures of a folder when the watch starts, for the counts of what changed (listed
    // only then); a folder met later had none before.
    void Count(const WatchedPath& folder) {
        if (started_) return;
        const std::string text = FolderTextOf(folder);
        pictures_[text + command_.options.sPageFileName] = PictureCount(text, command_.options);
    }
    void Started() { started_ = true; }

    // The pages made again for the changed folders: each one's and its parents' up to the top,
    // whose links and covers may change. Without -r only the tops are watched, so that is the
    // top's page; with -r the tree is walked from the top through the changed folders and their
    // parents only, every other subfolder shown as the last walk left it.
    void Update(const std::vector<WatchedPath>& changed) {
        std::set<std::size_t> tops;
        std::set<std::string> touched;
        for (const WatchedPath& folder : changed) {
            tops.insert(folder.top);
            std::string text = FolderText(tops_.at(folder.top));
            touched.insert(text);
            for (const std::string& name : folder.below)
                touched.insert(text += name + kFolderSeparator);
        }
        std::map<std::string, std::size_t> before;
        for (const WatchedPath& folder : changed) {
            const std::string page = FolderTextOf(folder) + command_.options.sPageFileName;
            const auto known = pictures_.find(page);
            before[page] = known != pictures_.end() ? known->second : 0;
        }
        written_.clear();
        for (const std::size_t top : tops) {
            if (command_.recursive) {
                UpdateTree(tops_.at(top), touched);
            } else {
                UpdatePage(tops_.at(top));
            }
        }
        ShowDone(changed, before);
    }

    void Message(const std::string& text) {
        if (line_) line_->Clear();
        err_ << kMessagePrefix << text << '\n' << std::flush;
    }

  private:
    void Written(const std::filesystem::path& page, std::size_t pictures, const std::string& counts,
                 bool unchanged) {
        const std::string text = TextFromPath(page);
        pictures_[text] = pictures;
        written_[text] = !unchanged;
        if (!command_.verbose) return;
        if (line_) line_->Clear();
        out_ << QuotedName(text) << ": " << pictures << (pictures == 1 ? " picture" : " pictures")
             << counts << (unchanged ? ", unchanged" : "") << '\n'
             << std::flush;
    }

    void UpdateTree(const std::string& top, const std::set<std::string>& touched) {
        ThumbnailCount count;
        TreeSettings tree;
        tree.pool = command_.pool;
        tree.cells = step_.TreeSource(command_.options, count);
        tree.skip = step_.Skip();
        tree.tidy = step_.Tidy();
        step_.CommitHooks(tree);
        // The folders this walk looked at: those entered, and those shown as they were.
        std::set<std::string> looked;
        std::vector<std::string> entered;
        tree.known = [&](const std::string& folder) -> std::optional<SubfolderOutcome> {
            looked.insert(folder);
            if (touched.contains(folder)) return std::nullopt;
            const auto known = outcomes_.find(folder);
            if (known == outcomes_.end()) return std::nullopt;
            return known->second;
        };
        tree.settled = [&](const std::string& folder, const SubfolderOutcome& outcome) {
            looked.insert(folder);
            entered.push_back(folder);
            outcomes_[folder] = outcome;
        };
        tree.report = [&](const TreeFolder& done) {
            const ThumbnailStep::FolderNotes notes = step_.TakeFolderNotes(done.folder);
            if (!done.error.empty()) {
                Message(done.error);
            } else {
                Written(done.page, done.pictures, notes.counts, done.unchanged);
            }
            for (const std::string& message : notes.messages) Message(message);
        };
        try {
            MakeTreePages(top, command_.options, tree);
        } catch (const std::exception& e) {
            Failed(top, e);
        }
        Forget(entered, looked);
    }

    // Forgets the outcomes of the folders no longer below the folders entered (removed or
    // renamed since), so what the watch keeps is bounded by the tree, not by its changes.
    void Forget(const std::vector<std::string>& entered, const std::set<std::string>& looked) {
        for (const std::string& folder : entered) {
            for (auto it = outcomes_.upper_bound(folder);
                 it != outcomes_.end() && it->first.starts_with(folder);) {
                const std::size_t end = it->first.find(kFolderSeparator, folder.size());
                if (end != std::string::npos && looked.contains(it->first.substr(0, end + 1))) {
                    ++it;
                } else {
                    it = outcomes_.erase(it);
                }
            }
        }
    }

    void UpdatePage(const std::string& top) {
        try {
            const PageResult result = MakePageWithCells(
                top, command_.options, listing_, step_.Source(command_.options), step_.Skip());
            Written(result.page, result.pictures, step_.CountsText(), result.unchanged);
        } catch (const std::exception& e) {
            Failed(top, e);
        }
        for (const std::string& message : step_.TakeMessages()) Message(message);
    }

    void Failed(const std::string& top, const std::exception& e) {
        if (dynamic_cast<const PageError*>(&e) != nullptr) {
            Message(e.what());
        } else {
            Message("Cannot write the page into " + QuotedName(top) + ": " + FailureReason(e));
        }
    }

    // One line on a terminal: "2025/07: 3 pictures added, page written".
    void ShowDone(const std::vector<WatchedPath>& changed,
                  const std::map<std::string, std::size_t>& before) {
        if (!line_) return;
        std::size_t shown = 0;
        std::string text;
        for (const WatchedPath& folder : changed) {
            const std::string page = FolderTextOf(folder) + command_.options.sPageFileName;
            const auto done = written_.find(page);
            if (done == written_.end()) continue;
            if (shown++ > 0) continue;
            std::string name;
            for (const std::string& part : folder.below) {
                name += (name.empty() ? "" : std::string(1, kFolderSeparator)) + part;
            }
            text = QuotedName(name.empty() ? ShownFolder(FolderText(tops_.at(folder.top))) : name) +
                   ": ";
            const std::size_t now = pictures_.at(page);
            const std::size_t was = before.at(page);
            if (now > was) {
                text += Pictures(now - was) + " added, ";
            } else if (now < was) {
                text += Pictures(was - now) + " removed, ";
            }
            text += done->second ? "page written" : "page unchanged";
        }
        if (shown == 0) return;
        if (shown > 1) text += " (and " + std::to_string(shown - 1) + " more folders)";
        line_->ShowLine(text);
    }

    static std::string Pictures(std::size_t count) {
        return std::to_string(count) + (count == 1 ? " picture" : " pictures");
    }

    const WatchCommand& command_;
    std::vector<std::string> tops_;
    std::ostream& out_;
    std::ostream& err_;
    std::ostream* terminal_;
    std::optional<ProgressLine> line_;
    ThumbnailStep step_;
    ImageListing listing_;
    std::map<std::string, std::size_t> pictures_;  // by page: the pictures it lists
    // The pages the last update made: true for one written, false for one left unchanged.
    std::map<std::string, bool> written_;
    bool started_ = false;
    std::map<std::string, SubfolderOutcome> outcomes_;  // by folder text: as last walked
};

// Whether a change of the entry name can change a page: a picture, not the page itself nor a
// hidden temporary file.
bool Matters(const std::string& name, const std::string& page, const PatternSet& patterns) {
    if (name.empty() || name.front() == '.') return false;
#ifdef _WIN32
    if (_stricmp(name.c_str(), page.c_str()) == 0) return false;
#else
    if (name == page) return false;
#endif
    return patterns.Matches(name);
}

// The pictures of a folder as a page would list them.
std::size_t PictureCount(const std::string& folderText, const PageOptions& options) {
    ImageListing listing;
    listing.Path(PathFromText(folderText));
    listing.Pattern(options.sFilePattern);
    listing.PageName(options.sPageFileName);
    try {
        listing.Refresh();
    } catch (const PageError&) {
        return 0;
    }
    return listing.ListCount();
}

}  // namespace

int WatchFolders(const WatchCommand& command, std::ostream& out, std::ostream& err) {
    std::vector<std::string> tops;
    for (const std::string& folder : command.folders) {
        // A folder the run could not even name had its message there.
        if (folder.empty()) continue;
        try {
            tops.push_back(command.absolute(folder));
        } catch (const std::exception&) {
        }
    }
    std::unique_ptr<WatchSource> source;
    try {
        source = SystemWatchSource(tops);
    } catch (const std::exception& e) {
        err << kMessagePrefix << FailureReason(e) << '\n';
        return 1;
    }
    WatchUpdates updates(command, tops, out, err);
    const PatternSet patterns(SplitPatternList(command.options.sFilePattern));
    const SkipRule skip = thumbnails::ThumbnailFolders();
    FolderWatchSettings settings;
    settings.tops = tops;
    settings.recursive = command.recursive;
    settings.subfolders = [&](const WatchedPath& folder) {
        updates.Count(folder);
        return TreeSubfolders(tops.at(folder.top), folder.below, skip);
    };
    settings.enters = [&](const WatchedPath& parent, const std::string& name) {
        return TreeEnters(tops.at(parent.top), parent.below, name, skip);
    };
    settings.matters = [&, page = command.options.sPageFileName](const std::string& name) {
        return Matters(name, page, patterns);
    };
    settings.update = [&](const std::vector<WatchedPath>& changed) { updates.Update(changed); };
    settings.message = [&](const std::string& text) { updates.Message(text); };
    if (!command.recursive) {
        for (std::size_t top = 0; top < tops.size(); ++top) {
            updates.Count(WatchedPath{top, {}});
        }
    }
    FolderWatch watch(std::move(settings), *source);
    try {
        watch.Start();
        updates.Started();
        return watch.Loop() ? 0 : 1;
    } catch (const std::exception& e) {
        updates.Message(FailureReason(e));
        return 1;
    }
}

}  // namespace raravoz
