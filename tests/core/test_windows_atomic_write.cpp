// Windows only: the page's temporary file is hidden while it is written, and leaves no trace.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "tests/support/temp_dir.h"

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

}  // namespace
}  // namespace raravoz
