// Reads a folder's picture files: pattern matching and the platform folder readers.
#include "core/image_listing.h"

#include <algorithm>
#include <system_error>

#include "core/image_listing_platform.h"
#include "core/natural_order.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/spaces.h"
#include "core/utf8.h"

namespace raravoz {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<std::string> SplitPatternList(std::string_view patterns) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        const std::string_view piece = TrimSpaces(patterns.substr(start, end - start));
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // One character: a UTF-8 sequence, or one byte that begins none.
    const auto length = [](std::string_view text, std::size_t at) {
        return std::max<std::size_t>(1, Utf8SequenceLength(text.substr(at)));
    };
    // Greedy matching with one backtrack point: the last "*" seen. Linear for typical patterns.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t nl = length(name, n);
            if (pattern[p] == '?') {
                ++p;
                n += nl;
                continue;
            }
            const std::size_t pl = length(pattern, p);
            if (pl == nl && (pl == 1 ? LowerAscii(pattern[p]) == LowerAscii(name[n])
                                     : pattern.substr(p, pl) == name.substr(n, nl))) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP + 1;
        starN += length(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

PatternSet::PatternSet(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        // A tail that begins with a UTF-8 continuation byte could match in the middle of a
        // name's character, so it goes to the general matcher.
        if (pattern.size() > 1 && pattern.front() == '*' &&
            pattern.find_first_of("*?", 1) == std::string::npos &&
            (static_cast<unsigned char>(pattern[1]) & 0xC0) != 0x80) {
            std::string tail = pattern.substr(1);
            for (char& c : tail) c = LowerAscii(c);
            suffixes_.push_back(std::move(tail));
        } else {
            general_.push_back(pattern);
        }
    }
}

bool PatternSet::Matches(std::string_view name) const {
    for (const std::string& tail : suffixes_) {
        if (tail.size() > name.size()) continue;
        const char* end = name.data() + (name.size() - tail.size());
        std::size_t i = 0;
        while (i < tail.size() && LowerAscii(end[i]) == tail[i]) ++i;
        if (i == tail.size()) return true;
    }
    return std::any_of(general_.begin(), general_.end(),
                       [&](const std::string& p) { return WildcardMatch(p, name); });
}

namespace listing_detail {

char LowerAsciiLetter(char c) {
    return LowerAscii(c);
}

void FailToList(const FolderHandle& folder, const std::string& reason, std::error_code code,
                unsigned long windowsError) {
    throw PageError("Cannot list the folder " + ShownFolderPath(folder.Path()) + ": " + reason,
                    reason, code, windowsError);
}

}  // namespace listing_detail

using listing_detail::ReadFolder;

void ImageListing::Refresh() {
    Refresh(FolderHandle(folder_));
}

void ImageListing::Refresh(const FolderHandle& folder) {
    // An empty pattern list matches nothing, but a folder that cannot be read is still an error.
    NaturalSorter sorter(pool_);
    std::vector<std::string> temporaries;
    std::vector<std::string> subfolders;
    ReadFolder(folder, PatternSet(SplitPatternList(pattern_)), pageName_, sorter, temporaries,
               collectSubfolders_ ? &subfolders : nullptr);
    names_ = sorter.Finish();
    temporaries_ = std::move(temporaries);
    // Few, as a rule: sorted here, without the threads of a large sort.
    std::sort(subfolders.begin(), subfolders.end(), NaturalLess);
    subfolders_ = std::move(subfolders);
}

}  // namespace raravoz
