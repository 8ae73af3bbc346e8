// The pages of a tree of folders: which folders get one, their links, and failed folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/folder_tree.h"
#include "core/image_listing.h"
#include "core/page_writer.h"
#include "core/quoted_name.h"
#include "tests/support/sanitizers.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

#ifndef _WIN32
// Hostile names at every level: the top folder's, subfolders' and pictures'.
const std::string kTop = "top \xC3\xA9 #%";
const std::string kB = "b &<x> \"\xC3\xA9\"";
const std::string kDeep = "deep ,#? ";
const std::string kBad = "\xFF bad";

struct Tree {
    TempDir dir;
    fs::path top;

    Tree() {
        top = dir.path() / kTop;
        Make("");
        Picture("a.gif");
        Make(kB);
        Picture(kB + "/p 1.gif");
        Make(kB + "/" + kDeep);
        Picture(kB + "/" + kDeep + "/q&.jpg");
        Make("c");
        Picture("c/c1.gif");
        Picture("c/c 2.bmp");
        Make(kBad);
        Picture(kBad + "/z\xFE.gif");
        // Never entered: hidden, thumbnail folders (by name or by record), links to folders.
        Make(".hidden");
        Picture(".hidden/h.gif");
        Make("raravoz-thumbs");
        Picture("raravoz-thumbs/t.gif");
        Make("rec");
        dir.Write(PathFromText(kTop + "/rec/.raravoz-thumbs"), "raravoz-thumbs 3\n");
        Picture("rec/r.gif.jpg");
        fs::create_directory_symlink("..", top / "loop");
        fs::create_directory_symlink("c", top / "link");
        // An empty branch: no picture anywhere below it.
        Make("empty");
        Make("empty/e2");
        Picture("empty/e2/notes.txt");
    }
    void Make(const std::string& name) const { fs::create_directories(top / PathFromText(name)); }
    void Picture(const std::string& name) const {
        dir.Write(PathFromText(kTop + "/" + name), "GIF89a");
    }
    fs::path At(const std::string& name) const { return top / PathFromText(name); }

    // Every page under the top, links not followed, relative to the top.
    std::set<std::string> Pages() const {
        std::set<std::string> pages;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::end(it); ++it) {
            if (it->path().filename() == "raravoz.htm") {
                pages.insert(TextFromPath(fs::relative(it->path().parent_path(), top)));
            }
        }
        return pages;
    }
};

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every HREF and SRC of a page (but the maker's address) names a file that exists.
void ExpectEveryLinkResolves(const fs::path& page) {
    const std::string text = ReadFile(page);
    for (const std::string attribute : {" HREF=\"", " SRC=\""}) {
        for (std::size_t at = text.find(attribute); at != std::string::npos;
             at = text.find(attribute, at + 1)) {
            const std::size_t start = at + attribute.size();
            const std::string target = text.substr(start, text.find('"', start) - start);
            if (target.starts_with("mailto:")) continue;
            EXPECT_TRUE(fs::exists(page.parent_path() / PathFromText(PercentDecoded(target))))
                << page << " links to " << target;
        }
    }
}

struct TreeRun {
    bool ok = false;
    std::vector<TreeFolder> reports;
};

// A caller's rule of folders that get no page, as the thumbnails give theirs: passed over by
// name, or refused by what they hold.
SkipRule ThumbnailFolders() {
    SkipRule rule;
    rule.name = [](const std::string& name) { return name == "raravoz-thumbs"; };
    rule.reason = [](const FolderHandle& folder) {
        SkipReason reason;
        if (HoldsEntry(folder, ".raravoz-thumbs")) {
            reason.text = "it is a thumbnail folder (it holds .raravoz-thumbs)";
            reason.sure = true;
        }
        return reason;
    };
    return rule;
}

TreeRun MakeTree(const fs::path& top, unsigned jobs = 4) {
    WorkerPool pool(jobs);
    TreeRun run;
    TreeSettings settings;
    settings.pool = &pool;
    settings.skip = ThumbnailFolders();
    settings.report = [&](const TreeFolder& folder) { run.reports.push_back(folder); };
    run.ok = MakeTreePages(TextFromPath(top), PageOptions{}, settings);
    return run;
}

TEST(FolderTree, PagesOfEveryFolderWithPicturesBelowAndTheirLinks) {
    const Tree tree;
    const TreeRun run = MakeTree(tree.top);
    EXPECT_TRUE(run.ok);
    const std::set<std::string> expected = {".", kB, kB + "/" + kDeep, "c", kBad};
    EXPECT_EQ(tree.Pages(), expected);
    // Reported once each, children before their parent.
    ASSERT_EQ(run.reports.size(), expected.size());
    EXPECT_EQ(run.reports.back().page, tree.top / "raravoz.htm");
    for (const TreeFolder& report : run.reports) EXPECT_EQ(report.error, "") << report.page;

    for (const std::string& folder : expected)
        ExpectEveryLinkResolves(tree.At(folder) / "raravoz.htm");
    // The top's block: no link up, the subfolders in the natural order, names encoded.
    const std::string top = ReadFile(tree.top / "raravoz.htm");
    EXPECT_NE(top.find("</i><HR>\r\n"
                       "<A HREF=\"b %26%3Cx%3E %22%C3%A9%22/raravoz.htm\">b &amp;&lt;x&gt; "
                       "&quot;&#233;&quot;</A><BR>\r\n"
                       "<A HREF=\"c/raravoz.htm\">c</A><BR>\r\n"
                       "<A HREF=\"%FF bad/raravoz.htm\">&#65533; bad</A><BR>\r\n"
                       "<HR>\r\n<CENTER>\r\n"),
              std::string::npos)
        << top;
    EXPECT_NE(ReadFile(tree.At(kB) / "raravoz.htm")
                  .find("<A HREF=\"../raravoz.htm\">..</A><BR>\r\n"
                        "<A HREF=\"deep ,%23%3F /raravoz.htm\">deep ,#? </A><BR>\r\n<HR>\r\n"),
              std::string::npos);

    // A folder without subfolders: its page differs from the plain one only by the link up.
    const std::string inTree = ReadFile(tree.At("c") / "raravoz.htm");
    ImageListing listing;
    MakePage(TextFromPath(tree.At("c")), PageOptions{}, listing);
    std::string plain = ReadFile(tree.At("c") / "raravoz.htm");
    const std::string rule = "</i><HR>\r\n";
    plain.insert(plain.find(rule) + rule.size(),
                 "<A HREF=\"../raravoz.htm\">..</A><BR>\r\n<HR>\r\n");
    EXPECT_EQ(inTree, plain);

    // A second run writes the same pages.
    const std::string before = ReadFile(tree.At(kB + "/" + kDeep) / "raravoz.htm");
    EXPECT_TRUE(MakeTree(tree.top, 1).ok);
    EXPECT_EQ(ReadFile(tree.At(kB + "/" + kDeep) / "raravoz.htm"), before);
    EXPECT_EQ(tree.Pages(), expected);
}

// The inode of a folder, to tell its descriptor among the calls.
ino_t InodeOf(const fs::path& folder) {
    struct stat status {};
    EXPECT_EQ(::stat(folder.c_str(), &status), 0);
    return status.st_ino;
}
bool IsFolder(int fd, ino_t inode) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && status.st_ino == inode;
}

// A folder that fails is its one message; its parent does not link it, and every other page is
// still written, with links that all resolve.
TEST(FolderTree, FailedFolderIsReportedAndNotLinked) {
    using S = SystemCalls;
    struct Case {
        const char* label;
        std::string folder;  // the one that fails
        bool early;          // seen when it is entered (not writable), else when written
        std::string reason;
    };
    const Case cases[] = {
        {"a folder that may not be written", kB, true, "Permission denied"},
        {"a page whose temporary file cannot be made", "c", false, "Disk quota exceeded"},
        {"a page that cannot be synced, nor its file system", kBad, false, "Input/output error"},
        // Written with its parent's and the top's, which link to it: both are made again.
        {"a page that cannot be renamed", kB + "/" + kDeep, false, "Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        const Tree tree;
        const ino_t inode = InodeOf(tree.At(c.folder));
        TreeRun run;
        {
            raravoz::testing::RestoreSystemCalls restore;
            if (c.early) {
                raravoz::testing::BeforeEachCall<&S::faccessat>(
                    [=](int fd, const char* path, int, int) {
                        return std::string(path) == "." && IsFolder(fd, inode) ? EACCES : 0;
                    });
            } else if (c.folder == kB + "/" + kDeep) {
                raravoz::testing::BeforeEachCall<&S::renameat>(
                    [=](int fd, const char*, int, const char*) {
                        return IsFolder(fd, inode) ? EXDEV : 0;
                    });
            } else if (c.folder == "c") {
                raravoz::testing::BeforeEachCall<&S::openat>(
                    [=](int fd, const char*, int flags, mode_t) {
                        return (flags & O_CREAT) != 0 && IsFolder(fd, inode) ? EDQUOT : 0;
                    });
            } else {
                // The temporary files made in the folder, whose sync then fails; made and
                // synced on the pool's threads.
                struct Made {
                    std::mutex mutex;
                    std::set<ino_t> inodes;
                };
                auto made = std::make_shared<Made>();
                raravoz::testing::AfterEachCall<&S::openat>(
                    [=](int result, int fd, const char*, int flags, mode_t) {
                        struct stat status {};
                        if (result >= 0 && (flags & O_CREAT) != 0 && IsFolder(fd, inode) &&
                            ::fstat(result, &status) == 0) {
                            const std::lock_guard<std::mutex> lock(made->mutex);
                            made->inodes.insert(status.st_ino);
                        }
                    });
                // The file system's sync fails, so each page is synced alone.
                raravoz::testing::BeforeEachCall<&S::syncFileSystem>([](int) { return EIO; });
                raravoz::testing::BeforeEachCall<&S::fsync>([=](int fd) {
                    struct stat status {};
                    if (::fstat(fd, &status) != 0) return 0;
                    // Once: a later file may get the inode of the one removed.
                    const std::lock_guard<std::mutex> lock(made->mutex);
                    return made->inodes.erase(status.st_ino) != 0 ? EIO : 0;
                });
            }
            run = MakeTree(tree.top);
        }
        EXPECT_FALSE(run.ok) << c.label;
        std::vector<std::string> errors;
        for (const TreeFolder& report : run.reports) {
            if (!report.error.empty()) errors.push_back(report.error);
        }
        const std::string page = QuotedName(TextFromPath(tree.At(c.folder) / "raravoz.htm"));
        EXPECT_EQ(errors,
                  std::vector<std::string>{"Cannot write the page " + page + ": " + c.reason})
            << c.label;
        std::set<std::string> expected = {".", kB, kB + "/" + kDeep, "c", kBad};
        expected.erase(c.folder);
        EXPECT_EQ(tree.Pages(), expected) << c.label;
        for (const std::string& folder : expected) {
            ExpectEveryLinkResolves(tree.At(folder) / "raravoz.htm");
        }
        // No temporary file is left in the failed folder.
        for (const auto& entry : fs::directory_iterator(tree.At(c.folder))) {
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
        }
    }
}

// A folder without pictures whose one subfolder fails when its page is renamed gets no page
// either, and the top, written with both, is made again without the link.
TEST(FolderTree, FolderLeftWithoutPagesBelowIsMadeAgainWithoutPage) {
    using S = SystemCalls;
    TempDir dir;
    dir.Write("a.gif");
    fs::create_directories(dir.path() / "none" / "sub");
    dir.Write("none/sub/s.gif");
    const ino_t inode = InodeOf(dir.path() / "none" / "sub");
    TreeRun run;
    {
        raravoz::testing::RestoreSystemCalls restore;
        raravoz::testing::BeforeEachCall<&S::renameat>(
            [=](int fd, const char*, int, const char*) { return IsFolder(fd, inode) ? EIO : 0; });
        run = MakeTree(dir.path());
    }
    EXPECT_FALSE(run.ok);
    ASSERT_EQ(run.reports.size(), 2u);
    EXPECT_EQ(run.reports[0].error,
              "Cannot write the page " +
                  QuotedName(TextFromPath(dir.path() / "none" / "sub" / "raravoz.htm")) +
                  ": Input/output error");
    EXPECT_EQ(run.reports[1].page, dir.path() / "raravoz.htm");
    EXPECT_EQ(run.reports[1].error, "");
    EXPECT_FALSE(fs::exists(dir.path() / "none" / "raravoz.htm"));
    EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm").find("none/"), std::string::npos);
    ExpectEveryLinkResolves(dir.path() / "raravoz.htm");
    for (const fs::path& folder : {dir.path(), dir.path() / "none", dir.path() / "none" / "sub"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
        }
    }
}

// More folders than the pages synced together at once (few, with few descriptors to spare):
// every page is written, each linked from its parent, also where a parent's page is written in
// a later batch than its subfolders'.
TEST(FolderTree, WideTreeIsWrittenInBatches) {
    TempDir dir;
    constexpr int kGroups = 30;
    constexpr int kFolders = 25;
    for (int i = 0; i < kGroups; ++i) {
        for (int j = 0; j < kFolders; ++j) {
            fs::create_directories(dir.path() / std::to_string(i) / std::to_string(j));
            dir.Write(std::to_string(i) + "/" + std::to_string(j) + "/a.gif");
        }
    }
    struct rlimit files {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t earlier = files.rlim_cur;
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 300);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    const bool ok = MakeTree(dir.path(), 3).ok;
    files.rlim_cur = earlier;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_TRUE(ok);
    const std::string top = ReadFile(dir.path() / "raravoz.htm");
    for (int i = 0; i < kGroups; ++i) {
        const fs::path group = dir.path() / std::to_string(i);
        const std::string link = "<A HREF=\"" + std::to_string(i) + "/raravoz.htm\">";
        EXPECT_NE(top.find(link), std::string::npos) << link;
        const std::string page = ReadFile(group / "raravoz.htm");
        for (int j = 0; j < kFolders; ++j) {
            const std::string sub = "<A HREF=\"" + std::to_string(j) + "/raravoz.htm\">";
            EXPECT_NE(page.find(sub), std::string::npos) << i << "/" << j;
            EXPECT_TRUE(fs::exists(group / std::to_string(j) / "raravoz.htm")) << i << "/" << j;
        }
    }
}

TEST(FolderTree, ThumbnailFolderIsRefusedAsTheTop) {
    const Tree tree;
    const fs::path record = tree.At("rec");
    try {
        MakeTree(record);
        ADD_FAILURE() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write a page into " + TextFromPath(record) +
                                             ": it is a thumbnail folder (it holds "
                                             ".raravoz-thumbs)");
    }
    EXPECT_FALSE(fs::exists(record / "raravoz.htm"));
    // The one-folder form refuses it too.
    ImageListing listing;
    EXPECT_THROW(
        MakePageWithCells(TextFromPath(record), PageOptions{}, listing, {}, ThumbnailFolders()),
        PageError);
    EXPECT_FALSE(fs::exists(record / "raravoz.htm"));
    // Without the rule it is a folder like any other: core knows nothing of thumbnails.
    MakePageWithCells(TextFromPath(record), PageOptions{}, listing, {});
    EXPECT_TRUE(fs::exists(record / "raravoz.htm"));
}

// A folder whose own page fails (it holds a folder of the page's name): its subfolder's page is
// made again without the link up, and no page links to one that does not exist.
// Also when the subfolder's page is in place already, linking up, and left as it was until its
// parent's page fails (its handle by then closed).
TEST(FolderTree, SubfolderOfAFailedPageGetsNoLinkUp) {
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "pages in place before" : "no page before");
        TempDir dir;
        dir.Write("a.gif");
        fs::create_directories(dir.path() / "p" / "s");
        dir.Write("p/b.gif");
        dir.Write("p/s/c.gif");
        if (warm) {
            ASSERT_TRUE(MakeTree(dir.path()).ok);
            ASSERT_NE(ReadFile(dir.path() / "p" / "s" / "raravoz.htm").find("../raravoz.htm"),
                      std::string::npos);
            fs::remove(dir.path() / "p" / "raravoz.htm");
        }
        fs::create_directories(dir.path() / "p" / "raravoz.htm");
        const TreeRun run = MakeTree(dir.path());
        EXPECT_FALSE(run.ok);
        std::vector<std::string> errors;
        for (const TreeFolder& report : run.reports) {
            if (!report.error.empty()) errors.push_back(report.error);
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(QuotedName(TextFromPath(dir.path() / "p" / "raravoz.htm"))),
                  std::string::npos)
            << errors[0];
        const std::string sub = ReadFile(dir.path() / "p" / "s" / "raravoz.htm");
        EXPECT_EQ(sub.find("../raravoz.htm"), std::string::npos) << sub;
        EXPECT_EQ(ReadFile(dir.path() / "raravoz.htm").find("p/raravoz.htm"), std::string::npos);
        for (const fs::path& page :
             {dir.path() / "raravoz.htm", dir.path() / "p" / "s" / "raravoz.htm"})
            ExpectEveryLinkResolves(page);
    }
}

// A chain of folders made and read through descriptors, deeper than a path may be.
class Chain {
  public:
    Chain(const fs::path& top, std::size_t depth, const std::string& name)
        : top_(top), depth_(depth), name_(name) {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (std::size_t i = 0; i < depth && fd >= 0; ++i) {
            const int picture = ::openat(fd, "p.gif", O_WRONLY | O_CREAT, 0644);
            if (picture >= 0) ::close(picture);
            ::mkdirat(fd, name.c_str(), 0755);
            const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        if (fd >= 0) ::close(fd);
    }
    // Every level has its page, linked up (but the top's) and down (but the deepest's).
    void ExpectLinkedPages() const {
        int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        const std::string down = "<A HREF=\"" + name_ + "/raravoz.htm\">";
        for (std::size_t level = 0; level <= depth_ && fd >= 0; ++level) {
            const std::string page = Read(fd, "raravoz.htm");
            ASSERT_FALSE(page.empty()) << "no page at level " << level;
            EXPECT_EQ(page.find("<A HREF=\"../raravoz.htm\">") != std::string::npos, level != 0)
                << level;
            EXPECT_EQ(page.find(down) != std::string::npos, level < depth_ - 1) << level;
            const int next = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            if (level + 1 == depth_) break;  // the deepest folder holds only its picture
        }
        if (fd >= 0) ::close(fd);
    }
    // Moves every level up beside the top, so that the folder can be removed by paths.
    ~Chain() {
        const int top = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
        int fd = ::openat(top, name_.c_str(), O_RDONLY | O_DIRECTORY);
        for (std::size_t i = 0; fd >= 0; ++i) {
            const std::string flat = "flat" + std::to_string(i);
            const bool moved = ::renameat(fd, name_.c_str(), top, flat.c_str()) == 0;
            ::close(fd);
            fd = moved ? ::openat(top, flat.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        }
        ::close(top);
    }

  private:
    static std::string Read(int folder, const char* name) {
        const int fd = ::openat(folder, name, O_RDONLY);
        if (fd < 0) return {};
        std::string text;
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        ::close(fd);
        return text;
    }
    fs::path top_;
    std::size_t depth_;
    std::string name_;
};

// Runs body in a child process and gives its exit status, and its peak memory in kilobytes.
// The peak counts from what the child took over from this process at the fork.
int InChild(const std::function<int()>& body, long* peakKb = nullptr) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (peakKb != nullptr) *peakKb = usage.ru_maxrss - before.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tree's pages made with nothing kept of the reports (each names a whole path).
int MakeTreeIn(const fs::path& top) {
    try {
        WorkerPool pool(4);
        TreeSettings settings;
        settings.pool = &pool;
        bool failed = false;
        settings.report = [&](const TreeFolder& folder) { failed |= !folder.error.empty(); };
        return MakeTreePages(TextFromPath(top), PageOptions{}, settings) && !failed ? 0 : 1;
    } catch (...) {
        return 2;
    }
}

// A tree deeper than the descriptors a process may hold: the soft limit is raised to the hard
// one, and below even a low hard limit only the folders in work hold one, so every level gets
// its page.
TEST(FolderTree, DeepTreeWithinFewDescriptors) {
    TempDir dir;
    const Chain chain(dir.path(), 2000, "d");
    const int status = InChild([&] {
        struct rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        const rlim_t hard = files.rlim_max;
        files.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (MakeTreeIn(dir.path()) != 0) return 1;
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur != hard) return 3;  // not raised
        files.rlim_cur = files.rlim_max = 1024;
        ::setrlimit(RLIMIT_NOFILE, &files);
        return MakeTreeIn(dir.path());
    });
    EXPECT_EQ(status, 0);
    chain.ExpectLinkedPages();
}

// A deep tree of long names keeps names, not paths: its memory does not grow with the square of
// its depth (about 1.2 GB for 1,200 levels when every level held its path).
TEST(FolderTree, DeepTreeOfLongNamesInBoundedMemory) {
    TempDir dir;
    const Chain chain(dir.path(), 600, std::string(255, 'n'));
    long peakKb = 0;
    EXPECT_EQ(InChild([&] { return MakeTreeIn(dir.path()); }, &peakKb), 0);
    chain.ExpectLinkedPages();
#if !RARAVOZ_UNDER_ASAN
    // The paths of 600 levels at once: 600 x 77 KB on average, 46 MB a copy (a run that kept
    // them took 330 MB).
    EXPECT_LT(peakKb, 96 * 1024);
#endif
}

// Where the descriptors run out all the same, it is said once, and every page written is
// linked from its parent's and links only to pages that exist.
TEST(FolderTree, DescriptorLimitMetIsSaidOnceAndPagesStayLinked) {
    using S = SystemCalls;
    TempDir dir;
    dir.Write("a.gif");
    for (const char* branch : {"x", "y"}) {
        fs::create_directories(dir.path() / branch / "1" / "2" / "3");
        for (const char* folder : {"", "/1", "/1/2", "/1/2/3"})
            dir.Write(std::string(branch) + folder + "/p.gif");
    }
    const ino_t x = InodeOf(dir.path() / "x" / "1");
    const ino_t y = InodeOf(dir.path() / "y" / "1");
    TreeRun run;
    {
        raravoz::testing::RestoreSystemCalls restore;
        raravoz::testing::BeforeEachCall<&S::openat>(
            [=](int fd, const char* name, int flags, mode_t) {
                return (flags & O_DIRECTORY) != 0 && std::string(name) == "2" &&
                               (IsFolder(fd, x) || IsFolder(fd, y))
                           ? EMFILE
                           : 0;
            });
        run = MakeTree(dir.path());
    }
    EXPECT_FALSE(run.ok);
    std::vector<std::string> errors;
    for (const TreeFolder& report : run.reports) {
        if (!report.error.empty()) errors.push_back(report.error);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].ends_with("/1/2: Too many open files")) << errors[0];
    std::set<std::string> pages;
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::end(it); ++it) {
        if (it->path().filename() != "raravoz.htm") continue;
        pages.insert(TextFromPath(fs::relative(it->path().parent_path(), dir.path())));
        ExpectEveryLinkResolves(it->path());
    }
    EXPECT_EQ(pages, (std::set<std::string>{".", "x", "x/1", "y", "y/1"}));
    EXPECT_NE(ReadFile(dir.path() / "x" / "raravoz.htm").find("<A HREF=\"1/raravoz.htm\">"),
              std::string::npos);
    EXPECT_NE(ReadFile(dir.path() / "y" / "raravoz.htm").find("<A HREF=\"1/raravoz.htm\">"),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir.path() / "x" / "1" / "raravoz.htm").find("2/raravoz.htm"),
              std::string::npos);
}
#endif

}  // namespace
}  // namespace raravoz
