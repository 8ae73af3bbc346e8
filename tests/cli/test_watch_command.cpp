// raravoz-index --watch run in a child on a folder, each step with a deadline for its page.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace raravoz::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// One-pixel and two-pixel wide GIFs: a picture replaced by another gets a thumbnail of a new size.
const std::string kGif1 =
    "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;"s;
const std::string kGif2 =
    "GIF89a\x02\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x02\0\x01\0\0\x02\x02\x04\x0a\0;"s;

// Whether the predicate holds before the deadline, looked at every 20 ms.
bool Within(std::chrono::milliseconds deadline, const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// What the process has run so far: each thread's time on a CPU in nanoseconds (the kernel's
// exact figure, not ticks) with its number of switches, summed; a thread's exit changes it too.
std::pair<unsigned long long, unsigned long long> Activity(pid_t pid) {
    std::pair<unsigned long long, unsigned long long> sum{0, 0};
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "schedstat");
        unsigned long long run = 0, wait = 0, switches = 0;
        if (stat >> run >> wait >> switches) {
            sum.first += run;
            sum.second += switches + 1;
        }
    }
    return sum;
}

bool HasThumbnails() {
    const std::string command =
        std::string(RARAVOZ_INDEX_EXE) + " --help | grep -q -- --thumbnails";
    return std::system(command.c_str()) == 0;
}

// Every hidden temporary file of the writer's left in the tree.
std::vector<std::string> Temporaries(const fs::path& top) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.' && name.ends_with(".tmp")) found.push_back(entry.path().string());
    }
    return found;
}

// raravoz-index --watch -r -v (and -t where thumbnails are built) run in a child on top, its
// standard output and error to files in logs; killed when the test ends without reaping it.
struct Watch {
    Watch(const fs::path& top, const fs::path& logs)
        : out((logs / "out").string()), err((logs / "err").string()) {
        std::vector<std::string> args = {RARAVOZ_INDEX_EXE, "--watch", "-r", "-v"};
        if (HasThumbnails()) args.push_back("-t");
        args.push_back(top.string());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~Watch() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    std::string out, err;  // the files of its standard output and error
    pid_t pid = 0;
};

// How many times text holds what.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(WatchCommand, KeepsTheTreeCurrentUntilSigterm) {
    TempDir dir, logs, outside;
    const fs::path top = dir.path();
    dir.Write("a.gif", kGif1);
    outside.Write("y.gif", kGif1);
    const bool thumbnails = HasThumbnails();
    Watch watch(top, logs.path());
    const std::string& outPath = watch.out;
    const std::string& errPath = watch.err;
    const pid_t child = watch.pid;
    ASSERT_GT(child, 0);

    const auto page = [&](const fs::path& folder = {}) {
        return ReadFile(top / folder / "raravoz.htm");
    };
    const auto lists = [&](const std::string& name, const fs::path& folder = {}) {
        return page(folder).find("HREF=\"" + name + "\"") != std::string::npos;
    };
    const auto topLines = [&] {
        return Count(ReadFile(outPath), (top / "raravoz.htm").string() + ": ");
    };
    ASSERT_TRUE(Within(10s, [&] { return lists("a.gif") && topLines() == 1; }));
    // The watch is up once a change is seen: a.gif written anew until its page follows.
    ASSERT_TRUE(Within(10s, [&] {
        dir.Write("first.gif", kGif1);
        return Within(500ms, [&] { return lists("first.gif"); });
    }));

    std::size_t burstLines = 0;
    // The longest pause between the burst's writes, and the whole burst's time: a loaded
    // machine can stall the writer past the watch's quiet time, which rightly splits it.
    auto burstGap = 0ms, burstTime = 0ms;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    const std::vector<Step> steps = {
        {"a picture added", [&] { dir.Write("b.gif", kGif1); }, [&] { return lists("b.gif"); }},
        {"a picture removed", [&] { fs::remove(top / "a.gif"); }, [&] { return !lists("a.gif"); }},
        {"a picture renamed", [&] { fs::rename(top / "b.gif", top / "c.gif"); },
         [&] { return lists("c.gif") && !lists("b.gif"); }},
        {"a picture replaced",
         [&] {
             dir.Write(".new", kGif2);
             fs::rename(top / ".new", top / "c.gif");
         },
         [&] {
             // A picture this small is its own thumbnail: its cell gets the new size.
             return !thumbnails ||
                    page().find("IMG SRC=\"c.gif\" HEIGHT= 1 WIDTH= 2") != std::string::npos;
         }},
        {"a folder created with pictures",
         [&] {
             fs::create_directory(top / "new");
             dir.Write("new/x.gif", kGif1);
         },
         [&] { return lists("new/raravoz.htm") && lists("x.gif", "new"); }},
        {"a folder renamed", [&] { fs::rename(top / "new", top / "renamed"); },
         [&] { return lists("renamed/raravoz.htm") && !lists("new/raravoz.htm"); }},
        {"a folder removed", [&] { fs::remove_all(top / "renamed"); },
         [&] { return !lists("renamed/raravoz.htm"); }},
        {"a link to a folder not followed",
         [&] {
             fs::create_directory_symlink(outside.path(), top / "linked");
             dir.Write("z.gif", kGif1);
         },
         [&] { return lists("z.gif") && !lists("linked/raravoz.htm"); }},
        {"a burst of 200 pictures",
         [&] {
             // The line of the last step's update comes just after its page: counted once
             // the output has been quiet a while.
             EXPECT_TRUE(Within(10s, [&] {
                 const std::size_t lines = topLines();
                 std::this_thread::sleep_for(400ms);
                 return topLines() == lines;
             }));
             burstLines = topLines();
             const auto start = std::chrono::steady_clock::now();
             auto last = start;
             for (int i = 0; i < 200; ++i) {
                 dir.Write("burst" + std::to_string(i) + ".gif", kGif1);
                 const auto now = std::chrono::steady_clock::now();
                 burstGap = std::max(
                     burstGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
                 last = now;
             }
             burstTime = std::chrono::duration_cast<std::chrono::milliseconds>(last - start);
         },
         [&] { return lists("burst199.gif") && lists("burst0.gif"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_TRUE(Within(10s, step.done)) << page();
    }
    EXPECT_TRUE(Within(10s, [&] { return topLines() > burstLines; }));
    EXPECT_FALSE(fs::exists(outside.path() / "raravoz.htm"));
    EXPECT_EQ(ReadFile(errPath), "");

    // Idle means idle: nothing runs at all over a quiet while. Some such while must come soon
    // after the burst's update (libvips lets its idle threads go once, some seconds after their
    // last work); a timer or a poll would run in every one.
    EXPECT_TRUE(Within(30s, [&] {
        const auto before = Activity(child);
        std::this_thread::sleep_for(2s);
        return Activity(child) == before;
    })) << "the watch kept running while nothing changed";
    if (burstGap < 200ms && burstTime < 2s) {
        EXPECT_EQ(topLines(), burstLines + 1) << "the burst was one update";
    } else {
        std::cerr << "the burst's writes stalled (" << burstGap.count() << " ms at once, "
                  << burstTime.count() << " ms in all): not checked as one update\n";
    }

    // SIGTERM, just as a change comes in: exit status 0 and no temporary file left.
    dir.Write("last.gif", kGif1);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    watch.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Temporaries(top), std::vector<std::string>{});
}

}  // namespace
}  // namespace raravoz::testing

namespace raravoz::testing {
namespace {

ino_t InodeOf(const fs::path& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// With -r a change in one folder makes only its page and its parents' again (the others are
// not even listed): a picture added rewrites the folder's page alone; a folder added, or with
// thumbnails a cover changed, rewrites its parent's too.
TEST(WatchCommand, AChangeRewritesOnlyThePagesItChanges) {
    TempDir dir, logs;
    const fs::path top = dir.path();
    dir.Write("t.gif", kGif1);
    fs::create_directories(top / "sub");
    fs::create_directories(top / "other");
    dir.Write("sub/m.gif", kGif1);
    dir.Write("other/o.gif", kGif1);
    const bool thumbnails = HasThumbnails();
    Watch watch(top, logs.path());
    const std::string& outPath = watch.out;
    const std::string& errPath = watch.err;
    ASSERT_GT(watch.pid, 0);

    const auto page = [&](const std::string& folder) { return top / folder / "raravoz.htm"; };
    const auto lines = [&](const std::string& folder) {
        return Count(ReadFile(outPath), page(folder).string() + ": ");
    };
    const auto lists = [&](const std::string& name, const std::string& folder) {
        return ReadFile(page(folder)).find("HREF=\"" + name + "\"") != std::string::npos;
    };
    ASSERT_TRUE(Within(10s, [&] { return lines("") == 1; }));
    // The watch is up once a change is seen: a picture written anew until its page follows.
    ASSERT_TRUE(Within(10s, [&] {
        dir.Write("sub/n.gif", kGif1);
        return Within(500ms, [&] { return lists("n.gif", "sub"); });
    }));

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> written;  // of "", "sub" and "other": the pages made anew
    };
    std::vector<Step> steps = {
        {"a picture added", [&] { dir.Write("sub/p.gif", kGif1); }, {"sub"}},
        {"a folder added",
         [&] {
             fs::create_directory(top / "sub2");
             dir.Write("sub2/q.gif", kGif1);
         },
         {""}},
    };
    // sub's first picture is its cover, which the top's page shows.
    if (thumbnails)
        steps.push_back({"a cover changed", [&] { dir.Write("sub/a.gif", kGif2); }, {"", "sub"}});
    const std::vector<std::string> folders = {"", "sub", "other"};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Earlier updates are over once nothing was printed for longer than the debounce.
        ASSERT_TRUE(Within(10s, [&] {
            const std::string out = ReadFile(outPath);
            std::this_thread::sleep_for(800ms);
            return ReadFile(outPath) == out;
        }));
        std::vector<ino_t> before;
        for (const std::string& folder : folders) before.push_back(InodeOf(page(folder)));
        const std::size_t topLines = lines("");
        const std::size_t otherLines = lines("other");
        step.act();
        // The update is over once the top's page, made last, has its line.
        ASSERT_TRUE(Within(10s, [&] { return lines("") > topLines; }));
        std::vector<std::string> written;
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (InodeOf(page(folders[i])) != before[i]) written.push_back(folders[i]);
        }
        EXPECT_EQ(written, step.written);
        EXPECT_EQ(lines("other"), otherLines) << "a folder that did not change was made again";
    }
    EXPECT_EQ(ReadFile(errPath), "");
}

}  // namespace
}  // namespace raravoz::testing
