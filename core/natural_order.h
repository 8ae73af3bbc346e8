// The order names are listed in: case-insensitive and natural, and the fast sort that uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace raravoz {

// Natural, case-insensitive order with a byte tie-break: true when a comes before b.
bool NaturalLess(std::string_view a, std::string_view b);

// The first sixteen bytes of a name's sort key as two big-endian words. When two names' heads
// differ, their order is the order of the names; when they are equal, NaturalLess decides.
struct KeyHead {
    std::uint64_t high = 0, low = 0;
    bool operator==(const KeyHead&) const = default;
    bool operator<(const KeyHead& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};
KeyHead NaturalKeyHead(std::string_view name);

// Collects names and gives them back in natural order. Full chunks are sorted on worker
// threads while names are still being added; a small set is sorted on the calling thread.
class NaturalSorter {
  public:
    static constexpr std::size_t kChunk = 8192;

    NaturalSorter();
    ~NaturalSorter();
    NaturalSorter(const NaturalSorter&) = delete;
    NaturalSorter& operator=(const NaturalSorter&) = delete;

    void Add(std::string name);
    std::vector<std::string> Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The names in natural order (NaturalLess), sorted in chunks on several threads when there are
// many.
std::vector<std::string> SortNaturally(std::vector<std::string> names);

}  // namespace raravoz
