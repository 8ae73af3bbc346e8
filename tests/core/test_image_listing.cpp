// The folder listing: what it lists, the pattern list, wildcards and the order of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "core/image_listing.h"
#include "core/natural_order.h"
#include "core/page_writer.h"
#include "core/path_text.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::TempDir;
namespace fs = std::filesystem;

// Sets folder and patterns before Refresh, which does the reading; List(i) is then valid for i
// below ListCount(). A PageError from Refresh is not caught here, so it fails the calling test.
std::vector<std::string> ListNames(const fs::path& folder, const std::string& patterns) {
    ImageListing listing;
    listing.Path(folder);
    listing.Pattern(patterns);
    listing.Refresh();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < listing.ListCount(); ++i) names.push_back(listing.List(i));
    return names;
}

using Names = std::vector<std::string>;

// "e.gif" and ".hidden.gif" both match "*.gif": the first is left out for being a folder, the
// second for its leading dot.
TEST(ImageListing, ListsMatchingRegularFilesOnly) {
    TempDir dir;
    for (const char* name : {"a.gif", "b.jpg", "c.bmp", "d.txt", ".hidden.gif"}) dir.Write(name);
    fs::create_directory(dir.path() / "e.gif");
#ifdef _WIN32
    // Links need a privilege on Windows that tests do not have.
    EXPECT_EQ(ListNames(dir.path(), "*.gif;*.jpg;*.jpeg;*.bmp"),
              (Names{"a.gif", "b.jpg", "c.bmp"}));
#else
    // A link is judged by what it points to but listed under its own name, so only the one that
    // leads to a regular file stays.
    fs::create_symlink(dir.path() / "a.gif", dir.path() / "link.gif");
    fs::create_symlink(dir.path() / "missing.gif", dir.path() / "dangling.gif");
    fs::create_directory_symlink(dir.path() / "e.gif", dir.path() / "dirlink.gif");
    EXPECT_EQ(ListNames(dir.path(), "*.gif;*.jpg;*.jpeg;*.bmp"),
              (Names{"a.gif", "b.jpg", "c.bmp", "link.gif"}));
#endif
}

// The page named to the listing is never listed, whatever the patterns; on Windows in any case.
TEST(ImageListing, NamedPageIsNeverListed) {
    TempDir dir;
#ifdef _WIN32
    const char* page = "RARAVOZ.HTM";
#else
    const char* page = "raravoz.htm";
    dir.Write("RARAVOZ.HTM");  // another file here
#endif
    // "raravoz.htm.gif" shows that the whole name is compared with the page's, not just its
    // beginning.
    for (const char* name : {"a.gif", "raravoz.htm.gif"}) dir.Write(name);
    dir.Write(page);
    ImageListing listing;
    listing.Path(dir.path());
    listing.Pattern("*");
    listing.PageName("raravoz.htm");
    listing.Refresh();
#ifdef _WIN32
    EXPECT_EQ(listing.Names(), (Names{"a.gif", "raravoz.htm.gif"}));
#else
    EXPECT_EQ(listing.Names(), (Names{"a.gif", "RARAVOZ.HTM", "raravoz.htm.gif"}));
#endif
}

TEST(ImageListing, PatternListRules) {
    TempDir dir;
    for (const char* name : {"a.gif", "B.JPG", "c.jpeg", "d.bmp", "ab.png", "abc.png", "x y.txt"}) {
        dir.Write(name);
    }
    // A name is listed once however many elements it matches: "a.gif" fits all three of
    // "*.gif;a*;*". The result follows the order of names, not that of the patterns, and a list
    // with no element left after trimming matches nothing rather than everything.
    const std::pair<std::string, Names> cases[] = {
        {"*.gif;*.jpg;*.jpeg;*.bmp", {"a.gif", "B.JPG", "c.jpeg", "d.bmp"}},
        {";*.gif;;*.jpg", {"a.gif", "B.JPG"}},   // empty elements change nothing
        {" *.gif ; *.bmp", {"a.gif", "d.bmp"}},  // elements are trimmed
        {"*.GIF", {"a.gif"}},                    // ASCII case ignored
        {"??.png", {"ab.png"}},                  // "?" is one character
        {"a*", {"a.gif", "ab.png", "abc.png"}},
        {"*.gif;a*;*", {"a.gif", "ab.png", "abc.png", "B.JPG", "c.jpeg", "d.bmp", "x y.txt"}},
        {"x y.txt", {"x y.txt"}},
        {"", {}},
        {";", {}},
        {"   ", {}},
        {"*.tiff", {}},
    };
    for (const auto& [patterns, expected] : cases) {
        EXPECT_EQ(ListNames(dir.path(), patterns), expected) << '"' << patterns << '"';
    }
}

TEST(ImageListing, ListsInNaturalOrder) {
    TempDir dir;
    // In bytes both accented names would come after "zebra.gif" (C3 is above 7A), and "Élan"
    // before "éclair" (89 is below A9). Folded to "e" they are decided by the next letter, "c"
    // before "l". The octal \251 is needed because "c" is a hex digit and would be taken into a
    // \xA9 escape.
    for (const char* name : {"zebra.gif", "\xC3\x89lan.gif", "img10.gif", "\xC3\251clair.gif",
                             "Eagle.gif", "img2.gif"}) {
        dir.Write(PathFromText(name));
    }
    EXPECT_EQ(ListNames(dir.path(), "*"),
              (Names{"Eagle.gif", "\xC3\251clair.gif", "\xC3\x89lan.gif", "img2.gif", "img10.gif",
                     "zebra.gif"}));
}

TEST(ImageListing, WildcardMatchBacktracks) {
    // The last "*" must give way once: the first "c" after a "b" is not the end of the name, so
    // the star has to take it too and leave the final "c" for the pattern. The whole name must
    // match, hence the failure of "a.jpgx" below.
    EXPECT_TRUE(WildcardMatch("*a*b*c", "xxaxxbxxbcc"));
    EXPECT_TRUE(WildcardMatch("*.jpg", ".jpg"));
    EXPECT_FALSE(WildcardMatch("*.jpg", "a.jpgx"));
    EXPECT_FALSE(WildcardMatch("?", ""));
    EXPECT_TRUE(WildcardMatch("**", ""));
}

TEST(ImageListing, QuestionMarkIsOneCharacter) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"?.jpg", "\xC3\xA9.jpg", true},          // one letter of two bytes
        {"?.jpg", "\xF0\x9F\x98\x80.jpg", true},  // one of four
        {"??.jpg", "\xC3\xA9.jpg", false},
        {"?.jpg", "\xFF.jpg", true},            // one invalid byte
        {"??.jpg", "\xC3\xFF.jpg", true},       // a cut sequence is two characters
        {"?.jpg", "\xC3.jpg", true},            // a lone lead byte is one
        {"*?\xA9.jpg", "\xC3\xA9.jpg", false},  // "*" never splits a letter either
        {"\xC3?.jpg", "\xC3\xA9.jpg", false},   // nor a stray byte of the pattern
        {"\xC3*", "\xC3\xA9", false},
        {"\xC3*", "\xC3\xFF", true},
        {"a*?.gif", "a\xE2\x82\xAC.gif", true},
        {"a*??.gif", "a\xE2\x82\xAC.gif", false},
    };
    for (const auto& [pattern, name, matches] : cases) {
        EXPECT_EQ(WildcardMatch(pattern, name), matches) << pattern << " " << name;
    }
    // The same rule seen through a listing. Both names are six bytes long, so only counting
    // characters tells them apart: "?" covers the accented letter but not "ab".
    TempDir dir;
    dir.Write(PathFromText("\xC3\xA9.jpg"));
    dir.Write("ab.jpg");
    ImageListing listing;
    listing.Path(dir.path());
    listing.Pattern("?.jpg");
    listing.Refresh();
    EXPECT_EQ(listing.Names(), std::vector<std::string>{"\xC3\xA9.jpg"});
    listing.Pattern("*\xA9.jpg");  // not a suffix of bytes: the name's letter is whole
    listing.Refresh();
    EXPECT_EQ(listing.Names(), std::vector<std::string>{});
}

// A folder whose entries take many reads of the folder: none lost or doubled between reads,
// the subfolders among them kept apart.
TEST(ImageListing, FolderOfManyLongNamesIsListedWhole) {
    TempDir dir;
    const std::string stem(180, 'n');
    Names expected;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = stem + std::to_string(i) + ".gif";
        dir.Write(PathFromText(name));
        expected.push_back(name);
    }
    fs::create_directory(dir.path() / (stem + "folder"));
    std::sort(expected.begin(), expected.end(), NaturalLess);
    ImageListing listing;
    listing.Path(dir.path());
    listing.Pattern("*.gif");
    listing.CollectSubfolders(true);
    listing.Refresh();
    EXPECT_EQ(listing.Names(), expected);
    EXPECT_EQ(listing.Subfolders(), Names{stem + "folder"});
}

TEST(ImageListing, RefreshTakesASnapshot) {
    TempDir dir;
    dir.Write("a.gif");
    ImageListing listing;
    listing.Path(dir.path());
    listing.Pattern("*.gif");
    listing.Refresh();
    // The folder changes after the listing was read; the old name must still be returned although
    // its file is gone.
    dir.Write("b.gif");
    fs::remove(dir.path() / "a.gif");
    ASSERT_EQ(listing.ListCount(), 1u);
    EXPECT_EQ(listing.List(0), "a.gif");
    // Reading again replaces the earlier names instead of adding to them, so the count stays 1.
    listing.Refresh();
    ASSERT_EQ(listing.ListCount(), 1u);
    EXPECT_EQ(listing.List(0), "b.gif");
}

TEST(ImageListing, TrailingSeparatorListsTheSameFolder) {
    TempDir dir;
    dir.Write("a.gif");
    EXPECT_EQ(ListNames(fs::path(dir.text() + "/"), "*.gif"), Names{"a.gif"});
}

TEST(ImageListing, UnreadableFolderIsAnErrorNamingIt) {
    TempDir dir;
    const std::string missing = dir.text() + "/gone";
    ImageListing listing;
    // The path is given with a trailing slash, while the message expected below names the folder
    // without it.
    listing.Path(missing + "/");
    listing.Pattern("*.gif");
    try {
        listing.Refresh();
        // FAIL returns from the test, so the checks after the try block run only when the error
        // was thrown.
        FAIL() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot list the folder " + missing + ": No such file or directory");
    }
    // A path that exists but is a regular file is refused as well, on the same listing object that
    // has just failed.
    dir.Write("file.gif");
    listing.Path(dir.path() / "file.gif");
    EXPECT_THROW(listing.Refresh(), PageError);
}

}  // namespace
}  // namespace raravoz
