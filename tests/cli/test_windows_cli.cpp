// Windows only: UTF-8 arguments and output of raravoz-index, and its version information.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/index_command.h"
#include "cli/windows_console.h"
#include "core/quoted_name.h"
#include "tests/support/index_run.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::ReadFile;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

using raravoz::testing::Index;
using raravoz::testing::Outcome;

TEST(WindowsConsole, WideAndUtf8Conversions) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", ""},
        {L"C:\\pics", "C:\\pics"},
        {L"Zo\u00EB", "Zo\xC3\xAB"},
        {L"\u56FE\u7247", "\xE5\x9B\xBE\xE7\x89\x87"},
        {L"\U0001F600.gif", "\xF0\x9F\x98\x80.gif"},  // a surrogate pair
    };
    for (const auto& [wide, utf8] : cases) {
        EXPECT_EQ(Utf8FromWide(wide), utf8);
        EXPECT_EQ(WideFromUtf8(utf8), wide);
    }
    EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t(0xD800)) + L"a"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(WideFromUtf8("a\xFF"), L"a\uFFFD");
}

TEST(WindowsConsole, RedirectedOutputIsUtf8WithCrlf) {
    TempDir dir;
    const fs::path file = dir.path() / L"out.txt";
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
        ConsoleBuffer buffer(handle);
        std::ostream out(&buffer);
        out << "Zo\xC3\xAB: 3 pictures\n"
            << "\xE5\x9B\xBE";
        out.flush();
        out << "\xE7\x89\x87\n";
    }
    CloseHandle(handle);
    EXPECT_EQ(ReadFile(file), "Zo\xC3\xAB: 3 pictures\r\n\xE5\x9B\xBE\xE7\x89\x87\r\n");
}

TEST(WindowsConsole, ConsoleGetsWholeLinesOfWideText) {
    std::vector<std::wstring> shown;
    {
        ConsoleBuffer buffer([&](std::wstring_view wide) {
            shown.emplace_back(wide);
            return true;
        });
        std::ostream out(&buffer);
        out << "Zo\xC3";
        out.flush();  // the cut character waits for the rest
        out << "\xAB \xE5\x9B\xBE\xE7\x89\x87\nfertig\n"
            << "Ende";
        EXPECT_EQ(shown, (std::vector<std::wstring>{L"Zo", L"\u00EB \u56FE\u7247\nfertig\n"}));
    }
    EXPECT_EQ(shown.back(), L"Ende");  // the rest is shown when the stream ends

    // The handle of a file is no console: its bytes stay UTF-8.
    TempDir dir;
    HANDLE file = CreateFileW((dir.path() / L"x.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        ConsoleBuffer buffer(file);
        std::ostream(&buffer) << "\xC3\xAB";
    }
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir.path() / L"x.txt"), "\xC3\xAB");
}

TEST(WindowsCli, NonAsciiArgumentsAsUtf8) {
    TempDir dir;
    const std::string folder = TextFromPath(dir.path()) + "\\Zo\xC3\xAB";
    fs::create_directory(PathFromText(folder));
    for (const char* name : {"Stra\xC3\x9F"
                             "e.gif",
                             "\xE5\x9B\xBE.jpg", "a.gif"}) {
        std::ofstream(PathFromText(folder + "\\" + name)) << "x";
    }
    const Outcome run = Index({"-v", "-p", "Stra\xC3\x9F*;*.jpg", "--background-picture",
                               "C:\\Bilder\\Stra\xC3\x9F"
                               "e.gif",
                               folder});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, folder + "\\raravoz.htm: 2 pictures\n");
    const std::string page = ReadFile(PathFromText(folder + "\\raravoz.htm"));
    EXPECT_NE(page.find("BACKGROUND=\"file:///C:\\Bilder\\Stra%C3%9Fe.gif\""), std::string::npos);
    EXPECT_NE(page.find("HREF=\"Stra%C3%9Fe.gif\""), std::string::npos);
    EXPECT_NE(page.find("HREF=\"%E5%9B%BE.jpg\""), std::string::npos);
    EXPECT_EQ(page.find("a.gif"), std::string::npos);
    EXPECT_NE(page.find("\\Zo&#235; </TITLE>"), std::string::npos);
}

TEST(WindowsCli, EveryFailureNamesTheFolder) {
    TempDir dir;
    const std::string missing = TextFromPath(dir.path()) + "\\fehlt-\xE5\x9B\xBE";
    const std::string notUtf8 = TextFromPath(dir.path()) + "\\bad-\xFF";  // no wide form
    const Outcome run = Index({missing, notUtf8, TextFromPath(dir.path())});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Cannot write the page into " + QuotedName(notUtf8) + ": "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / L"raravoz.htm"));  // the good folder is still written
}

TEST(WindowsCli, ProgramCarriesVersionInformation) {
    const std::wstring exe = WideFromUtf8(RARAVOZ_INDEX_EXE);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u) << RARAVOZ_INDEX_EXE;
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), RARAVOZ_VERSION_MAJOR);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), RARAVOZ_VERSION_MINOR);

    const auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (!VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &chars)) {
            return std::string();
        }
        return Utf8FromWide(std::wstring_view(value, chars > 0 ? chars - 1 : 0));
    };
    EXPECT_EQ(text(L"FileVersion"), RARAVOZ_VERSION);
    EXPECT_EQ(text(L"ProductName"), "Raravoz");
    EXPECT_EQ(text(L"OriginalFilename"), "raravoz-index.exe");

#ifdef RARAVOZ_HAS_ICON
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)),
              nullptr);  // RT_GROUP_ICON
    FreeLibrary(module);
#endif
}

}  // namespace
}  // namespace raravoz
