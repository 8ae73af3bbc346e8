// raravoz-index: options, messages, exit status, and what reaches the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <streambuf>
#include <system_error>

#include "cli/index_command.h"
#include "cli/thumbnail_step.h"
#include "core/page_writer.h"
#include "tests/support/index_run.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

using raravoz::testing::Index;
using raravoz::testing::Outcome;

// The folder as the program shows it, made absolute.
std::string AbsoluteText(const std::string& folder) {
    // Both steps work on the path's text, and the folder need not exist: with /srv as the current
    // folder, "200" becomes "/srv/200".
    return TextFromPath(fs::absolute(PathFromText(folder)).lexically_normal());
}

// The options each folder's page would be made with, without writing anything.
std::vector<PageOptions> OptionsOf(std::vector<std::string> args) {
    std::vector<PageOptions> seen;
    const Outcome run = Index(
        std::move(args), [&](const std::string& folder, const PageOptions& options, ImageListing&) {
            seen.push_back(options);
            return PageResult{folder, 0};
        });
    // An ASSERT would need a function that returns void. A failed run therefore still returns what
    // was collected, and callers check the size or use at() before they rely on an entry.
    EXPECT_EQ(run.status, 0) << run.err;
    return seen;
}

TEST(IndexCommand, UsageErrorIsOneLineAndWhereToReadMore) {
    TempDir dir;
    // Each case pairs a command line with a part of the message it must give. Sizes are
    // HEIGHTxWIDTH: "0x80" is a height of 0 with a width of 80, not a hexadecimal number, and
    // "120x00" shows that a zero is judged by its value, however it is written.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "FOLDER is required"},
        {{"-c", "0", dir.text()}, "Images on each row must be a whole number from 1 to 32767"},
        {{"-c", "x", dir.text()}, "Images on each row must be a whole number"},
        {{"-b", "40000", dir.text()}, "The border width must be a whole number from 0 to 32767"},
        {{"-b", "-1", dir.text()},
         "The border width must be a whole number from 0 to 32767, not \"-1\""},
        {{"-s", "120", dir.text()}, "The size must be HEIGHTxWIDTH"},
        {{"-s", "120x", dir.text()}, "The picture width must be a whole number"},
        {{"-s", "0x80", dir.text()}, "The picture height must not be 0"},
        {{"-s", "120x00", dir.text()}, "The picture width must not be 0"},
        {{"--text-color", "red", dir.text()}, "The text colour must be six hexadecimal digits"},
        {{"--frobnicate", dir.text()}, "--frobnicate"},
        {{"--frobnicate"}, "--frobnicate"},  // the unknown option first, not the missing folder
        {{"--columns=", dir.text()},
         "Images on each row must be a whole number"},  // not the folder
    };
    for (const auto& [args, message] : cases) {
        const Outcome run = Index(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(run.err.starts_with("raravoz-index: ")) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // All that follows the first newline must be the hint, which holds the message itself to
        // one line. With no newline, npos + 1 wraps to 0 and the whole text is compared, which
        // fails as it should.
        const std::size_t end = run.err.find('\n');
        EXPECT_EQ(run.err.substr(end + 1), "Try 'raravoz-index --help' for more information.\n")
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The cases share one folder, and a page left by any of them would show here.
    EXPECT_FALSE(fs::exists(dir.path() / "raravoz.htm"));
}

// The GNU layout: "  -c, --columns N" or "      --lazy", every description starting in one
// column (on the next line when the names reach it) and every line within 80 columns.
TEST(IndexCommand, HelpInTheGnuLayoutWithinEightyColumns) {
    const Outcome run = Index({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string& help = run.out;
    EXPECT_TRUE(help.starts_with("Usage: raravoz-index [OPTIONS] FOLDER...\n")) << help;
    EXPECT_NE(help.find("\n  -c, --columns N            images on each row"), std::string::npos)
        << help;
    EXPECT_NE(help.find("\n      --no-center            do not centre the table\n"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\n  -h, --help  "), std::string::npos) << help;
    EXPECT_EQ(help.find("REQUIRED"), std::string::npos) << help;
    // No type names of CLI11's: the only TEXT is --title's own.
    const std::size_t title =
        help.find("\n      --title TEXT           the page says \"Imagelist for TEXT\"");
    EXPECT_NE(title, std::string::npos) << help;
    EXPECT_EQ(help.find("TEXT"), title + 15) << help;
    EXPECT_EQ(help.find("TEXT", help.find("for TEXT") + 5), std::string::npos) << help;
    if (ThumbnailsAvailable()) {
        EXPECT_NE(help.find("\n  -t, --thumbnails[=SIZE]    show thumbnails"), std::string::npos)
            << help;
        EXPECT_NE(help.find("got no thumbnail (its page is still written)"), std::string::npos)
            << help;
    }

    std::istringstream lines(help);
    std::string line;
    bool inOptions = false, namesOnly = false;
    int entries = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 80u) << line;
        if (line.empty()) {
            inOptions = entries == 0;  // the options are the first block after the usage
            continue;
        }
        if (!inOptions) continue;
        const std::size_t first = line.find_first_not_of(' ');
        if (!namesOnly && line[first] == '-') {
            ++entries;
            EXPECT_TRUE(first == 2 || (first == 6 && line.compare(6, 2, "--") == 0)) << line;
            const std::size_t gap = line.find("  ", first);
            namesOnly = gap == std::string::npos;
            if (!namesOnly) {
                EXPECT_EQ(line.find_first_not_of(' ', gap), 29u) << line;
            }
            continue;
        }
        EXPECT_EQ(first, 29u) << line;  // a description on its own line, or continued
        namesOnly = false;
    }
    EXPECT_GE(entries, 12);
}

TEST(IndexCommand, Version) {
    const Outcome run = Index({"--version"});
    EXPECT_EQ(run.status, 0);
    // The whole output is compared, which ties this line to the program's version number.
    EXPECT_EQ(run.out, "raravoz-index 1.3\n");
}

// SIZE is an optional argument: it is taken only attached, so the word after a -t standing
// alone (also ending a group of flags) is a folder, and a long option's empty attached value
// is that empty value.
TEST(IndexCommand, OptionalArgumentOnlyAttached) {
    if (!ThumbnailsAvailable()) GTEST_SKIP() << "built without thumbnails";
    const std::string n200 = AbsoluteText("200");
    // Each case lists the arguments and the folders that must remain. In "-nvt 200" the t ends the
    // group and 200 is a folder; in "-t120 --thumbnails=130 /a" both sizes are attached, which
    // leaves /a; after "--" even "-t" is a folder.
    const std::pair<std::vector<std::string>, std::vector<std::string>> folders[] = {
        {{"-t", "200", "/a"}, {n200, AbsoluteText("/a")}},
        {{"--thumbnails", "200"}, {n200}},
        {{"-nvt", "200"}, {n200}},
        {{"-t120", "--thumbnails=130", "/a"}, {AbsoluteText("/a")}},
        {{"-t", "--", "-t"}, {AbsoluteText("-t")}},
    };
    for (const auto& [args, expected] : folders) {
        std::vector<std::string> seen;
        const Outcome run =
            Index(args, [&](const std::string& folder, const PageOptions&, ImageListing&) {
                seen.push_back(folder);
                return PageResult{folder, 0};
            });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(seen, expected) << args.front();
    }
    // 15 lies just below the lowest size, 16. The empty value must be reported as "" and not
    // replaced by /a, and in "-vt20x" the text after the t is its value although the option stands
    // in a group.
    const std::pair<std::vector<std::string>, std::string> values[] = {
        {{"-t15", "/a"}, "The thumbnail size must be a whole number from 16 to 2048, not \"15\""},
        {{"--thumbnails=", "/a"},
         "The thumbnail size must be a whole number from 16 to 2048, not \"\""},
        {{"-vt20x", "/a"}, "not \"20x\""},
    };
    for (const auto& [args, message] : values) {
        const Outcome run = Index(args);
        EXPECT_EQ(run.status, 2) << args.front();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

// "-t 200" when no folder 200 exists: the message says how to set the size.
TEST(IndexCommand, NumberAfterALoneThumbnailOptionThatIsNoFolderGetsAHint) {
    if (!ThumbnailsAvailable()) GTEST_SKIP() << "built without thumbnails";
    TempDir dir;
    // This folder makes "-t 400 200" a run in which the word after -t is a real folder, and the
    // failing 200 has no claim to the hint.
    fs::create_directory(dir.path() / "400");
    const std::string hint = " (to set the thumbnail size, write -t200 or --thumbnails=200)\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-t", "200"}, hint},
        {{"--thumbnails", "200"}, hint},
        {{"-vt", "200"}, hint},
        {{"-t", "x200"}, "\n"},        // not a number
        {{"200"}, "\n"},               // no -t before it
        {{"-t", "400", "200"}, "\n"},  // 400 is a folder; 200 came after no -t
        {{"-t", "-v", "200"}, "\n"},   // 200 came after -v
    };
    const fs::path before = fs::current_path();
    // The cases name their folders relative to the current one. That setting belongs to the whole
    // process, hence the way back after the loop; the checks in between are EXPECTs, which do not
    // leave the test early.
    fs::current_path(dir.path());
    for (const auto& [args, end] : cases) {
        const Outcome run = Index(args, PageMaker{});
        EXPECT_EQ(run.status, 1) << run.err;
        // The folder that fails is the last argument in each case, 200 or x200.
        const std::string missing = "raravoz-index: Cannot list the folder " +
                                    TextFromPath(dir.path() / args.back()) +
                                    ": No such file or directory";
        // The whole error text is compared: the folder 400, which succeeds, must add nothing to
        // it, and the hint must be absent where the case ends in a plain newline.
        EXPECT_EQ(run.err, missing + end) << args.front() << " " << args.back();
    }
    fs::current_path(before);
}

TEST(IndexCommand, FailedFolderExitsOneAndOthersAreStillWritten) {
    TempDir dir;
    fs::create_directory(dir.path() / "good");
    // The unnamed stream creates an empty file and closes it at the end of the statement. An empty
    // file is enough, as the count goes by names: the run below reports 1 picture.
    std::ofstream(dir.path() / "good" / "a.gif");
    // Folders are shown made absolute, with the system's separators.
    const std::string missing = TextFromPath(dir.path() / "missing");
    // The missing folder comes first, which shows that the run goes on after a failure. The
    // failure goes to the error stream and the -v line to the output.
    const Outcome run = Index({"-v", dir.text() + "/missing", dir.text() + "/good"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "raravoz-index: Cannot list the folder " + missing + ": No such file or directory\n");
    EXPECT_EQ(run.out, TextFromPath(dir.path() / "good" / "raravoz.htm") + ": 1 picture\n");
    EXPECT_TRUE(fs::exists(dir.path() / "good" / "raravoz.htm"));
}

TEST(IndexCommand, OptionsGiveTheSameBytesAsTheWriter) {
    TempDir dir;
    // The files are made out of order and with one extension in capitals. The page expected below
    // has them sorted, with b.JPG matched by *.jpg.
    for (const char* name : {"b.JPG", "a.gif", "c.png"}) std::ofstream(dir.path() / name);
    const Outcome run = Index({"-c", "2", "-b", "3", "-s", "120x80", "--no-center", "-n", "-p",
                               "*.gif;*.jpg;*.png", "--background-color", "00ff7f", "--text-color",
                               "000080", "--background-picture", "/pics/back.gif", dir.text()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    // The expected page comes from the same RenderPage, fed with options set by hand. What is
    // tested is the way from the command line to the options and the list of pictures, not the
    // HTML itself.
    PageOptions options;
    options.nColumns = 2;
    options.nBorder = 3;
    options.bSpecifySize = kTrue;
    options.nImageHeight = 120;
    options.nImageWidth = 80;
    options.bCenterTable = kFalse;
    options.bShowFilenames = kTrue;
    options.sFilePattern = "*.gif;*.jpg;*.png";
    // The command line gave 00ff7f; the option holds the digits in capitals.
    options.sBackColor = "00FF7F";
    options.sTextColor = "000080";
    // Made absolute: on Windows it gains the current drive.
    options.sBackPicture = TextFromPath(fs::absolute("/pics/back.gif"));
    EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm"),
              RenderPage(FolderText(dir.text()), options, {"a.gif", "b.JPG", "c.png"}));
}

TEST(IndexCommand, RelativeFolderIsMadeAbsolute) {
    TempDir dir;
    fs::create_directories(dir.path() / "pics" / "sub");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    // Both arguments lead to the folder pics, one through ".." and one with a trailing slash. Its
    // page is written twice, and the second one is read below.
    const Outcome run = Index({"pics/sub/../.", "./pics/"});
    // Restored before the ASSERT, which would otherwise leave the test with the process still in
    // the temporary folder.
    fs::current_path(before);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = ReadFile(dir.path() / "pics" / "raravoz.htm");
    // The title shows the folder without dots or a trailing separator, whichever of the two
    // spellings was used.
    EXPECT_TRUE(page.starts_with("<HTML><HEAD><TITLE> Imagelist for " +
                                 TextFromPath(dir.path() / "pics") + " </TITLE>"))
        << page.substr(0, 120);
}

TEST(IndexCommand, OptionGivenTwiceTakesTheLastValue) {
    const auto seen =
        OptionsOf({"-c",           "2",      "--columns",    "3",      "-p", "*.gif", "-p", "*.png",
                   "--text-color", "000000", "--text-color", "ffffff", "-n", "-n",    "-s", "1x1",
                   "-s",           "20x30",  "-v",           "-v",     "/a", "/b"});
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(seen.size(), 2u);  // every folder is still taken
    EXPECT_EQ(seen[0].nColumns, 3);
    EXPECT_EQ(seen[0].sFilePattern, "*.png");
    EXPECT_EQ(seen[0].sTextColor, "FFFFFF");
    EXPECT_EQ(seen[0].bShowFilenames, kTrue);
    EXPECT_EQ(seen[0].nImageHeight, 20);
    EXPECT_EQ(seen[0].nImageWidth, 30);
}

TEST(IndexCommand, EmptyAttachedValueIsEmptyNotTheNextArgument) {
    // Had the option taken the next argument, /a would be the pattern and no folder would be left.
    // One folder and an empty pattern together rule that out.
    const auto seen = OptionsOf({"--patterns=", "/a"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sFilePattern, "");
}

TEST(IndexCommand, RelativeBackgroundPictureIsMadeAbsolute) {
    TempDir dir;
    fs::create_directory(dir.path() / "pics");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path() / "pics");
    // From pics, "../art/./back.gif" leads to art beside it. Neither art nor the picture is
    // created: the path is worked out without the file being there.
    const auto relative = OptionsOf({"--background-picture", "../art/./back.gif", "/a"});
#ifdef _WIN32
    // An absolute path needs its drive on Windows, where "/srv/back.gif" would gain one and no
    // longer compare equal.
    const std::string absolutePicture = "C:\\srv\\back.gif";
#else
    const std::string absolutePicture = "/srv/back.gif";
#endif
    const auto absolute = OptionsOf({"--background-picture", absolutePicture, "/a"});
    // Without the option, the picture must stay empty and not turn into the current folder's path.
    const auto none = OptionsOf({"/a"});
    fs::current_path(before);
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(relative[0].sBackPicture, (dir.path() / "art" / "back.gif").string());
    EXPECT_EQ(absolute.at(0).sBackPicture, absolutePicture);
    EXPECT_EQ(none.at(0).sBackPicture, "");
}

#ifndef _WIN32
// Names with control bytes or invalid UTF-8 are quoted in -v output and in messages, so they
// cannot forge a line or send escapes to the terminal.
TEST(IndexCommand, HostileNamesAreQuoted) {
    TempDir dir;
    // Printed as it stands, the newline in this name would end the line and let the rest pass for
    // a message of the program.
    const std::string forged = dir.text() + "/ok\nraravoz-index: forged";
    fs::create_directory(forged);
    // The byte 0xFF occurs nowhere in valid UTF-8.
    fs::create_directory(dir.path() / "\xFF");
    // Not created, so that the run fails on it and the name has to appear in an error message.
    const std::string clear = dir.text() + "/\033[2J";
    Outcome run = Index({"-v", forged, dir.text() + "/\xFF", clear});
    EXPECT_EQ(run.status, 1);
    // The quotes enclose the whole path, page name included. A newline is shown as \n, and other
    // bytes as three octal digits: 0xFF is \377 and the escape byte is \033.
    EXPECT_EQ(run.out, "\"" + dir.text() +
                           "/ok\\nraravoz-index: forged/raravoz.htm\": 0 pictures\n\"" +
                           dir.text() + "/\\377/raravoz.htm\": 0 pictures\n");
    EXPECT_EQ(run.err, "raravoz-index: Cannot list the folder \"" + dir.text() +
                           "/\\033[2J\": No such file or directory\n");

    // In this literal, \a is the bell character and "lumns" follows it. The option is unknown, and
    // the message has to repeat its name in quoted form.
    run = Index({"--co\033]0;title\alumns", "1", dir.text()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.find('\033'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\\033]0;title\\a"), std::string::npos) << run.err;
    // A bad value is repeated in the message as well, and goes through the same quoting.
    run = Index({"-c", "\033[2J", dir.text()});
    EXPECT_NE(run.err.find("not \"\\033[2J\""), std::string::npos) << run.err;
}

#endif

TEST(IndexCommand, FileGivenAsTheFolderIsNotAFolder) {
    TempDir dir;
    dir.Write("a.gif");
    const std::string file = TextFromPath(dir.path() / "a.gif");
    // The path exists, and the message must say what is wrong with it instead of reporting it as
    // missing.
    const Outcome run = Index({file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "raravoz-index: Cannot list the folder " + file + ": Not a folder\n");
}

// A build offers only what it can do: without thumbnails, -t and -j are unknown options, and
// --lazy asks only for what that build has.
TEST(IndexCommand, ThumbnailOptionsExistOnlyWhereThumbnailsDo) {
    TempDir dir;
    const Outcome help = Index({"--help"});
    // --lazy alone is refused in both kinds of build; only the remedies named in the message
    // differ.
    const Outcome lazy = Index({"--lazy", dir.text()});
    EXPECT_EQ(lazy.status, 2);
    if (ThumbnailsAvailable()) {
        EXPECT_NE(help.out.find("--thumbnails"), std::string::npos);
        EXPECT_NE(help.out.find("--jobs"), std::string::npos);
        EXPECT_NE(lazy.err.find("--lazy needs --thumbnails or --size"), std::string::npos);
        // The rest of the test holds for a build without thumbnails.
        return;
    }
    EXPECT_EQ(help.out.find("-t,"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--thumbnails"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("--jobs"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--lazy"), std::string::npos) << help.out;
    EXPECT_NE(lazy.err.find("--lazy needs --size:"), std::string::npos) << lazy.err;
    EXPECT_EQ(lazy.err.find("thumbnails"), std::string::npos) << lazy.err;
    // An option that no build has, as the measure for the thumbnail options below.
    const Outcome unknown = Index({"--frobnicate", dir.text()});
    // The spellings cover a value that is absent, attached, in the next argument or after "=", and
    // the short option within a group.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-t", dir.text()},
                                                 {"-t200", dir.text()},
                                                 {"--thumbnails", dir.text()},
                                                 {"-vt", dir.text()},
                                                 {"-j", "2", dir.text()},
                                                 {"--jobs=2", dir.text()}}) {
        SCOPED_TRACE(args.front());
        const Outcome run = Index(args);
        EXPECT_EQ(run.status, 2) << run.err;
        // The same message as any option the program lacks.
        EXPECT_NE(run.err.find("not expected"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("not available"), std::string::npos) << run.err;
    }
    EXPECT_NE(unknown.err.find("not expected"), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(dir.path() / "raravoz.htm"));
}

TEST(IndexCommand, AnyFailureNamesTheFolder) {
    const Outcome run =
        Index({"/pics"}, [](const std::string&, const PageOptions&, ImageListing&) -> PageResult {
            // The writer throws a plain system error that names no folder, and the command has to
            // add it. The text "thread" given here does not appear in the expected line: only the
            // code's own message does.
            throw std::system_error(EAGAIN, std::generic_category(), "thread");
        });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "raravoz-index: Cannot write the page into " +
                           fs::absolute("/pics").lexically_normal().string() +
                           ": Resource temporarily unavailable\n");
}

// With thumbnails the page is never taken for a picture, whatever the patterns: a second run
// gives the same page and no message. (The plain page lists an earlier page like any file.)
TEST(IndexCommand, ThumbnailPageNeverListsItself) {
    if (!ThumbnailsAvailable()) GTEST_SKIP() << "built without thumbnails";
    TempDir dir;
    // A GIF of one white pixel.
    static constexpr char kGif[] =
        "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;";
    dir.Write("a.gif", std::string(kGif, sizeof kGif - 1));
    const Outcome first = Index({"-t", "-p", "*", dir.text()}, PageMaker{});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string page = ReadFile(dir.path() / "raravoz.htm");
    // So small a picture is its own thumbnail, at its own size.
    EXPECT_NE(page.find("<IMG SRC=\"a.gif\" HEIGHT= 1 WIDTH= 1 "), std::string::npos) << page;
    const Outcome second = Index({"-t", "-p", "*", dir.text()}, PageMaker{});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm"), page);
}

// A stream that refuses every byte, as standard output on a full disk does.
class FullStream : public std::streambuf {
  protected:
    // The buffer has no room of its own, and a single character arrives here; longer text arrives
    // in xsputn. Both have to refuse for every kind of write to fail.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(IndexCommand, FailedWriteToStandardOutputExitsOne) {
    TempDir dir;
    FullStream full;
    std::ostream out(&full);
    std::ostringstream err;
    const std::string folder = dir.text();
    // The folder is given twice, which makes two -v lines fail and lets the check below prove that
    // the failure is reported once.
    const char* argv[] = {"raravoz-index", "-v", folder.c_str(), folder.c_str()};
    EXPECT_EQ(RunIndexCommand(4, argv, out, err), 1);
    EXPECT_TRUE(err.str().starts_with("raravoz-index: Cannot write to standard output"))
        << err.str();
    // The first newline must also be the last character, so the error text is exactly one line.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << "reported once: " << err.str();
    EXPECT_TRUE(fs::exists(dir.path() / "raravoz.htm"));  // the pages are still written

    const char* version[] = {"raravoz-index", "--version"};
    // The output stream already carries the error of the first run. This call shows that --version
    // does not exit 0 when its line cannot be written.
    EXPECT_EQ(RunIndexCommand(2, version, out, err), 1);
}

}  // namespace
}  // namespace raravoz

namespace raravoz {
namespace {

// -r writes the tree, one -v line per page, the folders below first; a thumbnail folder given
// as FOLDER is refused with or without -r, and a failed folder is one line and exit 1.
TEST(IndexCommand, RecursiveWritesTheTreeAndRefusesThumbnailFolders) {
    TempDir dir;
    dir.Write("a.gif");
    fs::create_directories(dir.path() / "sub" / "raravoz-thumbs");
    dir.Write("sub/b.gif");
    dir.Write("sub/raravoz-thumbs/.raravoz-thumbs", "raravoz-thumbs 3\n");
    Outcome run = Index({"-rv", dir.text()}, PageMaker{});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, TextFromPath(dir.path() / "sub" / "raravoz.htm") + ": 1 picture\n" +
                           TextFromPath(dir.path() / "raravoz.htm") + ": 1 picture\n");
    EXPECT_NE(ReadFile(dir.path() / "raravoz.htm").find("<A HREF=\"sub/raravoz.htm\">sub</A>"),
              std::string::npos);

    const std::string thumbs = TextFromPath(dir.path() / "sub" / "raravoz-thumbs");
    const std::string missing = TextFromPath(dir.path() / "missing");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{thumbs, missing}, {"-r", thumbs, missing}}) {
        run = Index(args, PageMaker{});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "raravoz-index: Cannot write a page into " + thumbs +
                               ": it is a thumbnail folder (it holds .raravoz-thumbs)\n"
                               "raravoz-index: Cannot list the folder " +
                               missing + ": No such file or directory\n");
        EXPECT_FALSE(fs::exists(dir.path() / "sub" / "raravoz-thumbs" / "raravoz.htm"));
    }
}

// A folder holding a thumbnail record that proves nothing is skipped with a message that says
// why, and the run exits 1; a true thumbnail folder, by its name or wherever it lies with its
// record and thumbnails only, is passed over without a word.
TEST(IndexCommand, RecursiveRunSaysWhyItSkipsAFolderThatOnlyLooksLikeAThumbnailFolder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // in the folder "f"
        std::string reason;                                      // empty: skipped silently
    };
    const std::string record = "raravoz-thumbs 3\n";
    const std::vector<Case> cases = {
        {"an empty record",
         {{".raravoz-thumbs", ""}, {"a.gif", "x"}},
         "the record is not one of thumbnails"},
        {"a record of another head",
         {{".raravoz-thumbs", "raravoz-thumbs x\n"}},
         "the record is not one of thumbnails"},
        {"a record among pictures",
         {{".raravoz-thumbs", record}, {"a.gif", "x"}},
         "it holds a file that is no thumbnail, a.gif"},
        {"a record beside a folder",
         {{".raravoz-thumbs", record}, {"sub/a.gif", "x"}},
         "it holds a folder, sub"},
        {"a folder for a record",
         {{".raravoz-thumbs/a.gif", "x"}},
         "the record cannot be read (it is not a regular file)"},
        {"a thumbnail folder elsewhere",
         {{".raravoz-thumbs", record}, {"a.gif.jpg", "x"}, {"a.gif@2x.jpg", "x"}},
         ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("a.gif");
        fs::create_directories(dir.path() / "raravoz-thumbs");
        dir.Write("raravoz-thumbs/b.gif", "x");  // skipped by its name, whatever it holds
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories((dir.path() / "f" / name).parent_path());
            dir.Write("f/" + name, bytes);
        }
        const Outcome run = Index({"-r", dir.text()}, PageMaker{});
        const std::string folder = TextFromPath(dir.path() / "f");
        EXPECT_EQ(run.err, c.reason.empty()
                               ? ""
                               : "raravoz-index: Skipped the folder " + folder +
                                     ": it holds .raravoz-thumbs but is no thumbnail folder: " +
                                     c.reason + "\n")
            << c.what;
        EXPECT_EQ(run.status, c.reason.empty() ? 0 : 1) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "f" / "raravoz.htm")) << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "raravoz-thumbs" / "raravoz.htm")) << c.what;
        EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm").find("f/raravoz.htm"), std::string::npos)
            << c.what;
    }
}

// A killed run's temporaries of a page and of a thumbnail, in a folder that then lost its
// pictures and gets no page any more: the next run removes both on entering the folder, with
// -t or without; the thumbnails there stay, as the page left in the folder may show them.
TEST(IndexCommand, RecursiveRunTidiesAFolderThatLostItsPictures) {
    for (const bool thumbnails : {false, true}) {
        if (thumbnails && !ThumbnailsAvailable()) continue;
        TempDir dir;
        fs::create_directories(dir.path() / "gone" / "deeper");
        fs::create_directories(dir.path() / "gone" / "raravoz-thumbs");
        const fs::path page = dir.Write("gone/.raravoz.htm.0123456789ab.tmp");
        const fs::path deeper = dir.Write("gone/deeper/.raravoz.htm.00000000cafe.tmp");
        const fs::path thumbnail = dir.Write("gone/raravoz-thumbs/.b.gif.jpg.0123456789ab.tmp");
        const fs::path kept = dir.Write("gone/raravoz-thumbs/b.gif.jpg");
        std::vector<std::string> args = {"-r", dir.text()};
        if (thumbnails) args.insert(args.begin(), "-t");
        const Outcome run = Index(args, PageMaker{});
        EXPECT_EQ(run.status, 0) << run.err;
        for (const fs::path& temporary : {page, deeper, thumbnail})
            EXPECT_FALSE(fs::exists(temporary)) << temporary << (thumbnails ? " with -t" : "");
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_FALSE(fs::exists(dir.path() / "gone" / "raravoz.htm"));
    }
}

// A stand-in for the writer gets the folder with -r too, and nothing is written: the fuzz
// target runs the command line over the real file system with one.
TEST(IndexCommand, StandInWriterTakesTheFolderOfARecursiveRunAndNothingIsWritten) {
    TempDir dir;
    dir.Write("sub/b.gif");
    std::vector<std::string> handed;
    const Outcome run = Index({"-r", dir.text()},
                              [&](const std::string& folder, const PageOptions&, ImageListing&) {
                                  handed.push_back(folder);
                                  return PageResult{};
                              });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(handed, std::vector<std::string>{dir.text()});
    EXPECT_FALSE(fs::exists(dir.path() / "raravoz.htm"));
    EXPECT_FALSE(fs::exists(dir.path() / "sub" / "raravoz.htm"));
}

}  // namespace
}  // namespace raravoz
