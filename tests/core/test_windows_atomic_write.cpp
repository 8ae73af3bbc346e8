// Windows only: the page's temporary file is hidden while it is written, and leaves no trace.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/page_error.h"
#include "core/path_text.h"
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
