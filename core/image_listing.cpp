#include "core/image_listing.h"

#include <algorithm>
#include <system_error>

#include "core/page_writer.h"

#include <future>
#include <iterator>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace raravoz {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

#ifdef _WIN32
bool IsHidden(const std::filesystem::directory_entry& entry, const std::string& name) {
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return (!name.empty() && name.front() == '.') ||
           (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0);
}
#endif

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

namespace {

// The first sixteen bytes of a key whose plain byte order is the natural order, as two
// big-endian words: ASCII letters lowered, and each run of digits written as a marker, the
// count of its significant digits and those digits, so runs compare by value. The marker is a
// digit, so a run orders against other characters as its first digit would. Names whose
// heads are equal are compared in full with NaturalLess, which agrees with this order.
struct KeyHead {
    std::uint64_t high = 0, low = 0;
    bool operator==(const KeyHead&) const = default;
    bool operator<(const KeyHead& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

KeyHead NaturalKeyHead(std::string_view name) {
    unsigned char key[16] = {};
    std::size_t k = 0;
    const auto put = [&](char c) {
        if (k < sizeof key) key[k++] = static_cast<unsigned char>(c);
    };
    for (std::size_t i = 0; i < name.size() && k < sizeof key;) {
        if (!IsDigit(name[i])) {
            put(LowerAscii(name[i++]));
            continue;
        }
        while (i < name.size() && name[i] == '0') ++i;
        const std::size_t start = i;
        while (i < name.size() && IsDigit(name[i])) ++i;
        put('0');
        put(static_cast<char>(std::min<std::size_t>(i - start, 255)));
        for (std::size_t d = start; d < i; ++d) put(name[d]);
    }
    KeyHead head;
    for (std::size_t i = 0; i < 8; ++i) head.high = (head.high << 8) | key[i];
    for (std::size_t i = 8; i < 16; ++i) head.low = (head.low << 8) | key[i];
    return head;
}

// One name in the sort: small, so sorting and merging move no strings.
struct SortEntry {
    KeyHead head;
    std::string* name;
};

bool EntryLess(const SortEntry& a, const SortEntry& b) {
    if (!(a.head == b.head)) return a.head < b.head;
    return NaturalLess(*a.name, *b.name);
}

// A run of names, in natural order once sorted.
struct SortedChunk {
    std::vector<std::string> names;
    std::vector<SortEntry> order;
};

SortedChunk SortChunk(std::vector<std::string> names) {
    SortedChunk chunk{std::move(names), {}};
    chunk.order.reserve(chunk.names.size());
    for (std::string& name : chunk.names) chunk.order.push_back({NaturalKeyHead(name), &name});
    std::sort(chunk.order.begin(), chunk.order.end(), EntryLess);
    return chunk;
}

// Sorts names in chunks on worker threads while the folder is still being read, then merges
// the sorted chunks in one pass. A small folder is sorted on the calling thread alone.
class NaturalSorter {
  public:
    static constexpr std::size_t kChunk = 8192;

    NaturalSorter() { pending_.reserve(kChunk); }

    void Add(std::string name) {
        pending_.push_back(std::move(name));
        if (pending_.size() == kChunk) {
            workers_.push_back(std::async(std::launch::async, SortChunk, std::move(pending_)));
            pending_ = {};
            pending_.reserve(kChunk);
        }
    }

    std::vector<std::string> Finish() {
        std::vector<SortedChunk> chunks;
        chunks.push_back(SortChunk(std::move(pending_)));
        for (auto& worker : workers_) chunks.push_back(worker.get());
        workers_.clear();

        std::size_t total = 0;
        for (const SortedChunk& chunk : chunks) total += chunk.order.size();
        std::vector<std::string> names(total);

        // The merge is split into parts by splitters taken from the largest chunk: every
        // chunk is cut at the same splitters, and each part is merged on a thread of its own
        // into its own slice of the result.
        const std::size_t threads =
            std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
        const std::size_t parts = total < 4 * kChunk ? 1 : threads;
        const SortedChunk& largest = *std::max_element(
            chunks.begin(), chunks.end(),
            [](const auto& a, const auto& b) { return a.order.size() < b.order.size(); });
        std::vector<std::vector<std::size_t>> cuts(chunks.size(),
                                                   std::vector<std::size_t>(parts + 1));
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const auto& order = chunks[c].order;
            cuts[c][parts] = order.size();
            for (std::size_t p = 1; p < parts; ++p) {
                const SortEntry& splitter = largest.order[p * largest.order.size() / parts];
                cuts[c][p] = static_cast<std::size_t>(
                    std::lower_bound(order.begin(), order.end(), splitter, EntryLess) -
                    order.begin());
            }
        }
        const auto mergePart = [&](std::size_t p) {
            std::size_t out = 0;
            std::vector<std::pair<const SortEntry*, const SortEntry*>> heads;  // next, end
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                out += cuts[c][p];
                if (cuts[c][p] < cuts[c][p + 1]) {
                    heads.emplace_back(chunks[c].order.data() + cuts[c][p],
                                       chunks[c].order.data() + cuts[c][p + 1]);
                }
            }
            const auto later = [](const auto& a, const auto& b) {
                return EntryLess(*b.first, *a.first);
            };
            std::make_heap(heads.begin(), heads.end(), later);
            while (!heads.empty()) {
                std::pop_heap(heads.begin(), heads.end(), later);
                auto& next = heads.back();
                names[out++] = std::move(*next.first++->name);
                if (next.first == next.second) {
                    heads.pop_back();
                } else {
                    std::push_heap(heads.begin(), heads.end(), later);
                }
            }
        };
        std::vector<std::future<void>> merges;
        for (std::size_t p = 1; p < parts; ++p) {
            merges.push_back(std::async(std::launch::async, mergePart, p));
        }
        mergePart(0);
        for (auto& merge : merges) merge.get();
        return names;
    }

  private:
    std::vector<std::string> pending_;
    std::vector<std::future<SortedChunk>> workers_;
};

// The pattern list prepared once per refresh: the usual "*.ext" patterns become lower-case
// suffixes tested without the general matcher.
class PatternSet {
  public:
    explicit PatternSet(const std::vector<std::string>& patterns) {
        for (const std::string& pattern : patterns) {
            if (pattern.size() > 1 && pattern.front() == '*' &&
                pattern.find_first_of("*?", 1) == std::string::npos) {
                std::string tail = pattern.substr(1);
                for (char& c : tail) c = LowerAscii(c);
                suffixes_.push_back(std::move(tail));
            } else {
                general_.push_back(pattern);
            }
        }
    }

    bool Matches(std::string_view name) const {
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

  private:
    std::vector<std::string> suffixes_;
    std::vector<std::string> general_;
};

[[noreturn]] void FailToList(const std::filesystem::path& folder, const std::error_code& error) {
    std::string shown = TextFromPath(folder);
    if (shown.size() > 1 && shown.back() == kFolderSeparator) shown.pop_back();
    throw PageError("Cannot list the folder " + shown + ": " + error.message());
}

#ifdef _WIN32
void ReadFolder(const std::filesystem::path& folder, const PatternSet& patterns,
                NaturalSorter& sorter) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) FailToList(folder, ec);
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        std::string name = TextFromPath(it->path().filename());
        if (!patterns.Matches(name) || IsHidden(*it, name)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;  // folders, dangling links, devices
        sorter.Add(std::move(name));
    }
    if (ec) FailToList(folder, ec);
}
#else
// Reads the folder with readdir: std::filesystem builds and parses a whole path for every
// entry, which doubles the time on a folder of 100,000 files. The entry's type comes with
// the name; only links and entries of unknown type need a stat.
void ReadFolder(const std::filesystem::path& folder, const PatternSet& patterns,
                NaturalSorter& sorter) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) FailToList(folder, std::error_code(errno, std::generic_category()));
    struct Closer {
        DIR* dir;
        ~Closer() { closedir(dir); }
    } closer{dir};
    while (true) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) FailToList(folder, std::error_code(errno, std::generic_category()));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.front() == '.' || !patterns.Matches(name)) continue;  // hidden, "." and ".."
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status;
            regular =
                fstatat(dirfd(dir), entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
        }
        if (regular) sorter.Add(std::string(name));
    }
}
#endif

}  // namespace

std::vector<std::string> SortNaturally(std::vector<std::string> names) {
    NaturalSorter sorter;
    for (std::string& name : names) sorter.Add(std::move(name));
    return sorter.Finish();
}

void ImageListing::Refresh() {
    // An empty pattern list matches nothing, but a folder that cannot be read is still an error.
    NaturalSorter sorter;
    ReadFolder(folder_, PatternSet(SplitPatternList(pattern_)), sorter);
    names_ = sorter.Finish();
}

}  // namespace raravoz
