#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/page_writer.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

// Every entry of the folder: a failed run must leave exactly what was there before.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakePageError(const std::string& folder) {
    PageOptions options;
    ImageListing listing;
    try {
        MakePage(folder, options, listing);
    } catch (const PageError& e) {
        return e.what();
    }
    return "";
}

TEST(AtomicWrite, ReplacesThePageAndKeepsItsPermissions) {
    TempDir dir;
    dir.Write("a.gif");
    const auto page = dir.Write("raravoz.htm", "earlier page");
    fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(MakePageError(dir.text()), "");
    EXPECT_NE(ReadFile(page).find("HREF=\"a.gif\""), std::string::npos);
    EXPECT_EQ(fs::status(page).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.gif", "raravoz.htm"}));
}

TEST(AtomicWrite, MissingFolderIsAnErrorAndCreatesNothing) {
    TempDir dir;
    const std::string gone = dir.text() + "/vanished";
    EXPECT_EQ(MakePageError(gone),
              "Cannot list the folder " + gone + ": No such file or directory");
    EXPECT_FALSE(fs::exists(gone));
}

TEST(AtomicWrite, FolderStandingAtThePagePathIsAnError) {
    TempDir dir;
    dir.Write("a.gif");
    fs::create_directory(dir.path() / "raravoz.htm");
    EXPECT_EQ(MakePageError(dir.text()),
              "Cannot write the page " + dir.text() + "/raravoz.htm: Is a directory");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.gif", "raravoz.htm"}));
}

#ifndef _WIN32
// Permissions do not bind root, so as root the checks run in a child with the rights of
// "nobody", in a folder that child owns.
template <typename Check>
void AsOrdinaryUser(const fs::path& folder, Check check) {
    if (geteuid() != 0) {
        check();
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        check();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "checks failed as nobody";
}

TEST(AtomicWrite, ReadOnlyPageOrFolderIsNotReplaced) {
    TempDir dir;
    const fs::path folder = dir.path() / "pics";
    fs::create_directory(folder);
    std::ofstream(folder / "a.gif");
    const fs::path page = folder / "raravoz.htm";
    std::ofstream(page) << "earlier page";
    AsOrdinaryUser(folder, [&] {
        fs::permissions(page, fs::perms::owner_read);
        EXPECT_EQ(MakePageError(folder.string()),
                  "Cannot write the page " + page.string() + ": Permission denied");
        EXPECT_EQ(ReadFile(page), "earlier page");

        fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(MakePageError(folder.string()),
                  "Cannot write the page " + page.string() + ": Permission denied");
        EXPECT_EQ(ReadFile(page), "earlier page");
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"a.gif", "raravoz.htm"}));
    });
}

// A tiny file system that fills up while the page is written: the earlier page survives byte
// for byte and no temporary file is left. Needs root to mount.
TEST(AtomicWrite, FullFileSystemLeavesTheEarlierPage) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    TempDir dir;
    const fs::path mountPoint = dir.path() / "small";
    fs::create_directory(mountPoint);
    if (mount("raravoz-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount tmpfs here";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{mountPoint};

    const std::string earlier(40000, 'e');
    std::ofstream(mountPoint / "raravoz.htm", std::ios::binary) << earlier;
    for (int i = 0; i < 400; ++i) {
        std::ofstream(mountPoint / ("picture-with-a-long-name-" + std::to_string(i) + ".gif"));
    }
    const auto before = Entries(mountPoint);

    const std::string error = MakePageError(mountPoint.string());
    EXPECT_EQ(error, "Cannot write the page " + (mountPoint / "raravoz.htm").string() +
                         ": No space left on device");
    EXPECT_EQ(ReadFile(mountPoint / "raravoz.htm"), earlier);
    EXPECT_EQ(Entries(mountPoint), before);
}
#endif

}  // namespace
}  // namespace raravoz
