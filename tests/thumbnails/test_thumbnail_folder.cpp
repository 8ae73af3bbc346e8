// The thumbnail folder as someone who may write the pictures' folder would attack it, and under
// failing system calls: links and swaps, hostile records, planted links to private pictures,
// two runs at once, long names and a read-only folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "core/folder_handle.h"
#include "core/system_calls.h"
#include "tests/support/index_run.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/thumbnail_run.h"
#include "tests/support/writer_checks.h"
#include "thumbnails/folder_thumbnails.h"

namespace raravoz::testing {
namespace {

// Every file of a folder with its bytes: another folder must stay exactly as it was.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return files;
}

// Takes the lock of a thumbnail folder as a run holds it; the descriptor to close.
int HoldLock(const fs::path& thumbs) {
    fs::create_directories(thumbs);
    const int held =
        ::open((thumbs / ".raravoz-lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held >= 0 && ::flock(held, LOCK_EX) != 0) {
        ::close(held);
        return -1;
    }
    return held;
}

// Runs a shell command in a child and gives its exit status and peak resident memory in KB.
int RunMeasured(const std::string& command, long& peakKb) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ThumbnailFolder : public ThumbnailRun {
  protected:
    void SetUp() override {
        ThumbnailRun::SetUp();
        if (IsSkipped()) return;
        // Larger than the box, so that each gets a thumbnail file of its own.
        Draw("a.jpg", "-size 200x150 plasma:");
        Draw("b.jpg", "-size 150x200 plasma:");
    }
    // raravoz-index in this process, so that the system call table reaches it; one job, so
    // that the calls come in the same order on every run.
    Outcome InProcess(const std::vector<std::string>& args = {}) {
        std::vector<std::string> all = {"-v", "-t", "-j1"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(pics().string());
        return raravoz::testing::Index(all, {});  // the page writer with its thumbnail step
    }
    std::string Counts(int made, int kept, int removed) {
        return "thumbnails: " + std::to_string(made) + " made, " + std::to_string(kept) +
               " kept, " + std::to_string(removed) + " removed";
    }
    // No temporary file is left, every thumbnail the page shows is there, and a clean run then
    // gives every picture its thumbnail, after which a run has nothing to do.
    void ExpectConsistent(const std::string& label) {
        Sys() = RealSystemCalls();
        for (const fs::path& folder : {pics(), thumbs()}) {
            if (!fs::exists(folder)) continue;
            for (const std::string& name : Entries(folder)) {
                EXPECT_FALSE(name.ends_with(".tmp")) << label << ": " << name << " was left";
            }
        }
        for (const auto& [name, cell] : Cells()) {
            if (cell.source == name) continue;
            EXPECT_TRUE(fs::is_regular_file(pics() / cell.source)) << label << ": " << name;
        }
        const Outcome clean = InProcess();
        EXPECT_EQ(clean.status, 0) << label << ": " << clean.err;
        const auto cells = Cells();
        for (const auto& [name, cell] : cells) {
            EXPECT_TRUE(cell.source.starts_with("raravoz-thumbs/")) << label << ": " << name;
        }
        const Outcome again = InProcess();
        EXPECT_NE(again.out.find(Counts(0, static_cast<int>(cells.size()), 0)), std::string::npos)
            << label << ": " << again.out;
    }

    RestoreSystemCalls restore_;
};

// Each failed call of a run that removes one thumbnail, remakes one, makes one and keeps one.
TEST_F(ThumbnailFolder, EveryFailedCallLeavesAConsistentFolder) {
    using S = SystemCalls;
    Draw("d.jpg", "-size 170x170 plasma:");
    const fs::path spare = dir_.path() / "spare";
    fs::create_directory(spare);
    for (const char* name : {"a.jpg", "b.jpg", "d.jpg"}) fs::copy(pics() / name, spare / name);
    const auto failWrites = [](std::string_view head, int error) {
        BeforeEachCall<&S::write>([=](int, const void* data, size_t size) {
            return std::string_view(static_cast<const char*>(data), size).starts_with(head) ? error
                                                                                            : 0;
        });
    };
    struct Case {
        const char* call;
        std::function<void()> inject;
        std::string message;  // a line of standard error; empty: none
        std::string counts;   // of the failed run
        bool keepsD = true;   // the current thumbnail is left as it was
        int lines = 1;        // of standard error
    };
    const std::string shown = thumbs().string();
    const std::string ofB = "Cannot make a thumbnail of " + (pics() / "b.jpg").string() + ": ";
    const Case cases[] = {
        {"create",
         [] {
             BeforeEachCall<&S::openat>([](int, const char* name, int flags, mode_t) {
                 return (flags & O_CREAT) != 0 && std::string_view(name).starts_with(".b.jpg.jpg.")
                            ? EMFILE
                            : 0;
             });
         },
         ofB + "Too many open files", Counts(1, 1, 2)},
        {"out of memory",
         [] {
             BeforeEachCall<&S::openat>([](int, const char* name, int, mode_t) -> int {
                 if (std::string_view(name) == "b.jpg") throw std::bad_alloc();
                 return 0;
             });
         },
         ofB + "Cannot allocate memory", Counts(1, 1, 2)},
        {"write", [&] { failWrites("\xFF\xD8\xFF", EIO); }, ofB + "Input/output error",
         Counts(0, 1, 2), true, 2},
        {"write on a full disk", [&] { failWrites("\xFF\xD8\xFF", ENOSPC); },
         "Cannot write into the thumbnail folder " + shown + ": No space left on device",
         Counts(0, 1, 0)},
        // The files of a batch are synced by one sync of their file system; where that fails,
        // each one on its own.
        {"sync",
         [] {
             BeforeEachCall<&S::syncFileSystem>([](int) { return EIO; });
             FailNthCall<&S::fsync>(1, EIO);
         },
         ofB + "Input/output error", Counts(1, 1, 2)},
        {"sync of the file system",
         [] { BeforeEachCall<&S::syncFileSystem>([](int) { return EIO; }); }, "", Counts(2, 1, 1)},
        {"rename", [] { FailNthCall<&S::renameat>(1, EXDEV); }, ofB + "Invalid cross-device link",
         Counts(1, 1, 2)},
        {"unlink", [] { FailNthCall<&S::unlinkat>(1, EBUSY); },
         "Cannot remove a.jpg.jpg from " + shown + ": Device or resource busy", Counts(2, 1, 0)},
        {"record read", [] { FailNthCall<&S::read>(1, EIO); }, "", Counts(3, 0, 1), false},
        {"record write", [&] { failWrites("raravoz-thumbs", ENOSPC); },
         "Cannot write the thumbnail record " + (thumbs() / ".raravoz-thumbs").string() +
             ": No space left on device",
         Counts(2, 1, 1)},
        {"lock", [] { FailNthCall<&S::flock>(1, ENOLCK); },
         "Cannot lock the thumbnail folder " + shown + ": No locks available", ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(pics());
        fs::create_directory(pics());
        for (const char* name : {"a.jpg", "b.jpg", "d.jpg"}) fs::copy(spare / name, pics() / name);
        ASSERT_EQ(InProcess().status, 0) << c.call;
        const auto before = Contents(thumbs());
        struct stat d {};
        ::stat((thumbs() / "d.jpg.jpg").c_str(), &d);
        // a goes, b changes, c comes, d stays.
        fs::remove(pics() / "a.jpg");
        fs::copy(pics() / "d.jpg", pics() / "b.jpg", fs::copy_options::overwrite_existing);
        fs::copy(spare / "a.jpg", pics() / "c.jpg");

        c.inject();
        const Outcome run = InProcess();
        Sys() = RealSystemCalls();
        EXPECT_EQ(run.status, c.message.empty() ? 0 : 1) << c.call << ": " << run.err;
        if (!c.message.empty()) {
            EXPECT_NE(run.err.find("raravoz-index: " + c.message + "\n"), std::string::npos)
                << c.call << ": " << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.lines)
                << c.call << run.err;
        }
        if (!c.counts.empty()) {
            EXPECT_NE(run.out.find(c.counts), std::string::npos) << c.call << ": " << run.out;
        }
        struct stat after {};
        ::stat((thumbs() / "d.jpg.jpg").c_str(), &after);
        EXPECT_EQ(after.st_ino == d.st_ino, c.keepsD) << c.call;
        EXPECT_EQ(ReadFile(thumbs() / "d.jpg.jpg"), before.at("d.jpg.jpg")) << c.call;
        ExpectConsistent(c.call);
    }
}

// In a tree whose small folders' thumbnails are put in place together (more folders than one
// flush takes, on several jobs), every rename comes after its file's data is durable, a record's
// after the renames of the thumbnails it names are durable, a page's after those of the
// thumbnails it shows; and every rename is durable when the run ends. Told from the system calls
// as they happen: a sync of the file system, or of the file or folder itself.
TEST_F(ThumbnailFolder, TreeRenamesWaitForWhatTheyNameToBeDurable) {
    using S = SystemCalls;
    Draw("big.jpg", "-size 400x300 plasma:");  // with a dense version
    constexpr int kFolders = 70;
    for (int i = 0; i < kFolders; ++i) {
        const fs::path folder = pics() / ("f" + std::to_string(i));
        fs::create_directory(folder);
        for (const char* name : {"a.jpg", "big.jpg"}) fs::copy(pics() / name, folder / name);
    }
    struct Event {
        enum Kind { kWrite, kSyncFile, kSyncFolder, kSyncAll, kRename } kind;
        ino_t file = 0;    // written, synced or renamed
        ino_t folder = 0;  // synced, or renamed in
        std::string name;  // renamed to
    };
    std::mutex mutex;
    std::vector<Event> events;
    const auto log = [&](Event e) {
        const std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(e));
    };
    const auto inode = [](int fd) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
    };
    AfterEachCall<&S::write>([&](ssize_t written, int fd, const void*, size_t) {
        if (written > 0) log({Event::kWrite, inode(fd), 0, {}});
    });
    const auto synced = [&](int result, int fd) {
        struct stat status {};
        if (result != 0 || ::fstat(fd, &status) != 0) return;
        if (S_ISDIR(status.st_mode)) {
            log({Event::kSyncFolder, 0, status.st_ino, {}});
        } else {
            log({Event::kSyncFile, status.st_ino, 0, {}});
        }
    };
    AfterEachCall<&S::fsync>(synced);
    AfterEachCall<&S::syncFileSystem>([&](int result, int) {
        if (result == 0) log({Event::kSyncAll, 0, 0, {}});
    });
    AfterEachCall<&S::renameat>([&](int result, int, const char*, int to, const char* name) {
        struct stat status {};
        if (result == 0 && ::fstatat(to, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            log({Event::kRename, status.st_ino, inode(to), name});
    });
    const Outcome run = raravoz::testing::Index({"-r", "-t", "-j4", pics().string()}, {});
    Sys() = RealSystemCalls();
    ASSERT_EQ(run.status, 0) << run.err;

    // Whether the file (or, file 0, the folder) was synced between two events.
    const auto syncedBetween = [&](std::size_t from, std::size_t to, ino_t file, ino_t folder) {
        for (std::size_t k = from + 1; k < to; ++k) {
            const Event& e = events[k];
            if (e.kind == Event::kSyncAll) return true;
            if (file != 0 && e.kind == Event::kSyncFile && e.file == file) return true;
            if (folder != 0 && e.kind == Event::kSyncFolder && e.folder == folder) return true;
        }
        return false;
    };
    const auto folderInode = [](const fs::path& folder) {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    std::size_t records = 0, pages = 0;
    for (std::size_t r = 0; r < events.size(); ++r) {
        const Event& renamed = events[r];
        if (renamed.kind != Event::kRename) continue;
        std::size_t written = 0;
        for (std::size_t k = 0; k < r; ++k) {
            if (events[k].kind == Event::kWrite && events[k].file == renamed.file) written = k;
        }
        EXPECT_TRUE(syncedBetween(written, r, renamed.file, 0))
            << renamed.name << " renamed before its data was durable";
        EXPECT_TRUE(syncedBetween(r, events.size(), 0, renamed.folder))
            << renamed.name << ": its rename is not durable at the end";
        // The thumbnails a record or a page names: those renamed in its thumbnail folder.
        ino_t thumbnails = 0;
        if (renamed.name == ".raravoz-thumbs") {
            thumbnails = renamed.folder;
            ++records;
        } else if (renamed.name == "raravoz.htm") {
            std::vector<fs::path> folders = {pics()};
            for (const auto& entry : fs::recursive_directory_iterator(pics())) {
                if (entry.is_directory()) folders.push_back(entry.path());
            }
            for (const fs::path& folder : folders) {
                if (folderInode(folder) == renamed.folder)
                    thumbnails = folderInode(folder / "raravoz-thumbs");
            }
            if (thumbnails != 0) ++pages;
        }
        if (thumbnails == 0) continue;
        bool named = false;
        for (std::size_t t = 0; t < r; ++t) {
            const Event& e = events[t];
            if (e.kind != Event::kRename || e.folder != thumbnails || e.name.starts_with('.'))
                continue;
            named = true;
            EXPECT_TRUE(syncedBetween(t, r, 0, thumbnails))
                << renamed.name << " renamed before the rename of " << e.name << " was durable";
        }
        EXPECT_TRUE(named) << renamed.name << " renamed before any of its thumbnails";
    }
    EXPECT_EQ(records, kFolders + 1U);
    EXPECT_EQ(pages, kFolders + 1U);
}

// In a tree, the thumbnails and records of small folders are put in place together: a sync,
// a rename or a record that fails there makes that folder's page again, its thumbnails made
// on their own; one that fails every time is the folder's message, never a loop. No page
// names a thumbnail that is not in place, and no temporary is left.
TEST_F(ThumbnailFolder, TreeFolderWhoseThumbnailsFailTogetherIsMadeAgain) {
    using S = SystemCalls;
    for (const char* folder : {"one", "two"}) {
        fs::create_directory(pics() / folder);
        fs::copy(pics() / "a.jpg", pics() / folder / "a.jpg");
    }
    const auto renamesIn = [](std::string_view head, int times) {
        auto left = std::make_shared<std::atomic<int>>(times);
        BeforeEachCall<&S::renameat>([=](int, const char* from, int, const char*) {
            return std::string_view(from).starts_with(head) && left->fetch_sub(1) > 0 ? EIO : 0;
        });
    };
    struct Case {
        const char* call;
        std::function<void()> inject;
        int status;
    };
    const Case cases[] = {
        {"sync",
         [] {
             BeforeEachCall<&S::syncFileSystem>([](int) { return EIO; });
             FailNthCall<&S::fsync>(1, EIO);
         },
         0},
        {"thumbnail rename", [&] { renamesIn(".a.jpg.jpg", 1); }, 0},
        {"record rename", [&] { renamesIn(".raravoz-thumbs", 1); }, 0},
        {"every thumbnail rename", [&] { renamesIn(".a.jpg.jpg", 1000); }, 1},
    };
    for (const Case& c : cases) {
        for (const fs::path& folder : {pics(), pics() / "one", pics() / "two"}) {
            fs::remove_all(folder / "raravoz-thumbs");
            fs::remove(folder / "raravoz.htm");
        }
        c.inject();
        const Outcome run = InProcess({"-r"});
        Sys() = RealSystemCalls();
        EXPECT_EQ(run.status, c.status) << c.call << ": " << run.err;
        if (c.status != 0) {
            EXPECT_NE(run.err.find("Cannot make a thumbnail of "), std::string::npos)
                << c.call << ": " << run.err;
        }
        std::size_t shown = 0;
        for (const fs::path& folder : {pics(), pics() / "one", pics() / "two"}) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp"))
                    << c.call << ": " << entry.path() << " was left";
            }
            const std::string page = ReadFile(folder / "raravoz.htm");
            for (std::size_t at = page.find("SRC=\"raravoz-thumbs/"); at != std::string::npos;
                 at = page.find("SRC=\"raravoz-thumbs/", at + 1)) {
                const std::size_t begin = at + 5, end = page.find('"', begin);
                EXPECT_TRUE(fs::is_regular_file(folder / page.substr(begin, end - begin)))
                    << c.call << ": " << folder << " names " << page.substr(begin, end - begin);
                ++shown;
            }
        }
        EXPECT_EQ(shown, c.status == 0 ? 4U : 1U) << c.call;  // two on the top page
        // Every thumbnail put in place is recorded: a second run makes only those that failed.
        const Outcome again = InProcess({"-r"});
        EXPECT_EQ(again.status, 0) << c.call << ": " << again.err;
        if (c.status == 0) {
            EXPECT_EQ(again.out.find(" made, 0 kept"), std::string::npos) << c.call << again.out;
        }
        const Outcome third = InProcess({"-r"});
        EXPECT_EQ(third.out.find("1 made"), std::string::npos) << c.call << ": " << third.out;
    }
}

// The thumbnail folder as a link from the start, or swapped for one (or the whole folder moved
// and a link put in its place) after the run opened it: the other folder is never touched, and
// the page and its thumbnails land in the folder that was opened.
TEST_F(ThumbnailFolder, LinkOrSwapNeverReachesAnotherFolder) {
    const fs::path other = dir_.path() / "other";
    const fs::path moved = dir_.path() / "moved";
    struct Case {
        const char* label;
        enum { kLink, kSwapThumbnails, kMoveFolder } kind;
    };
    for (const Case c :
         {Case{"link", Case::kLink}, Case{"thumbnails swapped", Case::kSwapThumbnails},
          Case{"folder moved", Case::kMoveFolder}}) {
        for (const fs::path& folder : {other, moved}) fs::remove_all(folder);
        if (fs::is_symlink(pics())) fs::remove(pics());
        fs::remove_all(thumbs());
        fs::create_directory(other);
        for (const char* name : {"x.jpg", "y.png", "x.jpg.jpg", ".raravoz-thumbs", "notes"}) {
            std::ofstream(other / name) << "theirs " << name;
        }
        const auto theirs = Contents(other);
        fs::path landed = pics();
        if (c.kind == Case::kLink) {
            fs::create_directory_symlink(other, thumbs());
        } else {
            ASSERT_EQ(InProcess().status, 0);
            fs::copy(pics() / "a.jpg", pics() / "b.jpg", fs::copy_options::overwrite_existing);
            BeforeEachCall<&SystemCalls::flock>([&, done = false](int, int) mutable {
                if (done) return 0;
                done = true;
                if (c.kind == Case::kSwapThumbnails) {
                    fs::rename(thumbs(), moved);
                    fs::create_directory_symlink(other, thumbs());
                } else {
                    fs::rename(pics(), moved);
                    fs::create_directory_symlink(other, pics());
                }
                return 0;
            });
            landed = c.kind == Case::kSwapThumbnails ? pics() : moved;
        }
        const Outcome run = InProcess({"-p", "*.jpg;*.png"});
        Sys() = RealSystemCalls();
        EXPECT_EQ(Contents(other), theirs) << c.label;
        if (c.kind == Case::kLink) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "raravoz-index: Cannot use the thumbnail folder " +
                                   thumbs().string() + ": it is a symbolic link\n");
            EXPECT_EQ(Cells().at("a.jpg").source, "a.jpg");
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        EXPECT_NE(run.out.find(Counts(1, 1, 0)), std::string::npos) << c.label << run.out;
        const fs::path madeIn = c.kind == Case::kSwapThumbnails ? moved : moved / "raravoz-thumbs";
        EXPECT_EQ(Entries(madeIn), (std::vector<std::string>{".raravoz-lock", ".raravoz-thumbs",
                                                             "a.jpg.jpg", "b.jpg.jpg"}))
            << c.label;
        EXPECT_NE(ReadFile(landed / "raravoz.htm").find("raravoz-thumbs/b.jpg.jpg"),
                  std::string::npos)
            << c.label;
        if (c.kind == Case::kSwapThumbnails) {
            fs::remove(thumbs());
            fs::rename(moved, thumbs());
        } else {
            fs::remove(pics());
            fs::rename(moved, pics());
        }
    }
}

// A link planted by another user to one of the runner's private pictures is never read; links
// whose target has the link's owner are followed.
TEST_F(ThumbnailFolder, LinkIsFollowedOnlyToAFileOfItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another owner needs root";
    const fs::path mine = dir_.path() / "private";
    fs::create_directory(mine);
    fs::copy(pics() / "a.jpg", mine / "secret.jpg");
    fs::copy(pics() / "b.jpg", mine / "theirs.jpg");
    fs::permissions(mine / "secret.jpg", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(::chown((mine / "theirs.jpg").c_str(), 4242, 4242), 0);
    struct Case {
        const char* link;
        const char* target;
        uid_t owner;  // of the link
        bool followed;
    };
    const Case cases[] = {{"leak.jpg", "secret.jpg", 4242, false},
                          {"own.jpg", "secret.jpg", 0, true},
                          {"their-own.jpg", "theirs.jpg", 4242, true},
                          {"their-other.jpg", "theirs.jpg", 0, false}};
    for (const Case& c : cases) {
        fs::create_symlink(mine / c.target, pics() / c.link);
        ASSERT_EQ(::lchown((pics() / c.link).c_str(), c.owner, c.owner), 0);
    }
    const Output run = Index("-t");
    EXPECT_EQ(run.status, 1);
    const auto cells = Cells();
    for (const Case& c : cases) {
        const std::string thumbnail = std::string("raravoz-thumbs/") + c.link + ".jpg";
        EXPECT_EQ(cells.at(c.link).source, c.followed ? thumbnail : c.link) << c.link;
        EXPECT_EQ(fs::exists(pics() / thumbnail), c.followed) << c.link;
        const std::string message = "raravoz-index: Cannot make a thumbnail of " +
                                    (pics() / c.link).string() +
                                    ": it is a link to a file of another owner\n";
        EXPECT_EQ(run.err.find(message) != std::string::npos, !c.followed) << run.err;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
}

// A run that finds the thumbnail folder exactly as recorded marks it so, and the runs after it
// do not read the folder again; yet every change to the folder or the pictures after the mark
// is seen, as in a folder without one.
TEST_F(ThumbnailFolder, FolderSeenAsRecordedIsNotReadAgainYetEveryChangeIsSeen) {
    using S = SystemCalls;
    Draw("c.jpg", "-size 400x300 plasma:");  // with a dense version
    const fs::path spare = dir_.path() / "spare";
    fs::create_directory(spare);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::copy(pics() / name, spare / name);
    // The readings of the thumbnail folder's entries in the next run.
    int reads = 0;
    const auto countReads = [&] {
        struct stat folder {};
        ASSERT_EQ(::stat(thumbs().c_str(), &folder), 0);
        reads = 0;
        BeforeEachCall<&S::fdopendir>([&reads, inode = folder.st_ino](int fd) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_ino == inode) ++reads;
            return 0;
        });
    };
    const auto replace = [&](const fs::path& file, const std::string& bytes) {
        const fs::path planted = thumbs() / "planted";
        std::ofstream(planted, std::ios::binary) << bytes;
        fs::rename(planted, file);
    };
    struct Case {
        const char* change;
        std::function<void()> make;
        std::string counts;
    };
    const Case cases[] = {
        {"a thumbnail replaced",
         [&] { replace(thumbs() / "a.jpg.jpg", ReadFile(thumbs() / "b.jpg.jpg")); },
         Counts(1, 2, 0)},
        {"a dense version removed", [&] { fs::remove(thumbs() / "c.jpg@2x.jpg"); },
         Counts(1, 2, 0)},
        {"a stale thumbnail planted", [&] { std::ofstream(thumbs() / "gone.jpg.jpg") << "x"; },
         Counts(0, 3, 1)},
        {"the record replaced by its copy",
         [&] {
             const fs::path record = thumbs() / ".raravoz-thumbs";
             replace(record, ReadFile(record));
         },
         Counts(0, 3, 0)},
        {"a picture rewritten in place",
         [&] { fs::copy(spare / "a.jpg", pics() / "b.jpg", fs::copy_options::overwrite_existing); },
         Counts(1, 2, 0)},
        {"a picture removed", [&] { fs::remove(pics() / "b.jpg"); }, Counts(0, 2, 1)},
    };
    for (const Case& c : cases) {
        fs::remove_all(pics());
        fs::create_directory(pics());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) fs::copy(spare / name, pics() / name);
        ASSERT_EQ(InProcess().status, 0) << c.change;
        // The folder is marked once its last change is older than the file times' resolution.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_EQ(InProcess().status, 0) << c.change;
        countReads();
        const Outcome marked = InProcess();
        Sys() = RealSystemCalls();
        EXPECT_NE(marked.out.find(Counts(0, 3, 0)), std::string::npos) << c.change << marked.out;
        EXPECT_EQ(reads, 0) << c.change << ": the folder was read although it was as recorded";
        const auto pageBefore = ReadFile(pics() / "raravoz.htm");

        c.make();
        countReads();
        const Outcome run = InProcess();
        Sys() = RealSystemCalls();
        EXPECT_EQ(run.status, 0) << c.change << ": " << run.err;
        EXPECT_NE(run.out.find(c.counts), std::string::npos) << c.change << ": " << run.out;
        EXPECT_EQ(reads, 1) << c.change;
        if (c.counts == Counts(0, 3, 0)) {
            EXPECT_EQ(ReadFile(pics() / "raravoz.htm"), pageBefore) << c.change;
        }
        ExpectConsistent(c.change);
    }
}

// A record that is a FIFO, a link to an endless file or a huge sparse file is damaged: the run
// neither hangs nor reads it into memory, and remakes the thumbnails.
TEST_F(ThumbnailFolder, HostileRecordIsIgnoredWithoutHangingOrMemory) {
    const fs::path record = thumbs() / ".raravoz-thumbs";
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0); }},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", record); }},
        {"sparse 2 GB", [&] {
             std::ofstream(record) << "raravoz-thumbs 2\n";
             fs::resize_file(record, std::uintmax_t{2} << 30);
         }}};
    for (const auto& [label, plant] : cases) {
        ASSERT_EQ(Index("-t").status, 0) << label;
        fs::remove(record);
        plant();
        long peakKb = 0;
        const int status =
            RunMeasured("timeout 20 " + std::string(RARAVOZ_INDEX) + " -v -t " +
                            Quote(pics().string()) + " >" + Quote((dir_.path() / "out").string()),
                        peakKb);
        EXPECT_EQ(status, 0) << label;
        EXPECT_LT(peakKb, 200 * 1024) << label;
        EXPECT_NE(ReadFile(dir_.path() / "out").find("thumbnails: 2 made, 0 kept"),
                  std::string::npos)
            << label;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(record))) << label;
        EXPECT_LT(fs::file_size(record), 1000u) << label;
    }
}

// A number of the record that is not one to 19 digits of a value that fits makes the record
// damaged, ignored whole; a valid one that differs only remakes its picture's thumbnail.
TEST_F(ThumbnailFolder, RecordNumbersOutOfFormDamageTheWholeRecord) {
    const fs::path record = thumbs() / ".raravoz-thumbs";
    ASSERT_EQ(Index("-t").status, 0);
    std::string written = ReadFile(record);
    const struct {
        const char* mtime;  // put in place of the first picture's time
        const char* counts;
    } cases[] = {
        {nullptr, "0 made, 2 kept"},  // unchanged
        {"1", "1 made, 1 kept"},
        {"9223372036854775807", "1 made, 1 kept"},
        {"9223372036854775808", "2 made, 0 kept"},
        {"12345678901234567890", "2 made, 0 kept"},
        {"00000000000000000001", "2 made, 0 kept"},  // 20 digits of a small value
        {"-1", "2 made, 0 kept"},
        {"+1", "2 made, 0 kept"},
        {"0x1", "2 made, 0 kept"},
        {"", "2 made, 0 kept"},
    };
    for (const auto& c : cases) {
        std::string text = written;
        if (c.mtime != nullptr) {
            // "j SIZE WIDTH HEIGHT MTIME ...": the fifth word of the first line after the head.
            std::size_t at = text.find('\n') + 1;
            for (int word = 0; word < 4; ++word) at = text.find(' ', at) + 1;
            text.replace(at, text.find(' ', at) - at, c.mtime);
        }
        std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
        const auto run = Index("-v -t");
        EXPECT_EQ(run.status, 0) << c.counts << ": " << run.err;
        EXPECT_NE(run.out.find("thumbnails: " + std::string(c.counts)), std::string::npos)
            << (c.mtime ? c.mtime : "unchanged") << ": " << run.out;
        ASSERT_EQ(Index("-t").status, 0);  // every thumbnail current again
        written = ReadFile(record);        // remade thumbnails have new inodes
    }
}

// While one run holds the thumbnail folder another waits for it; two runs at once both end
// well with one consistent folder.
TEST_F(ThumbnailFolder, SecondRunWaitsForTheFirstAndBothSucceed) {
    for (int i = 0; i < 40; ++i) {
        fs::copy(pics() / (i % 2 != 0 ? "a.jpg" : "b.jpg"),
                 pics() / ("p" + std::to_string(i) + ".jpg"));
    }
    const int held = HoldLock(thumbs());
    ASSERT_GE(held, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(RARAVOZ_INDEX, RARAVOZ_INDEX, "-t", pics().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the run did not wait";
    EXPECT_FALSE(fs::exists(pics() / "raravoz.htm"));
    ::close(held);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Cells().at("p7.jpg").source, "raravoz-thumbs/p7.jpg.jpg");

    fs::remove_all(thumbs());
    const std::string index = std::string(RARAVOZ_INDEX) + " -t " + Quote(pics().string());
    const Output both = RunShell(
        "(" + index + " 2>&1; echo \"first $?\") & " + index + " 2>&1; echo \"second $?\"; wait",
        dir_.path() / "both.err");
    EXPECT_NE(both.out.find("first 0\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("second 0\n"), std::string::npos) << both.out;
    EXPECT_EQ(both.out.size(), std::string("first 0\nsecond 0\n").size()) << both.out;
    ExpectConsistent("two runs");
}

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// Pictures whose thumbnail's name would pass the file system's 255 bytes get short names of
// their own, which the record keeps, so a later run keeps and tidies them.
TEST_F(ThumbnailFolder, LongNamesGetShortThumbnailNamesOfTheirOwn) {
    std::vector<std::string> names;
    // 248 bytes is the longest name whose dense version's name ("@2x.jpg" added) still fits.
    for (const std::size_t length : {248, 252, 253, 254, 255}) {
        // Alike in all but their last letters, which a shortened name cannot hold.
        for (const char last : {'a', 'b'}) {
            names.push_back(std::string(length - 5, 'x') + last + ".jpg");
        }
    }
    std::string accents;
    for (int i = 0; i < 125; ++i) accents += "\xC3\xA9";
    names.push_back(accents + "a.jpg");  // 255 bytes of two-byte letters
    for (const std::string& name : names) fs::copy(pics() / "a.jpg", pics() / name);
    fs::remove(pics() / "a.jpg");
    fs::remove(pics() / "b.jpg");

    Output run = Index("-v -t");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::set<std::string> sources;
    for (const auto& [name, cell] : Cells()) sources.insert(cell.source);
    EXPECT_EQ(sources.size(), names.size());
    std::vector<std::string> files = Entries(thumbs());
    EXPECT_EQ(files.size(), names.size() + 2);  // and the record and the lock
    for (const std::string& file : files) {
        EXPECT_LE(file.size(), 255u);
        EXPECT_TRUE(IsUtf8(file)) << file;
    }
    EXPECT_TRUE(fs::exists(thumbs() / (names[0] + ".jpg")));  // 248 bytes: the plain name

    run = Index("-v -t");
    EXPECT_NE(run.out.find("thumbnails: 0 made, 11 kept, 0 removed"), std::string::npos) << run.out;
    fs::remove(pics() / names[3]);
    run = Index("-v -t");
    EXPECT_NE(run.out.find("thumbnails: 0 made, 10 kept, 1 removed"), std::string::npos) << run.out;
    EXPECT_EQ(Entries(thumbs()).size(), names.size() + 1);
}

// A thumbnail folder that cannot be written is one message for the folder, and nothing is
// decoded (the bad picture would have a message of its own).
TEST_F(ThumbnailFolder, ReadOnlyThumbnailFolderIsOneMessageBeforeAnyDecoding) {
    dir_.Write("pics/text.jpg", "not a picture");
    fs::create_directory(thumbs());
    const bool root = ::geteuid() == 0;
    struct Unmount {
        fs::path path;
        ~Unmount() {
            if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount;
    if (root) {
        if (::mount("tmpfs", thumbs().c_str(), "tmpfs", MS_RDONLY, "size=1m,mode=0755") != 0) {
            GTEST_SKIP() << "cannot mount tmpfs here";
        }
        unmount.path = thumbs();
    } else {
        fs::permissions(thumbs(), static_cast<fs::perms>(0555));
    }
    const Output run = Index("-t");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "raravoz-index: Cannot write into the thumbnail folder " +
                           thumbs().string() + ": " +
                           (root ? "Read-only file system" : "Permission denied") + "\n");
    EXPECT_EQ(Cells().at("a.jpg").source, "a.jpg");
}

// The cancel flag is looked at between pictures: a run cancelled while one picture is being
// made finishes that one, begins no other and leaves the folder untidied, with what it made
// recorded; the next run makes only the rest and then tidies. A flag set before the run, or
// while it waits for another run's lock, makes nothing at all.
TEST_F(ThumbnailFolder, CancelStopsBetweenPicturesAndLeavesAConsistentFolder) {
    for (int i = 0; i < 4; ++i)
        fs::copy(pics() / "a.jpg", pics() / ("p" + std::to_string(i) + ".jpg"));
    fs::create_directory(thumbs());
    dir_.Write("pics/raravoz-thumbs/gone.jpg.jpg", "a thumbnail whose picture is gone");
    const FolderHandle folder(pics());
    std::vector<std::string> names = {"a.jpg", "b.jpg", "p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"};
    std::atomic<bool> cancel{false};
    thumbnails::FolderThumbnailOptions options;
    options.jobs = 1;  // the pictures in order
    options.patterns = "*.jpg";
    options.cancel = &cancel;

    // The third picture is being opened when the user cancels.
    BeforeEachCall<&SystemCalls::openat>([&](int, const char* name, int, mode_t) {
        if (std::string(name) == "p0.jpg") cancel.store(true);
        return 0;
    });
    const thumbnails::FolderThumbnails first = thumbnails::UpdateThumbnails(folder, names, options);
    Sys() = RealSystemCalls();
    EXPECT_TRUE(first.cancelled);
    EXPECT_EQ(first.made, 3u);
    EXPECT_EQ(first.removed, 0u);
    EXPECT_TRUE(first.problems.empty());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(first.pictures[i].file.empty(), i >= 3) << names[i];
        EXPECT_TRUE(first.pictures[i].error.empty()) << names[i];
    }
    EXPECT_TRUE(fs::exists(thumbs() / "gone.jpg.jpg")) << "a cancelled run does not tidy";
    for (const std::string& name : Entries(thumbs())) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }

    cancel.store(false);
    const thumbnails::FolderThumbnails rest = thumbnails::UpdateThumbnails(folder, names, options);
    EXPECT_FALSE(rest.cancelled);
    EXPECT_EQ(rest.made, 3u);
    EXPECT_EQ(rest.kept, 3u) << "what the cancelled run made was recorded";
    EXPECT_EQ(rest.removed, 1u);

    fs::remove_all(thumbs());
    cancel.store(true);
    const thumbnails::FolderThumbnails none = thumbnails::UpdateThumbnails(folder, names, options);
    EXPECT_TRUE(none.cancelled);
    EXPECT_EQ(none.made, 0u);

    // Waiting for another run's lock ends at the cancel.
    const int held = HoldLock(thumbs());
    ASSERT_GE(held, 0);
    cancel.store(false);
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.store(true);
    });
    const thumbnails::FolderThumbnails waited =
        thumbnails::UpdateThumbnails(folder, names, options);
    user.join();
    ::close(held);
    EXPECT_TRUE(waited.cancelled);
    EXPECT_TRUE(waited.problems.empty()) << waited.problems.front();
    EXPECT_EQ(waited.made, 0u);
}

}  // namespace
}  // namespace raravoz::testing

namespace raravoz::testing {
namespace {

// A record line naming what a run never names is a damaged record, ignored whole, even when
// the record marks the folder as seen: nothing outside the record's own thumbnails is shown,
// linked or removed.
TEST_F(ThumbnailFolder, RecordNamesOfAnotherFormDamageTheWholeRecord) {
    std::ofstream(pics() / "precious.txt") << "mine";
    const fs::path record = thumbs() / ".raravoz-thumbs";
    const struct {
        const char* label;
        std::string name, file;  // of a line put in place of a.jpg's
    } cases[] = {
        {"traversal", "a.jpg", "../../../../etc/passwd"},
        {"absolute", "a.jpg", "/etc/passwd"},
        {"another file", "gone.jpg", "precious.txt"},
        {"the picture's folder", "gone.jpg", "../precious.txt"},
        {"control bytes", "a.jpg", "a\x01.jpg"},
        {"a name with a slash", "../pics/a.jpg", ""},
        {"a dot name", "..", ""},
        {"a name of a backslash", "a\\b.jpg", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(thumbs());
        ASSERT_EQ(Index("-t").status, 0) << c.label;
        std::ofstream(thumbs() / "precious.txt") << "mine";
        std::string text = ReadFile(record);
        // "j SIZE WIDTH HEIGHT MTIME LENGTH TINODE DINODE NAMELENGTH FILELENGTH NAMEFILE\n"
        const std::size_t line = text.find('\n') + 1;
        std::size_t at = line;
        for (int word = 0; word < 8; ++word) at = text.find(' ', at) + 1;
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at,
                     std::to_string(c.name.size()) + " " + std::to_string(c.file.size()) + " " +
                         c.name + c.file);
        std::ofstream(record, std::ios::binary | std::ios::trunc) << text;
        // Marked as seen: the folder just as the record says, so the folder is not read.
        struct stat folder {};
        ASSERT_EQ(::stat(thumbs().c_str(), &folder), 0);
        struct timespec times[2] = {{0, UTIME_OMIT}, folder.st_ctim};
        ++times[1].tv_nsec;
        ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), times, 0), 0);

        const Output run = Index("-v -t");
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        EXPECT_NE(run.out.find(Counts(2, 0, 0)), std::string::npos) << c.label << ": " << run.out;
        EXPECT_EQ(Cells().at("a.jpg").source, "raravoz-thumbs/a.jpg.jpg") << c.label;
        EXPECT_EQ(ReadFile(pics() / "raravoz.htm").find(".."), std::string::npos) << c.label;
        EXPECT_EQ(ReadFile(thumbs() / "precious.txt"), "mine") << c.label;
        EXPECT_EQ(ReadFile(pics() / "precious.txt"), "mine") << c.label;
        EXPECT_EQ(ReadFile(record).find(c.file.empty() ? c.name : c.file), std::string::npos)
            << c.label;
    }
}

// Runs command as the unprivileged user nobody, in a child; its exit status.
int AsNobody(const std::string& command) {
    return std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " +
                        Quote(command) + " 2>/dev/null")
                           .c_str());
}

// A thumbnail folder that is not the runner's, or that others may write, is never used: one
// message, and the page shows the pictures themselves. Nothing is written into it.
TEST_F(ThumbnailFolder, FolderOfAnotherUserOrWritableByOthersIsNotUsed) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        bool another;  // made first by another user, in a sticky shared folder
        fs::perms mode;
        std::string reason;
    } cases[] = {
        {"another user's, first in a sticky shared folder", true, fs::perms::all,
         "it belongs to another user"},
        {"the runner's, writable by all", false, fs::perms::all, "others may write it (mode 0777)"},
        {"the runner's, writable by its group", false, static_cast<fs::perms>(0775),
         "others may write it (mode 0775)"},
    };
    for (const auto& c : cases) {
        fs::remove_all(thumbs());
        fs::permissions(pics(), static_cast<fs::perms>(0755));
        if (!c.another) {
            fs::create_directory(thumbs());
            fs::permissions(thumbs(), c.mode);
        } else if (root) {
            fs::permissions(dir_.path(), static_cast<fs::perms>(0755));
            fs::permissions(pics(), static_cast<fs::perms>(01777));
            ASSERT_EQ(AsNobody("mkdir -m 0777 " + Quote(thumbs().string())), 0);
        } else {
            std::cout << "skipped without root: " << c.label << '\n';
            continue;
        }
        const Output run = Index("-t");
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.err, "raravoz-index: Cannot use the thumbnail folder " + thumbs().string() +
                               ": " + c.reason + "\n")
            << c.label;
        EXPECT_EQ(Cells().at("a.jpg").source, "a.jpg") << c.label;
        EXPECT_TRUE(Entries(thumbs()).empty()) << c.label;
    }
    fs::remove_all(thumbs());
    fs::permissions(pics(), static_cast<fs::perms>(0755));
    ::umask(002);  // a folder the run makes is its own to write all the same
    const Output run = Index("-t");
    ::umask(022);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::status(thumbs()).permissions(), static_cast<fs::perms>(0755));
}

// Another user cannot hold the thumbnail folder: its lock is a file only the runner can open,
// and a lock on the folder itself holds nothing. A run that the runner's own other run holds
// says on standard error that it waits, with no terminal and in a tree too, and gives up after
// the wait allowed with a message for that folder.
TEST_F(ThumbnailFolder, OnlyTheRunnerHoldsTheLockAndAWaitIsSaidAndBounded) {
    ASSERT_EQ(Index("-t").status, 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            // Holds the folder's own lock, and tries for the lock file (which it cannot open).
            ::setpgid(0, 0);
            const std::string dir = Quote(thumbs().string());
            ::_exit(AsNobody("exec flock -x " + dir + " sh -c 'flock -x " + dir +
                             "/.raravoz-lock true; exec sleep 30'"));
        }
        const int folder = ::open(thumbs().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < 500 && ::flock(folder, LOCK_EX | LOCK_NB) == 0; ++i) {
            ::flock(folder, LOCK_UN);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(folder);
        const auto start = std::chrono::steady_clock::now();
        const Output run = Index("-v -t");
        const auto waited = std::chrono::steady_clock::now() - start;
        ::kill(-holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_LT(waited, std::chrono::seconds(1)) << "another user held the run";
    }

    const auto restore = thumbnails::LockWait();
    thumbnails::SetLockWait(std::chrono::milliseconds(1500));
    const int held = HoldLock(thumbs());
    ASSERT_GE(held, 0);
    const std::string waiting =
        "raravoz-index: waiting for another run to finish with " + thumbs().string() + "\n";
    const std::string gaveUp = "raravoz-index: Cannot lock the thumbnail folder " +
                               thumbs().string() +
                               ": another run has held it for 2 s; try again later\n";
    for (const char* options : {"", "-r"}) {
        fs::remove(pics() / "raravoz.htm");
        std::vector<std::string> args = {"-t"};
        if (*options != '\0') args.push_back(options);
        args.push_back(pics().string());
        const Outcome run = raravoz::testing::Index(args, {});
        EXPECT_EQ(run.status, 1) << options;
        EXPECT_EQ(run.err, waiting + gaveUp) << options;
        EXPECT_EQ(Cells().at("a.jpg").source, "a.jpg") << options;
    }
    ::close(held);
    thumbnails::SetLockWait(restore);
    EXPECT_EQ(Index("-t").status, 0);
}

}  // namespace
}  // namespace raravoz::testing
