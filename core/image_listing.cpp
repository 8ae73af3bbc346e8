#include "core/image_listing.h"

#include <algorithm>
#include <system_error>

#include "core/page_writer.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace raravoz {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHidden(const std::filesystem::directory_entry& entry, const std::string& name) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    (void)entry;
    return !name.empty() && name.front() == '.';
#endif
}

}  // namespace

std::vector<std::string> SplitPatternList(std::string_view patterns) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        std::string_view piece = patterns.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Greedy matching with one backtrack point: the last "*" seen. Linear for typical patterns.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare runs of digits by value: skip leading zeros, then the longer run is larger,
            // then the first differing digit decides.
            std::size_t ia = i, jb = j;
            while (ia < a.size() && a[ia] == '0') ++ia;
            while (jb < b.size() && b[jb] == '0') ++jb;
            std::size_t ea = ia, eb = jb;
            while (ea < a.size() && IsDigit(a[ea])) ++ea;
            while (eb < b.size() && IsDigit(b[eb])) ++eb;
            if (ea - ia != eb - jb) return ea - ia < eb - jb;
            for (std::size_t k = 0; k < ea - ia; ++k) {
                if (a[ia + k] != b[jb + k]) return a[ia + k] < b[jb + k];
            }
            i = ea;
            j = eb;
            continue;
        }
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    return a < b;  // equal in natural order: the bytes decide, so the order is total
}

void ImageListing::Refresh() {
    const std::vector<std::string> patterns = SplitPatternList(pattern_);
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec);
    const auto fail = [&](const std::error_code& error) {
        std::string shown = TextFromPath(folder_);
        if (shown.size() > 1 && shown.back() == kFolderSeparator) shown.pop_back();
        throw PageError("Cannot list the folder " + shown + ": " + error.message());
    };
    if (ec) fail(ec);
    if (!patterns.empty()) {
        for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) fail(ec);
            std::string name = TextFromPath(it->path().filename());
            const bool matches = std::any_of(patterns.begin(), patterns.end(),
                                             [&](const auto& p) { return WildcardMatch(p, name); });
            if (!matches || IsHidden(*it, name)) continue;
            std::error_code typeError;
            if (!it->is_regular_file(typeError)) continue;  // folders, dangling links, devices
            names.push_back(std::move(name));
        }
        if (ec) fail(ec);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    names_ = std::move(names);
}

}  // namespace raravoz
