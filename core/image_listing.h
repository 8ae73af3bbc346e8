// The listing of a folder's picture files, and the pattern matching it uses.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_handle.h"
#include "core/worker_pool.h"

namespace raravoz {

// A snapshot of the picture files of one folder: the regular files (links to regular files
// included) lying directly in the folder, not hidden, whose names match the pattern list, less
// the page when one is named.
// Names are in the order a file manager shows (NaturalLess): by base letters in every script,
// digit runs by value, then accents, case and the bytes of the name.
class ImageListing {
  public:
    void Path(std::filesystem::path folder) { folder_ = std::move(folder); }
    const std::filesystem::path& Path() const { return folder_; }

    // A pattern list: patterns separated by ";"; each is trimmed of spaces, empty ones match
    // nothing; "*" is any run of characters, "?" one (one UTF-8 sequence, or one byte that is not
    // valid UTF-8); ASCII letter case is ignored.
    void Pattern(std::string patterns) { pattern_ = std::move(patterns); }
    const std::string& Pattern() const { return pattern_; }

    // A name never listed whatever the pattern list, such as the page's (letter case ignored on
    // Windows, whose names ignore it); empty lists every name that matches.
    void PageName(std::string name) { pageName_ = std::move(name); }
    const std::string& PageName() const { return pageName_; }

    // The threads that sort a large listing; none given: threads of its own.
    void Pool(WorkerPool* pool) { pool_ = pool; }
    WorkerPool* Pool() const { return pool_; }

    // Whether the refresh also keeps the folder's subfolders (see Subfolders); off by default.
    void CollectSubfolders(bool collect) { collectSubfolders_ = collect; }

    // Reads the folder once and keeps the result. Throws PageError naming the folder and the
    // system's reason when it cannot be read; the earlier snapshot is then kept.
    void Refresh();
    // The same for the folder already open (Path() names it in messages).
    void Refresh(const FolderHandle& folder);

    std::size_t ListCount() const { return names_.size(); }
    // The name at index i (0 based); throws std::out_of_range past the end.
    const std::string& List(std::size_t i) const { return names_.at(i); }
    const std::vector<std::string>& Names() const { return names_; }
    // The hidden names ending in ".tmp" met by the last refresh (folders left out): where the
    // page writer looks for the temporary files of runs killed meanwhile.
    const std::vector<std::string>& HiddenTemporaries() const { return temporaries_; }
    // With CollectSubfolders: the subfolders met by the last refresh, in the same order as the
    // pictures: folders lying directly in the folder, never a link to one (nor a junction on
    // Windows) and never hidden (a leading "."; on Windows also the hidden or system attribute).
    const std::vector<std::string>& Subfolders() const { return subfolders_; }

  private:
    std::filesystem::path folder_;
    std::string pattern_;
    std::string pageName_;
    std::vector<std::string> names_;
    std::vector<std::string> temporaries_;
    std::vector<std::string> subfolders_;
    bool collectSubfolders_ = false;
    WorkerPool* pool_ = nullptr;
};

// The pieces of a pattern list that take part in matching: trimmed, empty ones dropped.
std::vector<std::string> SplitPatternList(std::string_view patterns);

// Whether a name matches one wildcard pattern, ignoring ASCII letter case; "?" and "*" step over
// whole UTF-8 sequences.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// A pattern list's pieces prepared once for many names: the usual "*.ext" patterns become
// lower-case suffixes tested without the general matcher. Matches as WildcardMatch does with
// any of the pieces.
class PatternSet {
  public:
    explicit PatternSet(const std::vector<std::string>& patterns);
    bool Matches(std::string_view name) const;

  private:
    std::vector<std::string> suffixes_;
    std::vector<std::string> general_;
};

}  // namespace raravoz
