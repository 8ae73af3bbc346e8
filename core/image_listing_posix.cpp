// The folder reader on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/image_listing_platform.h"
#include "core/page_error.h"
#include "core/system_calls.h"

namespace raravoz::listing_detail {

// Reads the folder with readdir: std::filesystem builds and parses a whole path for every
// entry, which doubles the time on a folder of 100,000 files. The entry's type comes with
// the name; only links and entries of unknown type need a stat.
void ReadFolder(const FolderHandle& folder, const PatternSet& patterns, std::string_view page,
                NaturalSorter& sorter, std::vector<std::string>& temporaries,
                std::vector<std::string>* subfolders) {
    // A descriptor of its own, so its reading position is this listing's alone.
    const int fd = Sys().openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) FailToList(folder, ErrnoReason(errno), ErrnoCode(errno));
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
    while (true) {
        errno = 0;
        const dirent* entry = Sys().readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) FailToList(folder, ErrnoReason(errno), ErrnoCode(errno));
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

}  // namespace raravoz::listing_detail
