// The page writer's promise: the earlier page or the new one, never a mix, a stray temporary
// file or a changed file elsewhere, under failures, races, links and signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "core/atomic_file.h"
#include "core/page_writer.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_checks.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace raravoz {
namespace {

using namespace raravoz::testing;
using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

TEST(AtomicWrite, ReplacesThePageAndKeepsItsPermissions) {
    TempDir dir;
    dir.Write("a.gif");
    const auto page = dir.Write("raravoz.htm", "earlier page");
#ifndef _WIN32  // Windows has no permission bits beyond read-only, which is refused
    fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(MakePageError(dir.text()), "");
    EXPECT_NE(ReadFile(page).find("HREF=\"a.gif\""), std::string::npos);
#ifndef _WIN32
    EXPECT_EQ(fs::status(page).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.gif", "raravoz.htm"}));
}

TEST(AtomicWrite, PiecesOfAnySizeComeThroughInOrder) {
    TempDir dir;
    std::string expected;
    WriteFileAtomically(
        dir.path() / "file.bin",
        [&](const ContentWriter& write) {
            for (int i = 0; i < 40000; ++i) {
                const std::string piece =
                    std::to_string(i) + (i % 9999 == 0 ? std::string(70000, 'L') : ",");
                expected += piece;
                write(piece);
            }
        },
        "the file");
    EXPECT_EQ(ReadFile(dir.path() / "file.bin"), expected);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file.bin"});

    const fs::path gone = dir.path() / "gone" / "file.bin";
    try {
        WriteFileAtomically(
            gone, [](const ContentWriter&) {}, "the file");
        ADD_FAILURE() << "no error";
    } catch (const PageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write the file " + gone.string() + ": No such file or directory");
    }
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
    EXPECT_EQ(
        MakePageError(dir.text()),
        "Cannot write the page " + TextFromPath(dir.path() / "raravoz.htm") + ": Is a directory");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.gif", "raravoz.htm"}));
}

// A page of the same bytes is left as it is, on every platform: its time stays, and the result
// says so; one byte more is written again.
TEST(AtomicWrite, PageOfTheSameBytesIsLeftAlone) {
    TempDir dir;
    dir.Write("a.gif");
    ImageListing listing;
    const fs::path page = dir.path() / "raravoz.htm";
    EXPECT_FALSE(MakePage(dir.text(), {}, listing).unchanged);
    const std::string bytes = ReadFile(page);
    const auto old = fs::last_write_time(page) - std::chrono::hours(1);
    fs::last_write_time(page, old);
    EXPECT_TRUE(MakePage(dir.text(), {}, listing).unchanged);
    EXPECT_EQ(fs::last_write_time(page), old);
    std::ofstream(page, std::ios::binary | std::ios::app) << "\r\n";
    EXPECT_FALSE(MakePage(dir.text(), {}, listing).unchanged);
    EXPECT_EQ(ReadFile(page), bytes);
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

fs::perms Mode(const fs::path& file) {
    return fs::symlink_status(file).permissions();
}

// The mode a new file gets: 0666 less the umask.
fs::perms NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<fs::perms>(0666 & ~mask);
}

// A folder with an earlier page (mode 0640) and pictures with long names, so the page is
// written in several pieces (more than 1 MiB, so write-back starts once too).
class InjectedFailure : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir;
        for (int i = 0; i < 3200; ++i) {
            folder_->Write(std::string(140, 'p') + std::to_string(i) + ".gif", "");
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        page_ = folder_->Write("raravoz.htm", kEarlier);
        fs::permissions(page_, static_cast<fs::perms>(0640));
        before_ = Entries(folder_->path());
    }
    // The earlier page and the folder's entries are exactly as they were.
    void ExpectUntouched(const std::string& label) {
        EXPECT_EQ(ReadFile(page_), kEarlier) << label;
        EXPECT_EQ(Mode(page_), static_cast<fs::perms>(0640)) << label;
        EXPECT_EQ(Entries(folder_->path()), before_) << label << ": a temporary file was left";
    }

    static inline TempDir* folder_ = nullptr;
    static inline const std::string kEarlier = "earlier page\r\n";
    fs::path page_;
    std::vector<std::string> before_;
    RestoreSystemCalls restore_;
};

TEST_F(InjectedFailure, EveryFailedCallFailsTheRunAndKeepsTheEarlierPage) {
    using S = SystemCalls;
    struct Case {
        const char* call;
        void (*inject)();
        int error;
        bool listing;  // the failure is the listing's, not the page's
    };
    // openat: 1 opens the folder, 2 the listing's own descriptor, 3 the earlier page to compare,
    // 4 the temporary file. fstatat: 1 is the page's status, 2 the temporary file's once locked,
    // 3 before the rename; fstat: 1 the earlier page's, 2 once locked, 3 before the rename;
    // close: 1 the listing's (on Linux, where it reads its own descriptor), then the earlier
    // page's, then the temporary file's.
    const Case cases[] = {
        {"open the folder", [] { FailNthCall<&S::openat>(1, EMFILE); }, EMFILE, true},
        {"open the listing", [] { FailNthCall<&S::openat>(2, ENFILE); }, ENFILE, true},
#ifdef __linux__
        {"read the listing", [] { FailNthCall<&S::readEntries>(1, ENOMEM); }, ENOMEM, true},
        {"read the listing", [] { FailNthCall<&S::readEntries>(2, EIO); }, EIO, true},
#else
        {"read the listing", [] { FailNthCall<&S::fdopendir>(1, ENOMEM); }, ENOMEM, true},
        {"read the listing", [] { FailNthCall<&S::readdir>(2, EIO); }, EIO, true},
#endif
        {"page status", [] { FailNthCall<&S::fstatat>(1, EACCES); }, EACCES, false},
        {"page status", [] { FailNthCall<&S::fstatat>(1, EIO); }, EIO, false},
        {"page writable", [] { FailNthCall<&S::faccessat>(1, EROFS); }, EROFS, false},
        {"create", [] { FailNthCall<&S::openat>(4, EACCES); }, EACCES, false},
        {"create", [] { FailNthCall<&S::openat>(4, EDQUOT); }, EDQUOT, false},
        {"first write", [] { FailNthCall<&S::write>(1, ENOSPC); }, ENOSPC, false},
        {"passing write", [] { FailNthCall<&S::write>(2, EIO); }, EIO, false},
        {"last write", [] { FailNthCall<&S::write>(5, EDQUOT); }, EDQUOT, false},
        {"write-back", [] { FailNthCall<&S::syncRange>(1, EIO); }, EIO, false},
        {"mode", [] { FailNthCall<&S::fchmod>(1, EPERM); }, EPERM, false},
        {"sync", [] { FailNthCall<&S::fsync>(1, EIO); }, EIO, false},
        {"locked identity", [] { FailNthCall<&S::fstat>(2, EIO); }, EIO, false},
        {"locked identity", [] { FailNthCall<&S::fstatat>(2, EACCES); }, EACCES, false},
        {"identity", [] { FailNthCall<&S::fstat>(3, EIO); }, EIO, false},
        {"identity", [] { FailNthCall<&S::fstatat>(3, ENOENT); }, ENOENT, false},
#ifdef __linux__
        {"close", [] { FailNthCall<&S::close>(3, EIO); }, EIO, false},
#else
        {"close", [] { FailNthCall<&S::close>(2, EIO); }, EIO, false},
#endif
        {"rename", [] { FailNthCall<&S::renameat>(1, EXDEV); }, EXDEV, false},
        {"rename", [] { FailNthCall<&S::renameat>(1, EACCES); }, EACCES, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.call) + " fails with " + std::strerror(c.error);
        c.inject();
        const std::string expected = (c.listing ? "Cannot list the folder " + folder_->text()
                                                : "Cannot write the page " + page_.string()) +
                                     ": " + std::strerror(c.error);
        EXPECT_EQ(MakePageError(folder_->text()), expected) << label;
        Sys() = RealSystemCalls();
        ExpectUntouched(label);
    }
    // The fixture does reach every write counted above, and the page is then written.
    int writes = 0;
    AfterEachCall<&S::write>([&](ssize_t, int, const void*, size_t) { ++writes; });
    EXPECT_EQ(MakePageError(folder_->text()), "");
    EXPECT_GE(writes, 5);
}

TEST_F(InjectedFailure, InterruptedWriteIsRepeatedAndThePageIsWhole) {
    FailNthCall<&SystemCalls::write>(2, EINTR);
    EXPECT_EQ(MakePageError(folder_->text()), "");
    Sys() = RealSystemCalls();
    ImageListing listing;
    listing.Path(folder_->path());
    listing.Pattern(PageOptions{}.sFilePattern);
    listing.Refresh();
    EXPECT_EQ(ReadFile(page_), RenderPage(folder_->text() + "/", PageOptions{}, listing.Names()));
    EXPECT_EQ(Mode(page_), static_cast<fs::perms>(0640));
}

// Whatever goes wrong (a thread that cannot start, memory that runs out), the message names
// what failed and the path, and nothing is left behind.
TEST_F(InjectedFailure, AnyExceptionBecomesAMessageNamingThePath) {
    BeforeEachCall<&SystemCalls::write>([](int, const void*, size_t) -> int {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    });
    EXPECT_EQ(MakePageError(folder_->text()),
              "Cannot write the page " + page_.string() + ": Resource temporarily unavailable");
    ExpectUntouched("system_error");

    BeforeEachCall<&SystemCalls::write>(
        [](int, const void*, size_t) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(MakePageError(folder_->text()),
              "Cannot write the page " + page_.string() + ": Cannot allocate memory");
    ExpectUntouched("bad_alloc");

    TempDir linked;
    linked.Write("a.gif");
    fs::create_symlink("a.gif", linked.path() / "b.gif");  // the listing checks where it leads
    BeforeEachCall<&SystemCalls::fstatat>([](int, const char*, struct stat*, int) -> int {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    });
    EXPECT_EQ(MakePageError(linked.text()),
              "Cannot list the folder " + linked.text() + ": Resource temporarily unavailable");
    EXPECT_FALSE(fs::exists(linked.path() / "raravoz.htm"));
}

// Someone who may write the folder swaps the temporary file for a link to another of the
// runner's files the moment it appears: that file's mode and bytes stay as they were, and the
// link is never renamed over the page.
TEST_F(InjectedFailure, TemporaryFileSwappedForALinkChangesNoOtherFile) {
    TempDir elsewhere;
    const fs::path secret = elsewhere.Write("id_ed25519", "private key");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(page_, static_cast<fs::perms>(0644));

    AfterEachCall<&SystemCalls::openat>([&](int fd, int folder, const char* name, int, mode_t) {
        const std::string_view n = name;
        if (fd < 0 || !n.starts_with(".raravoz.htm.")) return;
        ASSERT_EQ(unlinkat(folder, name, 0), 0);
        ASSERT_EQ(symlinkat(secret.c_str(), folder, name), 0);
    });
    const std::string error = MakePageError(folder_->text());
    EXPECT_TRUE(error.starts_with("Cannot write the page " + page_.string() +
                                  ": its temporary file .raravoz.htm."))
        << error;
    EXPECT_TRUE(error.ends_with(" was replaced by someone else")) << error;
    EXPECT_EQ(Mode(secret), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(secret), "private key");
    EXPECT_EQ(ReadFile(page_), kEarlier);
    EXPECT_FALSE(fs::is_symlink(page_));
    EXPECT_EQ(Entries(folder_->path()), before_);
}

// The same swap once the temporary file is closed, just before the rename: nothing is done by
// name to it any more, so the other file's mode and bytes still stay as they were.
TEST_F(InjectedFailure, TemporaryFileSwappedAfterItIsClosedChangesNoOtherFile) {
    TempDir elsewhere;
    const fs::path secret = elsewhere.Write("id_ed25519", "private key");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(page_, static_cast<fs::perms>(0644));

    bool swapped = false;
    AfterEachCall<&SystemCalls::close>([&](int, int) {
        if (swapped) return;
        for (const auto& entry : fs::directory_iterator(folder_->path())) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(".raravoz.htm.")) continue;
            fs::remove(entry.path());
            fs::create_symlink(secret, entry.path());
            swapped = true;
        }
    });
    MakePageError(folder_->text());
    EXPECT_TRUE(swapped) << "the temporary file was never closed";
    EXPECT_EQ(Mode(secret), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(secret), "private key");
    // Whoever may write the folder may put a link at the page's name anyway; take it away, so
    // the next case does not write through it.
    fs::remove(page_);
}

// The calls of the temporary file's lock and of the tidying of stale temporaries: none fails the
// run, and the page is written; the tidying is merely left for a later run.
TEST_F(InjectedFailure, FailedLockOrTidyingStillWritesThePage) {
    using S = SystemCalls;
    const std::string stale = ".raravoz.htm.0123456789ab.tmp";  // left by a killed run
    struct Case {
        const char* call;
        std::function<void()> inject;
        bool staleKept;
    };
    const Case cases[] = {
        // flock: 1 is the temporary file's own lock, 2 the stale one's.
        {"own lock unsupported", [] { FailNthCall<&S::flock>(1, ENOLCK); }, false},
        {"own lock held by a tidying run", [] { FailNthCall<&S::flock>(1, EWOULDBLOCK); }, false},
        {"lock kept past the close", [] { FailNthCall<&S::dup>(1, EMFILE); }, false},
        // The tidying looks at the names the listing met: openat 5 opens the stale file (3 is
        // the earlier page compared, 4 the temporary file).
        {"tidying opens the temporary", [] { FailNthCall<&S::openat>(5, EACCES); }, true},
        {"tidying checks the temporary", [] { FailNthCall<&S::fstat>(4, EIO); }, true},
        {"tidying locks the temporary", [] { FailNthCall<&S::flock>(2, ENOLCK); }, true},
        {"tidying checks the name", [] { FailNthCall<&S::fstatat>(4, EIO); }, true},
        {"tidying removes the temporary", [] { FailNthCall<&S::unlinkat>(1, EPERM); }, true},
    };
    for (const Case& c : cases) {
        folder_->Write(stale, "half a page");
        std::vector<std::string> after = before_;
        if (c.staleKept) after.insert(std::upper_bound(after.begin(), after.end(), stale), stale);
        c.inject();
        EXPECT_EQ(MakePageError(folder_->text()), "") << c.call;
        Sys() = RealSystemCalls();
        EXPECT_NE(ReadFile(page_).find("HREF=\"" + before_.front() + "\""), std::string::npos)
            << c.call;
        EXPECT_EQ(Mode(page_), static_cast<fs::perms>(0640)) << c.call;
        EXPECT_EQ(Entries(folder_->path()), after) << c.call;
        fs::remove(folder_->path() / stale);
        SetUp();
    }
}

// A tidying run takes a new temporary file away between its creation and its lock: the writer
// makes another and the page is written.
TEST_F(InjectedFailure, TemporaryTakenAwayBeforeItsLockIsMadeAgain) {
    int created = 0;
    AfterEachCall<&SystemCalls::openat>([&](int fd, int folder, const char* name, int, mode_t) {
        if (fd >= 0 && std::string_view(name).starts_with(".raravoz.htm.") && created++ == 0) {
            ASSERT_EQ(unlinkat(folder, name, 0), 0);
        }
    });
    EXPECT_EQ(MakePageError(folder_->text()), "");
    EXPECT_EQ(created, 2);
    EXPECT_NE(ReadFile(page_), kEarlier);
    EXPECT_EQ(Entries(folder_->path()), before_);
}

// A page of someone else's with set-user-ID, set-group-ID or sticky bits: the runner's new page
// keeps the permission bits alone, never those that would give the runner's rights away.
TEST(AtomicWrite, ReplacedPageKeepsOnlyItsPermissionBits) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    dir.Write("a.gif");
    const fs::path page = dir.path() / "raravoz.htm";
    for (const mode_t mode : {04755, 02755, 01755, 06775, 07777}) {
        dir.Write("raravoz.htm", "someone else's page");
        ASSERT_EQ(chown(page.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(page.c_str(), mode), 0);
        EXPECT_EQ(MakePageError(dir.text()), "") << std::oct << mode;
        struct stat status;
        ASSERT_EQ(stat(page.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode & 0777) << std::oct << mode;
        EXPECT_EQ(status.st_uid, geteuid());
    }
}

// Temporary files a run left when it was killed outright are removed by a later run; those of a
// live run (its lock held) are kept, as is everything that is not one of the writer's.
TEST(AtomicWrite, LaterRunRemovesTheTemporariesOfDeadRunsOnly) {
    TempDir dir;
    dir.Write("a.gif");
    dir.Write("raravoz.htm", "earlier page");
    // A run that stops for good in the middle of its page: it tells the test once its temporary
    // file is there, and waits to be killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        BeforeEachCall<&SystemCalls::write>([&](int, const void*, size_t) -> int {
            if (::write(ready[1], "x", 1) != 1) _exit(2);
            for (;;) pause();
        });
        MakePageError(dir.text());
        _exit(1);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    std::vector<std::string> live;
    for (const std::string& name : Entries(dir.path())) {
        if (name.starts_with(".raravoz.htm.")) live.push_back(name);
    }
    ASSERT_EQ(live.size(), 1u);

    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".raravoz.htm.0123456789ab.tmp", true},   // left unlocked
        {".raravoz.htm.fedcba987654.tmp", false},  // locked through another open file
        {".raravoz.htm.0123456789AB.tmp", false},  // not a name the writer makes
        {".raravoz.htm.0123456789a.tmp", false},  {".raravoz.htm.tmp", false},
        {".other.htm.0123456789ab.tmp", false},    // another file's: left to its own writer
        {".raravoz.htm.ffffffffffff.tmp", false},  // a link (to the page)
        {".raravoz.htm.eeeeeeeeeeee.tmp", false},  // a FIFO: never opened to block the run
    };
    for (const Case& c : cases) {
        if (c.name.starts_with(".raravoz.htm.ff")) {
            fs::create_symlink("raravoz.htm", dir.path() / c.name);
        } else if (c.name.starts_with(".raravoz.htm.ee")) {
            ASSERT_EQ(mkfifo((dir.path() / c.name).c_str(), 0600), 0);
        } else {
            dir.Write(c.name, "half a page");
        }
    }
    const int held = open((dir.path() / cases[1].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_EQ(MakePageError(dir.text()), "");
    EXPECT_TRUE(fs::exists(dir.path() / live.front())) << "a live run's temporary was removed";
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir.path() / c.name)), !c.removed) << c.name;
    }

    // Once the run is killed and the other lock let go, the next run removes both.
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(held);
    EXPECT_EQ(MakePageError(dir.text()), "");
    EXPECT_FALSE(fs::exists(dir.path() / live.front()));
    EXPECT_FALSE(fs::exists(dir.path() / cases[1].name));

    // The tidying of any name, as the thumbnail folder has it, takes the other file's too.
    const FolderHandle folder(dir.path());
    RemoveStaleTemporaries(folder);
    EXPECT_FALSE(fs::exists(dir.path() / ".other.htm.0123456789ab.tmp"));
    EXPECT_TRUE(fs::exists(dir.path() / ".raravoz.htm.0123456789AB.tmp"));
}

// The folder is opened once: swapped for a link to another folder after it was listed, it still
// gets the page, and the other folder gets nothing, not even a temporary file.
TEST(AtomicWrite, FolderSwappedMidRunStillGetsItsOwnPage) {
    RestoreSystemCalls restore;
    TempDir dir;
    const fs::path folder = dir.path() / "pics", moved = dir.path() / "moved",
                   other = dir.path() / "other";
    fs::create_directory(folder);
    fs::create_directory(other);
    std::ofstream(folder / "mine.gif");
    std::ofstream(other / "theirs.gif");
    bool swapped = false;
    BeforeEachCall<&SystemCalls::fstatat>([&](int, const char*, struct stat*, int) {
        if (!swapped) {  // the page's status check, after the listing
            fs::rename(folder, moved);
            fs::create_directory_symlink(other, folder);
            swapped = true;
        }
        return 0;
    });
    EXPECT_EQ(MakePageError(folder.string()), "");
    EXPECT_TRUE(swapped);
    EXPECT_NE(ReadFile(moved / "raravoz.htm").find("HREF=\"mine.gif\""), std::string::npos);
    EXPECT_EQ(Entries(other), std::vector<std::string>{"theirs.gif"});
}

// A link at the page's path is replaced itself: its target is never written, changed or
// checked, and the new page has a new file's mode, not the target's.
TEST(AtomicWrite, LinkAtThePagePathIsReplacedAndItsTargetLeftAlone) {
    TempDir dir;
    const fs::path folder = dir.path() / "pics";
    const fs::path outside = dir.path() / "outside";
    fs::create_directory(folder);
    fs::create_directory(outside);
    std::ofstream(folder / "a.gif");
    std::ofstream(outside / "private") << "secret";
    std::ofstream(outside / "read-only") << "kept";
    fs::permissions(outside / "private", static_cast<fs::perms>(0600));
    fs::permissions(outside / "read-only", static_cast<fs::perms>(0444));
    const fs::perms newMode = NewFileMode();
    AsOrdinaryUser(dir.path(), [&] {
        struct Case {
            fs::path target;
            std::string bytes;  // the target's bytes, kept
            fs::perms mode;     // the target's mode, kept
        };
        const Case cases[] = {
            {outside / "private", "secret", static_cast<fs::perms>(0600)},
            {outside / "read-only", "kept", static_cast<fs::perms>(0444)},
            {"/dev/null", "", fs::status("/dev/null").permissions()},
            {outside / "missing", "", fs::perms::unknown},
        };
        for (const Case& c : cases) {
            const fs::path page = folder / "raravoz.htm";
            fs::remove(page);
            fs::create_symlink(c.target, page);
            EXPECT_EQ(MakePageError(folder.string()), "") << c.target;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(page))) << c.target;
            EXPECT_NE(ReadFile(page).find("HREF=\"a.gif\""), std::string::npos);
            EXPECT_EQ(Mode(page), newMode) << c.target;
            if (c.mode != fs::perms::unknown) {
                EXPECT_EQ(ReadFile(c.target), c.bytes) << c.target;
                EXPECT_EQ(fs::status(c.target).permissions(), c.mode) << c.target;
            } else {
                EXPECT_FALSE(fs::exists(c.target));
            }
        }
    });
}

#endif

#ifdef _WIN32
// Each failing Windows call of the writer fails the run, keeps the earlier page and leaves no
// temporary file (which is hidden, so only a listing of every entry shows it).
TEST(AtomicWrite, EveryFailedWindowsCallFailsTheRunAndKeepsTheEarlierPage) {
    RestoreSystemCalls restore;
    TempDir dir;
    for (int i = 0; i < 1500; ++i)
        dir.Write(std::string(140, 'p') + std::to_string(i) + ".gif", "");
    const std::string earlier = "earlier page\r\n";
    const fs::path page = dir.Write("raravoz.htm", earlier);
    const auto before = Entries(dir.path());
    using S = SystemCalls;
    struct Case {
        const char* call;
        void (*inject)();
        DWORD error;
    };
    const Case cases[] = {
        // The first status is the folder's own; the first file opened is the earlier page,
        // read to compare, the second the temporary file.
        {"page status", [] { FailNthCall<&S::getFileAttributes>(2, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"create", [] { FailNthCall<&S::createFile>(2, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"first write", [] { FailNthCall<&S::writeFile>(1, ERROR_DISK_FULL); }, ERROR_DISK_FULL},
        {"passing write", [] { FailNthCall<&S::writeFile>(2, ERROR_HANDLE_DISK_FULL); },
         ERROR_HANDLE_DISK_FULL},
        {"flush", [] { FailNthCall<&S::flushFileBuffers>(1, ERROR_WRITE_PROTECT); },
         ERROR_WRITE_PROTECT},
        {"attributes", [] { FailNthCall<&S::setFileInformationByHandle>(1, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"close",
         [] {
             // The handle is closed, as a failing CloseHandle does, and the failure reported.
             BeforeEachCall<&S::closeHandle>([](HANDLE file) -> int {
                 RealSystemCalls().closeHandle(file);
                 return ERROR_IO_DEVICE;
             });
         },
         ERROR_IO_DEVICE},
        {"rename", [] { FailNthCall<&S::moveFileEx>(1, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        c.inject();
        EXPECT_EQ(MakePageError(dir.text()),
                  "Cannot write the page " + page.string() + ": " + WindowsReason(c.error))
            << c.call;
        Sys() = RealSystemCalls();
        EXPECT_EQ(ReadFile(page), earlier) << c.call;
        EXPECT_EQ(Entries(dir.path()), before) << c.call << ": a temporary file was left";
    }
    int writes = 0;
    AfterEachCall<&S::writeFile>(
        [&](BOOL, HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) { ++writes; });
    EXPECT_EQ(MakePageError(dir.text()), "");
    EXPECT_GE(writes, 2);
    EXPECT_EQ(GetFileAttributesW(page.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}
#endif

}  // namespace
}  // namespace raravoz
