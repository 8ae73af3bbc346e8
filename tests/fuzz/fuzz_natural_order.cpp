// Fuzz target of the natural order: a strict total order on small sets of names, key heads
// that agree with it, and a sort equal to std::stable_sort with the comparison.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/natural_order.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;
using raravoz::NaturalLess;

std::string Pair(const std::string& a, const std::string& b) {
    return Shown(a) + " and " + Shown(b);
}

void CheckOrder(const std::vector<std::string>& names) {
    std::vector<raravoz::KeyHead> heads;
    for (const std::string& name : names) heads.push_back(raravoz::NaturalKeyHead(name));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& a = names[i];
        FUZZ_REQUIRE(!NaturalLess(a, a), "irreflexive: " + Shown(a));
        for (std::size_t j = 0; j < names.size(); ++j) {
            const std::string& b = names[j];
            const bool ab = NaturalLess(a, b), ba = NaturalLess(b, a);
            FUZZ_REQUIRE(!(ab && ba), "asymmetric: " + Pair(a, b));
            FUZZ_REQUIRE(a == b || ab || ba, "total: " + Pair(a, b));
            FUZZ_REQUIRE(!(heads[i] < heads[j]) || ab,
                         "key heads order " + Pair(a, b) + " against the comparison");
        }
    }
    const std::size_t few = std::min<std::size_t>(names.size(), 12);
    for (std::size_t i = 0; i < few; ++i) {
        for (std::size_t j = 0; j < few; ++j) {
            if (!NaturalLess(names[i], names[j])) continue;
            for (std::size_t k = 0; k < few; ++k) {
                FUZZ_REQUIRE(!NaturalLess(names[j], names[k]) || NaturalLess(names[i], names[k]),
                             "transitive: " + Pair(names[i], names[j]) + " and " + Shown(names[k]));
            }
        }
    }
}

void CheckSort(const std::vector<std::string>& names) {
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    const std::vector<std::string> sorted = raravoz::SortNaturally(names);
    if (sorted == expected) return;
    std::string detail = std::to_string(names.size()) + " names sorted differently";
    for (std::size_t i = 0; i < std::min(sorted.size(), expected.size()); ++i) {
        if (sorted[i] != expected[i]) {
            detail += ": at " + std::to_string(i) + " " + Shown(sorted[i]) + ", expected " +
                      Shown(expected[i]);
            break;
        }
    }
    FUZZ_REQUIRE(sorted == expected, detail);
}

// Many names made from the few of the input, with numbers in them written with and without
// leading zeros and in both letter cases, so that the sort has chunks to sort on its worker
// threads and to merge, and many names that differ only in the tie-break.
std::vector<std::string> ManyNames(const std::vector<std::string>& few, std::size_t count) {
    std::vector<std::string> many;
    many.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string name = few[k % few.size()];
        const std::size_t round = k / few.size();
        switch (round % 4) {
            case 0:
                name += std::to_string(round % 1000);
                break;
            case 1:
                name = "0" + std::to_string(round % 100) + name;
                break;
            case 2:
                for (char& c : name) {
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                }
                break;
            default:
                break;  // the very name again
        }
        many.push_back(std::move(name));
    }
    return many;
}

}  // namespace

// The input is a shape byte and names separated by NUL bytes. A shape byte whose low four
// bits are all set asks for a large sort of names made from those of the input, in one to five
// chunks of the sorter. That takes about a second; so that the small checks keep most of the
// time, a large sort of each size is done for the first input that asks for it in a run and
// then for one in 256.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t shape = data[0];
    const std::vector<std::string> names = fuzz::SplitAtNul(fuzz::AsText(data + 1, size - 1), 64);
    CheckOrder(names);
    CheckSort(names);
    static unsigned asked[5] = {};
    const std::size_t chunks = 1 + (shape >> 4) % 5;
    if ((shape & 0x0F) == 0x0F && asked[chunks - 1]++ % 256 == 0) {
        CheckSort(ManyNames(names, chunks * raravoz::NaturalSorter::kChunk + shape));
    }
    return 0;
}
