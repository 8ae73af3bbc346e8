#include "thumbnails/folder_entries.h"

#include <functional>

namespace raravoz::thumbnails {

void FolderEntries::Index() {
    std::size_t slots = 16;
    while (slots < 2 * entries_.size()) slots *= 2;
    slots_.assign(slots, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        entries_[k].name = std::string_view(names_).substr(entries_[k].offset, entries_[k].length);
        std::size_t at = Slot(entries_[k].name);
        while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = k + 1;
    }
}

FolderEntries::Entry* FolderEntries::Find(std::string_view name) {
    if (slots_.empty()) return nullptr;
    for (std::size_t at = Slot(name); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
        Entry& entry = entries_[slots_[at] - 1];
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

std::size_t FolderEntries::Slot(std::string_view name) const {
    return std::hash<std::string_view>{}(name) & (slots_.size() - 1);
}

}  // namespace raravoz::thumbnails
