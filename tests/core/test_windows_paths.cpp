// Windows only: pages of drive folders, separators, file attributes, a case-insensitive file
// system and non-ASCII names, on the real Windows file system calls.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/html_encoding.h"
#include "core/page_writer.h"
#include "core/text_conversion.h"
#include "core/windows_paths.h"
#include "tests/support/system_call_faults.h"
#include "tests/support/temp_dir.h"

namespace raravoz {
namespace {

using raravoz::testing::AfterEachCall;
using raravoz::testing::FailNthCall;
using raravoz::testing::ReadFile;
using raravoz::testing::RestoreSystemCalls;
using raravoz::testing::TempDir;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Works from left to right and replaces each match of from. An empty from must not be passed: it
// matches at every position, so the search would not end while to has text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // The search goes on behind the inserted text, so a to that contains from is not matched
        // again.
        at += to.size();
    }
    return text;
}

// The folder and the patterns are set before Refresh, and the names are read after it. They are
// returned by value, since the listing ends with this function.
Names ListNames(const fs::path& folder, const std::string& patterns) {
    ImageListing listing;
    listing.Path(folder);
    listing.Pattern(patterns);
    listing.Refresh();
    return listing.Names();
}

// Every entry of the folder, sorted: a stray temporary file would show here.
Names FilesIn(const fs::path& folder) {
    Names names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(TextFromPath(entry.path().filename()));
    }
    // A directory_iterator gives entries in no set order, so they are sorted before tests compare
    // them. The order is by bytes, with capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WindowsPaths, WorkedExampleAtADriveFolder) {
    // C:\pics exactly, as the page shows the folder; never touched when it already exists.
    const fs::path pics = L"C:\\pics";
    // The skip leaves the test before the remover exists, so a C:\pics that was there before is
    // not deleted.
    if (fs::exists(pics)) GTEST_SKIP() << "C:\\pics exists already";
    fs::copy(RARAVOZ_FIXTURES "/worked-example", pics);
    struct Remover {
        fs::path path;
        // Runs however the test ends, a failed assertion or an exception included. The overload
        // with an error_code reports a failure there instead of throwing out of the destructor.
        ~Remover() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remover{pics};

    PageOptions options;
    options.nColumns = 2;
    ImageListing listing;
    const std::string expected =
        Replace(ReadFile(RARAVOZ_FIXTURES "/worked-example.htm"), "@FOLDER@", "C:\\pics");
    // "\" and "/" both end a folder; each spelling writes the same page into the same file.
    for (const char* folder : {"C:\\pics", "C:\\pics\\", "C:\\pics/", "C:/pics"}) {
        SCOPED_TRACE(folder);
        const PageResult result = MakePage(folder, options, listing);
        EXPECT_EQ(result.pictures, 3u);
        // Asks whether both paths lead to the same file, because the spelling of result.page may
        // differ from that of pics.
        EXPECT_TRUE(fs::equivalent(result.page, pics / "raravoz.htm"));
        const std::string page = ReadFile(pics / "raravoz.htm");
        // The page shows the folder with the separators it was given, so only this spelling needs
        // another expected text. The two with a separator at the end show plain "C:\pics", as the
        // first does.
        if (std::string(folder) == "C:/pics") {
            EXPECT_EQ(page, Replace(expected, "C:\\pics", "C:/pics"));
        } else {
            EXPECT_EQ(page, expected);
        }
    }
    // Four runs leave one page, the four copied files and nothing else.
    EXPECT_EQ(FilesIn(pics), (Names{"a.gif", "b.jpg", "c.bmp", "notes.txt", "raravoz.htm"}));
}

// FolderText adds "\" only where the text ends in neither separator, and ShownFolder takes the
// last separator off again. So "C:\" stays as it is for building paths but is shown as "C:", while
// a share keeps its two leading backslashes.
TEST(WindowsPaths, FolderTextAndShownFolderOfDrives) {
    EXPECT_EQ(FolderText("C:\\pics"), "C:\\pics\\");
    EXPECT_EQ(FolderText("C:\\pics\\"), "C:\\pics\\");
    EXPECT_EQ(FolderText("C:\\pics/"), "C:\\pics/");
    EXPECT_EQ(FolderText("C:\\"), "C:\\");
    EXPECT_EQ(ShownFolder(FolderText("C:\\")), "C:");
    EXPECT_EQ(ShownFolder(FolderText("D:\\Bilder\\2024")), "D:\\Bilder\\2024");
    EXPECT_EQ(ShownFolder(FolderText("\\\\server\\share\\pics")), "\\\\server\\share\\pics");

    PageOptions options;
    const std::string page = RenderPage(FolderText("C:\\"), options, {"a.gif"});
    EXPECT_NE(page.find("<TITLE> Imagelist for C: </TITLE>"), std::string::npos);
    EXPECT_NE(page.find("<i>Imagelist for C:</i><HR>"), std::string::npos);
}

TEST(WindowsPaths, BackgroundPictureKeepsBackslashesAndDrive) {
    // The bytes of non-ASCII characters are percent-encoded, so the two bytes C3 9F become %C3%9F,
    // and "#" becomes %23 because it would start a fragment. Backslashes, the drive's colon and
    // spaces stay. One literal is split after \x9F because a hex escape takes in any hex digit
    // that follows, and "e" is one.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\pics\\back.gif", "file:///C:\\pics\\back.gif"},
        {"C:\\Bilder\\Stra\xC3\x9F"
         "e.gif",
         "file:///C:\\Bilder\\Stra%C3%9Fe.gif"},
        {"C:\\\xE4\xB8\xAD\xE6\x96\x87\\b.gif", "file:///C:\\%E4%B8%AD%E6%96%87\\b.gif"},
        {"C:\\a#b\\c d.gif", "file:///C:\\a%23b\\c d.gif"},
        {"back.gif", "file:///back.gif"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(BackgroundUrl(path), url) << path;

    PageOptions options;
    options.sBackPicture = "C:\\pics\\back.gif";
    EXPECT_NE(RenderPage("C:\\pics\\", options, {})
                  .find("<BODY BACKGROUND=\"file:///C:\\pics\\back.gif\" >"),
              std::string::npos);
}

// Either attribute alone keeps a file out. The name with a leading dot is left out too, although
// no attribute is set on it, while a read-only file is listed like any other.
TEST(WindowsPaths, HiddenAndSystemFilesAreLeftOut) {
    TempDir dir;
    for (const char* name : {"plain.gif", "hidden.gif", "system.gif", "readonly.gif", ".dot.gif"}) {
        dir.Write(name);
    }
    ASSERT_TRUE(SetFileAttributesW((dir.path() / "hidden.gif").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW((dir.path() / "system.gif").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW((dir.path() / "readonly.gif").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ListNames(dir.path(), "*.gif"), (Names{"plain.gif", "readonly.gif"}));
    // DeleteFile refuses a read-only file, so the attribute is cleared before the folder's
    // clean-up.
    SetFileAttributesW((dir.path() / "readonly.gif").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsPaths, ReadOnlyPageIsAnErrorAndStaysAsItWas) {
    TempDir dir;
    dir.Write("a.gif");
    const fs::path page = dir.Write("raravoz.htm", "earlier page");
    ASSERT_TRUE(SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_READONLY));

    PageOptions options;
    ImageListing listing;
    try {
        MakePage(TextFromPath(dir.path()), options, listing);
        // ADD_FAILURE records the failure and goes on, so the attribute is still cleared below.
        ADD_FAILURE() << "a read-only page was replaced";
    } catch (const PageError& e) {
        EXPECT_NE(std::string(e.what()).find(TextFromPath(page)), std::string::npos) << e.what();
    }
    SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(page), "earlier page");
    // The failed run must not leave a temporary file beside the page.
    EXPECT_EQ(FilesIn(dir.path()), (Names{"a.gif", "raravoz.htm"}));
}

TEST(WindowsPaths, CaseInsensitiveFileSystem) {
    TempDir dir;
    dir.Write("Img2.gif", "first");
    dir.Write("img2.gif", "second");  // the same file
    dir.Write("B.GIF");
    EXPECT_EQ(ReadFile(dir.path() / "IMG2.GIF"), "second");
    // Writing to "img2.gif" opened the existing entry, which keeps the case it was created with,
    // so "Img2.gif" is listed. "B.GIF" shows that patterns ignore case as well.
    EXPECT_EQ(ListNames(dir.path(), "*.gif"), (Names{"B.GIF", "Img2.gif"}));

    // An earlier page spelt in capitals is the page: it is replaced, not listed beside it.
    dir.Write("RARAVOZ.HTM", "earlier page");
    PageOptions options;
    // With "*.htm" among the patterns the earlier page counts as a picture: Img2.gif, B.GIF and
    // RARAVOZ.HTM make the three expected below.
    options.sFilePattern = "*.gif;*.htm";
    ImageListing listing;
    const PageResult result = MakePage(TextFromPath(dir.path()), options, listing);
    EXPECT_EQ(result.pictures, 3u);  // the earlier page is listed once, as it stood
    const Names files = FilesIn(dir.path());
    // A page written beside the earlier one would make four. Only the number is compared, so
    // either case of the page's name will do.
    EXPECT_EQ(files.size(), 3u);
    EXPECT_NE(ReadFile(dir.path() / "raravoz.htm").find("Imagelist for"), std::string::npos);
}

TEST(WindowsPaths, NonAsciiFoldersNamesAndPatterns) {
    TempDir dir;
    const std::string zoe = "Zo\xC3\xAB";                    // Zoë
    const std::string chinese = "\xE5\x9B\xBE\xE7\x89\x87";  // 图片
    const std::string strasse =
        "Stra\xC3\x9F"
        "e.gif";                                                  // Straße.gif
    const std::string japanese = "\xE5\x86\x99\xE7\x9C\x9F.jpg";  // 写真.jpg
    for (const std::string& name : {zoe, chinese}) {
        SCOPED_TRACE(name);
        // PathFromText is needed for UTF-8 text: a path built straight from a narrow string is
        // read in the system's code page on Windows.
        const fs::path folder = dir.path() / PathFromText(name);
        fs::create_directory(folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the folder is listed.
        std::ofstream(folder / PathFromText(strasse)) << "x";
        std::ofstream(folder / PathFromText(japanese)) << "x";
        std::ofstream(folder / L"plain.gif") << "x";

        // The order ignores case: "plain.gif" comes before "Straße.gif", though by bytes the
        // capital S would come first.
        EXPECT_EQ(ListNames(folder, "*.gif;*.jpg"), (Names{"plain.gif", strasse, japanese}));
        EXPECT_EQ(ListNames(folder, "Stra\xC3\x9F*"), (Names{strasse}));
        EXPECT_EQ(ListNames(folder, "??.jpg"), (Names{japanese}));  // "?" is one character

        PageOptions options;
        options.sFilePattern = "*.gif;*.jpg";
        options.sBackPicture = TextFromPath(folder / PathFromText(strasse));
        ImageListing listing;
        const PageResult result = MakePage(TextFromPath(folder), options, listing);
        EXPECT_EQ(result.pictures, 3u);
        EXPECT_TRUE(fs::equivalent(result.page, folder / L"raravoz.htm"));
        const std::string page = ReadFile(result.page);
        EXPECT_NE(page.find("<A HREF=\"Stra%C3%9Fe.gif\">"), std::string::npos);
        EXPECT_NE(page.find("<A HREF=\"%E5%86%99%E7%9C%9F.jpg\">"), std::string::npos);
        // This is the end of the background picture's address: the folder's name is encoded, but
        // the backslashes around it stay.
        EXPECT_NE(page.find("\\" + EncodeLinkTarget(name) + "\\Stra%C3%9Fe.gif\""),
                  std::string::npos);
        EXPECT_NE(page.find("Imagelist for " + EncodeText(TextFromPath(folder)) + " </TITLE>"),
                  std::string::npos);
        // The whole page is ASCII, the title included. The cast matters because a signed char
        // holds bytes from 0x80 up as negative numbers, which would all pass the comparison.
        EXPECT_TRUE(std::all_of(page.begin(), page.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    }
}

TEST(WindowsPaths, MissingFolderErrorNamesItInUtf8) {
    TempDir dir;
    // This folder is not created. The message must contain the same UTF-8 bytes that were passed
    // in.
    const std::string folder = TextFromPath(dir.path()) + "\\fehlt-\xC3\xA4\xE4\xB8\xAD";
    PageOptions options;
    ImageListing listing;
    try {
        MakePage(folder, options, listing);
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const PageError& e) {
        EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
    }
}

// A failure of any call that reads the folder fails the run with the folder's name and the
// reason, and keeps the earlier page; a listing that ends early never passes for the folder.
TEST(WindowsPaths, ListingFailuresNameTheFolderAndKeepTheEarlierPage) {
    RestoreSystemCalls restore;
    TempDir dir;
    for (int i = 0; i < 1500; ++i) dir.Write(std::string(100, 'p') + std::to_string(i) + ".gif");
    const fs::path page = dir.Write("raravoz.htm", "earlier page");
    using S = SystemCalls;
    // A lambda without captures converts to the plain function pointer inject. It cannot read the
    // error field, so each case gives its error twice, and the two must agree.
    struct Case {
        const char* call;
        void (*inject)();
        DWORD error;
    };
    const Case cases[] = {
        {"full path", [] { FailNthCall<&S::getFullPathName>(1, ERROR_FILENAME_EXCED_RANGE); },
         ERROR_FILENAME_EXCED_RANGE},
        {"folder status", [] { FailNthCall<&S::getFileAttributes>(1, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"first entries", [] { FailNthCall<&S::findFirstFileEx>(1, ERROR_ACCESS_DENIED); },
         ERROR_ACCESS_DENIED},
        {"later entries", [] { FailNthCall<&S::findNextFile>(1, ERROR_NETNAME_DELETED); },
         ERROR_NETNAME_DELETED},
    };
    PageOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        c.inject();
        // A new listing for each case, so that no names from an earlier one can hide a failure.
        ImageListing listing;
        try {
            MakePage(dir.text(), options, listing);
            ADD_FAILURE() << "the run succeeded";
        } catch (const PageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot list the folder " + dir.text() + ": " + WindowsReason(c.error));
        }
        // The real calls come back here, so that one case's fault does not reach the next.
        Sys() = RealSystemCalls();
        EXPECT_EQ(ReadFile(page), "earlier page");
    }

    // The names come with their attributes: the only status calls are the folder's and the
    // page's, however many files there are.
    int statuses = 0;
    AfterEachCall<&S::getFileAttributes>([&](DWORD, LPCWSTR) { ++statuses; });
    ImageListing listing;
    EXPECT_EQ(MakePage(dir.text(), options, listing).pictures, 1500u);
    // A status call for each file would bring this to more than 1500.
    EXPECT_EQ(statuses, 2);
}

// NTFS allows names that UTF-16 cannot convert (an unpaired surrogate); such a name keeps its
// cell, its WTF-8 bytes percent-encoded, and the rest of the folder is listed. Wine cannot make
// such a name, so the listing is handed one in place of "lone.gif".
TEST(WindowsPaths, NameWithAnUnpairedSurrogateGetsItsCell) {
    RestoreSystemCalls restore;
    TempDir dir;
    for (const char* name : {"a.gif", "lone.gif", "z.gif"}) dir.Write(name);
    // Changes the entry in the caller's buffer after the real call has filled it, so the file on
    // disk is still "lone.gif". It takes an LPVOID because findFirstFileEx passes its buffer as
    // one.
    const auto rename = [](LPVOID entry) {
        auto* data = static_cast<WIN32_FIND_DATAW*>(entry);
        if (std::wstring(data->cFileName) == L"lone.gif") {
            std::wcscpy(data->cFileName, L"lone\xD800.gif");
        }
    };
    using S = SystemCalls;
    // The first entry comes from findFirstFileEx and the later ones from findNextFile, so both are
    // hooked, whichever of them delivers "lone.gif".
    AfterEachCall<&S::findFirstFileEx>([&](HANDLE, LPCWSTR, FINDEX_INFO_LEVELS, LPVOID data,
                                           FINDEX_SEARCH_OPS, LPVOID, DWORD) { rename(data); });
    AfterEachCall<&S::findNextFile>([&](BOOL, HANDLE, LPWIN32_FIND_DATAW data) { rename(data); });
    PageOptions options;
    options.bShowFilenames = kTrue;
    ImageListing listing;
    EXPECT_EQ(MakePage(dir.text(), options, listing).pictures, 3u);
    // The unpaired D800 becomes the three bytes ED A0 80, by the same bit pattern as any other
    // character of that size.
    EXPECT_EQ(listing.Names(), (Names{"a.gif", "lone\xED\xA0\x80.gif", "z.gif"}));
    const std::string page = ReadFile(dir.path() / L"raravoz.htm");
    EXPECT_NE(page.find("<A HREF=\"lone%ED%A0%80.gif\"><IMG SRC=\"lone%ED%A0%80.gif\""),
              std::string::npos)
        << page;
}

TEST(WindowsPaths, Wtf8KeepsEveryUtf16Name) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"plain.gif", "plain.gif"},
        {L"Zo\u00EB", "Zo\xC3\xAB"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0xD800)), "\xED\xA0\x80"},          // a lone high surrogate
        {std::wstring(1, wchar_t(0xDFFF)) + L"x", "\xED\xBF\xBFx"},  // a lone low one
    };
    for (const auto& [wide, text] : cases) {
        EXPECT_EQ(Wtf8FromWide(wide), text);
        std::wstring back;
        EXPECT_TRUE(WideFromWtf8(text, back));
        EXPECT_EQ(back, wide);
    }
    std::wstring ignored;
    // Neither UTF-8 nor a surrogate's three bytes; a pair written as two surrogates is refused,
    // so no two texts name one file.
    for (const char* bad :
         {"\xFF", "a\xC3", "\xC0\xAF", "\xF4\x90\x80\x80", "\xED\xA0\x80\xED\xB0\x80"}) {
        EXPECT_FALSE(WideFromWtf8(bad, ignored)) << bad;
    }
}

// Text to show is never refused: each byte that is neither UTF-8 nor WTF-8 becomes U+FFFD, as
// the page shows it; names keep their surrogates.
TEST(WindowsPaths, ShownTextReplacesOnlyWhatIsNotText) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"Zo\xC3\xAB \xE5\x9B\xBE", L"Zo\u00EB \u56FE"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"a\xFF", L"a\uFFFD"},
        {"cut\xE2\x82", L"cut\uFFFD\uFFFD"},
        {"lone\xED\xA0\x80", L"lone" + std::wstring(1, wchar_t(0xD800))},
    };
    for (const auto& [text, wide] : cases) EXPECT_EQ(ShownWide(text), wide) << text;
}

// The "\\?\" form of each full path that Windows gives.
TEST(WindowsPaths, ExtendedPathOfEveryForm) {
    // A separator at the end is dropped, even from a drive's root. A share's two leading
    // backslashes give way to "\\?\UNC\", a path already in the extended form keeps its prefix,
    // and "\\.\" turns into "\\?\".
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\pics", L"\\\\?\\C:\\pics"},
        {L"C:\\pics\\", L"\\\\?\\C:\\pics"},
        {L"C:\\", L"\\\\?\\C:"},
        {L"\\\\server\\share\\pics", L"\\\\?\\UNC\\server\\share\\pics"},
        {L"\\\\?\\C:\\pics", L"\\\\?\\C:\\pics"},
        {L"\\\\?\\UNC\\server\\share\\", L"\\\\?\\UNC\\server\\share"},
        {L"\\\\.\\C:\\pics", L"\\\\?\\C:\\pics"},
    };
    for (const auto& [full, extended] : cases) {
        EXPECT_EQ(ExtendedPath(full), extended) << Wtf8FromWide(full);
    }
}

}  // namespace
}  // namespace raravoz
