// Reads a folder's picture files: pattern matching and the platform folder readers.
#include "core/image_listing.h"

#include <algorithm>
#include <system_error>

#include "core/natural_order.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"
#include "core/utf8.h"

#ifdef _WIN32
#include "core/windows_paths.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace raravoz {

namespace {

constexpr std::string_view kTemporaryEnd = ".tmp";

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::vector<std::string> SplitPatternList(std::string_view patterns) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= patterns.size()) {
        std::size_t end = patterns.find(';', start);
        if (end == std::string_view::npos) end = patterns.size();
        std::string_view piece = patterns.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // One character: a UTF-8 sequence, or one byte that begins none.
    const auto length = [](std::string_view text, std::size_t at) {
        return std::max<std::size_t>(1, Utf8SequenceLength(text.substr(at)));
    };
    // Greedy matching with one backtrack point: the last "*" seen. Linear for typical patterns.
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
            continue;
        }
        if (p < pattern.size()) {
            const std::size_t nl = length(name, n);
            if (pattern[p] == '?') {
                ++p;
                n += nl;
                continue;
            }
            const std::size_t pl = length(pattern, p);
            if (pl == nl && (pl == 1 ? LowerAscii(pattern[p]) == LowerAscii(name[n])
                                     : pattern.substr(p, pl) == name.substr(n, nl))) {
                p += pl;
                n += nl;
                continue;
            }
        }
        if (starP == std::string_view::npos) return false;
        p = starP + 1;
        starN += length(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

PatternSet::PatternSet(const std::vector<std::string>& patterns) {
    for (const std::string& pattern : patterns) {
        // A tail that begins with a UTF-8 continuation byte could match in the middle of a
        // name's character, so it goes to the general matcher.
        if (pattern.size() > 1 && pattern.front() == '*' &&
            pattern.find_first_of("*?", 1) == std::string::npos &&
            (static_cast<unsigned char>(pattern[1]) & 0xC0) != 0x80) {
            std::string tail = pattern.substr(1);
            for (char& c : tail) c = LowerAscii(c);
            suffixes_.push_back(std::move(tail));
        } else {
            general_.push_back(pattern);
        }
    }
}

bool PatternSet::Matches(std::string_view name) const {
    for (const std::string& tail : suffixes_) {
        if (tail.size() > name.size()) continue;
        const char* end = name.data() + (name.size() - tail.size());
        std::size_t i = 0;
        while (i < tail.size() && LowerAscii(end[i]) == tail[i]) ++i;
        if (i == tail.size()) return true;
    }
    return std::any_of(general_.begin(), general_.end(),
                       [&](const std::string& p) { return WildcardMatch(p, name); });
}

namespace {

[[noreturn]] void FailToList(const std::filesystem::path& folder, const std::string& reason) {
    throw PageError("Cannot list the folder " + ShownFolderPath(folder) + ": " + reason);
}

#ifdef _WIN32
bool SameAsciiLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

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
        FailToList(folder.Path(), WindowsReason(error));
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
        FailToList(folder.Path(), WindowsReason(error));
    }
}
#else
// Reads the folder with readdir: std::filesystem builds and parses a whole path for every
// entry, which doubles the time on a folder of 100,000 files. The entry's type comes with
// the name; only links and entries of unknown type need a stat.
void ReadFolder(const FolderHandle& folder, const PatternSet& patterns, std::string_view page,
                NaturalSorter& sorter, std::vector<std::string>& temporaries,
                std::vector<std::string>* subfolders) {
    // A descriptor of its own, so its reading position is this listing's alone.
    const int fd = Sys().openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) FailToList(folder.Path(), ErrnoReason(errno));
    DIR* dir = Sys().fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        Sys().close(fd);
        FailToList(folder.Path(), ErrnoReason(error));
    }
    struct Closer {
        DIR* dir;
        ~Closer() { Sys().closedir(dir); }
    } closer{dir};
    while (true) {
        errno = 0;
        const dirent* entry = Sys().readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) FailToList(folder.Path(), ErrnoReason(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name.front() == '.' && name.ends_with(kTemporaryEnd) &&
            (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)) {
            temporaries.emplace_back(name);
        }
        if (name.front() == '.') continue;  // hidden, "." and ".."
        unsigned char type = entry->d_type;
        if (subfolders != nullptr) {
            // The entry's own type, a link not followed: a link to a folder is no subfolder.
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (Sys().fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(status.st_mode)   ? DT_DIR
                           : S_ISREG(status.st_mode) ? DT_REG
                           : S_ISLNK(status.st_mode) ? DT_LNK
                                                     : DT_UNKNOWN;
                }
            }
            if (type == DT_DIR) {
                subfolders->emplace_back(name);
                continue;
            }
        }
        if (!patterns.Matches(name) || name == page) continue;  // the page itself
        bool regular = type == DT_REG;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat status;
            regular = Sys().fstatat(dirfd(dir), entry->d_name, &status, 0) == 0 &&
                      S_ISREG(status.st_mode);
        }
        if (regular) sorter.Add(std::string(name));
    }
}
#endif

}  // namespace

void ImageListing::Refresh() {
    Refresh(FolderHandle(folder_));
}

void ImageListing::Refresh(const FolderHandle& folder) {
    // An empty pattern list matches nothing, but a folder that cannot be read is still an error.
    NaturalSorter sorter(pool_);
    std::vector<std::string> temporaries;
    std::vector<std::string> subfolders;
    ReadFolder(folder, PatternSet(SplitPatternList(pattern_)), pageName_, sorter, temporaries,
               collectSubfolders_ ? &subfolders : nullptr);
    names_ = sorter.Finish();
    temporaries_ = std::move(temporaries);
    // Few, as a rule: sorted here, without the threads of a large sort.
    std::sort(subfolders.begin(), subfolders.end(), NaturalLess);
    subfolders_ = std::move(subfolders);
}

}  // namespace raravoz
