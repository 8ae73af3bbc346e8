// The page text, the worked example byte for byte, and MakePage on real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/page_writer.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

// Splits a page into its lines, checking that each ends with CR LF and no other break occurs.
std::vector<std::string> Lines(const std::string& page) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < page.size()) {
        const std::size_t end = page.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "last line lacks CR LF";
        // EXPECT_NE does not stop the function. Without this break, npos + 2 would wrap to 1 and
        // the loop would start over near the front of the page.
        if (end == std::string::npos) break;
        lines.push_back(page.substr(start, end - start));
        // The piece was cut at the first CR LF pair, so a CR or LF still in it is a stray one, for
        // example from a file name written raw.
        EXPECT_EQ(lines.back().find_first_of("\r\n"), std::string::npos) << lines.back();
        start = end + 2;
    }
    return lines;
}

// Replaces every occurrence and goes on behind the inserted text, so a replacement that contains
// the searched text is not replaced again. The searched text must not be empty: find would match
// it at each position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

const std::vector<std::string> kThree = {"a.gif", "b.jpg", "c.bmp"};

TEST(PageWriter, WorkedExampleByteForByte) {
    TempDir dir;
    // MakePage writes its page into the folder it lists, so the test works on a copy and leaves
    // the fixture as it was.
    const fs::path pics = dir.path() / "pics";
    fs::copy(RARAVOZ_FIXTURES "/worked-example", pics);
    PageOptions options;
    options.nColumns = 2;
    ImageListing listing;
    const PageResult result = MakePage(pics.string(), options, listing);

    EXPECT_EQ(result.page, pics / "raravoz.htm");
    EXPECT_EQ(result.pictures, 3u);
    // The page shows its folder, and the temporary folder's path is not known beforehand, so the
    // fixture holds a placeholder that is filled in here.
    const std::string expected =
        Replace(ReadFile(RARAVOZ_FIXTURES "/worked-example.htm"), "@FOLDER@", pics.string());
    EXPECT_EQ(ReadFile(result.page), expected);

    // Written again into a folder that already holds the page: the page is not listed.
    MakePage(pics.string() + "/", options, listing);
    // The folder is given with a closing slash this time and the listing object is used again;
    // neither may change a byte of the page.
    EXPECT_EQ(ReadFile(result.page), expected);
}

TEST(PageWriter, WorkedExampleVariants) {
    PageOptions sized;
    sized.nColumns = 2;
    sized.bSpecifySize = kTrue;
    EXPECT_EQ(Lines(RenderPage("/pics/", sized, kThree))[6],
              "<TD><A HREF=\"a.gif\"><IMG SRC=\"a.gif\" HEIGHT= 100 WIDTH= 100 ALIGN=MIDDLE "
              "BORDER=0></A></TD>");

    PageOptions named;
    named.nColumns = 2;
    named.bShowFilenames = kTrue;
    EXPECT_EQ(Lines(RenderPage("/pics/", named, kThree))[6],
              "<TD><A HREF=\"a.gif\"><IMG SRC=\"a.gif\" ALIGN=MIDDLE BORDER=0><BR> a.gif</A></TD>");

    // Sizes are written as they stand, without a range check: 0 keeps the sign place and gives
    // "HEIGHT= 0", and -7 fills it and gives "WIDTH=-7".
    PageOptions sizes;
    sizes.bSpecifySize = 5;  // any non-zero flag counts
    sizes.nImageHeight = 0;
    sizes.nImageWidth = -7;
    EXPECT_EQ(Lines(RenderPage("/pics/", sizes, kThree))[6],
              "<TD><A HREF=\"a.gif\"><IMG SRC=\"a.gif\" HEIGHT= 0 WIDTH=-7 ALIGN=MIDDLE "
              "BORDER=0></A></TD>");
}

TEST(PageWriter, BodyLine) {
    struct Case {
        std::string picture, back, text, expected;
    };
    // An absolute path of the system behind "file://".
#ifdef _WIN32
    const std::string picture = "C:\\pics\\back.gif", url = "file:///C:\\pics\\back.gif";
#else
    const std::string picture = "/pics/back.gif", url = "file:///pics/back.gif";
#endif
    // Each attribute is left out on its own when its option is empty or "default". The space
    // before the closing bracket stays when there is no TEXT, which is why the barest line is
    // "<BODY >".
    const Case cases[] = {
        {"", "default", "default", "<BODY >"},
        {"", "default", "000080", "<BODY TEXT=\"000080\">"},
        {picture, "default", "default", "<BODY BACKGROUND=\"" + url + "\" >"},
        {picture, "FFFFFF", "000080",
         "<BODY BACKGROUND=\"" + url + "\" BGCOLOR=\"FFFFFF\" TEXT=\"000080\">"},
        {"", "Default", "default", "<BODY BGCOLOR=\"Default\" >"},  // exact comparison
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one case's colours out of the next.
        PageOptions options;
        options.sBackPicture = c.picture;
        options.sBackColor = c.back;
        options.sTextColor = c.text;
        EXPECT_EQ(Lines(RenderPage("/pics/", options, kThree))[1], c.expected);
    }
}

// The lines between the table's open and close lines.
std::vector<std::string> TableRows(const PageOptions& options,
                                   const std::vector<std::string>& names) {
    const auto lines = Lines(RenderPage("/p/", options, names));
    // The opening line is found by its start because its border value varies, while the closing
    // line is compared whole. The result begins behind the opening line and ends before the
    // closing one.
    const auto open = std::find_if(lines.begin(), lines.end(),
                                   [](const auto& l) { return l.starts_with("<TABLE"); });
    const auto close = std::find(lines.begin(), lines.end(), "</TABLE><P>");
    return {open + 1, close};
}

TEST(PageWriter, TableRowsAndBlankCells) {
    const std::string P = "P", B = "<TD> </TD>";
    struct Case {
        std::int16_t columns;
        std::size_t count;
        std::vector<std::string> shape;  // P for a picture cell
    };
    // A positive column count gives count / columns + 1 rows, the last filled up with blanks. Four
    // pictures in 4 columns make 4 / 4 + 1 = 2 rows, the second all blank; two make 2 / 4 + 1 = 1
    // row with two blanks. A negative column count gives one row without cells, and no picture is
    // shown.
    const Case cases[] = {
        {4, 0, {"<TR>", B, B, B, B, "</TR>"}},
        {4, 4, {"<TR>", P, P, P, P, "</TR>", "<TR>", B, B, B, B, "</TR>"}},
        {4, 2, {"<TR>", P, P, B, B, "</TR>"}},
        {1, 3, {"<TR>", P, "</TR>", "<TR>", P, "</TR>", "<TR>", P, "</TR>", "<TR>", B, "</TR>"}},
        {-2, 3, {"<TR>", "</TR>"}},
    };
    for (const Case& c : cases) {
        PageOptions options;
        options.nColumns = c.columns;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.count; ++i) names.push_back("n" + std::to_string(i) + ".gif");
        std::vector<std::string> shape;
        std::size_t next = 0;
        for (const std::string& line : TableRows(options, names)) {
            // Row tags and blank cells go into the shape word for word, so a change in their text
            // fails the comparison as well. Only picture cells are reduced to P, since their text
            // differs with the name.
            if (!line.starts_with("<TD><A")) {
                shape.push_back(line);
                continue;
            }
            shape.push_back(P);
            // Names appear once each, in order.
            EXPECT_NE(line.find("\"" + names.at(next++) + "\""), std::string::npos) << line;
        }
        // The loop checks the names of the cells that are there; this comparison is what notices a
        // missing cell.
        EXPECT_EQ(shape, c.shape) << c.columns << " columns, " << c.count << " names";
    }
}

TEST(PageWriter, BorderCentringAndFolderLines) {
    PageOptions options;
    options.nBorder = -2;
    options.bCenterTable = kFalse;
    auto lines = Lines(RenderPage("/pics/", options, {}));
    EXPECT_EQ(lines[3], "<TABLE BORDER=-2>");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "<CENTER>"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "</CENTER>"), 0);
    // The 13 lines are title, body, heading and table start, then one row of 6 lines (<TR>, four
    // blanks, </TR>), the table's end and 2 closing lines.
    EXPECT_EQ(lines.size(), 13u);

    options.nBorder = 3;
    options.bCenterTable = 7;
    // The closing separator is not shown, so the root folder leaves an empty text, and the title
    // has two spaces in a row.
    lines = Lines(RenderPage("/", options, {"a.gif"}));
    EXPECT_EQ(lines[0], "<HTML><HEAD><TITLE> Imagelist for  </TITLE></HEAD>");
    EXPECT_EQ(lines[2], "<i>Imagelist for </i><HR>");
    EXPECT_EQ(lines[3], "<CENTER>");
    EXPECT_EQ(lines[4], "<TABLE BORDER=3>");
    EXPECT_NE(lines[6].find(" BORDER=0>"), std::string::npos);  // picture border stays 0

    const std::string separator(1, kFolderSeparator);
    EXPECT_EQ(FolderText("/pics"), "/pics" + separator);
    EXPECT_EQ(FolderText("/pics/"), "/pics/");
    // Trailing spaces belong to the folder's name: they are kept, and the separator goes behind
    // them. ShownFolder takes off the separator alone.
    EXPECT_EQ(FolderText("/pics  "), "/pics  " + separator);
    EXPECT_EQ(ShownFolder("/pics  /"), "/pics  ");
}

TEST(PageWriter, HostileNamesStayAsciiAndInert) {
    const std::vector<std::string> names = {"<script>alert(1)</script>.gif",
                                            "x\" onerror=\"alert(1).gif",
                                            "a&b#c%d?e:f\\g.gif",
                                            " lead.gif",
                                            "caf\xC3\xA9.gif",
                                            "bad\xFF.gif",
                                            "ctl\x01.gif",
                                            "line\r\nbreak.gif"};
    PageOptions options;
    options.bShowFilenames = kTrue;
    const std::string page = RenderPage("/f\xC3\xBCr <x>/", options, names);
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there, and
    // would pass as less than 0x80.
    EXPECT_TRUE(std::all_of(page.begin(), page.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const auto lines = Lines(page);  // checks no stray line breaks
    EXPECT_EQ(lines[0], "<HTML><HEAD><TITLE> Imagelist for /f&#252;r &lt;x&gt; </TITLE></HEAD>");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("\" onerror"), std::string::npos);
    // The same name is encoded in two ways: a quote becomes %22 in the link and &quot; in the
    // shown text. Either one left raw would end the attribute or mix with the markup.
    EXPECT_NE(page.find("<A HREF=\"x%22 onerror=%22alert(1).gif\">"), std::string::npos);
    EXPECT_NE(page.find("<BR> x&quot; onerror=&quot;alert(1).gif</A>"), std::string::npos);
    // These characters have a meaning in a URL: # would start a fragment, ? a query, % an escape,
    // and a colon could make the front of the name read as a scheme.
    EXPECT_NE(page.find("HREF=\"a%26b%23c%25d%3Fe%3Af%5Cg.gif\""), std::string::npos);
    // A space inside a name stays in HREF, but a leading one is encoded, because browsers strip
    // spaces from the ends of a URL.
    EXPECT_NE(page.find("HREF=\"%20lead.gif\""), std::string::npos);
    EXPECT_NE(page.find("SRC=\"caf%C3%A9.gif\""), std::string::npos);
    EXPECT_NE(page.find("<BR> caf&#233;.gif</A>"), std::string::npos);
    // The byte FF is not valid UTF-8, so the text shows the replacement character, U+FFFD or 65533
    // in decimal.
    EXPECT_NE(page.find("<BR> bad&#65533;.gif</A>"), std::string::npos);
    EXPECT_NE(page.find("HREF=\"line%0D%0Abreak.gif\""), std::string::npos);
}

TEST(PageWriter, ZeroColumnsIsRefusedBeforeAnythingIsTouched) {
    TempDir dir;
    dir.Write("a.gif");
    // The earlier page is there to show that the refusal comes before the page file is opened or
    // replaced.
    const auto page = dir.Write("raravoz.htm", "earlier page");
    PageOptions options;
    options.nColumns = 0;
    ImageListing listing;
    try {
        MakePage(dir.text(), options, listing);
        FAIL() << "no error";
    } catch (const PageError& e) {
        EXPECT_STREQ(e.what(), "Images on each row must be at least 1.");
    }
    EXPECT_EQ(ReadFile(page), "earlier page");
    EXPECT_TRUE(listing.Path().empty());  // the listing was never asked
}

TEST(PageWriter, PageMatchedByThePatternsListsOnlyAnEarlierPage) {
    TempDir dir;
    dir.Write("a.gif");
    PageOptions options;
    options.sFilePattern = "*.gif;*.htm";
    ImageListing listing;
    // The folder is listed before the page is written. The first run therefore finds only a.gif,
    // and the second also finds the page the first one left, as *.htm matches it.
    EXPECT_EQ(MakePage(dir.text(), options, listing).pictures, 1u);
    EXPECT_EQ(MakePage(dir.text(), options, listing).pictures, 2u);
    EXPECT_NE(ReadFile(dir.path() / "raravoz.htm").find("HREF=\"raravoz.htm\""), std::string::npos);
}

// The cells' maker words its own failure; anything else it throws names the folder. No page is
// written either way.
TEST(PageWriter, FailedCellsNameTheFolder) {
    TempDir dir;
    dir.Write("a.gif");
    struct Case {
        std::function<void()> fail;
        std::string message;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); },
         "Cannot write the page into " + dir.text() + ": Cannot allocate memory"},
        {[] { throw PageError("Cannot make the cells: in its own words"); },
         "Cannot make the cells: in its own words"},
    };
    for (const Case& c : cases) {
        ImageListing listing;
        try {
            MakePageWithCells(
                dir.text(), PageOptions{}, listing,
                [&](const std::string&, const FolderHandle&, const ImageListing&) -> CellExtras {
                    c.fail();
                    return {};
                });
            ADD_FAILURE() << "no error";
        } catch (const PageError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(fs::exists(dir.path() / "raravoz.htm"));
    }
}

}  // namespace
}  // namespace raravoz

namespace raravoz {
namespace {

// Renders with the default options through the overload that hands the page out in pieces. The
// pieces are views, so each is copied into the string as it arrives.
std::string PageWith(const CellExtras& extras, const std::vector<std::string>& names = {"a.gif"}) {
    std::string page;
    RenderPage("/pics/", PageOptions{}, names, extras,
               [&](std::string_view piece) { page.append(piece); });
    return page;
}

// The navigation block, byte for byte, between the heading's rule and the table; without a
// link there is no block, and the page is the plain one.
TEST(PageWriter, NavigationBlockByteForByte) {
    const std::string head = "<i>Imagelist for /pics</i><HR>\r\n";
    const std::string plain = RenderPage("/pics/", PageOptions{}, {"a.gif"});
    // Extras with nothing set must not change the page; the cases below rely on this, as they
    // build their expected pages from the plain one.
    EXPECT_EQ(PageWith(CellExtras{}), plain);

    struct Case {
        const char* label;
        Navigation navigation;
        bool lazy;
        std::string block;
    };
    PictureCell cover{"2024/raravoz-thumbs/a b.jpg.jpg", 90, 120, true, ""};
    // The comma and the spaces are there for SRCSET, where a comma separates entries and a space
    // separates an address from its "2x". SRC holds a single address and keeps both characters.
    PictureCell sharp{"x,y/raravoz-thumbs/a b,c.jpg.jpg", 80, 160, true,
                      "x,y/raravoz-thumbs/a b,c.jpg@2x.jpg"};
    // The link up comes before the subfolders, and one <HR> closes the block. A folder's leading
    // space is %20 in the link but stays a space in the text.
    const Case cases[] = {
        {"up only", {true, {}}, false, "<A HREF=\"../raravoz.htm\">..</A><BR>\r\n<HR>\r\n"},
        {"names encoded as link and as text",
         {false, {{" b &<\"x\"> \xC3\xA9#?", {}}, {"2024", {}}}},
         false,
         "<A HREF=\"%20b %26%3C%22x%22%3E %C3%A9%23%3F/raravoz.htm\"> b &amp;&lt;&quot;x&quot;&gt; "
         "&#233;#?</A><BR>\r\n<A HREF=\"2024/raravoz.htm\">2024</A><BR>\r\n<HR>\r\n"},
        {"covers, lazy, with a version for dense screens",
         {true, {{"2024", cover}, {"x,y", sharp}}},
         true,
         "<A HREF=\"../raravoz.htm\">..</A><BR>\r\n"
         "<A HREF=\"2024/raravoz.htm\"><IMG SRC=\"2024/raravoz-thumbs/a b.jpg.jpg\" HEIGHT= 90 "
         "WIDTH= 120 ALIGN=MIDDLE BORDER=0 LOADING=LAZY> 2024</A><BR>\r\n"
         "<A HREF=\"x,y/raravoz.htm\"><IMG SRC=\"x,y/raravoz-thumbs/a b,c.jpg.jpg\" "
         "SRCSET=\"x%2Cy/raravoz-thumbs/a%20b%2Cc.jpg@2x.jpg 2x\" HEIGHT= 80 WIDTH= 160 "
         "ALIGN=MIDDLE BORDER=0 LOADING=LAZY> x,y</A><BR>\r\n<HR>\r\n"},
    };
    for (const Case& c : cases) {
        CellExtras extras;
        extras.navigation = c.navigation;
        extras.lazy = c.lazy;
        std::string expected = plain;
        // Lazy loading applies to the pictures in the table as well as to the covers. The page has
        // one picture, so a single replacement is enough.
        if (c.lazy) {
            const std::string cell = "ALIGN=MIDDLE BORDER=0>";
            expected.replace(expected.find(cell), cell.size(),
                             "ALIGN=MIDDLE BORDER=0 LOADING=LAZY>");
        }
        // The block goes directly behind the heading line, whose text shows the folder without its
        // closing separator.
        expected.insert(expected.find(head) + head.size(), c.block);
        EXPECT_EQ(PageWith(extras), expected) << c.label;
    }
}

// A cell with a version for dense screens names it in SRCSET, where spaces and commas of a
// name are encoded too; one without has no SRCSET.
TEST(PageWriter, SourceSetOfACell) {
    CellExtras extras;
    // Cells belong to the names by position. Each gives the picture's address and its size, height
    // first, while the link still leads to the named file. The sizes are written although
    // bSpecifySize is off by default.
    extras.cells = {
        {"raravoz-thumbs/a, b.gif.png", 60, 160, true, "raravoz-thumbs/a, b.gif@2x.png"},
        {"raravoz-thumbs/c.gif.png", 16, 16, true, ""}};
    const std::string page = PageWith(extras, {"a, b.gif", "c.gif"});
    EXPECT_NE(page.find("<TD><A HREF=\"a, b.gif\"><IMG SRC=\"raravoz-thumbs/a, b.gif.png\" "
                        "SRCSET=\"raravoz-thumbs/a%2C%20b.gif@2x.png 2x\" HEIGHT= 60 WIDTH= 160 "
                        "ALIGN=MIDDLE BORDER=0></A></TD>\r\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<TD><A HREF=\"c.gif\"><IMG SRC=\"raravoz-thumbs/c.gif.png\" HEIGHT= 16 "
                        "WIDTH= 16 ALIGN=MIDDLE BORDER=0></A></TD>\r\n"),
              std::string::npos)
        << page;
}

}  // namespace
}  // namespace raravoz

namespace raravoz {
namespace {

// The navigation block shown in the README and in the man page is the one the writer writes.
TEST(PageWriter, NavigationBlockOfTheDocsIsTheWrittenOne) {
    CellExtras extras;
    extras.navigation.up = true;
    extras.navigation.subfolders = {
        {"2024", PictureCell{"2024/raravoz-thumbs/a.jpg.jpg", 120, 160, true, ""}}, {"notes", {}}};
    std::string page;
    RenderPage("/home/ann/photos/", PageOptions{}, {"a.jpg"}, extras,
               [&](std::string_view piece) { page.append(piece); });
    std::string block = page.substr(page.find("<i>"), page.find("<CENTER>") - page.find("<i>"));
    for (std::size_t at; (at = block.find("\r\n")) != std::string::npos;)
        block.replace(at, 2, "\n");

    const std::string source = std::string(RARAVOZ_FIXTURES) + "/../..";
    const std::string readme = ReadFile(source + "/README.md");
    EXPECT_NE(readme.find("```html\n" + block + "```\n"), std::string::npos) << block;
    std::string man = ReadFile(source + "/resources/man/raravoz-index.1.in");
    for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
    EXPECT_NE(man.find(".EX\n" + block + ".EE\n"), std::string::npos) << block;
}

}  // namespace
}  // namespace raravoz
