// The thumbnail folder kept in step with the pictures: a small record of what was made from
// what, the checks against it, the work spread over the core's pool, the folder's lock and
// tidying.
#include "thumbnails/folder_thumbnails.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/atomic_file.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"
#include "core/worker_pool.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/vips_api.h"

namespace raravoz::thumbnails {

namespace {

// The record of the thumbnails made, in the thumbnail folder; hidden, and never named like a
// thumbnail, so tidying never takes it for one.
constexpr const char* kRecordName = ".raravoz-thumbs";
constexpr std::string_view kRecordHead = "raravoz-thumbs 2\n";
constexpr std::string_view kFirstRecordHead = "raravoz-thumbs 1\n";  // lines without the file
// Temporary files of the thumbnails' writer of earlier versions.
constexpr std::string_view kOldTemporaryPrefix = ".raravoz-thumb-";
// The longest file name the usual file systems take, in bytes.
constexpr std::size_t kMaxName = 255;
// The longest line of the record: a letter, eight numbers and two names.
constexpr std::size_t kMaxRecordLine = 2 + 8 * 21 + 2 * kMaxName + 1;

std::string Reason(int error) {
    return ErrnoReason(error != 0 ? error : EIO);
}

// What a file looked like: enough to see that it changed.
struct FileState {
    std::int64_t mtime = 0;  // nanoseconds
    std::int64_t length = -1;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const struct stat& st) {
    return FileState{static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_size)};
}

// The state of a regular file (links followed) named in an open folder; a lookup of one name
// is much cheaper than one of a whole path, which counts in folders of many pictures.
bool StatFile(int folder, const std::string& name, FileState& state) {
    struct stat st {};
    if (Sys().fstatat(folder, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    state = StateOf(st);
    return true;
}

// A listed picture opened for reading: relative to its folder, without blocking (a FIFO put in
// its place never hangs the run), a regular file on the open descriptor. A symbolic link is
// followed only when it and its target have the same owner, so a link planted by someone who
// may write the folder never reads another's file.
class PictureFile {
  public:
    PictureFile(int folder, const std::string& name) {
        const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
        fd_ = Sys().openat(folder, name.c_str(), flags | O_NOFOLLOW, 0);
        if (fd_ < 0 && errno == ELOOP) {
            struct stat link {};
            if (Sys().fstatat(folder, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
                throw ThumbnailError(Reason(errno));
            }
            if (!S_ISLNK(link.st_mode)) throw ThumbnailError(Reason(ELOOP));
            fd_ = Sys().openat(folder, name.c_str(), flags, 0);
            if (fd_ < 0) throw ThumbnailError(Reason(errno));
            Status();
            // The link must still be the one whose owner was taken.
            struct stat again {};
            if (Sys().fstatat(folder, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(again.st_mode) || again.st_ino != link.st_ino ||
                again.st_dev != link.st_dev || again.st_uid != link.st_uid) {
                throw ThumbnailError("it changed while it was opened");
            }
            if (status_.st_uid != link.st_uid) {
                throw ThumbnailError("it is a link to a file of another owner");
            }
        } else if (fd_ < 0) {
            throw ThumbnailError(Reason(errno));
        } else {
            Status();
        }
        if (!S_ISREG(status_.st_mode)) throw ThumbnailError("it is not a regular file");
    }
    ~PictureFile() {
        if (fd_ >= 0) Sys().close(fd_);
    }
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    int Descriptor() const { return fd_; }
    const struct stat& Status() const { return status_; }

  private:
    void Status() {
        if (Sys().fstat(fd_, &status_) != 0) throw ThumbnailError(Reason(errno));
    }

    int fd_ = -1;
    struct stat status_ {};
};

// One thumbnail made: for which box size, of which picture state, and the file it became.
struct Record {
    int size = 0;
    bool png = false;
    int width = 0;
    int height = 0;
    FileState picture;
    std::int64_t thumbnail = 0;  // the thumbnail file's inode: a replaced file has another
    std::string file;            // the thumbnail file's name
};

// The name of a picture's thumbnail without its extension: the picture's name, or, when the
// thumbnail's name would be too long for the file system, the picture name's first bytes and
// a hash of the whole name.
std::string ThumbnailStem(const std::string& picture) {
    if (picture.size() + 4 <= kMaxName) return picture;
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : picture) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    std::size_t cut = kMaxName - 4 - 17;
    while (cut > 0 && (static_cast<unsigned char>(picture[cut]) & 0xC0) == 0x80) --cut;
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    return picture.substr(0, cut) + suffix;
}

std::string ThumbnailName(const std::string& stem, bool png) {
    return stem + (png ? ".png" : ".jpg");
}

// The record's bytes: a regular file of at most limit bytes, opened without following a link
// and without blocking. False for anything else: the record is then damaged.
bool ReadRecordFile(int folder, std::size_t limit, std::string& text) {
    const int fd =
        Sys().openat(folder, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = Sys().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= limit;
    if (ok) {
        // One byte more than its length shows a record that grows meanwhile.
        text.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = Sys().read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ok = ok && got <= static_cast<std::size_t>(st.st_size);
        text.resize(got);
    }
    Sys().close(fd);
    return ok;
}

// The record file: a head line, then one line for each thumbnail: "j|p SIZE WIDTH HEIGHT
// PMTIME PLENGTH TINODE NAMELENGTH FILELENGTH NAME FILE", FILE (of FILELENGTH bytes) empty when
// it is NAME plus ".jpg" or ".png". Names are counted in bytes, so they may hold any byte. A
// record that does not read whole is damaged, and ignored whole.
std::unordered_map<std::string, Record> ParseRecord(const std::string& text, bool& damaged) {
    std::unordered_map<std::string, Record> records;
    damaged = true;
    const bool first = text.starts_with(kFirstRecordHead);
    if (!first && !text.starts_with(kRecordHead)) return records;
    std::size_t at = kRecordHead.size();
    const auto number = [&](std::int64_t& value) {
        const char* start = text.c_str() + at;
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(start, &end, 10);
        if (end == start || errno != 0 || *end != ' ' || value < 0) return false;
        at += static_cast<std::size_t>(end - start) + 1;
        return true;
    };
    while (at < text.size()) {
        Record r;
        std::int64_t size = 0, width = 0, height = 0, nameLength = 0, fileLength = 0;
        if (text.size() - at < 2 || (text[at] != 'j' && text[at] != 'p') || text[at + 1] != ' ') {
            return {};
        }
        r.png = text[at] == 'p';
        at += 2;
        if (!number(size) || !number(width) || !number(height) || !number(r.picture.mtime) ||
            !number(r.picture.length) || !number(r.thumbnail) || !number(nameLength) ||
            (!first && !number(fileLength)) || nameLength <= 0 ||
            static_cast<std::uint64_t>(nameLength) > kMaxName ||
            static_cast<std::uint64_t>(fileLength) > kMaxName ||
            static_cast<std::uint64_t>(nameLength + fileLength) >= text.size() - at ||
            text[at + static_cast<std::size_t>(nameLength + fileLength)] != '\n' || size < 16 ||
            size > 65535 || width <= 0 || width > size || height <= 0 || height > size) {
            return {};
        }
        r.size = static_cast<int>(size);
        r.width = static_cast<int>(width);
        r.height = static_cast<int>(height);
        std::string name = text.substr(at, static_cast<std::size_t>(nameLength));
        at += static_cast<std::size_t>(nameLength);
        r.file = fileLength != 0 ? text.substr(at, static_cast<std::size_t>(fileLength))
                                 : ThumbnailName(name, r.png);
        at += static_cast<std::size_t>(fileLength) + 1;
        records[std::move(name)] = std::move(r);
    }
    damaged = false;
    return records;
}

std::string RecordText(const std::vector<std::string>& names, const std::vector<Record>& records,
                       const std::vector<char>& present) {
    std::string text(kRecordHead);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!present[i]) continue;
        const Record& r = records[i];
        const bool plain = r.file == ThumbnailName(names[i], r.png);
        text += r.png ? "p " : "j ";
        for (const std::int64_t value :
             {std::int64_t{r.size}, std::int64_t{r.width}, std::int64_t{r.height}, r.picture.mtime,
              r.picture.length, r.thumbnail, static_cast<std::int64_t>(names[i].size()),
              static_cast<std::int64_t>(plain ? 0 : r.file.size())}) {
            text += std::to_string(value);
            text += ' ';
        }
        text += names[i];
        if (!plain) text += r.file;
        text += '\n';
    }
    return text;
}

// The names in the thumbnail folder (anything not a folder) and their inodes: one read of the
// folder instead of a status call for each thumbnail.
std::vector<std::pair<std::string, std::int64_t>> FolderNames(int folder, int& error) {
    std::vector<std::pair<std::string, std::int64_t>> names;
    const int fd = Sys().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error = errno;
        Sys().close(fd);
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR) {
            names.emplace_back(entry->d_name, static_cast<std::int64_t>(entry->d_ino));
        }
        errno = 0;
    }
    error = errno;
    ::closedir(dir);
    return names;
}

// Takes the folder's lock, waiting while another run holds it; waiting is called once when
// that has lasted a second. False with errno set when the lock cannot be taken at all.
bool LockFolder(int folder, const std::function<void()>& waiting) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = 1ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms)) {
        if (Sys().flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (!told && waiting && std::chrono::steady_clock::now() - start >= 1s) {
            waiting();
            told = true;
        }
        std::this_thread::sleep_for(pause);
    }
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A temporary file of the atomic writer (".NAME.0123456789ab.tmp") or of earlier versions.
bool IsTemporaryName(std::string_view name) {
    if (name.starts_with(kOldTemporaryPrefix) && EndsWith(name, ".tmp")) return true;
    constexpr std::size_t kTail = 1 + 12 + 4;  // ".0123456789ab.tmp"
    if (name.size() < 2 + kTail || name[0] != '.' || !EndsWith(name, ".tmp")) return false;
    const std::string_view tail = name.substr(name.size() - kTail);
    return tail[0] == '.' &&
           tail.substr(1, 12).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether a failure to write a thumbnail is the whole folder's: every other would fail alike.
bool IsFolderFailure(const std::string& reason, int folder) {
    for (const int error : {EROFS, ENOSPC, EDQUOT}) {
        if (reason == ErrnoReason(error)) return true;
    }
    return (reason == ErrnoReason(EACCES) || reason == ErrnoReason(EPERM)) &&
           Sys().faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

}  // namespace

FolderThumbnails UpdateThumbnails(const FolderHandle& folder, const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options) {
    FolderThumbnails result;
    const std::size_t count = names.size();
    result.pictures.resize(count);
    std::unique_ptr<WorkerPool> ownPool;
    if (options.pool == nullptr) ownPool = std::make_unique<WorkerPool>(options.jobs);
    WorkerPool& pool = options.pool != nullptr ? *options.pool : *ownPool;
    const std::string shown = QuotedName(TextFromPath(folder.Path() / kThumbnailFolder));
    const auto folderProblem = [&](const std::string& what, const std::string& reason) {
        result.problems.push_back(what + " " + shown + ": " + reason);
    };

    // The thumbnail folder, opened once and never through a link; made when pictures need it.
    std::unique_ptr<FolderHandle> thumbs = FolderHandle::OpenSubfolder(folder, kThumbnailFolder);
    int openError = thumbs ? 0 : errno;
    bool madeFolder = false;
    if (!thumbs && openError == ENOENT) {
        if (count == 0) return result;
        if (Sys().mkdirat(folder.Descriptor(), kThumbnailFolder, 0777) != 0 && errno != EEXIST) {
            folderProblem("Cannot make the thumbnail folder", Reason(errno));
            return result;
        }
        madeFolder = true;
        thumbs = FolderHandle::OpenSubfolder(folder, kThumbnailFolder);
        openError = thumbs ? 0 : errno;
    }
    if (!thumbs) {
        struct stat st {};
        if ((openError == ELOOP || openError == ENOTDIR) &&
            Sys().fstatat(folder.Descriptor(), kThumbnailFolder, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            folderProblem("Cannot use the thumbnail folder", "it is a symbolic link");
        } else {
            folderProblem("Cannot read the thumbnail folder", Reason(openError));
        }
        return result;
    }
    const int thumbsFd = thumbs->Descriptor();
    // One run at a time: its tidying would take another's files for stale ones.
    if (!LockFolder(thumbsFd, options.waiting)) {
        folderProblem("Cannot lock the thumbnail folder", Reason(errno));
        return result;
    }

    int listError = 0;
    const auto existing =
        madeFolder ? decltype(FolderNames(0, listError)){} : FolderNames(thumbsFd, listError);
    if (listError != 0) {
        folderProblem("Cannot read the thumbnail folder", Reason(listError));
        return result;
    }
    const std::unordered_map<std::string, std::int64_t> present(existing.begin(), existing.end());
    bool damaged = false;
    std::unordered_map<std::string, Record> records;
    if (!madeFolder && present.count(kRecordName) != 0) {
        std::string text;
        damaged = !ReadRecordFile(thumbsFd, kRecordHead.size() + count * kMaxRecordLine, text);
        if (!damaged) records = ParseRecord(text, damaged);
    }

    // Which thumbnails are current: the picture as it was when its thumbnail was made, and the
    // thumbnail as it was written.
    std::vector<FileState> pictureStates(count);
    // One byte for each picture (not vector<bool>): workers set their own entries at once.
    std::vector<char> current(count);
    std::vector<Record> made(count);
    if (!records.empty()) {
        // Cheap work (file status): threads pay off only in big folders.
        const auto check = [&](std::size_t i) {
            const auto found = records.find(names[i]);
            if (found == records.end()) return;
            const Record& r = found->second;
            const auto thumbnail = present.find(r.file);
            if (r.size == options.size && thumbnail != present.end() &&
                thumbnail->second == r.thumbnail &&
                StatFile(folder.Descriptor(), names[i], pictureStates[i]) &&
                r.picture == pictureStates[i]) {
                current[i] = true;
                made[i] = r;
            }
        };
        WorkShape quick;
        quick.batch = 512;
        pool.ForEach(count, check, quick);
    }

    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < count; ++i) {
        if (!current[i]) todo.push_back(i);
    }
    // The thumbnail names' stems: a shortened one that is another picture's is not used.
    std::vector<std::string> stems(count);
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].size() + 4 <= kMaxName) continue;
        if (taken.empty()) taken.insert(names.begin(), names.end());
        stems[i] = ThumbnailStem(names[i]);
        if (!taken.insert(stems[i]).second) stems[i].clear();
    }

    // The folder must be writable before anything is decoded: one problem for the folder then.
    bool writable = true;
    std::string folderFailure;
    const auto checkWritable = [&] {
        if (writable && Sys().faccessat(thumbsFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
            folderFailure = Reason(errno);
            writable = false;
        }
        return writable;
    };

    std::atomic<std::size_t> madeCount{0};
    // Without a writable thumbnail folder or libvips nothing is made; that is one problem of
    // the folder, not one for each picture.
    bool engineReady = false;
    if (!todo.empty() && checkWritable()) {
        try {
            Vips();
            engineReady = true;
        } catch (const ThumbnailError& e) {
            result.problems.push_back(std::string("Cannot make thumbnails: ") + e.what());
        }
    }
    if (engineReady) {
        std::mutex failureMutex;
        std::atomic<bool> folderFailed{false};
        const auto work = [&](std::size_t k) {
            const std::size_t i = todo[k];
            PictureThumbnail& picture = result.pictures[i];
            if (folderFailed.load()) return;  // the folder's problem says why
            try {
                const std::string& stem = names[i].size() + 4 <= kMaxName ? names[i] : stems[i];
                if (stem.empty()) throw ThumbnailError("its shortened name is another picture's");
                Thumbnail thumbnail;
                {
                    // The state is taken on the open file before it is read: a change while
                    // it is read shows as a change on the next run.
                    const PictureFile file(folder.Descriptor(), names[i]);
                    pictureStates[i] = StateOf(file.Status());
                    thumbnail = MakeThumbnail(file.Descriptor(), options.size);
                }
                Record& r = made[i];
                r.size = options.size;
                r.png = thumbnail.png;
                r.width = thumbnail.width;
                r.height = thumbnail.height;
                r.picture = pictureStates[i];
                r.file = ThumbnailName(stem, thumbnail.png);
                try {
                    r.thumbnail = static_cast<std::int64_t>(
                        WriteFileAtomically(
                            *thumbs, PathFromText(r.file),
                            [&](const ContentWriter& write) { write(thumbnail.bytes); },
                            "the thumbnail")
                            .inode);
                } catch (const PageError& e) {
                    const std::string reason = e.Reason();
                    if (IsFolderFailure(reason, thumbsFd)) {
                        std::lock_guard<std::mutex> lock(failureMutex);
                        if (!folderFailed.exchange(true)) folderFailure = reason;
                        return;
                    }
                    throw ThumbnailError(reason);
                }
                current[i] = true;
                madeCount.fetch_add(1);
            } catch (const ThumbnailError& e) {
                picture.error = e.what();
            } catch (const std::exception& e) {
                picture.error = FailureReason(e);
            }
        };
        WorkShape shape;
        shape.threadEnd = EndThumbnailThread;
        if (options.progress) {
            shape.tick = [&](std::size_t done) { options.progress(done, todo.size()); };
        }
        pool.ForEach(todo.size(), work, shape);
        if (folderFailed.load()) writable = false;
    }
    if (!folderFailure.empty()) {
        folderProblem("Cannot write into the thumbnail folder", folderFailure);
    }
    result.made = madeCount.load();

    for (std::size_t i = 0; i < count; ++i) {
        if (!current[i]) continue;
        PictureThumbnail& picture = result.pictures[i];
        picture.file = made[i].file;
        picture.width = made[i].width;
        picture.height = made[i].height;
    }
    result.kept = count - result.made -
                  static_cast<std::size_t>(std::count(current.begin(), current.end(), 0));
    if (!writable) return result;

    // Tidying: temporaries of killed runs (no live run writes here: this one holds the lock),
    // and thumbnails that no listed picture has now. Only files named after a picture that the
    // patterns take, plus ".jpg" or ".png", or recorded as such a picture's, are ours.
    std::unordered_set<std::string> wanted;
    for (std::size_t i = 0; i < count; ++i) {
        if (current[i]) wanted.insert(result.pictures[i].file);
    }
    const PatternSet patterns(SplitPatternList(options.patterns));
    std::unordered_set<std::string> recorded;
    for (const auto& [picture, r] : records) {
        if (!wanted.count(r.file) && r.file != ThumbnailName(picture, r.png) &&
            patterns.Matches(picture)) {
            recorded.insert(r.file);
        }
    }
    for (const auto& [name, inode] : existing) {
        bool ours = false;
        if (IsTemporaryName(name)) {
            ours = true;
        } else if (!wanted.count(name) && (recorded.count(name) != 0 || EndsWith(name, ".jpg") ||
                                           EndsWith(name, ".png"))) {
            const std::string picture = name.substr(0, name.size() - 4);
            ours = recorded.count(name) != 0 ||
                   (!picture.empty() && picture[0] != '.' && patterns.Matches(picture));
        }
        if (!ours) continue;
        if (!checkWritable()) {
            folderProblem("Cannot write into the thumbnail folder", folderFailure);
            return result;
        }
        if (Sys().unlinkat(thumbsFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            folderProblem("Cannot remove " + QuotedName(name) + " from", Reason(errno));
        } else if (!IsTemporaryName(name)) {
            ++result.removed;
        }
    }

    // The record is rewritten only when it changed. Without new thumbnails the current ones all
    // come from the record, so the record is the same when it holds no others.
    const auto currentCount =
        static_cast<std::size_t>(std::count(current.begin(), current.end(), 1));
    if (result.made != 0 || currentCount != records.size() || damaged ||
        (madeFolder && count != 0)) {
        if (!checkWritable()) {
            folderProblem("Cannot write into the thumbnail folder", folderFailure);
            return result;
        }
        try {
            WriteFileAtomically(
                *thumbs, kRecordName,
                [&](const ContentWriter& write) { write(RecordText(names, made, current)); },
                "the thumbnail record");
        } catch (const PageError& e) {
            result.problems.push_back(e.what());
        }
    }
    return result;
}

}  // namespace raravoz::thumbnails
