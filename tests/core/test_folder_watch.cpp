// The watch's folder set and debounce, driven by a fake clock and fake events; and the limit of
// inotify watches reached through the system-call table.
#include "core/folder_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#ifdef __linux__
#include "tests/support/system_call_faults.h"
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using namespace std::chrono_literals;
using Kind = WatchEvent::Kind;
using Time = WatchClock::time_point;

// A tree of folders by path ("" the top, "a/b" below), each a folder or a link to one, and a
// source that watches them with ids of its own, up to a limit.
struct FakeTree final : WatchSource {
    std::map<std::string, bool> folders;  // path: true for a real folder, false for a link
    std::map<int, std::string> watched;   // id: path
    std::size_t limit = 1000;
    int next = 1;
    int removed = 0;

    static std::string Join(const WatchedPath& path) {
        std::string text;
        for (const std::string& name : path.below) text += (text.empty() ? "" : "/") + name;
        return text;
    }
    int Id(const std::string& path) const {
        for (const auto& [id, name] : watched) {
            if (name == path) return id;
        }
        return -1;
    }
    std::vector<std::string> Watched() const {
        std::vector<std::string> paths;
        for (const auto& [id, path] : watched) paths.push_back(path);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    WatchAdded Add(const WatchedPath& folder) override {
        const auto it = folders.find(Join(folder));
        if (it == folders.end() || !it->second) return {WatchAdded::Outcome::kNotEntered, -1, {}};
        if (watched.size() == limit) return {WatchAdded::Outcome::kLimit, -1, {}};
        watched[next] = it->first;
        return {WatchAdded::Outcome::kWatched, next++, {}};
    }
    void Remove(int watch) override { removed += static_cast<int>(watched.erase(watch)); }
    bool Wait(std::optional<Time>, std::vector<WatchEvent>&) override { return false; }
    std::optional<std::uint64_t> WatchLimit() const override { return limit; }
    std::string LimitSetting() const override { return "fake.watches"; }

    // The subfolders of a folder as a tree's walk takes them: hidden and thumbnail folders left
    // out here, links by Add.
    std::vector<std::string> Subfolders(const std::string& parent) const {
        std::vector<std::string> names;
        for (const auto& [path, real] : folders) {
            const std::string prefix = parent.empty() ? "" : parent + "/";
            if (path.empty() || !path.starts_with(prefix)) continue;
            const std::string rest = path.substr(prefix.size());
            if (rest.find('/') == std::string::npos && rest.front() != '.' &&
                rest != "raravoz-thumbs") {
                names.push_back(rest);
            }
        }
        return names;
    }
};

// A watch over a fake tree, its time set by the test, its updates and messages kept.
struct Rig {
    FakeTree tree;
    Time now{};
    std::vector<std::pair<Time, std::vector<std::string>>> updates;
    std::vector<std::string> messages;
    std::optional<FolderWatch> watch;

    explicit Rig(bool recursive = true, std::vector<std::string> folders = {""}) {
        for (const std::string& folder : folders) tree.folders[folder] = true;
        FolderWatchSettings settings;
        settings.tops = {"/top"};
        settings.recursive = recursive;
        settings.now = [this] { return now; };
        settings.subfolders = [this](const WatchedPath& path) {
            return std::optional(tree.Subfolders(FakeTree::Join(path)));
        };
        settings.enters = [this](const WatchedPath& parent, const std::string& name) {
            const auto subfolders = tree.Subfolders(FakeTree::Join(parent));
            return std::find(subfolders.begin(), subfolders.end(), name) != subfolders.end();
        };
        settings.matters = [](const std::string& name) {
            return name.ends_with(".jpg") && name.front() != '.';
        };
        settings.update = [this](const std::vector<WatchedPath>& changed) {
            std::vector<std::string> paths;
            for (const WatchedPath& path : changed) paths.push_back(FakeTree::Join(path));
            updates.emplace_back(now, paths);
        };
        settings.message = [this](const std::string& text) { messages.push_back(text); };
        watch.emplace(std::move(settings), tree);
        watch->Start();
    }

    // Lets time pass up to t, making each update when it falls due, as the loop's waits do.
    void Until(Time t) {
        while (const auto due = watch->NextDue()) {
            if (*due > t) break;
            now = std::max(now, *due);
            watch->Handle({});
        }
        now = t;
    }
    void At(std::chrono::milliseconds t, std::vector<WatchEvent> events) {
        Until(Time{} + t);
        watch->Handle(events);
    }
    WatchEvent In(const std::string& folder, Kind kind, const std::string& name) const {
        return WatchEvent{kind, tree.Id(folder), name};
    }
};

// One table over the debounce: events at times, and when updates follow.
TEST(FolderWatchDebounce, BurstsGrowingFilesAndIgnoredNames) {
    struct Step {
        int ms;
        Kind kind;
        std::string name;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<int> updates;  // ms of each update
    };
    std::vector<Step> burst, stream, growing;
    for (int i = 0; i < 200; ++i)
        burst.push_back({i * 10, Kind::kChanged, std::to_string(i) + ".jpg"});
    for (int i = 0; i < 50; ++i)
        stream.push_back({i * 100, Kind::kChanged, std::to_string(i) + ".jpg"});
    for (int i = 0; i < 6; ++i) growing.push_back({i * 500, Kind::kWritten, "big.jpg"});
    growing.push_back({2 * 500, Kind::kChanged, "other.jpg"});
    growing.push_back({3200, Kind::kClosed, "big.jpg"});
    const std::vector<Case> cases = {
        {"a burst of 200 is one update once quiet", burst, {1990 + 300}},
        {"a steady stream is updated at most 3 s apart", stream, {3000, 4900 + 300}},
        {"a file growing in steps is taken once closed", growing, {3200}},
        {"a file left open is taken once it stops growing", {{0, Kind::kWritten, "a.jpg"}}, {2000}},
        {"the page and hidden files change nothing",
         {{0, Kind::kChanged, "raravoz.htm"}, {5, Kind::kClosed, ".raravoz.tmp"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(false);
        for (const Step& step : c.steps) {
            rig.At(std::chrono::milliseconds(step.ms), {rig.In("", step.kind, step.name)});
        }
        rig.Until(Time{} + 60s);
        std::vector<int> times;
        for (const auto& [at, paths] : rig.updates) {
            times.push_back(static_cast<int>((at - Time{}) / 1ms));
            EXPECT_EQ(paths, std::vector<std::string>{""});
        }
        std::vector<int> expected = c.updates;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(times, expected);
        EXPECT_EQ(rig.watch->PendingFolders(), 0u);
    }
}

TEST(FolderWatchSet, FoldersCreatedRemovedAndRenamedAndLinksNotFollowed) {
    Rig rig(true, {"", "a", "a/b", ".hidden", "raravoz-thumbs"});
    rig.tree.folders["link"] = false;
    EXPECT_EQ(rig.tree.Watched(), (std::vector<std::string>{"", "a", "a/b"}));

    // A folder created with a subfolder inside, and one swapped for a link: the link is not
    // entered, and its parent's page is made again all the same.
    rig.tree.folders["n"] = true;
    rig.tree.folders["n/m"] = true;
    rig.tree.folders["swapped"] = false;
    rig.At(0ms, {rig.In("", Kind::kFolderAdded, "n"), rig.In("", Kind::kFolderAdded, "swapped"),
                 rig.In("", Kind::kFolderAdded, "raravoz-thumbs")});
    EXPECT_EQ(rig.tree.Watched(), (std::vector<std::string>{"", "a", "a/b", "n", "n/m"}));
    rig.Until(Time{} + 1s);
    ASSERT_EQ(rig.updates.size(), 1u);
    EXPECT_EQ(rig.updates[0].second, (std::vector<std::string>{"", "n", "n/m"}));

    // A folder renamed: its old watches go (the source keeps watching a moved folder), the new
    // path is watched from its top.
    rig.tree.folders.erase("a");
    rig.tree.folders.erase("a/b");
    rig.tree.folders["c"] = true;
    rig.tree.folders["c/b"] = true;
    rig.At(2s, {rig.In("", Kind::kFolderRemoved, "a"), rig.In("", Kind::kFolderAdded, "c")});
    EXPECT_EQ(rig.tree.removed, 2);
    EXPECT_EQ(rig.tree.Watched(), (std::vector<std::string>{"", "c", "c/b", "n", "n/m"}));
    // Changes in the new place are seen, events of the old watch ids no longer count.
    rig.At(3s, {rig.In("c/b", Kind::kChanged, "x.jpg"), WatchEvent{Kind::kChanged, 2, "y.jpg"}});
    rig.Until(Time{} + 10s);
    ASSERT_EQ(rig.updates.size(), 3u);
    EXPECT_EQ(rig.updates[1].second, (std::vector<std::string>{"", "c", "c/b"}));
    EXPECT_EQ(rig.updates[2].second, (std::vector<std::string>{"c/b"}));

    // A folder removed: it goes with the folders below it; its own watch ended by the system.
    rig.tree.folders.erase("n");
    rig.tree.folders.erase("n/m");
    std::vector<WatchEvent> gone = {rig.In("n/m", Kind::kGone, ""), rig.In("n", Kind::kGone, ""),
                                    rig.In("", Kind::kFolderRemoved, "n")};
    rig.tree.watched.erase(gone[0].watch);  // the system ended these watches itself
    rig.tree.watched.erase(gone[1].watch);
    rig.At(11s, gone);
    EXPECT_EQ(rig.tree.Watched(), (std::vector<std::string>{"", "c", "c/b"}));
    EXPECT_EQ(rig.watch->WatchedFolders(), 3u);
    rig.Until(Time{} + 20s);
    ASSERT_EQ(rig.updates.size(), 4u);
    EXPECT_EQ(rig.updates[3].second, (std::vector<std::string>{""}));
    EXPECT_TRUE(rig.messages.empty());

    // The top itself gone: said, and nothing is left to watch.
    const WatchEvent topGone = rig.In("", Kind::kGone, "");
    rig.tree.watched.erase(topGone.watch);
    rig.At(21s, {topGone});
    ASSERT_EQ(rig.messages.size(), 1u);
    EXPECT_EQ(rig.messages[0], "The folder /top was removed or renamed: it is no longer watched");
    EXPECT_EQ(rig.watch->WatchedFolders(), 0u);
    EXPECT_EQ(rig.tree.Watched(), std::vector<std::string>{});
    EXPECT_FALSE(rig.watch->Loop());
}

TEST(FolderWatchSet, LimitReachedIsSaidOnceAndOverflowRescansOnce) {
    Rig rig(true, {"", "a", "b", "c", "c/d"});
    ASSERT_EQ(rig.tree.Watched().size(), 5u);
    // From now on the system allows three watches.
    FakeTree& tree = rig.tree;
    tree.limit = 3;
    // The overflow: every watch removed and made again up to the limit, every page made once.
    rig.At(0ms, {WatchEvent{Kind::kOverflow, -1, {}}, WatchEvent{Kind::kOverflow, -1, {}}});
    EXPECT_EQ(tree.removed, 5);
    EXPECT_EQ(tree.Watched(), (std::vector<std::string>{"", "a", "b"}));
    ASSERT_EQ(rig.updates.size(), 1u);
    EXPECT_EQ(rig.updates[0].second, (std::vector<std::string>{"", "a", "b"}));
    ASSERT_EQ(rig.messages.size(), 1u);
    EXPECT_EQ(rig.messages[0],
              "Cannot watch every folder: the system's limit of 3 watches (fake.watches) is "
              "reached; 3 of 5 folders are watched and kept current");
    // The watched folders stay current; a further folder past the limit is not said again.
    tree.folders["e"] = true;
    rig.At(1s, {rig.In("a", Kind::kChanged, "p.jpg"), rig.In("", Kind::kFolderAdded, "e")});
    rig.Until(Time{} + 5s);
    EXPECT_EQ(rig.messages.size(), 1u);
    ASSERT_EQ(rig.updates.size(), 2u);
    EXPECT_EQ(rig.updates[1].second, (std::vector<std::string>{"", "a"}));
}

#ifdef __linux__
// The limit met through the real source: inotify_add_watch failing with ENOSPC for the third
// folder of a tree of four.
TEST(FolderWatchInotify, WatchLimitThroughTheSystemCallTable) {
    testing::RestoreSystemCalls restore;
    testing::TempDir dir;
    for (const char* name : {"a", "b", "b/c"}) std::filesystem::create_directory(dir.path() / name);
    const auto source = SystemWatchSource({dir.text()});
    testing::FailNthCall<&SystemCalls::inotifyAddWatch>(3, ENOSPC);
    std::vector<std::string> messages;
    FolderWatchSettings settings;
    settings.tops = {dir.text()};
    settings.recursive = true;
    settings.subfolders = [&](const WatchedPath& path) {
        return TreeSubfolders(dir.text(), path.below, SkipRule{});
    };
    settings.message = [&](const std::string& text) { messages.push_back(text); };
    FolderWatch watch(settings, *source);
    watch.Start();
    EXPECT_EQ(watch.WatchedFolders(), 3u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Cannot watch every folder: the system's limit of "));
    EXPECT_NE(messages[0].find(" watches (fs.inotify.max_user_watches) is reached; 3 of 4 folders"),
              std::string::npos)
        << messages[0];
}
#endif

// The system's own source on a folder: each change comes as its event, in its folder, within
// a deadline (ReadDirectoryChangesW under Wine, inotify on Linux).
TEST(FolderWatchSystemSource, ChangesComeAsEventsOfTheirFolder) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const auto source = SystemWatchSource({dir.text()});
    const WatchAdded top = source->Add(WatchedPath{0, {}});
    const WatchAdded sub = source->Add(WatchedPath{0, {"sub"}});
    ASSERT_EQ(top.outcome, WatchAdded::Outcome::kWatched) << top.reason;
    ASSERT_EQ(sub.outcome, WatchAdded::Outcome::kWatched) << sub.reason;
    struct Case {
        const char* what;
        std::function<void()> act;
        Kind kind;
        int watch;
        std::string name;
    };
    WatchAdded added;  // the folder created, watched as the watch does
    const std::vector<Case> cases = {
        {"a picture added", [&] { dir.Write("a.jpg"); }, Kind::kChanged, top.watch, "a.jpg"},
        {"a picture in a subfolder", [&] { dir.Write("sub/b.jpg"); }, Kind::kChanged, sub.watch,
         "b.jpg"},
        {"a folder created",
         [&] {
             std::filesystem::create_directory(dir.path() / "new");
             added = source->Add(WatchedPath{0, {"new"}});
         },
         Kind::kFolderAdded, top.watch, "new"},
        {"a folder removed", [&] { std::filesystem::remove(dir.path() / "new"); },
         Kind::kFolderRemoved, top.watch, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // Wine's ReadDirectoryChangesW reports no change below the top folder.
        if (c.watch != top.watch &&
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
            continue;
        }
#endif
        c.act();
        bool seen = false;
        const auto end = WatchClock::now() + 10s;
        std::vector<WatchEvent> events;
        while (!seen && WatchClock::now() < end) {
            events.clear();
            ASSERT_TRUE(source->Wait(end, events));
            for (const WatchEvent& event : events) {
                seen = seen ||
                       (event.kind == c.kind && event.watch == c.watch && event.name == c.name);
            }
        }
        EXPECT_TRUE(seen);
    }
}

}  // namespace
}  // namespace raravoz
