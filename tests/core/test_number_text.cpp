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
    // Spaces around a number are dropped, but a tab or a space after the sign is refused. 32767 is
    // the last value taken and 32768 the first refused: an overflow gives no value rather than a
    // wrapped one.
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
    // The lowest byte FF is red, 80 green and 00 blue, so the text holds the bytes in reverse
    // order.
    EXPECT_EQ(ColorTextFromBgr(0x0080FF), "FF8000");
    EXPECT_EQ(ColorTextFromBgr(0xFF0000), "0000FF");
    EXPECT_EQ(ColorTextFromBgr(0), "000000");
    EXPECT_EQ(ColorTextFromBgr(0xAB010203), "030201");  // top byte ignored
    // Small hex digits are raised to capitals here, while IsColorText below accepts capitals only.
    EXPECT_EQ(ColorTextFromHex("00ff7f"), "00FF7F");
    EXPECT_EQ(ColorTextFromHex("12345"), "");
    EXPECT_EQ(ColorTextFromHex("12345G"), "");
    EXPECT_TRUE(IsColorText("default"));
    EXPECT_TRUE(IsColorText("00AAFF"));
    EXPECT_FALSE(IsColorText("00aaff"));
    EXPECT_FALSE(IsColorText(""));
}

// The defaults' values, field by field: a fresh record holds them, and SetDefaults gives them
// back to a record whose every field was changed.
void ExpectDefaults(const PageOptions& o, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(o.bSpecifySize, kFalse);
    EXPECT_EQ(o.nImageHeight, 100);
    EXPECT_EQ(o.nImageWidth, 100);
    EXPECT_EQ(o.sFilePattern, "*.gif;*.jpg;*.jpeg;*.bmp");
    EXPECT_EQ(o.sBackColor, "default");
    EXPECT_EQ(o.sTextColor, "default");
    EXPECT_EQ(o.sBackPicture, "");
    EXPECT_EQ(o.nColumns, 4);
    EXPECT_EQ(o.nBorder, 0);
    EXPECT_EQ(o.bCenterTable, kTrue);
    EXPECT_EQ(o.sPageFileName, "raravoz.htm");
    EXPECT_EQ(o.bShowFilenames, kFalse);
    EXPECT_EQ(o.bViewer, kFalse);
    EXPECT_EQ(o.bCaptions, kFalse);
    EXPECT_EQ(o.order, PictureOrder::kName);
    EXPECT_EQ(o.sTitle, "");
}

TEST(PageOptions, FreshRecordAndSetDefaultsHoldTheDefaults) {
    ExpectDefaults(PageOptions{}, "a fresh record");
    PageOptions options{kTrue,       7,        9,     ";*.png", "FF0000",
                        "00FF00",    "/b.gif", 9,     3,        kFalse,
                        "other.htm", kTrue,    kTrue, kTrue,    PictureOrder::kDate,
                        "Holidays"};
    SetDefaults(options);
    ExpectDefaults(options, "SetDefaults");
}

}  // namespace
}  // namespace raravoz
