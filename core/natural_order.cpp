// Natural order of names by base letters, accents, case and bytes; its sort-key heads; and the
// parallel sort.
#include "core/natural_order.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>

#include "core/utf8.h"
// Made by scripts/gen-unicode-tables.py and committed, so that the order is the same on
// every build machine.
#include "core/letter_tables.inc"

namespace raravoz {

namespace {

// Units of a name past the code points: an invalid byte b is the unit kInvalidByte + b.
constexpr char32_t kInvalidByte = 0x110000;

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Reads the unit at s[i] and moves i past it: the code point of a valid UTF-8 sequence, or
// kInvalidByte plus the byte when no valid sequence starts there.
char32_t Decode(std::string_view s, std::size_t& i) {
    const Utf8Char c = DecodeUtf8(s.substr(i));
    if (c.length == 0) return kInvalidByte + static_cast<unsigned char>(s[i++]);
    i += c.length;
    return c.code;
}

const letter_tables::Letter& LetterOf(char32_t c) {
    using namespace letter_tables;
    if (c >= kInvalidByte) return kLetters[0];  // invalid bytes sort as themselves
    const std::size_t block = kBlockOf[c >> kBlockShift];
    return kLetters[kLetterOf[(block << kBlockShift) | (c & ((1u << kBlockShift) - 1))]];
}

// One collation element: a base letter (primary nonzero, accent zero) or an accent set aside
// (primary zero). A character gives its base letter and then its accents.
struct Element {
    char32_t primary = 0;
    char32_t accent = 0;
    bool capital = false;
    bool digit = false;  // an ASCII digit
};

// The elements of a name, one at a time.
class Elements {
  public:
    explicit Elements(std::string_view name) : name_(name) {}

    bool Next(Element& e) {
        if (marks_ != marksEnd_) {
            e = {0, *marks_++, false, false};
            return true;
        }
        if (i_ >= name_.size()) return false;
        const auto byte = static_cast<unsigned char>(name_[i_]);
        if (byte < 0x80) {
            ++i_;
            const bool capital = byte >= 'A' && byte <= 'Z';
            e = {static_cast<char32_t>(capital ? byte + 32 : byte), 0, capital, IsDigit(byte)};
            return true;
        }
        const char32_t c = Decode(name_, i_);
        const letter_tables::Letter& letter = LetterOf(c);
        marks_ = letter_tables::kMarks + letter.marks;
        marksEnd_ = marks_ + letter.markCount;
        if ((letter.flags & letter_tables::kMark) == 0) {
            e = {static_cast<char32_t>(static_cast<std::int32_t>(c) + letter.delta), 0,
                 (letter.flags & letter_tables::kCapital) != 0, false};
            return true;
        }
        if (marks_ == marksEnd_) {
            e = {0, c, false, false};  // a combining mark that is its own accent
            return true;
        }
        return Next(e);
    }

    // The next base letter, past any accents; for a reader that reads nothing else.
    bool NextBase(Element& e) {
        while (i_ < name_.size()) {
            const auto byte = static_cast<unsigned char>(name_[i_]);
            if (byte < 0x80) [[likely]] {
                ++i_;
                e.primary = byte >= 'A' && byte <= 'Z' ? byte + 32u : byte;
                e.digit = IsDigit(byte);
                return true;
            }
            const char32_t c = Decode(name_, i_);
            const letter_tables::Letter& letter = LetterOf(c);
            if ((letter.flags & letter_tables::kMark) == 0) {
                e.primary = static_cast<char32_t>(static_cast<std::int32_t>(c) + letter.delta);
                e.digit = false;
                return true;
            }
        }
        return false;
    }

    // Right after NextBase gave a digit: moves past the rest of its run and gives the run's
    // digits without leading zeros.
    std::string_view DigitRun() {
        std::size_t start = i_ - 1, end = i_;
        while (end < name_.size() && IsDigit(static_cast<unsigned char>(name_[end]))) ++end;
        i_ = end;
        while (start < end && name_[start] == '0') ++start;
        return name_.substr(start, end - start);
    }

  private:
    std::string_view name_;
    std::size_t i_ = 0;
    const char32_t* marks_ = nullptr;
    const char32_t* marksEnd_ = nullptr;
};

template <typename T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Level 1: base letters, and digit runs by value.
int CompareBases(std::string_view a, std::string_view b) {
    Elements ia(a), ib(b);
    Element ea, eb;
    while (true) {
        const bool moreA = ia.NextBase(ea), moreB = ib.NextBase(eb);
        if (!moreA || !moreB) return Compare(moreA, moreB);
        if (ea.digit && eb.digit) {
            const std::string_view da = ia.DigitRun(), db = ib.DigitRun();
            if (da.size() != db.size()) return Compare(da.size(), db.size());
            if (const int c = da.compare(db)) return c;
        } else if (ea.primary != eb.primary) {
            // A digit against any other character: no other base letter lies between "0" and
            // "9", so the digit's own code point orders as "0" would.
            return Compare(ea.primary, eb.primary);
        }
    }
}

// Level 2: the accents, in the order of the letters, digits left out.
int CompareAccents(std::string_view a, std::string_view b) {
    Elements ia(a), ib(b);
    Element ea, eb;
    const auto next = [](Elements& in, Element& e) {
        while (in.Next(e)) {
            if (!e.digit) return true;
        }
        return false;
    };
    while (true) {
        const bool moreA = next(ia, ea), moreB = next(ib, eb);
        if (!moreA || !moreB) return Compare(moreA, moreB);
        if (ea.accent != eb.accent) return Compare(ea.accent, eb.accent);
    }
}

// Level 3: case, element by element with every digit counted; the small letter comes first,
// as in the collation of glibc and ICU that file managers show.
int CompareCase(std::string_view a, std::string_view b) {
    Elements ia(a), ib(b);
    Element ea, eb;
    while (true) {
        const bool moreA = ia.Next(ea), moreB = ib.Next(eb);
        if (!moreA || !moreB) return Compare(moreA, moreB);
        const char32_t ka = ea.primary != 0 ? ea.primary : ea.accent;
        const char32_t kb = eb.primary != 0 ? eb.primary : eb.accent;
        if (ka != kb) return Compare(ka, kb);
        if (ea.capital != eb.capital) return ea.capital ? 1 : -1;
    }
}

// The length of the bytes two names begin with alike, eight bytes at a time.
std::size_t SharedLength(std::string_view a, std::string_view b) {
    const std::size_t size = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (std::uint64_t x, y; i + 8 <= size; i += 8) {
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < size && a[i] == b[i]) ++i;
    return i;
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    // Names that begin with the same bytes compare from just after the last ASCII character
    // other than a digit in that beginning: no character or digit run reaches across it, so
    // the elements before it are the same in both names.
    const std::size_t shared = SharedLength(a, b);
    if (shared == a.size() && shared == b.size()) return false;
    std::size_t from = shared;
    while (from > 0 && (static_cast<unsigned char>(a[from - 1]) >= 0x80 || IsDigit(a[from - 1]))) {
        --from;
    }
    const std::string_view restA = a.substr(from), restB = b.substr(from);
    if (const int c = CompareBases(restA, restB)) return c < 0;
    if (const int c = CompareAccents(restA, restB)) return c < 0;
    if (const int c = CompareCase(restA, restB)) return c < 0;
    return restA < restB;
}

// The first sixteen bytes of a key whose plain byte order is the order of level 1: each base
// letter in the UTF-8 form of its code point (extended to the units of invalid bytes), and
// each run of digits as "0", the count of its significant digits and those digits, so runs
// compare by value and sort where "0" does. A run of 255 digits or more ends the key there:
// its count no longer fits a byte, and names that are equal up to it are left to NaturalLess.
KeyHead NaturalKeyHead(std::string_view name) {
    unsigned char key[16] = {};
    std::size_t k = 0;
    const auto put = [&](char32_t byte) {
        if (k < sizeof key) key[k++] = static_cast<unsigned char>(byte);
    };
    Elements elements(name);
    Element e;
    while (k < sizeof key && elements.NextBase(e)) {
        const char32_t c = e.primary;
        if (e.digit) {
            const std::string_view run = elements.DigitRun();
            put('0');
            if (run.size() >= 255) {
                put(255);
                break;
            }
            put(static_cast<char32_t>(run.size()));
            for (const char d : run) put(static_cast<unsigned char>(d));
        } else {
            EncodeUtf8(c, put);
        }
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

// The chunk's order must have room for its names already: worker threads then allocate
// nothing, which spares each of them a malloc arena of its own.
void SortChunk(SortedChunk& chunk) {
    chunk.order.reserve(chunk.names.size());
    for (std::string& name : chunk.names) chunk.order.push_back({NaturalKeyHead(name), &name});
    // A function object, so that the sort inlines the comparison.
    std::sort(chunk.order.begin(), chunk.order.end(),
              [](const SortEntry& a, const SortEntry& b) { return EntryLess(a, b); });
}

}  // namespace

struct NaturalSorter::State {
    explicit State(WorkerPool* given)
        : own(given != nullptr ? nullptr
                               : std::make_unique<WorkerPool>(std::clamp<unsigned>(
                                     std::thread::hardware_concurrency(), 1, 8))),
          pool(given != nullptr ? *given : *own),
          workers(pool) {}

    std::unique_ptr<WorkerPool> own;
    WorkerPool& pool;
    std::vector<std::string> pending;
    std::deque<SortedChunk> chunks;  // a deque, so that chunks stay in place while sorted
    WorkerPool::Tasks workers;       // last, so that it waits before the chunks go
};

// The first chunk grows as names come: most folders hold far fewer names than a chunk.
NaturalSorter::NaturalSorter(WorkerPool* pool) : state_(std::make_unique<State>(pool)) {}

NaturalSorter::~NaturalSorter() = default;

void NaturalSorter::Add(std::string name) {
    state_->pending.push_back(std::move(name));
    if (state_->pending.size() == kChunk) {
        SortedChunk& chunk = state_->chunks.emplace_back();
        chunk.names = std::move(state_->pending);
        state_->pending = {};
        state_->pending.reserve(kChunk);
        chunk.order.reserve(chunk.names.size());
        state_->workers.Run([&chunk] { SortChunk(chunk); });
    }
}

std::vector<std::string> NaturalSorter::Finish() {
    State& state = *state_;
    // Less than a chunk: sorted here, with no thread and no merge.
    if (state.chunks.empty()) {
        SortedChunk only;
        only.names = std::move(state.pending);
        state.pending = {};
        SortChunk(only);
        std::vector<std::string> names;
        names.reserve(only.order.size());
        for (const SortEntry& entry : only.order) names.push_back(std::move(*entry.name));
        return names;
    }
    SortedChunk& last = state.chunks.emplace_back();
    last.names = std::move(state.pending);
    state.pending = {};
    const std::deque<SortedChunk>& chunks = state.chunks;
    std::size_t total = 0;
    for (const SortedChunk& chunk : chunks) total += chunk.names.size();

    // A large result is made (its memory first touched) on another thread while the last chunk
    // is sorted here.
    std::vector<std::string> names;
    {
        WorkerPool::Tasks making(state.pool);
        const auto make = [&names, total] { names = std::vector<std::string>(total); };
        if (total >= 4 * kChunk) {
            making.Run(make);
        } else {
            make();
        }
        SortChunk(last);
        state.workers.GetAll();
        making.GetAll();
    }

    // The merge is split into parts by splitters taken from the largest chunk: every
    // chunk is cut at the same splitters, and each part is merged on a thread of its own
    // into its own slice of the result.
    const std::size_t threads = std::min(state.pool.Jobs(), 8u);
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
    // Each part's heads (next, end of each chunk's run) are made here, so the merging threads
    // allocate nothing either.
    std::vector<std::vector<std::pair<const SortEntry*, const SortEntry*>>> partHeads(parts);
    for (auto& heads : partHeads) heads.reserve(chunks.size());
    const auto mergePart = [&](std::size_t p) {
        std::size_t out = 0;
        auto& heads = partHeads[p];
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
    state.pool.ForEach(parts, mergePart);
    state.chunks.clear();
    return names;
}

std::vector<std::string> SortNaturally(std::vector<std::string> names) {
    NaturalSorter sorter;
    for (std::string& name : names) sorter.Add(std::move(name));
    return sorter.Finish();
}

}  // namespace raravoz
