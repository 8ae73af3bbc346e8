// The folder reader on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/image_listing_platform.h"
#include "core/page_error.h"
#include "core/system_calls.h"

namespace raravoz::listing_detail {

namespace {

// What the listing makes of one entry of the folder open as fd, of the type the folder gave
// with its name: only links and entries of unknown type need a stat.
struct EntryTaker {
    int fd;
    const PatternSet& patterns;
    std::string_view page;
    NaturalSorter& sorter;
    std::vector<std::string>& temporaries;
    std::vector<std::string>* subfolders;

    void Take(const char* entryName, unsigned char type) const {
        const std::string_view name = entryName;
        if (name.front() == '.' && name.ends_with(kTemporaryEnd) &&
            (type == DT_REG || type == DT_UNKNOWN)) {
            temporaries.emplace_back(name);
        }
        if (name.front() == '.') return;  // hidden, "." and ".."
        if (subfolders != nullptr) {
            // The entry's own type, a link not followed: a link to a folder is no subfolder.
            if (type == DT_UNKNOWN) {
                struct stat status;
                if (Sys().fstatat(fd, entryName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    type = S_ISDIR(status.st_mode)   ? DT_DIR
                           : S_ISREG(status.st_mode) ? DT_REG
                           : S_ISLNK(status.st_mode) ? DT_LNK
                                                     : DT_UNKNOWN;
                }
            }
            if (type == DT_DIR) {
                subfolders->emplace_back(name);
                return;
            }
        }
        if (!patterns.Matches(name) || name == page) return;  // the page itself
        bool regular = type == DT_REG;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat status;
            regular = Sys().fstatat(fd, entryName, &status, 0) == 0 && S_ISREG(status.st_mode);
        }
        if (regular) sorter.Add(std::string(name));
    }
};

}  // namespace

// Reads the folder's entries as they come, with their types: std::filesystem builds and parses
// a whole path for every entry, which doubles the time on a folder of 100,000 files.
void ReadFolder(const FolderHandle& folder, const PatternSet& patterns, std::string_view page,
                NaturalSorter& sorter, std::vector<std::string>& temporaries,
                std::vector<std::string>* subfolders) {
    // A descriptor of its own, so its reading position is this listing's alone.
    const int fd = Sys().openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) FailToList(folder, ErrnoReason(errno), ErrnoCode(errno));
#ifdef __linux__
    // The entries read straight into a buffer of the listing's: a DIR stream would cost a
    // status check, two calls for its flags and an allocation of its own a folder.
    struct Closer {
        int fd;
        ~Closer() { Sys().close(fd); }
    } closer{fd};
    const EntryTaker taker{fd, patterns, page, sorter, temporaries, subfolders};
    alignas(struct dirent64) char buffer[32 * 1024];
    while (true) {
        const ssize_t got = Sys().readEntries(fd, buffer, sizeof buffer);
        if (got < 0) FailToList(folder, ErrnoReason(errno), ErrnoCode(errno));
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            taker.Take(entry->d_name, entry->d_type);
        }
    }
#else
    DIR* dir = Sys().fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        Sys().close(fd);
        FailToList(folder, ErrnoReason(error), ErrnoCode(error));
    }
    struct Closer {
        DIR* dir;
        ~Closer() { Sys().closedir(dir); }
    } closer{dir};
    const EntryTaker taker{dirfd(dir), patterns, page, sorter, temporaries, subfolders};
    while (true) {
        errno = 0;
        const dirent* entry = Sys().readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) FailToList(folder, ErrnoReason(errno), ErrnoCode(errno));
            break;
        }
        taker.Take(entry->d_name, entry->d_type);
    }
#endif
}

}  // namespace raravoz::listing_detail
