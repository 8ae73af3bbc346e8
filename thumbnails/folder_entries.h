// The entries of the thumbnail folder (anything not a folder) with their inodes, from one
// reading of the folder instead of a status call for each thumbnail, found by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace raravoz::thumbnails {

class FolderEntries {
  public:
    struct Entry {
        std::string_view name;
        std::size_t offset = 0;  // of the name in the buffer, and its length
        std::size_t length = 0;
        std::int64_t inode = 0;
        bool kept = false;      // a current thumbnail's
        bool recorded = false;  // a thumbnail the record names for a picture of the patterns
    };

    // While the folder is read, which likely holds about expected entries: each entry once,
    // then Index once they are all there.
    void Reserve(std::size_t expected) { entries_.reserve(expected + 2); }
    void Add(std::string_view name, std::int64_t inode) {
        entries_.push_back(Entry{{}, names_.size(), name.size(), inode});
        names_.append(name);
    }
    void Index();

    Entry* Find(std::string_view name);
    std::vector<Entry>& All() { return entries_; }

  private:
    std::size_t Slot(std::string_view name) const;

    std::string names_;  // the names go into one buffer, which is viewed once it is whole
    std::vector<Entry> entries_;
    // An open-addressing index of the entries, at most half full: each slot holds an entry's
    // position plus one, or 0. A node-based map costs more than reading the folder.
    std::vector<std::size_t> slots_;
};

}  // namespace raravoz::thumbnails
