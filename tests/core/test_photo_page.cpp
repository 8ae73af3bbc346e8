// Photo pages: the view's bytes and policy, ALT, captions from pictures' metadata, the date order
// and a title of one's own, in single pages and trees; and the page without them unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/folder_tree.h"
#include "core/page_writer.h"
#include "core/photo_page.h"
#include "core/picture_metadata.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

std::string Render(const PageOptions& options, const std::vector<std::string>& names,
                   const CellExtras& extras = {}) {
    std::string page;
    RenderPage("/home/ann/pics/", options, names, extras,
               [&](std::string_view piece) { page.append(piece); });
    return page;
}

std::string WithCrlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Building JPEG headers with metadata.

std::string U16(unsigned v, bool big) {
    return big ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
}
std::string U32(std::uint32_t v, bool big) {
    return big ? U16(v >> 16, true) + U16(v & 0xFFFF, true)
               : U16(v & 0xFFFF, false) + U16(v >> 16, false);
}

std::string Segment(unsigned marker, const std::string& payload) {
    return std::string{char(0xFF), char(marker)} + U16(unsigned(payload.size() + 2), true) +
           payload;
}

// An EXIF segment: the first directory with ImageDescription (when given) and the pointer to
// the EXIF directory holding DateTimeOriginal (when given).
std::string Exif(const std::string& description, const std::string& date, bool big = false) {
    std::string ifd0, exif, data;
    const std::uint32_t ifd0At = 8;
    const unsigned ifd0Count = (description.empty() ? 0 : 1) + (date.empty() ? 0 : 1);
    const std::uint32_t exifAt = ifd0At + 2 + 12 * ifd0Count + 4;
    const std::uint32_t exifSize = date.empty() ? 0 : 2 + 12 + 4;
    std::uint32_t dataAt = exifAt + exifSize;
    const auto ascii = [&](std::string& dir, unsigned tag, std::string text) {
        text += '\0';
        dir += U16(tag, big) + U16(2, big) + U32(std::uint32_t(text.size()), big);
        if (text.size() <= 4) {
            dir += text + std::string(4 - text.size(), '\0');
        } else {
            dir += U32(dataAt, big);
            data += text;
            dataAt += std::uint32_t(text.size());
        }
    };
    ifd0 = U16(ifd0Count, big);
    if (!description.empty()) ascii(ifd0, 0x010E, description);
    if (!date.empty()) ifd0 += U16(0x8769, big) + U16(4, big) + U32(1, big) + U32(exifAt, big);
    ifd0 += U32(0, big);
    if (!date.empty()) {
        exif = U16(1, big);
        ascii(exif, 0x9003, date);
        exif += U32(0, big);
    }
    const std::string tiff =
        std::string(big ? "MM" : "II") + U16(42, big) + U32(ifd0At, big) + ifd0 + exif + data;
    return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

std::string Xmp(const std::string& description) {
    return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                             "<x:xmpmeta><rdf:RDF><rdf:Description><dc:description><rdf:Alt>"
                             "<rdf:li xml:lang=\"x-default\">" +
                             description +
                             "</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF>"
                             "</x:xmpmeta>");
}

std::string Iptc(const std::string& caption) {
    const std::string record =
        std::string{0x1C, 2, 120} + U16(unsigned(caption.size()), true) + caption;
    std::string resource = std::string("8BIM") + U16(0x0404, true) + std::string(2, '\0') +
                           U32(std::uint32_t(record.size()), true) + record;
    if (record.size() % 2) resource += '\0';
    return Segment(0xED, std::string("Photoshop 3.0\0", 14) + resource);
}

std::string Jpeg(const std::string& segments) {
    return std::string{char(0xFF), char(0xD8)} + segments + std::string{char(0xFF), char(0xDA)} +
           std::string(8, 'x');
}

// ---------------------------------------------------------------------------------------------

TEST(PhotoPage, Sha256MatchesKnownDigests) {
    EXPECT_EQ(Sha256Base64(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    // Two blocks: the padding does not fit the first.
    EXPECT_EQ(Sha256Base64("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
}

// The policy allows our one script and style by their hashes, and nothing inline besides.
TEST(PhotoPage, PolicyHoldsTheHashesOfTheScriptAndStyle) {
    const std::string& policy = ViewerPolicy();
    EXPECT_NE(policy.find("script-src 'sha256-" + Sha256Base64(ViewerScript()) + "'"),
              std::string::npos);
    EXPECT_NE(policy.find("style-src 'sha256-" + Sha256Base64(ViewerStyle()) + "'"),
              std::string::npos);
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    for (const std::string_view text : {ViewerScript(), ViewerStyle()}) {
        EXPECT_LT(text.size(), 8000u) << "a few kilobytes";
        for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
        EXPECT_EQ(text.find("</"), std::string::npos) << "nothing that could end its element";
    }
    for (const char* markup :
         {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write", "eval(", "Function("}) {
        EXPECT_EQ(ViewerScript().find(markup), std::string_view::npos) << markup;
    }
}

TEST(PhotoPage, ViewerPageBytes) {
    PageOptions options;
    options.nColumns = 2;
    options.bViewer = kTrue;
    options.bShowFilenames = kTrue;
    options.sTitle = "Holidays <2024> & \xc3\xa9t\xc3\xa9";
    CellExtras extras;
    extras.navigation.subfolders.push_back(
        SubfolderLink{"sub", PictureCell{"sub/c.jpg", 10, 20, true}});
    const std::string page = Render(options, {"a.gif", "x\" onerror=\"y.jpg"}, extras);
    const std::string expected =
        "<HTML LANG=\"en\"><HEAD><TITLE> Imagelist for Holidays &lt;2024&gt; &amp; &#233;t&#233; "
        "</TITLE>\r\n"
        "<META HTTP-EQUIV=\"Content-Security-Policy\" CONTENT=\"" +
        ViewerPolicy() +
        "\">\r\n"
        "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\r\n"
        "<STYLE>" +
        WithCrlf(ViewerStyle()) +
        "</STYLE></HEAD>\r\n"
        "<BODY >\r\n"
        "<i>Imagelist for Holidays &lt;2024&gt; &amp; &#233;t&#233;</i><HR>\r\n"
        "<A HREF=\"sub/raravoz.htm\"><IMG SRC=\"sub/c.jpg\" ALT=\"\" HEIGHT= 10 WIDTH= 20 "
        "ALIGN=MIDDLE BORDER=0> sub</A><BR>\r\n"
        "<HR>\r\n"
        "<CENTER>\r\n"
        "<TABLE BORDER=0>\r\n"
        "<TR>\r\n"
        "<TD><A HREF=\"a.gif\"><IMG SRC=\"a.gif\" ALT=\"a.gif\" ALIGN=MIDDLE BORDER=0><BR> "
        "a.gif</A></TD>\r\n"
        "<TD><A HREF=\"x%22 onerror=%22y.jpg\"><IMG SRC=\"x%22 onerror=%22y.jpg\" "
        "ALT=\"x&quot; onerror=&quot;y.jpg\" ALIGN=MIDDLE BORDER=0><BR> "
        "x&quot; onerror=&quot;y.jpg</A></TD>\r\n"
        "</TR>\r\n"
        "<TR>\r\n"
        "<TD> </TD>\r\n"
        "<TD> </TD>\r\n"
        "</TR>\r\n"
        "</TABLE><P>\r\n"
        "</CENTER>\r\n"
        "<i>Produced by Raravoz 1.0 - Copyright (C) <A HREF=\"mailto:raravoz@example.org\">The "
        "Raravoz Project</A></i>\r\n"
        "<SCRIPT>" +
        WithCrlf(ViewerScript()) +
        "</SCRIPT>\r\n"
        "</BODY></HTML>\r\n";
    EXPECT_EQ(page, expected);
}

// Captions after the link, the date order of details, and neither without the options: the
// details alone change no byte.
TEST(PhotoPage, CaptionsAndDateOrder) {
    CellExtras extras;
    extras.details.resize(3);
    extras.details[0].modified = 2000;  // a.gif: no date taken, modified late
    extras.details[1].metadata = {"2024-07-01 12:30", "<b>Beach</b> & sun", 100};
    extras.details[1].modified = 5;
    extras.details[2].metadata = {"1999-12-31 23:59", "", 100};  // a tie: the name order
    const std::vector<std::string> names = {"a.gif", "b.jpg", "c.jpg"};

    PageOptions plain;
    plain.nColumns = 3;
    EXPECT_EQ(Render(plain, names, extras), Render(plain, names));

    PageOptions options = plain;
    options.bCaptions = kTrue;
    options.order = PictureOrder::kDate;
    const std::string page = Render(options, names, extras);
    EXPECT_NE(
        page.find("<TR>\r\n"
                  "<TD><A HREF=\"b.jpg\"><IMG SRC=\"b.jpg\" ALIGN=MIDDLE BORDER=0></A>"
                  "<BR><SPAN CLASS=\"date\">2024-07-01 12:30</SPAN>"
                  "<BR><SPAN CLASS=\"text\">&lt;b&gt;Beach&lt;/b&gt; &amp; sun</SPAN></TD>\r\n"
                  "<TD><A HREF=\"c.jpg\"><IMG SRC=\"c.jpg\" ALIGN=MIDDLE BORDER=0></A>"
                  "<BR><SPAN CLASS=\"date\">1999-12-31 23:59</SPAN></TD>\r\n"
                  "<TD><A HREF=\"a.gif\"><IMG SRC=\"a.gif\" ALIGN=MIDDLE BORDER=0></A></TD>\r\n"
                  "</TR>\r\n"),
        std::string::npos)
        << page;

    // The cells of thumbnails move with their pictures.
    extras.cells = {PictureCell{"a.gif.jpg", 1, 1, true}, PictureCell{"b.jpg.jpg", 2, 2, true},
                    PictureCell{}};
    extras.sourceFolder = "t/";
    const std::string cells = Render(options, names, extras);
    EXPECT_NE(cells.find("<TD><A HREF=\"b.jpg\"><IMG SRC=\"t/b.jpg.jpg\" HEIGHT= 2"),
              std::string::npos);
    EXPECT_NE(cells.find("<TD><A HREF=\"a.gif\"><IMG SRC=\"t/a.gif.jpg\" HEIGHT= 1"),
              std::string::npos);
}

struct MetadataCase {
    const char* name;
    std::string bytes;
    std::string taken;
    std::string description;
};

void PrintTo(const MetadataCase& c, std::ostream* os) {
    *os << c.name;
}

class MetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataTest, ReadsDateAndDescription) {
    const PictureMetadata m = ParsePictureMetadata(GetParam().bytes);
    EXPECT_EQ(m.taken, GetParam().taken);
    EXPECT_EQ(m.description, GetParam().description);
    EXPECT_EQ(m.takenSeconds.has_value(), !GetParam().taken.empty());
}

std::string Damage(std::string bytes, std::size_t at, std::string with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

const std::string kDate = "2024:07:01 12:30:45";
const std::string k250(250, 'w');

INSTANTIATE_TEST_SUITE_P(
    Headers, MetadataTest,
    ::testing::Values(
        MetadataCase{"ExifLittleEndian", Jpeg(Exif("  Beach \n", kDate)), "2024-07-01 12:30",
                     "Beach"},
        MetadataCase{"ExifBigEndian", Jpeg(Exif("Beach", kDate, true)), "2024-07-01 12:30",
                     "Beach"},
        MetadataCase{"ShortDescriptionInline", Jpeg(Exif("ab", "")), "", "ab"},
        MetadataCase{"XmpWhenExifHasNone",
                     Jpeg(Exif("   ", kDate) + Xmp("Caf&#233; &amp; &lt;x&gt;")),
                     "2024-07-01 12:30", "Caf\xc3\xa9 & <x>"},
        MetadataCase{"IptcLast", Jpeg(Segment(0xE0, "JFIF") + Iptc("From IPTC")), "", "From IPTC"},
        MetadataCase{"ExifFirst", Jpeg(Iptc("iptc") + Xmp("xmp") + Exif("exif", "")), "", "exif"},
        MetadataCase{"CutAfter200Characters", Jpeg(Exif(k250, "")), "", std::string(200, 'w')},
        MetadataCase{"CutCountsCharacters",
                     Jpeg(Exif(std::string(199, 'w') + "\xc3\xa9\xc3\xa9", "")), "",
                     std::string(199, 'w') + "\xc3\xa9"},
        MetadataCase{"UnknownDateIsNone", Jpeg(Exif("d", "0000:00:00 00:00:00")), "", "d"},
        MetadataCase{"NotAJpeg", "GIF89a" + Exif("x", kDate), "", ""},
        // Damaged metadata: no caption at all.
        MetadataCase{"DateNotDigits", Jpeg(Exif("d", "2024:07:0x 12:30:45")), "", ""},
        MetadataCase{"MonthThirteen", Jpeg(Exif("d", "2024:13:01 12:30:45")), "", ""},
        MetadataCase{"DirectoryPastTheEnd",
                     Jpeg(Damage(Exif("Beach", kDate), 4 + 6 + 4, U32(0x7FFFFF00, false))), "", ""},
        MetadataCase{"BadByteOrder", Jpeg(Damage(Exif("Beach", kDate), 4 + 6, "XX")), "", ""},
        MetadataCase{"XmpEntityBroken", Jpeg(Xmp("a &bogus; b")), "", ""},
        MetadataCase{"IptcLengthPastTheEnd",
                     Jpeg(Damage(Iptc("caption"), 4 + 14 + 4 + 2 + 2 + 4 + 3, U16(900, true))), "",
                     ""}),
    [](const ::testing::TestParamInfo<MetadataCase>& info) {
        return std::string(info.param.name);
    });

// The date taken as the thumbnails' record keeps it, 14 digits: back to the same text and
// seconds (before 1970 and at a leap second too); digits of no date are refused.
TEST(PhotoPage, DateTakenGoesToDigitsAndBack) {
    for (const auto& [exif, digits] : {std::pair{"2024:07:01 12:30:45", "20240701123045"},
                                       std::pair{"1901:12:13 20:45:60", "19011213204560"},
                                       std::pair{"2024:02:29 23:59", "20240229235900"}}) {
        const PictureMetadata read = ParsePictureMetadata(Jpeg(Exif("", exif)));
        ASSERT_TRUE(read.takenSeconds) << exif;
        EXPECT_EQ(TakenDigits(read), digits);
        PictureMetadata back;
        ASSERT_TRUE(SetTakenFromDigits(digits, back)) << digits;
        EXPECT_EQ(back.taken, read.taken);
        EXPECT_EQ(back.takenSeconds, read.takenSeconds);
    }
    EXPECT_EQ(ParsePictureMetadata(Jpeg(Exif("", "2024:07:01 12:30:45"))).takenSeconds, 1719837045);
    for (const char* bad : {"20241301000000", "00000000000000", "2024070112304", "2024x701123045",
                            "202407011230450", "20240701246000"}) {
        PictureMetadata none;
        EXPECT_FALSE(SetTakenFromDigits(bad, none)) << bad;
        EXPECT_FALSE(none.takenSeconds) << bad;
    }
    EXPECT_EQ(TakenDigits(PictureMetadata{}), "");
}

// Read through the folder handle: beyond the first read when a segment goes on, with the
// modification time; a file that is no picture, or none at all, has no details.
TEST(PhotoPage, ReadsDetailsThroughTheFolder) {
    TempDir dir;
    const std::string padding(40000, 'p');  // an ICC-sized segment before the metadata
    dir.Write("late.jpg", Jpeg(Segment(0xE2, padding) + Exif("Late", kDate)));
    dir.Write("plain.gif", "GIF89a");
    const FolderHandle folder(dir.path());
    const std::vector<PictureDetails> details =
        ReadPictureDetails(folder, {"late.jpg", "plain.gif", "gone.jpg"}, nullptr);
    ASSERT_EQ(details.size(), 3u);
    EXPECT_EQ(details[0].metadata.description, "Late");
    EXPECT_EQ(details[0].metadata.taken, "2024-07-01 12:30");
    EXPECT_GT(details[0].modified, 1600000000);
    EXPECT_EQ(details[1].metadata.description, "");
    EXPECT_EQ(details[2].modified, 0);
    // A chain of segments longer than the bound is read only up to it.
    std::string chain = std::string{char(0xFF), char(0xD8)};
    while (chain.size() < kMaxMetadataBytes) chain += Segment(0xE2, std::string(65000, 'c'));
    chain.resize(kMaxMetadataBytes - 10);
    EXPECT_EQ(MetadataBytesWanted(chain), kMaxMetadataBytes);
    EXPECT_EQ(MetadataBytesWanted(chain.substr(0, 30000)), 4 + 65002 + 4u);
#ifndef _WIN32
    // A pipe in a picture's place is never waited on.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(ReadPictureDetails(folder, "pipe.jpg").modified, 0);
#endif
}

// MakePage with captions and a title writes them; a tree titles its pages below the top by
// their path and keeps its subfolder links in the name order under the date order.
TEST(PhotoPage, PagesAndTreesWithCaptionsOrderAndTitle) {
    TempDir dir;
    dir.Write("b.jpg", Jpeg(Exif("Bee", "2001:01:01 00:00:00")));
    dir.Write("a.jpg", Jpeg(Exif("Ay", "2002:01:01 00:00:00")));
    fs::create_directories(dir.path() / "2024" / "07");
    fs::create_directories(dir.path() / "2023");
    dir.Write("2024/07/x.gif", "GIF89a");
    dir.Write("2023/y.gif", "GIF89a");
    PageOptions options;
    options.sFilePattern = "*.jpg;*.gif";
    options.bCaptions = kTrue;
    options.order = PictureOrder::kDate;
    options.sTitle = "Holidays";
    ImageListing listing;
    MakePage(dir.text(), options, listing);
    const std::string page = ReadFile(dir.path() / "raravoz.htm");
    EXPECT_NE(page.find("<TITLE> Imagelist for Holidays </TITLE>"), std::string::npos);
    const std::size_t bee = page.find("<SPAN CLASS=\"text\">Bee</SPAN>");
    EXPECT_NE(bee, std::string::npos);
    EXPECT_LT(bee, page.find("<SPAN CLASS=\"text\">Ay</SPAN>")) << "the older first";

    WorkerPool pool(2);
    TreeSettings settings;
    settings.pool = &pool;
    ASSERT_TRUE(MakeTreePages(dir.text(), options, settings));
    const std::string top = ReadFile(dir.path() / "raravoz.htm");
    EXPECT_NE(top.find("<i>Imagelist for Holidays</i>"), std::string::npos);
    EXPECT_LT(top.find("\"2023/raravoz.htm\""), top.find("\"2024/raravoz.htm\""));
    EXPECT_NE(ReadFile(dir.path() / "2024" / "07" / "raravoz.htm")
                  .find("<TITLE> Imagelist for Holidays/2024/07 </TITLE>"),
              std::string::npos);
    EXPECT_NE(
        ReadFile(dir.path() / "2023" / "raravoz.htm").find("<i>Imagelist for Holidays/2023</i>"),
        std::string::npos);
}

}  // namespace
}  // namespace raravoz
