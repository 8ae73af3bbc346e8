// Names quoted C-style for the terminal, as git quotes paths.
#include <gtest/gtest.h>

#include "core/quoted_name.h"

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
         R"("csi\302\2332J")"},                       // a C1 control in UTF-8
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
}

TEST(QuotedName, Utf8SequenceLength) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xC3", 0},
        {"\xC1\xBF", 0},
        {"\xE0\x9F\x80", 0},
        {"\xF4\x90\x80\x80", 0},
        {"\x80", 0},
        {"\xF5\x80\x80\x80", 0},
        {"", 0},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(Utf8SequenceLength(text), length) << text;
}

}  // namespace
}  // namespace raravoz
