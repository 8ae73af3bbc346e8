// Page cells with thumbnails and lazy marks, without any picture.
#include <gtest/gtest.h>

#include "cli/thumbnail_step.h"
#include "core/page_writer.h"

namespace raravoz {
namespace {

// Joins the pieces RenderPage hands to its callback, so a test can search for a whole cell without
// knowing where one piece ends and the next begins.
std::string Page(const PageOptions& options, const std::vector<std::string>& names,
                 const CellExtras& extras) {
    std::string page;
    RenderPage("/pics/", options, names, extras, [&](std::string_view piece) { page += piece; });
    return page;
}

TEST(ThumbnailCells, SourceSizeAndLazyMarkWithNamesEncoded) {
    const std::vector<std::string> names = {" a \"b#.gif", "bad.jpg", "c.bmp"};
    // Cells match names by position, so the empty second one belongs to bad.jpg. In each cell the
    // height comes before the width: 80, 160 must come out as HEIGHT= 80 WIDTH= 160.
    CellExtras extras;
    // Sources follow the source folder: a space that begins one is inside the whole path.
    extras.cells = {{" a \"b#.gif.png", 80, 160, true}, {}, {"c.bmp.jpg", 120, 90, true}};
    extras.sourceFolder = "raravoz-thumbs/";
    extras.lazy = true;
    PageOptions options;
    options.nColumns = 3;
    const std::string page = Page(options, names, extras);
    EXPECT_NE(
        page.find("<TD><A HREF=\"%20a %22b%23.gif\"><IMG SRC=\"raravoz-thumbs/ a %22b%23.gif.png\" "
                  "HEIGHT= 80 WIDTH= 160 ALIGN=MIDDLE BORDER=0 LOADING=LAZY></A></TD>\r\n"),
        std::string::npos)
        << page;
    // A picture without a thumbnail shows itself.
    EXPECT_NE(page.find("<TD><A HREF=\"bad.jpg\"><IMG SRC=\"bad.jpg\" ALIGN=MIDDLE BORDER=0 "
                        "LOADING=LAZY></A></TD>\r\n"),
              std::string::npos)
        << page;

    // An explicit size wins over the thumbnail's; file names stay under the picture.
    options.bSpecifySize = kTrue;
    options.nImageHeight = 50;
    // A negative size is written as it is, its sign taking the place of the blank that stands
    // before a positive number: HEIGHT= 50 but WIDTH=-7.
    options.nImageWidth = -7;
    options.bShowFilenames = kTrue;
    extras.lazy = false;
    EXPECT_NE(Page(options, names, extras)
                  .find("<TD><A HREF=\"c.bmp\"><IMG SRC=\"raravoz-thumbs/c.bmp.jpg\" HEIGHT= 50 "
                        "WIDTH=-7 ALIGN=MIDDLE BORDER=0><BR> c.bmp</A></TD>\r\n"),
              std::string::npos);

    // Without extras the page is the plain one.
    options = PageOptions{};
    std::string plain;
    RenderPage("/pics/", options, names, [&](std::string_view piece) { plain += piece; });
    // The default extras hold no cells at all although there are three names, so a short cell list
    // must be accepted too.
    EXPECT_EQ(Page(options, names, CellExtras{}), plain);
}

TEST(ThumbnailOptions, Checks) {
    EXPECT_EQ(ThumbnailOptions(true, "200", true, true, "3", false).size, 200);
    EXPECT_EQ(ThumbnailOptions(true, "200", true, true, "3", false).jobs, 3u);
    for (const char* bad : {"15", "2049", "x", "-160"}) {
        EXPECT_ANY_THROW(ThumbnailOptions(true, bad, false, false, "", false)) << bad;
    }
    EXPECT_ANY_THROW(ThumbnailOptions(true, "160", false, true, "0", false));
    // The third argument, lazy loading, is refused when both the first and last are false; with
    // the last one true it is accepted without any size.
    EXPECT_ANY_THROW(ThumbnailOptions(false, "", true, false, "", false));
    EXPECT_TRUE(ThumbnailOptions(false, "", true, false, "", true).lazy);
}

}  // namespace
}  // namespace raravoz
