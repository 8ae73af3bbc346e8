// Windows only: UTF-8 arguments and output of raravoz-index, and its version information.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/index_command.h"
#include "cli/windows_console.h"
#include "core/page_writer.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"
#include "tests/support/index_run.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::AfterEachCall;
using raravoz::testing::ReadFile;
using raravoz::testing::RestoreSystemCalls;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;

using raravoz::testing::Index;
using raravoz::testing::Outcome;

// The command line is split as Windows splits it, and every argument is WTF-8: a name holding
// an unpaired surrogate reaches the file calls unchanged.
TEST(WindowsConsole, CommandLineArgumentsKeepEveryName) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"C:\\pics", "C:\\pics"},
        {L"Zo\u00EB", "Zo\xC3\xAB"},
        {L"\u56FE\u7247", "\xE5\x9B\xBE\xE7\x89\x87"},
        {L"\U0001F600.gif", "\xF0\x9F\x98\x80.gif"},  // a surrogate pair
        {L"lone" + std::wstring(1, wchar_t(0xD800)) + L"a",
         "lone\xED\xA0\x80"
         "a"},
        {L"C:\\my pics", "C:\\my pics"},
    };
    for (const auto& [wide, text] : cases) {
        const std::vector<std::string> arguments =
            CommandLineArguments(L"raravoz-index -v \"" + wide + L"\"");
        EXPECT_EQ(arguments, (std::vector<std::string>{"raravoz-index", "-v", text}));
    }
}

TEST(WindowsConsole, RedirectedOutputIsUtf8WithCrlf) {
    TempDir dir;
    const fs::path file = dir.path() / L"out.txt";
    // Share mode 0 keeps every other open out, so the file can be read back only after
    // CloseHandle.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    {
        // The inner block destroys the stream and the buffer while the handle is still open, so
        // whatever the buffer still holds can reach the file before CloseHandle.
        ConsoleBuffer buffer(handle);
        std::ostream out(&buffer);
        out << "Zo\xC3\xAB: 3 pictures\n"
            << "\xE5\x9B\xBE";
        // This flush falls between two whole characters in the middle of a line. It must add no
        // line end of its own: the expected bytes have CR LF just where the text has a newline.
        out.flush();
        out << "\xE7\x89\x87\n";
    }
    CloseHandle(handle);
    EXPECT_EQ(ReadFile(file), "Zo\xC3\xAB: 3 pictures\r\n\xE5\x9B\xBE\xE7\x89\x87\r\n");
}

TEST(WindowsConsole, ConsoleGetsWholeLinesOfWideText) {
    std::vector<std::wstring> shown;
    {
        // The view is copied into a wstring at once, since the text it points at need not outlive
        // the call.
        ConsoleBuffer buffer([&](std::wstring_view wide) {
            shown.emplace_back(wide);
            return true;
        });
        std::ostream out(&buffer);
        // C3 is the first of the two bytes of U+00EB, so the flush that follows cuts the character
        // in half.
        out << "Zo\xC3";
        out.flush();  // the cut character waits for the rest
        out << "\xAB \xE5\x9B\xBE\xE7\x89\x87\nfertig\n"
            << "Ende";
        // The flush delivers "Zo" and holds back C3. The next output goes out in one piece up to
        // its last newline, and "Ende" is still held because no newline follows it. This check
        // must stand inside the block, before the buffer is destroyed.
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
        // There is no newline and no flush here, so the end of the buffer's life is the last
        // chance for these bytes to reach the file; the block ends before the handle is closed.
        std::ostream(&buffer) << "\xC3\xAB";
    }
    CloseHandle(file);
    EXPECT_EQ(ReadFile(dir.path() / L"x.txt"), "\xC3\xAB");
}

TEST(WindowsCli, NonAsciiArgumentsAsUtf8) {
    TempDir dir;
    const std::string folder = TextFromPath(dir.path()) + "\\Zo\xC3\xAB";
    fs::create_directory(PathFromText(folder));
    // The first name is split after \x9F because the "e" that follows is a hex digit and would
    // extend the escape.
    for (const char* name : {"Stra\xC3\x9F"
                             "e.gif",
                             "\xE5\x9B\xBE.jpg", "a.gif"}) {
        // The temporary stream closes at the end of the statement, so each file is complete on
        // disk before the command runs.
        std::ofstream(PathFromText(folder + "\\" + name)) << "x";
    }
    // The -p value holds two patterns separated by a semicolon. The first matches the .gif with
    // the sharp s, the second the .jpg, and a.gif matches neither, which gives the 2 pictures
    // expected below. The background picture is not created by this test; its path only has to
    // turn up in the page.
    const Outcome run = Index({"-v", "-p", "Stra\xC3\x9F*;*.jpg", "--background-picture",
                               "C:\\Bilder\\Stra\xC3\x9F"
                               "e.gif",
                               folder});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, folder + "\\raravoz.htm: 2 pictures\n");
    const std::string page = ReadFile(PathFromText(folder + "\\raravoz.htm"));
    // In the URL of a drive path, non-ASCII characters are percent-encoded byte by byte (U+00DF is
    // C3 9F, hence %C3%9F), while the backslashes stay as they are.
    EXPECT_NE(page.find("BACKGROUND=\"file:///C:\\Bilder\\Stra%C3%9Fe.gif\""), std::string::npos);
    EXPECT_NE(page.find("HREF=\"Stra%C3%9Fe.gif\""), std::string::npos);
    EXPECT_NE(page.find("HREF=\"%E5%9B%BE.jpg\""), std::string::npos);
    EXPECT_EQ(page.find("a.gif"), std::string::npos);
    // The title uses a decimal character reference where links use percent-encoding: U+00EB is
    // 235.
    EXPECT_NE(page.find("\\Zo&#235; </TITLE>"), std::string::npos);
}

TEST(WindowsCli, EveryFailureNamesTheFolder) {
    TempDir dir;
    const std::string missing = TextFromPath(dir.path()) + "\\fehlt-\xE5\x9B\xBE";
    const std::string notUtf8 = TextFromPath(dir.path()) + "\\bad-\xFF";  // no wide form
    // The good folder comes last, so its page exists only if the run goes on after both failures.
    // The status is 1 even though one folder succeeded.
    const Outcome run = Index({missing, notUtf8, TextFromPath(dir.path())});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Cannot write the page into " + QuotedName(notUtf8) + ": "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / L"raravoz.htm"));  // the good folder is still written
}

// Files and folders by their "\\?\" paths, which the tests' long folders need.
std::wstring Extended(const std::wstring& path) {
    // Windows takes a "\\?\" path literally, so callers must pass absolute paths with backslashes
    // and no "." or ".." parts. A "\\server\share" path cannot be given here, as it would need the
    // "\\?\UNC\" form; the share's files are therefore reached through their local folder.
    return path.starts_with(L"\\\\?\\") ? path : L"\\\\?\\" + path;
}

void MakeFolders(const std::wstring& path) {
    for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos;
         at = path.find(L'\\', at + 1)) {
        CreateDirectoryW(Extended(path.substr(0, at)).c_str(), nullptr);
    }
    ASSERT_TRUE(CreateDirectoryW(Extended(path).c_str(), nullptr) ||
                GetLastError() == ERROR_ALREADY_EXISTS)
        << Wtf8FromWide(path);
}

void WriteAt(const std::wstring& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << Wtf8FromWide(path);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

// The file's bytes, or "(none)" when there is no such file.
std::string ReadAt(const std::wstring& path) {
    const HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing page thus becomes a text that no page check matches, so the caller's expectations
    // fail with a readable value.
    if (file == INVALID_HANDLE_VALUE) return "(none)";
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    // The leading :: is needed because the using-declaration above makes plain ReadFile mean the
    // test helper. At the end of the file the call succeeds with got at 0, which ends the loop.
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return bytes;
}

// Works depth first, because RemoveDirectoryW removes only empty folders. Results are ignored, so
// a path that does not exist is simply left alone.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Extended(path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // Following these two entries would recurse into the same folder without end or climb
            // into the parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring inner = path + L"\\" + name;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveTree(inner);
            } else {
                // DeleteFileW refuses read-only files, so the attributes are reset first.
                SetFileAttributesW(Extended(inner).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(Extended(inner).c_str());
            }
        } while (FindNextFileW(find, &data));
        // An open search handle keeps the folder in use, so it is closed before the folder is
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(Extended(path).c_str());
}

// A folder of the test's own under path, removed with everything in it however long its path.
struct OwnTree {
    std::wstring path;
    // Runs on an early return from a failed ASSERT too, so a test should declare the tree before
    // anything that can fail.
    ~OwnTree() { RemoveTree(path); }
};

bool UnderWine() {
    // Wine's ntdll exports this function and that of Windows does not. The module is loaded in
    // every process, and a handle from GetModuleHandleW must not be freed.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The share that the test script maps under Wine: \\raravoz-host\share is C:\raravoz-unc.
constexpr const wchar_t* kShareFolder = L"C:\\raravoz-unc";
constexpr const wchar_t* kShare = L"\\\\raravoz-host\\share";

// Returns the text between the opening words and " </TITLE>". 22 is the length of "<TITLE>
// Imagelist for ", so a title for C:\x gives "C:\x". Character references are not decoded, so the
// result equals the folder only for names that need none.
std::string Title(const std::string& page) {
    const std::size_t begin = page.find("<TITLE> Imagelist for ");
    const std::size_t end = page.find(" </TITLE>");
    if (begin == std::string::npos || end == std::string::npos) return "(no title)";
    return page.substr(begin + 22, end - begin - 22);
}

// Every form of path a Windows user may type names the folder Windows means: its page lists
// that folder's picture (never the current folder's), lies in it, and its title is the folder
// as GetFullPathNameW makes it.
TEST(WindowsCli, EveryFormOfPathListsTheFolderItNames) {
    TempDir dir;
    const std::wstring root = dir.path().native();
    ASSERT_EQ(root[1], L':');
    const std::wstring drive = root.substr(0, 2);
    // The current folder holds a picture of its own and a "pics" of its own, which a path
    // read as relative or on the wrong drive would list.
    const std::wstring current = root + L"\\current";
    const std::wstring pics = current + L"\\pics";
    MakeFolders(pics);
    WriteAt(current + L"\\wrong.gif", "x");
    WriteAt(pics + L"\\pics.gif", "x");
    std::wstring deep = root + L"\\deep";
    while (deep.size() < 300) deep += L"\\" + std::wstring(60, L'd');
    MakeFolders(deep);
    WriteAt(deep + L"\\deep.gif", "x");

    const bool share = UnderWine();  // elsewhere no share of that name exists
    const std::wstring unique = dir.path().filename().native();
    OwnTree shareTree{std::wstring(kShareFolder) + L"\\" + unique};
    const std::wstring onShare = std::wstring(kShare) + L"\\" + unique + L"\\pics";
    if (share) {
        MakeFolders(shareTree.path + L"\\pics");
        WriteAt(shareTree.path + L"\\pics\\share.gif", "x");
        ASSERT_NE(GetFileAttributesW(onShare.c_str()), INVALID_FILE_ATTRIBUTES)
            << "the share " << Wtf8FromWide(kShare) << " is not mapped";
    }

    const std::string r = Wtf8FromWide(root);
    const std::string d = Wtf8FromWide(drive);
    const std::string c = Wtf8FromWide(current);
    const std::string p = Wtf8FromWide(pics);
    const std::string shareFolder = Wtf8FromWide(onShare);
    const std::string shareRest = shareFolder.substr(2);
    const std::string deepFolder = Wtf8FromWide(deep);
    std::string mixed = p;
    std::replace(mixed.begin() + 3, mixed.end(), '\\', '/');
    struct Case {
        std::string typed;
        std::wstring folder;  // where the page must be
        std::string title;
        std::string picture;  // the one picture listed
        bool onShare = false;
    };
    const std::vector<Case> cases = {
        {p, pics, p, "pics.gif"},
        {d + "pics", pics, p, "pics.gif"},   // drive-relative: the drive's current folder
        {p.substr(2), pics, p, "pics.gif"},  // the current drive's root
        {"pics\\..\\pics\\.", pics, p, "pics.gif"},
        {mixed, pics, p, "pics.gif"},
        {p + "\\", pics, p, "pics.gif"},
        {p + "/", pics, p, "pics.gif"},
        {p + ".", pics, p, "pics.gif"},  // Windows drops trailing dots and spaces
        {p + "...", pics, p, "pics.gif"},
        {p + ". .", pics, p, "pics.gif"},
        {"\\\\?\\" + p, pics, "\\\\?\\" + p, "pics.gif"},
        {"\\\\.\\" + p, pics, "\\\\.\\" + p, "pics.gif"},
        {"\\\\.\\" + c + "\\..\\current\\pics", pics, "\\\\.\\" + p, "pics.gif"},
        {deepFolder, deep, deepFolder, "deep.gif"},
        {deepFolder + "\\", deep, deepFolder, "deep.gif"},
        {"\\\\?\\" + deepFolder, deep, "\\\\?\\" + deepFolder, "deep.gif"},
        {shareFolder, shareTree.path + L"\\pics", shareFolder, "share.gif", true},
        {shareFolder + "\\", shareTree.path + L"\\pics", shareFolder, "share.gif", true},
        {"//" + shareRest, shareTree.path + L"\\pics", shareFolder, "share.gif", true},
        {"\\\\?\\UNC\\" + shareRest, shareTree.path + L"\\pics", "\\\\?\\UNC\\" + shareRest,
         "share.gif", true},
    };
    ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
    for (const Case& test : cases) {
        if (test.onShare && !share) continue;
        SCOPED_TRACE(test.typed);
        const Outcome run = Index({"-v", test.typed});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::wstring page = test.folder + L"\\raravoz.htm";
        const std::string text = ReadAt(page);
        EXPECT_EQ(Title(text), test.title);
        EXPECT_NE(text.find("<A HREF=\"" + test.picture + "\">"), std::string::npos) << text;
        EXPECT_EQ(text.find("wrong.gif"), std::string::npos) << "the current folder was listed";
        EXPECT_EQ(run.out, FolderText(test.title) + "raravoz.htm: 1 picture\n");
        EXPECT_EQ(ReadAt(current + L"\\raravoz.htm"), "(none)");
        DeleteFileW(Extended(page).c_str());
    }
    SetCurrentDirectoryW(L"C:\\");
    RemoveTree(deep);
}

// A page in a folder of more than 260 characters is written and replaced like any other, and
// a page that another program holds open stays as it was, with a message that says so.
// A tree's subfolders are opened by their names as they are: "sp " beside "sp" keeps its space,
// and names that Windows' path rules would read as devices ("CON", "NUL", "COM1", "aux.d") or
// trim ("dot.") are folders like any other, each page of its own folder's pictures.
TEST(WindowsCli, TreeOpensSubfoldersByTheirOwnNames) {
    TempDir dir;
    // Removed by their "\\?\" paths: the temporary folder's own clean-up names them by
    // Windows' rules, and would hang on "CON".
    const OwnTree tree{dir.path().wstring()};
    const std::vector<std::wstring> names = {L"sp",   L"sp ",   L"CON", L"NUL",
                                             L"COM1", L"aux.d", L"dot."};
    const auto picture = [](std::size_t i) { return "pic" + std::to_string(i) + ".gif"; };
    for (std::size_t i = 0; i < names.size(); ++i) {
        MakeFolders(tree.path + L"\\" + names[i]);
        const std::string pic = picture(i);
        WriteAt(tree.path + L"\\" + names[i] + L"\\" + std::wstring(pic.begin(), pic.end()), "x");
    }
    // The program itself, as a user runs it.
    std::wstring exe;
    ASSERT_TRUE(WideFromWtf8(RARAVOZ_INDEX_EXE, exe));
    std::wstring command = L"\"" + exe + L"\" -r \"" + tree.path + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(status, 0u);
    const std::string top = ReadAt(tree.path + L"\\raravoz.htm");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string name = Wtf8FromWide(names[i]);
        EXPECT_NE(top.find("<A HREF=\"" + name + "/raravoz.htm\">"), std::string::npos) << name;
        const std::string page = ReadAt(tree.path + L"\\" + names[i] + L"\\raravoz.htm");
        for (std::size_t j = 0; j < names.size(); ++j) {
            EXPECT_EQ(page.find(picture(j)) != std::string::npos, i == j)
                << "the page of \"" << name << "\" and " << picture(j);
        }
    }
}

// A folder given on the command line whose name holds an unpaired surrogate is the folder of
// that name: the argument reaches the file calls with its surrogate, not as U+FFFD.
TEST(WindowsCli, FolderWithAnUnpairedSurrogateIsGivenAsItIs) {
    RestoreSystemCalls restore;
    TempDir dir;
    const std::wstring lone = L"lone" + std::wstring(1, wchar_t(0xD800));
    std::vector<std::wstring> asked;
    using S = SystemCalls;
    AfterEachCall<&S::getFileAttributes>([&](DWORD, LPCWSTR path) { asked.emplace_back(path); });
    const std::vector<std::string> arguments =
        CommandLineArguments(L"raravoz-index \"" + dir.path().wstring() + L"\\" + lone + L"\"");
    ASSERT_EQ(arguments.size(), 2u);
    const Outcome run = Index({arguments[1]});
    EXPECT_EQ(run.status, 1);
    const std::wstring wanted = L"\\\\?\\" + dir.path().wstring() + L"\\" + lone;
    EXPECT_NE(std::find(asked.begin(), asked.end(), wanted), asked.end()) << run.err;
    EXPECT_NE(run.err.find("lone\\355\\240\\200"), std::string::npos) << run.err;
}

TEST(WindowsCli, LongFolderPageIsReplacedAndKeptWhenInUse) {
    TempDir dir;
    std::wstring deep = dir.path().native();
    while (deep.size() < 300) deep += L"\\" + std::wstring(50, L'l');
    MakeFolders(deep);
    OwnTree tree{deep};
    WriteAt(deep + L"\\a.gif", "x");
    const std::wstring page = deep + L"\\raravoz.htm";
    WriteAt(page, "earlier page");
    const std::string folder = Wtf8FromWide(deep);

    Outcome run = Index({folder});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string written = ReadAt(page);
    EXPECT_EQ(Title(written), folder);
    EXPECT_NE(written.find("<A HREF=\"a.gif\">"), std::string::npos);

    WriteAt(page, "earlier page");
    const HANDLE held = CreateFileW(Extended(page).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    run = Index({folder});
    CloseHandle(held);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "raravoz-index: Cannot write the page " + folder +
                           "\\raravoz.htm: In use by another program\n");
    EXPECT_EQ(ReadAt(page), "earlier page");
    // Nothing else is left in the folder: no temporary file.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(Extended(deep + L"\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"a.gif", L"raravoz.htm"}));
}

TEST(WindowsCli, BackgroundPictureOnAShareIsAUrlWithAHost) {
    TempDir dir;
    // For a share the server becomes the URL's host and backslashes become slashes; a drive path
    // gets an empty host, hence three slashes, and keeps its backslashes. "#" must become %23, or
    // it would start a fragment. The "\\?\" and "\\.\" prefixes are dropped, and
    // C:\pics\..\back.gif is resolved to C:\back.gif.
    const std::pair<std::string, std::string> cases[] = {
        {"\\\\nas\\photos\\fond.jpg", "file://nas/photos/fond.jpg"},
        {"//nas/photos/f#1.jpg", "file://nas/photos/f%231.jpg"},
        {"\\\\?\\UNC\\nas\\photos\\fond.jpg", "file://nas/photos/fond.jpg"},
        {"\\\\?\\C:\\pics\\back.gif", "file:///C:\\pics\\back.gif"},
        {"\\\\.\\C:\\pics\\..\\back.gif", "file:///C:\\back.gif"},
    };
    for (const auto& [picture, url] : cases) {
        SCOPED_TRACE(picture);
        const Outcome run = Index({"--background-picture", picture, dir.text()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadFile(dir.path() / L"raravoz.htm").find("BACKGROUND=\"" + url + "\""),
                  std::string::npos);
    }
}

// Standard output that fails (here a pipe nobody reads) gives the system's reason.
TEST(WindowsCli, FailedStandardOutputGivesTheReason) {
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    // With the reading end closed first, a write to the pipe fails with ERROR_NO_DATA, the reason
    // expected below.
    CloseHandle(read);
    std::ostringstream err;
    {
        ConsoleBuffer buffer(write);
        std::ostream out(&buffer);
        // --version produces output without needing a folder, so the failed write is the only
        // error reported.
        const char* argv[] = {"raravoz-index", "--version"};
        EXPECT_EQ(RunIndexCommand(2, argv, out, err), 1);
    }
    CloseHandle(write);
    EXPECT_EQ(err.str(), "raravoz-index: Cannot write to standard output: " +
                             WindowsReason(ERROR_NO_DATA) + "\n");
}

TEST(WindowsCli, ProgramCarriesVersionInformation) {
    std::wstring exe;
    ASSERT_TRUE(WideFromWtf8(RARAVOZ_INDEX_EXE, exe));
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
        return Wtf8FromWide(std::wstring_view(value, chars > 0 ? chars - 1 : 0));
    };
    EXPECT_EQ(text(L"FileVersion"), RARAVOZ_VERSION);
    EXPECT_EQ(text(L"ProductName"), "Raravoz");
    EXPECT_EQ(text(L"OriginalFilename"), "raravoz-index.exe");

    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The manifest Windows reads at start: paths of any length and the UTF-8 code page.
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const std::string xml(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                          SizeofResource(module, manifest));
    EXPECT_NE(xml.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                       "WindowsSettings\">true</longPathAware>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                       "WindowsSettings\">UTF-8</activeCodePage>"),
              std::string::npos)
        << xml;
#ifdef RARAVOZ_HAS_ICON
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)),
              nullptr);  // RT_GROUP_ICON
#endif
    FreeLibrary(module);
}

}  // namespace
}  // namespace raravoz
