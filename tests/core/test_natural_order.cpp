// Tests of the natural order of names, its key heads and the parallel sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/natural_order.h"

namespace raravoz {
namespace {

using Names = std::vector<std::string>;

// Names in the order they must sort in, each set written in UTF-8.
const Names kOrdered[] = {
    // ASCII: letters lowered, digit runs by value, the bytes between names equal so, a small
    // letter before its capital.
    {"A.gif", "b.gif", "img.gif", "IMG1.gif", "img1a.gif", "img02.gif", "img2.gif", "Img2.gif",
     "img10.gif"},
    {"a", "A", "ab", "aB", "Ab", "AB"},
    {"a", "a b", "a-b", "a.b", "a0", "a00", "a1", "a01b", "a1B", "a_b", "ab"},
    // Latin: base letters first, then accents, then case; the small letter first ("côte" before
    // "Côte").
    {"Eagle", "\xC3\251clair", "\xC3\x89lan", "zebra"},
    {"cote", "Cote", "cot\xC3\xA9", "Cot\xC3\xA9", "c\xC3\xB4te", "C\xC3\xB4te",
     "c\xC3\xB4t\xC3\xA9", "C\xC3\xB4t\xC3\xA9"},
    // A decomposed accent (e + U+0301) sorts as the composed letter, then by its bytes.
    {"eclair", "e\xCC\201clair", "\xC3\251clair", "\xC3\211clair", "ecluse"},
    {"\xC3\x85ngstr\xC3\xB6m", "angstrom 2", "\xC5\xBDivot", "Zoo", "zz",
     "\xC3\xB8"},  // ø has no decomposition: a letter of its own after z
    // Digits inside accented names still compare by value.
    {"\xC3\xA9t\xC3\xA9 2", "\xC3\x89t\xC3\xA9 2", "ete 10", "\xC3\x89t\xC3\xA9 10"},
    {"photo9", "ph\xC3\xB4to10", "photo11", "ph\xC3\xB3to011"},
    // Greek, with tonos and final sigma.
    {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x86\xCE\xB3\xCE\xB9\xCE\xBF\xCF\x82",
     "\xCE\xAC\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\x92\xCE\xAE\xCF\x84\xCE\xB1",
     "\xCE\xB3\xCE\xAC\xCE\xBC\xCE\xBC\xCE\xB1", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
    {"\xCE\xBF", "\xCF\x8C", "\xCE\x8C", "\xCF\x82", "\xCF\x83"},  // ο ό Ό ς σ
    // Cyrillic, with ё as е with an accent.
    {"\xD0\x90\xD1\x80\xD0\xB1\xD1\x83\xD0\xB7", "\xD0\xB1\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBD",
     "\xD0\x92\xD0\xB8\xD1\x88\xD0\xBD\xD1\x8F", "\xD0\xB5\xD0\xB4\xD0\xB0", "\xD1\x91\xD0\xB6",
     "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE"},
    // Scripts in the order of their letters' code points: Latin, Greek, Cyrillic.
    {"zz", "\xCF\x89", "\xD0\xB0"},
    // Invalid UTF-8: each bad byte a character of its own, after every valid one; a truncated
    // sequence, an overlong form and a surrogate are bad bytes one by one.
    {"a", "a\x80", "a\xFF", "\xC3\xA9", "z", "\xF4\x8F\xBF\xBF", "\x80", "\xC0\xAF", "\xC3",
     "\xC3x", "\xE9t\xE9", "\xED\xA0\x80"},
};

TEST(NaturalOrder, NameSetsSortInTheirOrder) {
    std::mt19937 random(3);
    for (const Names& expected : kOrdered) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_FALSE(NaturalLess(expected[i], expected[i])) << expected[i];
            for (std::size_t j = i + 1; j < expected.size(); ++j) {
                EXPECT_TRUE(NaturalLess(expected[i], expected[j]))
                    << expected[i] << " before " << expected[j];
                EXPECT_FALSE(NaturalLess(expected[j], expected[i]))
                    << expected[i] << " before " << expected[j];
            }
        }
        Names shuffled = expected;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        EXPECT_EQ(SortNaturally(shuffled), expected);
    }
}

// Random names of pieces that make ties likely at every level: case, accents composed and
// decomposed, digits with leading zeros, other scripts and invalid bytes.
Names RandomNames(std::size_t count, unsigned seed, std::size_t maxPieces = 8) {
    static const char* const kPieces[] = {
        "a",
        "A",
        "b",
        "E",
        "e",
        "0",
        "0",
        "1",
        "2",
        "9",
        "_",
        ".",
        " ",
        "\xC3\xA9",   // é
        "\xC3\x89",   // É
        "e\xCC\x81",  // e and a combining acute
        "\xCC\x81",   // a lone combining acute
        "\xC3\xBC",
        "\xCE\xA9",
        "\xCF\x89",
        "\xCF\x8E",  // ü Ω ω ώ
        "\xD1\x91",
        "\xD0\x81",
        "\xD0\xB5",  // ё Ё е
        "\xE2\x84\xAA",
        "k",
        "\xF0\x9F\x98\x80",  // Kelvin sign, k, an emoji
        "\x80",
        "\xC3",
        "\xFF",
        "\xE2\x82",
        "\xED\xA0\x80",  // invalid bytes
    };
    std::mt19937 random(seed);
    Names names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        for (std::size_t k = 0, n = 1 + random() % maxPieces; k < n; ++k) {
            name += kPieces[random() % std::size(kPieces)];
        }
        names.push_back(name);
    }
    return names;
}

Names StableSorted(Names names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
    return names;
}

TEST(NaturalOrder, IsAStrictTotalOrderOnRandomNames) {
    Names names = StableSorted(RandomNames(500, 5));
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            ASSERT_TRUE(NaturalLess(names[i], names[j]) && !NaturalLess(names[j], names[i]))
                << '"' << names[i] << "\" and \"" << names[j] << '"';
        }
    }
}

TEST(NaturalOrder, KeyHeadsTakeFoldedLettersAndAgreeWithTheOrder) {
    EXPECT_EQ(NaturalKeyHead("\xC3\x89lan"), NaturalKeyHead("elan"));
    EXPECT_EQ(NaturalKeyHead("IMG_007.JPG"), NaturalKeyHead("img_7.jpg"));
    EXPECT_LT(NaturalKeyHead("\xC3\251clair"), NaturalKeyHead("\xC3\x89lan"));
    EXPECT_LT(NaturalKeyHead("img9"), NaturalKeyHead("img10"));
    EXPECT_LT(NaturalKeyHead("\xCF\x89"), NaturalKeyHead("\xD0\xB0"));
    EXPECT_LT(NaturalKeyHead("\xF4\x8F\xBF\xBF"), NaturalKeyHead("\x80"));

    // In sorted order the heads never go down. Long digit runs are among the names: a run of
    // 255 digits or more must not be ordered by its first digits.
    Names names = RandomNames(20000, 9, 14);
    for (const std::size_t digits : {254, 255, 256, 300}) {
        for (const char first : {'1', '9'}) {
            names.push_back("a" + std::string(1, first) + std::string(digits - 1, '5'));
        }
    }
    names = StableSorted(std::move(names));
    for (std::size_t i = 1; i < names.size(); ++i) {
        ASSERT_FALSE(NaturalKeyHead(names[i]) < NaturalKeyHead(names[i - 1]))
            << '"' << names[i - 1] << "\" before \"" << names[i] << '"';
    }
}

TEST(NaturalOrder, ParallelSortAgreesWithTheFullComparison) {
    // Enough names for several chunks and the merge in parts on several threads.
    const Names names = RandomNames(5 * NaturalSorter::kChunk + 123, 7);
    EXPECT_EQ(SortNaturally(names), StableSorted(names));
}

TEST(NaturalOrder, SortsOnTheCallingThreadWhenThreadsCannotStart) {
    const Names names = RandomNames(5 * NaturalSorter::kChunk + 7, 11);
    const Names expected = StableSorted(names);
    for (const int failEvery : {1, 2}) {  // every start fails, or every other one
        std::atomic<int> calls = 0;
        WorkerPool pool(4, [&](std::function<void()> run) {
            if (++calls % failEvery == 0) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(run));
        });
        NaturalSorter sorter(&pool);
        for (const std::string& name : names) sorter.Add(name);
        EXPECT_EQ(sorter.Finish(), expected) << "failing every " << failEvery;
        EXPECT_GE(calls, 1) << "the sorter asked for no thread";
        for (const std::string& name : names) sorter.Add(name);
        EXPECT_EQ(sorter.Finish(), expected) << "the second round, failing every " << failEvery;
    }
}

// The order before letters of every script were folded, for ASCII: letters lowered, digit
// runs by value, then the bytes with each letter's case swapped, so that a small letter comes
// before its capital.
bool AsciiLess(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t ia = i, jb = j;
            while (ia < a.size() && a[ia] == '0') ++ia;
            while (jb < b.size() && b[jb] == '0') ++jb;
            std::size_t ea = ia, eb = jb;
            while (ea < a.size() && digit(a[ea])) ++ea;
            while (eb < b.size() && digit(b[eb])) ++eb;
            if (ea - ia != eb - jb) return ea - ia < eb - jb;
            for (std::size_t k = 0; k < ea - ia; ++k) {
                if (a[ia + k] != b[jb + k]) return a[ia + k] < b[jb + k];
            }
            i = ea;
            j = eb;
            continue;
        }
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if ((i < a.size()) != (j < b.size())) return j < b.size();
    const auto swapped = [](std::string_view text) {
        std::string out(text);
        for (char& c : out) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        }
        return out;
    };
    return swapped(a) < swapped(b);
}

TEST(NaturalOrder, AsciiNamesKeepTheirOrder) {
    // Pairs that differ only in case and leading zeros reach the last levels; the others are
    // any printable ASCII.
    std::mt19937 random(13);
    const std::string tieLetters = "aAbB00012 ._-zZ";
    const auto randomName = [&](bool anyAscii) {
        std::string name;
        for (std::size_t k = 0, n = random() % 9; k < n; ++k) {
            name += anyAscii ? static_cast<char>(' ' + random() % 95)
                             : tieLetters[random() % tieLetters.size()];
        }
        return name;
    };
    const auto changeCaseAndZeros = [&](std::string name) {
        std::string out;
        for (const char c : name) {
            if (c >= '0' && c <= '9' && random() % 3 == 0) out += '0';
            out += (random() % 2 && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        return out;
    };
    Names names;
    for (int i = 0; i < 100000; ++i) {
        const std::string a = randomName(i % 2 == 0);
        const std::string b = i % 4 < 2 ? changeCaseAndZeros(a) : randomName(i % 4 == 2);
        ASSERT_EQ(NaturalLess(a, b), AsciiLess(a, b)) << '"' << a << "\" and \"" << b << '"';
        ASSERT_EQ(NaturalLess(b, a), AsciiLess(b, a)) << '"' << b << "\" and \"" << a << '"';
        names.push_back(a);
    }
    Names expected = names;
    std::stable_sort(expected.begin(), expected.end(), AsciiLess);
    EXPECT_EQ(SortNaturally(names), expected);
}

}  // namespace
}  // namespace raravoz
