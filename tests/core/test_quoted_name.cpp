// Names quoted C-style for the terminal, as git quotes paths; the UTF-8 reader they rely on.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/quoted_name.h"
#include "core/utf8.h"

namespace raravoz {
namespace {

TEST(QuotedName, QuotesOnlyNamesThatCouldHarmTheTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/ann/pics/raravoz.htm", "/home/ann/pics/raravoz.htm"},
        {"caf\xC3\xA9 \\ back", "caf\xC3\xA9 \\ back"},  // letters and backslashes stay
        {"ok\nx", R"("ok\nx")"},
        {"\033[2J", R"("\033[2J")"},
        {"\xFF", R"("\377")"},
        {"a\tb\rc\a\b\v\f", R"("a\tb\rc\a\b\v\f")"},
        {"del\x7F", R"("del\177")"},
        {"csi\xC2\x9B"
         "2J",
         R"("csi\302\2332J")"},            // a C1 control in UTF-8
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // just past the C1 controls: kept
        {"gpj.\xE2\x80\xAE"
         "exe",
         R"("gpj.\342\200\256exe")"},  // right-to-left override
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD",
         R"("\342\200\252\342\200\253\342\200\254\342\200\255")"},  // embeddings, pop, override
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9",
         R"("\342\201\246\342\201\247\342\201\250\342\201\251")"},                      // isolates
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", R"("\342\200\216\342\200\217\330\234")"},  // marks
        {"\xE2\x80\xAF\xE2\x81\xA5\xE2\x80\x8D",
         "\xE2\x80\xAF\xE2\x81\xA5\xE2\x80\x8D"},     // neighbours: kept
        {"cut\xC3", R"("cut\303")"},                  // a sequence cut short
        {"over\xC0\xAF", R"("over\300\257")"},        // an overlong "/"
        {"sur\xED\xA0\x80", R"("sur\355\240\200")"},  // a surrogate
        {"say \"hi\"", R"("say \"hi\"")"},            // never mistaken for a quoted name
        {"new\nline \\ and \"q\"", R"("new\nline \\ and \"q\"")"},
        {std::string("nul\0x", 5), R"("nul\000x")"},
        {"", ""},
    };
    for (const auto& [name, quoted] : cases) EXPECT_EQ(QuotedName(name), quoted) << quoted;
}

TEST(QuotedName, TerminalSafeEscapesOnlyControlsAndInvalidBytes) {
    EXPECT_EQ(TerminalSafe("The option --x\033]0;pwned\a: not \"a\\b\""),
              R"(The option --x\033]0;pwned\a: not "a\b")");
    EXPECT_EQ(TerminalSafe("caf\xC3\xA9 \xFF"), "caf\xC3\xA9 \\377");
    EXPECT_EQ(TerminalSafe("The folder \xE2\x80\xAE"
                           "gpj: gone"),
              R"(The folder \342\200\256gpj: gone)");
}

// The reader's edges: the lowest and highest value of each length, and the forms just past
// them (overlong, surrogate, beyond U+10FFFF, cut short, a stray continuation byte).
TEST(Utf8, ReadsExactlyTheShortestFormsOfScalarValues) {
    const std::tuple<std::string, std::size_t, char32_t> cases[] = {
        {"a", 1, U'a'},
        {std::string("\0", 1), 1, 0},
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC3", 0, 0},
        {"\xE2\x82", 0, 0},
        {"\xC1\xBF", 0, 0},
        {"\xC0\xAF", 0, 0},
        {"\xE0\x9F\x80", 0, 0},
        {"\xF0\x8F\xBF\xBF", 0, 0},
        {"\xED\xA0\x80", 0, 0},
        {"\xF4\x90\x80\x80", 0, 0},
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},
        {"\xC3\x28", 0, 0},
    };
    for (const auto& [text, length, code] : cases) {
        const Utf8Char c = DecodeUtf8(text + "tail");
        EXPECT_EQ(c.length, length) << testing::PrintToString(text);
        if (length != 0) {
            EXPECT_EQ(c.code, code) << testing::PrintToString(text);
        }
        EXPECT_EQ(Utf8SequenceLength(text), length);
    }
    EXPECT_EQ(DecodeUtf8("").length, 0u);
}

}  // namespace
}  // namespace raravoz
