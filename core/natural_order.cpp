// Natural, case-insensitive order of names, its sort-key heads, and the parallel sort.
#include "core/natural_order.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

namespace raravoz {

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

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

// The first sixteen bytes of a key whose plain byte order is the natural order, as two
// big-endian words: ASCII letters lowered, and each run of digits written as a marker, the
// count of its significant digits and those digits, so runs compare by value. The marker is a
// digit, so a run orders against other characters as its first digit would. Names whose
// heads are equal are compared in full with NaturalLess, which agrees with this order.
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

namespace {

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

}  // namespace

struct NaturalSorter::State {
    std::vector<std::string> pending;
    std::vector<std::future<SortedChunk>> workers;
};

NaturalSorter::NaturalSorter() : state_(std::make_unique<State>()) {
    state_->pending.reserve(kChunk);
}

NaturalSorter::~NaturalSorter() = default;

void NaturalSorter::Add(std::string name) {
    state_->pending.push_back(std::move(name));
    if (state_->pending.size() == kChunk) {
        state_->workers.push_back(
            std::async(std::launch::async, SortChunk, std::move(state_->pending)));
        state_->pending = {};
        state_->pending.reserve(kChunk);
    }
}

std::vector<std::string> NaturalSorter::Finish() {
    std::vector<SortedChunk> chunks;
    chunks.push_back(SortChunk(std::move(state_->pending)));
    for (auto& worker : state_->workers) chunks.push_back(worker.get());
    state_->workers.clear();
    state_->pending.reserve(kChunk);

    std::size_t total = 0;
    for (const SortedChunk& chunk : chunks) total += chunk.order.size();
    std::vector<std::string> names(total);

    // The merge is split into parts by splitters taken from the largest chunk: every
    // chunk is cut at the same splitters, and each part is merged on a thread of its own
    // into its own slice of the result.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    const std::size_t parts = total < 4 * kChunk ? 1 : threads;
    const SortedChunk& largest = *std::max_element(
        chunks.begin(), chunks.end(),
        [](const auto& a, const auto& b) { return a.order.size() < b.order.size(); });
    std::vector<std::vector<std::size_t>> cuts(chunks.size(), std::vector<std::size_t>(parts + 1));
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const auto& order = chunks[c].order;
        cuts[c][parts] = order.size();
        for (std::size_t p = 1; p < parts; ++p) {
            const SortEntry& splitter = largest.order[p * largest.order.size() / parts];
            cuts[c][p] = static_cast<std::size_t>(
                std::lower_bound(order.begin(), order.end(), splitter, EntryLess) - order.begin());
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

std::vector<std::string> SortNaturally(std::vector<std::string> names) {
    NaturalSorter sorter;
    for (std::string& name : names) sorter.Add(std::move(name));
    return sorter.Finish();
}

}  // namespace raravoz
