// Fuzz target of the pattern list: the splitter, the wildcard matcher and the prepared list agree
// with a plain splitter and a dynamic-programming matcher over characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/image_listing.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;

std::vector<std::string> ReferenceSplit(std::string_view list) {
    std::vector<std::string> pieces;
    std::string piece;
    const auto finish = [&] {
        const std::size_t first = piece.find_first_not_of(' ');
        if (first != std::string::npos) {
            pieces.push_back(piece.substr(first, piece.find_last_not_of(' ') - first + 1));
        }
        piece.clear();
    };
    for (const char c : list) {
        if (c == ';') {
            finish();
        } else {
            piece += c;
        }
    }
    finish();
    return pieces;
}

// A character as matching sees it: its bytes, an ASCII capital lowered.
std::string Folded(std::string_view text, const fuzz::Char& c) {
    std::string bytes(text.substr(c.start, c.length));
    if (bytes.size() == 1 && bytes[0] >= 'A' && bytes[0] <= 'Z') bytes[0] += 'a' - 'A';
    return bytes;
}

// Pattern and name as characters (a UTF-8 sequence, or one byte that is not valid UTF-8);
// "*" is any run of characters, "?" exactly one, any other character itself.
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
    std::vector<std::string> p, n;
    for (const fuzz::Char& c : fuzz::ReferenceChars(pattern)) p.push_back(Folded(pattern, c));
    for (const fuzz::Char& c : fuzz::ReferenceChars(name)) n.push_back(Folded(name, c));
    // rest[j]: whether the pattern from i on matches the name from j on, for i from the end.
    std::vector<char> rest(n.size() + 1, 0), next(n.size() + 1);
    rest[n.size()] = 1;
    for (std::size_t i = p.size(); i-- > 0;) {
        for (std::size_t j = n.size() + 1; j-- > 0;) {
            if (p[i] == "*") {
                next[j] = rest[j] || (j < n.size() && next[j + 1]);
            } else {
                next[j] = j < n.size() && (p[i] == "?" || p[i] == n[j]) && rest[j + 1];
            }
        }
        std::swap(rest, next);
    }
    return rest[0] != 0;
}

void CheckMatch(std::string_view pattern, std::string_view name) {
    const bool got = raravoz::WildcardMatch(pattern, name);
    FUZZ_REQUIRE(
        got == ReferenceMatch(pattern, name),
        "pattern " + Shown(pattern) + (got ? " matches " : " does not match ") + Shown(name));
}

}  // namespace

// The input is a pattern list, a NUL and a name; without a NUL it is both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::AsText(data, size);
    const std::size_t nul = input.find('\0');
    const std::string_view list = input.substr(0, nul);
    const std::string_view name = nul == std::string_view::npos ? input : input.substr(nul + 1);

    const std::vector<std::string> pieces = raravoz::SplitPatternList(list);
    FUZZ_REQUIRE(pieces == ReferenceSplit(list), "pattern list " + Shown(list));

    CheckMatch(list, name);  // the whole list as one pattern, its ";" plain characters
    bool any = false;
    for (const std::string& piece : pieces) {
        CheckMatch(piece, name);
        any = any || ReferenceMatch(piece, name);
    }
    // The prepared list, with its shortcut for "*.ext", matches as its pieces do.
    FUZZ_REQUIRE(raravoz::PatternSet(pieces).Matches(name) == any,
                 "pattern list " + Shown(list) + (any ? " misses " : " takes ") + Shown(name));
    return 0;
}
