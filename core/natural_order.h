// The order names are listed in: natural, by base letters first, for every script; and the fast
// sort that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/worker_pool.h"

namespace raravoz {

// True when name a comes before name b. The names are UTF-8; they compare in four levels, each
// deciding only between names that are equal in the ones before:
//  1. Base letters: letters compare by their simple case folding with the accents of their
//     canonical decomposition set aside (É, é and e are all "e"; Ω, ω and ώ are "ω"), as the
//     code points of those base letters; combining marks count for nothing here. Runs of ASCII
//     digits compare by their value, and a run sorts among other characters where "0" does.
//  2. Accents: the accents set aside above, in the order of the letters they belong to; a
//     letter without an accent comes before the same letter with one ("cote" < "coté" < "côte").
//  3. Case, letter by letter: the small letter before the same letter capital ("côte" <
//     "Côte", "élan" < "Élan"), as glibc's and ICU's collation order them; here digits count
//     one by one, so leading zeros decide too.
//  4. The bytes, so that the order is total: distinct names are never equal.
// A byte that does not begin a valid UTF-8 sequence (with no overlong forms, surrogates or code
// points above U+10FFFF) is a character of its own that sorts by its byte value after every
// valid character. On ASCII names this is the plain order: ASCII letters lowered, digit runs
// by value, and between names that are equal so the bytes with small letters before capitals.
bool NaturalLess(std::string_view a, std::string_view b);

// The first sixteen bytes of a name's key of base letters and digit values, as two big-endian
// words. When two names' heads differ, their order is the order of the names; when they are
// equal, NaturalLess decides.
struct KeyHead {
    std::uint64_t high = 0, low = 0;
    bool operator==(const KeyHead&) const = default;
    bool operator<(const KeyHead& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};
KeyHead NaturalKeyHead(std::string_view name);

// Collects names and gives them back in natural order. Full chunks are sorted on worker
// threads while names are still being added, and a large set is merged on several threads; a
// small set is sorted on the calling thread.
class NaturalSorter {
  public:
    static constexpr std::size_t kChunk = 8192;

    // The work is spread over the pool's threads, or over a pool of the sorter's own of up to
    // eight threads when none is given; without threads it is done on the calling thread.
    explicit NaturalSorter(WorkerPool* pool = nullptr);
    ~NaturalSorter();
    NaturalSorter(const NaturalSorter&) = delete;
    NaturalSorter& operator=(const NaturalSorter&) = delete;

    void Add(std::string name);
    // The names added so far in natural order; the sorter is empty again afterwards.
    std::vector<std::string> Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The names in natural order (NaturalLess), sorted in chunks on several threads when there are
// many.
std::vector<std::string> SortNaturally(std::vector<std::string> names);

}  // namespace raravoz
