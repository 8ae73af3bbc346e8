// A page whose bytes would not change is left as it is, in every kind of run, and in a tree
// only the pages whose bytes change are written.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/thumbnail_step.h"
#include "core/system_calls.h"
#include "tests/support/index_run.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"

namespace raravoz::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kGif =
    "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;"s;

// A page's inode and modification time: both stay when the page is left alone.
struct Stamp {
    ino_t inode = 0;
    std::int64_t modified = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const fs::path& page) {
    struct stat status {};
    EXPECT_EQ(lstat(page.c_str(), &status), 0) << page;
    return {status.st_ino,
            std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
}

// Puts the page's modification time an hour back, so a page written again shows a new one.
void Age(const fs::path& page) {
    const struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, page.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
}

Outcome IndexVerbose(std::vector<std::string> args, const TempDir& dir) {
    args.insert(args.begin(), "-v");
    args.push_back(dir.text());
    return Index(args, PageMaker{});
}

// The table: each kind of run over a folder of two pictures and a subfolder of one, run once,
// the page then changed as the case says, and run again.
TEST(UnchangedPages, LeftAloneUnlessTheirBytesDiffer) {
    std::vector<std::vector<std::string>> modes = {{}, {"-r"}};
    if (ThumbnailsAvailable()) modes.push_back({"-t", "--lazy"});
    struct Case {
        const char* what;
        std::function<void(const fs::path& page)> change;  // before the second run
        bool kept;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](const fs::path&) {}, true},
        {"one byte differs",
         [](const fs::path& page) {
             std::string bytes = ReadFile(page);
             bytes[bytes.size() / 2] ^= 1;
             std::ofstream(page, std::ios::binary | std::ios::trunc) << bytes;
         },
         false},
        {"the old page cannot be read",
         [](const fs::path&) {
             // Every read-only open of the page fails; the temporary file opens as ever.
             BeforeEachCall<&SystemCalls::openat>([](int, const char* name, int flags, mode_t) {
                 return std::strcmp(name, "raravoz.htm") == 0 && (flags & O_CREAT) == 0 &&
                                (flags & O_DIRECTORY) == 0
                            ? EACCES
                            : 0;
             });
         },
         false},
        {"the page is a link to the same bytes",
         [](const fs::path& page) {
             const fs::path target = page.parent_path().parent_path() /
                                     (page.parent_path().filename().string() + ".same");
             fs::copy_file(page, target);
             fs::remove(page);
             fs::create_symlink(target, page);
         },
         false},
    };
    for (const auto& mode : modes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with" +
                         (mode.empty() ? " no option" : " " + mode.front()));
            RestoreSystemCalls restore;
            TempDir dir;
            dir.Write("a.gif", kGif);
            dir.Write("b.gif", kGif);
            fs::create_directory(dir.path() / "sub");
            dir.Write("sub/c.gif", kGif);
            const fs::path page = dir.path() / "raravoz.htm";
            ASSERT_EQ(IndexVerbose(mode, dir).status, 0);
            Age(page);
            const std::string bytes = ReadFile(page);
            const Stamp before = StampOf(page);
            c.change(page);
            const Outcome again = IndexVerbose(mode, dir);
            Sys() = RealSystemCalls();
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(ReadFile(page), bytes);
            EXPECT_FALSE(fs::is_symlink(page));
            // The top page's -v line: "PATH: 2 pictures[, thumbnails...][, unchanged]".
            const std::size_t at = again.out.find(page.string() + ": 2 pictures");
            ASSERT_NE(at, std::string::npos) << again.out;
            const std::string line = again.out.substr(at, again.out.find('\n', at) - at);
            EXPECT_EQ(line.ends_with(", unchanged"), c.kept) << line;
            if (c.kept) {
                EXPECT_EQ(StampOf(page), before);
            } else {
                EXPECT_NE(StampOf(page), before);
            }
        }
    }
}

// A tree where one folder changes: exactly the pages whose bytes change are written, the
// folder's own, and its parent's only when a link (or with thumbnails, a cover) changes.
TEST(UnchangedPages, TreeRewritesOnlyThePagesThatChange) {
    const bool thumbnails = ThumbnailsAvailable();
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> change;
        std::vector<std::string> written;  // the folders whose pages are written again
    };
    std::vector<Case> cases = {
        {"a picture added below", [](const TempDir& d) { d.Write("y/z/m.gif", kGif); }, {"y/z"}},
        {"a folder added",
         [](const TempDir& d) {
             fs::create_directory(d.path() / "y" / "new");
             d.Write("y/new/n.gif", kGif);
         },
         {"y", "y/new"}},
        {"a picture removed at the top",
         [](const TempDir& d) { fs::remove(d.path() / "t.gif"); },
         {""}},
    };
    if (thumbnails) {
        // z's first picture is its cover, which y's page shows.
        cases.push_back({"a cover changed",
                         [](const TempDir& d) { d.Write("y/z/a.gif", kGif); },
                         {"y", "y/z"}});
    }
    const std::vector<std::string> folders = {"", "x", "y", "y/z"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("t.gif", kGif);
        dir.Write("u.gif", kGif);
        fs::create_directories(dir.path() / "x");
        fs::create_directories(dir.path() / "y" / "z");
        dir.Write("x/p.gif", kGif);
        dir.Write("y/q.gif", kGif);
        dir.Write("y/z/k.gif", kGif);
        std::vector<std::string> args = {"-r"};
        if (thumbnails) args.push_back("-t");
        ASSERT_EQ(IndexVerbose(args, dir).status, 0);
        std::map<std::string, Stamp> before;
        for (const std::string& folder : folders) {
            Age(dir.path() / folder / "raravoz.htm");
            before[folder] = StampOf(dir.path() / folder / "raravoz.htm");
        }
        c.change(dir);
        const Outcome again = IndexVerbose(args, dir);
        ASSERT_EQ(again.status, 0) << again.err;
        std::vector<std::string> written;
        for (const std::string& folder : folders) {
            if (StampOf(dir.path() / folder / "raravoz.htm") != before[folder]) {
                written.push_back(folder);
            }
        }
        if (fs::exists(dir.path() / "y" / "new")) written.push_back("y/new");
        EXPECT_EQ(written, c.written) << again.out;
    }
}

}  // namespace
}  // namespace raravoz::testing
