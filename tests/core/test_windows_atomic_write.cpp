// Windows only: the page's temporary file is hidden while it is written, and leaves no trace.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/batch_commit.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"
#include "core/worker_pool.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_checks.h"

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

struct Entry {
    std::string name;
    DWORD attributes;
};

std::vector<Entry> Entries(const fs::path& folder) {
    std::vector<Entry> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(
            {TextFromPath(entry.path().filename()), GetFileAttributesW(entry.path().c_str())});
    }
    return entries;
}

TEST(WindowsAtomicWrite, TemporaryFileIsHiddenAndThePageIsNot) {
    TempDir dir;
    const fs::path folder = dir.path() / PathFromText("Zo\xC3\xAB");
    fs::create_directory(folder);
    const fs::path page = folder / L"raravoz.htm";
    for (const char* earlier : {"", "earlier page"}) {
        SCOPED_TRACE(earlier);
        if (*earlier != '\0') std::ofstream(page, std::ios::binary) << earlier;
        std::vector<Entry> during;
        WriteFileAtomically(
            page,
            [&](const ContentWriter& write) {
                write("new ");
                during = Entries(folder);
                write("page");
            },
            "the page");
        std::size_t temporaries = 0;
        for (const Entry& entry : during) {
            if (entry.name == "raravoz.htm") continue;
            ++temporaries;
            EXPECT_EQ(entry.name.front(), '.') << entry.name;
            EXPECT_NE(entry.attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << entry.name;
        }
        EXPECT_EQ(temporaries, 1u);

        const std::vector<Entry> after = Entries(folder);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].name, "raravoz.htm");
        EXPECT_EQ(after[0].attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
        EXPECT_EQ(ReadFile(page), "new page");
    }
}

TEST(WindowsAtomicWrite, FailedWriteLeavesTheEarlierPage) {
    TempDir dir;
    const fs::path page = dir.Write("raravoz.htm", "earlier page");
    EXPECT_THROW(WriteFileAtomically(
                     page,
                     [](const ContentWriter& write) {
                         write("half");
                         throw std::runtime_error("stopped");
                     },
                     "the page"),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(page), "earlier page");
    const std::vector<Entry> after = Entries(dir.path());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, "raravoz.htm");
}

// What a batch's files went through, in order: "out" for a write-out to the volume without the
// device's flush, "flush" for a full flush. From the pool's threads.
std::mutex eventsMutex;
std::vector<std::string> events;

void Record(const char* event) {
    const std::lock_guard<std::mutex> lock(eventsMutex);
    events.emplace_back(event);
}

// A batch of files in two folders: where the system writes files out without the device's
// flush, each is written out, and only then one file of each folder is flushed whole; where it
// cannot (as under Wine), or a folder's flush fails, each file is flushed alone. A file alone in
// its folder is only flushed whole. Every file that was not failed is in place either way, the
// failed one's earlier file kept.
TEST(WindowsAtomicWrite, BatchFlushesOneFileOfEachFolderAfterWritingAllOut) {
    using S = SystemCalls;
    struct Case {
        const char* what;
        bool writeOut;   // the system writes files out without the device's flush
        bool failFlush;  // the first full flush fails
        int flushes;     // full flushes made
        int failed;      // files failed
        bool lone;       // a ninth file, alone in a third folder
        int outs;        // files written out
    };
    const Case cases[] = {
        {"written out", true, false, 2, 0, false, 8},
        {"written out, one file alone", true, false, 3, 0, true, 8},
        {"no write-out", false, false, 8, 0, false, 0},
        {"a folder's flush fails", true, true, 5, 1, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raravoz::testing::RestoreSystemCalls restore;
        TempDir dir;
        fs::create_directory(dir.path() / L"a");
        fs::create_directory(dir.path() / L"b");
        fs::create_directory(dir.path() / L"c");
        const FolderHandle a(dir.path() / L"a"), b(dir.path() / L"b"), lone(dir.path() / L"c");
        for (const wchar_t* folder : {L"a", L"b"}) {
            for (int i = 0; i < 4; ++i) {
                dir.Write(fs::path(folder) / (L"f" + std::to_wstring(i)), "earlier");
            }
        }
        std::vector<std::optional<PreparedFile>> prepared(8);
        std::vector<BatchFile> batch;
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            const FolderHandle& folder = i < 4 ? a : b;
            const std::string name = "f" + std::to_string(i % 4);
            prepared[i].emplace(
                folder, PathFromText(name),
                [&](const ContentWriter& write) { write("new " + name); }, "a file");
            batch.push_back({&prepared[i], &folder, 0});
        }
        std::optional<PreparedFile> alone;
        if (c.lone) {
            alone.emplace(
                lone, PathFromText("f"), [](const ContentWriter& write) { write("alone"); },
                "a file");
            batch.push_back({&alone, &lone, 0});
        }
        events.clear();
        if (c.writeOut) {
            Sys().flushWithoutDeviceSync = [](HANDLE) -> BOOL {
                Record("out");
                return TRUE;
            };
        } else {
            Sys().flushWithoutDeviceSync = [](HANDLE) -> BOOL {
                SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
                return FALSE;
            };
        }
        std::atomic<int> flushes = 0;
        raravoz::testing::BeforeEachCall<&S::flushFileBuffers>([&](HANDLE) -> int {
            Record("flush");
            return c.failFlush && ++flushes == 1 ? ERROR_WRITE_PROTECT : 0;
        });
        std::vector<std::string> failures;
        std::mutex failuresMutex;
        BatchSteps steps;
        steps.failed = [&](std::size_t, const std::exception& e) {
            const std::lock_guard<std::mutex> lock(failuresMutex);
            failures.emplace_back(e.what());
        };
        WorkerPool pool(4);
        BatchCommit(pool).Commit(batch, steps);

        const auto first = std::find(events.begin(), events.end(), "flush");
        EXPECT_EQ(std::count(events.begin(), events.end(), "flush"), c.flushes);
        EXPECT_EQ(std::count(first, events.end(), "out"), 0) << "written out after a flush";
        EXPECT_EQ(std::count(events.begin(), events.end(), "out"), c.outs);
        if (c.lone) {
            EXPECT_EQ(ReadFile(dir.path() / L"c" / L"f"), "alone");
        }
        ASSERT_EQ(failures.size(), static_cast<std::size_t>(c.failed));
        int kept = 0;
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            const std::string name = "f" + std::to_string(i % 4);
            const std::string bytes = ReadFile(dir.path() / (i < 4 ? L"a" : L"b") / name);
            kept += bytes == "earlier";
            if (bytes != "earlier") {
                EXPECT_EQ(bytes, "new " + name);
            }
        }
        EXPECT_EQ(kept, c.failed);
        if (c.failed != 0) {
            EXPECT_NE(failures[0].find(WindowsReason(ERROR_WRITE_PROTECT)), std::string::npos)
                << failures[0];
        }
    }
}

// Ctrl-C during a write: the console handler removes the temporary file, then the default
// handler ends the program as Ctrl-C does.
// A run keeps its temporary file open while it writes it: a later run removes the temporary
// files no run holds open any more, and leaves a live run's alone.
TEST(WindowsAtomicWrite, LaterRunRemovesTheTemporariesOfDeadRunsOnly) {
    TempDir dir;
    dir.Write("a.gif");
    const fs::path stale = dir.Write(".raravoz.htm.0123456789ab.tmp", "half a page");
    const fs::path live = dir.Write(".raravoz.htm.fedcba987654.tmp", "half a page");
    const fs::path other = dir.Write(".raravoz.htm.notatemporary.tmp", "kept");
    const HANDLE held = CreateFileW(live.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(raravoz::testing::MakePageError(dir.text()), "");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    CloseHandle(held);
    EXPECT_EQ(raravoz::testing::MakePageError(dir.text()), "");
    EXPECT_FALSE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

TEST(WindowsAtomicWrite, CtrlCRemovesTheTemporaryFile) {
    // The death test runs this test again in a new process: it finds the folder through the
    // environment there.
    constexpr const wchar_t* kFolder = L"RARAVOZ_CTRL_C_TEST_FOLDER";
    std::optional<TempDir> own;
    fs::path folder;
    if (const wchar_t* inherited = _wgetenv(kFolder)) {
        folder = inherited;
    } else {
        own.emplace();
        folder = own->path();
        own->Write("raravoz.htm", "earlier page");
        _wputenv_s(kFolder, folder.c_str());
    }
    const fs::path page = folder / L"raravoz.htm";
    EXPECT_EXIT(
        {
            FreeConsole();
            if (!AllocConsole()) std::exit(3);
            SetConsoleCtrlHandler(nullptr, FALSE);  // Ctrl-C not ignored in this process
            WriteFileAtomically(
                page,
                [](const ContentWriter& write) {
                    write("half a page");
                    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
                    Sleep(10000);
                },
                "the page");
            std::exit(4);
        },
        // Ended by the event, not by one of the exits above: Windows gives the status
        // STATUS_CONTROL_C_EXIT, Wine 0.
        [](int status) { return status != 3 && status != 4; }, "");
    _wputenv_s(kFolder, L"");
    EXPECT_EQ(ReadFile(page), "earlier page");
    const std::vector<Entry> after = Entries(folder);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].name, "raravoz.htm");
}

}  // namespace
}  // namespace raravoz
