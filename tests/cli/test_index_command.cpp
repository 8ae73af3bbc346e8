#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/index_command.h"
#include "core/page_writer.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Index(std::vector<std::string> args) {
    args.insert(args.begin(), "raravoz-index");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = RunIndexCommand(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

TEST(IndexCommand, UsageErrorsExitTwoWithMessageAndUsage) {
    TempDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "FOLDER is required"},
        {{"-c", "0", dir.text()}, "Images on each row must be a whole number from 1 to 32767"},
        {{"-c", "x", dir.text()}, "Images on each row must be a whole number"},
        {{"-b", "40000", dir.text()}, "The border width must be a whole number from -32768"},
        {{"-s", "120", dir.text()}, "The size must be HEIGHTxWIDTH"},
        {{"-s", "120x", dir.text()}, "The picture width must be a whole number"},
        {{"--text-color", "red", dir.text()}, "The text colour must be six hexadecimal digits"},
        {{"--frobnicate", dir.text()}, "--frobnicate"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome run = Index(args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_TRUE(run.err.starts_with("raravoz-index: ")) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Usage: raravoz-index"), std::string::npos);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(dir.path() / "raravoz.htm"));
}

TEST(IndexCommand, HelpAndVersion) {
    Outcome run = Index({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "raravoz-index 1.3\n");
    run = Index({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--show-filenames"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

TEST(IndexCommand, FailedFolderExitsOneAndOthersAreStillWritten) {
    TempDir dir;
    fs::create_directory(dir.path() / "good");
    std::ofstream(dir.path() / "good" / "a.gif");
    const std::string missing = dir.text() + "/missing";
    const Outcome run = Index({"-v", missing, dir.text() + "/good"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "raravoz-index: Cannot list the folder " + missing + ": No such file or directory\n");
    EXPECT_EQ(run.out, dir.text() + "/good/raravoz.htm: 1 picture\n");
    EXPECT_TRUE(fs::exists(dir.path() / "good" / "raravoz.htm"));
}

TEST(IndexCommand, OptionsGiveTheSameBytesAsTheWriter) {
    TempDir dir;
    for (const char* name : {"b.JPG", "a.gif", "c.png"}) std::ofstream(dir.path() / name);
    const Outcome run = Index({"-c", "2", "-b", "3", "-s", "120x80", "--no-center", "-n", "-p",
                               "*.gif;*.jpg;*.png", "--background-color", "00ff7f", "--text-color",
                               "000080", "--background-picture", "/pics/back.gif", dir.text()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    PageOptions options;
    options.nColumns = 2;
    options.nBorder = 3;
    options.bSpecifySize = kTrue;
    options.nImageHeight = 120;
    options.nImageWidth = 80;
    options.bCenterTable = kFalse;
    options.bShowFilenames = kTrue;
    options.sFilePattern = "*.gif;*.jpg;*.png";
    options.sBackColor = "00FF7F";
    options.sTextColor = "000080";
    options.sBackPicture = "/pics/back.gif";
    EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm"),
              RenderPage(dir.text() + "/", options, {"a.gif", "b.JPG", "c.png"}));
}

TEST(IndexCommand, RelativeFolderIsMadeAbsolute) {
    TempDir dir;
    fs::create_directories(dir.path() / "pics" / "sub");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const Outcome run = Index({"pics/sub/../.", "./pics/"});
    fs::current_path(before);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = ReadFile(dir.path() / "pics" / "raravoz.htm");
    EXPECT_TRUE(
        page.starts_with("<HTML><HEAD><TITLE> Imagelist for " + dir.text() + "/pics </TITLE>"))
        << page.substr(0, 120);
}

}  // namespace
}  // namespace raravoz
