// The folder reader on Windows.
#include "core/image_listing_platform.h"
#include "core/page_error.h"
#include "core/system_calls.h"
#include "core/text_conversion.h"

namespace raravoz::listing_detail {

namespace {

bool SameAsciiLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAsciiLetter(x) == LowerAsciiLetter(y);
           });
}

}  // namespace

// Reads the folder in one FindFirstFileExW pass: each entry's attributes come with its name, so
// hidden and system files and folders are left out without a call per file; only links are
// followed to see what they name. Names are WTF-8, so one that UTF-16 cannot convert (an
// unpaired surrogate) is listed as well.
void ReadFolder(const FolderHandle& folder, const PatternSet& patterns, std::string_view page,
                NaturalSorter& sorter, std::vector<std::string>& temporaries,
                std::vector<std::string>* subfolders) {
    WIN32_FIND_DATAW data;
    const HANDLE find =
        Sys().findFirstFileEx(folder.Join(L"*").c_str(), FindExInfoBasic, &data,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return;  // a root folder with nothing in it
        FailToList(folder, WindowsReason(error), WindowsCode(error), error);
    }
    struct Closer {
        HANDLE find;
        ~Closer() { Sys().findClose(find); }
    } closer{find};
    constexpr DWORD kLeftOut =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if (data.cFileName[0] == L'.') {
            // A hidden temporary file of the writer's, for the tidying after the page is written.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                std::string name = Wtf8FromWide(data.cFileName);
                if (name.ends_with(kTemporaryEnd)) temporaries.push_back(std::move(name));
            }
            continue;
        }
        if (subfolders != nullptr && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes &
             (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
            subfolders->push_back(Wtf8FromWide(data.cFileName));
            continue;
        }
        if ((data.dwFileAttributes & kLeftOut) != 0) continue;
        std::string name = Wtf8FromWide(data.cFileName);
        if (!patterns.Matches(name) || (!page.empty() && SameAsciiLetters(name, page))) continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // A link counts when it leads to a file; a dangling one or one to a folder does not.
            const DWORD target = Sys().getFileAttributes(folder.Join(data.cFileName).c_str());
            if (target == INVALID_FILE_ATTRIBUTES || (target & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                continue;
            }
        }
        sorter.Add(std::move(name));
    } while (Sys().findNextFile(find, &data));
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) {
        FailToList(folder, WindowsReason(error), WindowsCode(error), error);
    }
}

}  // namespace raravoz::listing_detail
