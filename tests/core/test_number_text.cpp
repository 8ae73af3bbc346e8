#include <gtest/gtest.h>

#include "core/number_text.h"
#include "core/page_options.h"

namespace raravoz {
namespace {

TEST(NumberText, PlainAndSignPlace) {
    EXPECT_EQ(PlainNumberText(100), "100");
    EXPECT_EQ(PlainNumberText(-2), "-2");
    EXPECT_EQ(PlainNumberText(-32768), "-32768");
    EXPECT_EQ(SignPlaceNumberText(100), " 100");
    EXPECT_EQ(SignPlaceNumberText(0), " 0");
    EXPECT_EQ(SignPlaceNumberText(-5), "-5");
    EXPECT_EQ(SignPlaceNumberText(-32768), "-32768");
    EXPECT_EQ(SignPlaceNumberText(32767), " 32767");
    std::string out = "WIDTH=";
    AppendSignPlaceNumberText(out, 160);
    EXPECT_EQ(out, "WIDTH= 160");
}

TEST(NumberText, ParseAcceptsOnlyWholeNumbersInRange) {
    struct Case {
        const char* text;
        std::optional<std::int16_t> expected;
    };
    const Case cases[] = {
        {"4", 4},    {"  12  ", 12}, {"+7", 7},      {"-32768", INT16_MIN}, {"32767", 32767},
        {"007", 7},  {"32768", {}},  {"-32769", {}}, {"99999999999", {}},   {"", {}},
        {"   ", {}}, {"-", {}},      {"1.5", {}},    {"1e3", {}},           {"12a", {}},
        {"- 3", {}}, {"1 2", {}},    {"\t3", {}},    {"++3", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumberText(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseNumberText("0", 1, 32767), std::nullopt);
    EXPECT_EQ(ParseNumberText("1", 1, 32767), 1);
}

TEST(ColorText, FromPlatformColourAndFromHex) {
    EXPECT_EQ(ColorTextFromBgr(0x0000FF), "FF0000");  // red in the lowest byte
    EXPECT_EQ(ColorTextFromBgr(0x0080FF), "FF8000");
    EXPECT_EQ(ColorTextFromBgr(0xFF0000), "0000FF");
    EXPECT_EQ(ColorTextFromBgr(0), "000000");
    EXPECT_EQ(ColorTextFromBgr(0xAB010203), "030201");  // top byte ignored
    EXPECT_EQ(ColorTextFromHex("00ff7f"), "00FF7F");
    EXPECT_EQ(ColorTextFromHex("12345"), "");
    EXPECT_EQ(ColorTextFromHex("12345G"), "");
    EXPECT_TRUE(IsColorText("default"));
    EXPECT_TRUE(IsColorText("00AAFF"));
    EXPECT_FALSE(IsColorText("00aaff"));
    EXPECT_FALSE(IsColorText(""));
}

TEST(PageOptions, FreshRecordHoldsTheDefaults) {
    PageOptions options;
    options.nColumns = 9;
    options.sFilePattern = ";*.png";
    SetDefaults(options);
    EXPECT_EQ(options, PageOptions{});
    EXPECT_EQ(options.sFilePattern, "*.gif;*.jpg;*.jpeg;*.bmp");
    EXPECT_EQ(options.nColumns, 4);
    EXPECT_EQ(options.bCenterTable, -1);
    EXPECT_EQ(options.sPageFileName, "raravoz.htm");
}

}  // namespace
}  // namespace raravoz
