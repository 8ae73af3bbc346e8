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
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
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
constexpr std::string_view kRecordHead = "raravoz-thumbs 3\n";
// Records of earlier versions: without the dense version (2), and without the file (1). Their
// thumbnails are made again, once, with their dense versions.
constexpr std::string_view kSecondRecordHead = "raravoz-thumbs 2\n";
constexpr std::string_view kFirstRecordHead = "raravoz-thumbs 1\n";
// The longest file name the usual file systems take, in bytes.
constexpr std::size_t kMaxName = 255;
// The longest line of the record: a letter, nine numbers and two names.
constexpr std::size_t kMaxRecordLine = 2 + 9 * 21 + 2 * kMaxName + 1;
// What a thumbnail's name adds to its stem at most: "@2x.jpg".
constexpr std::size_t kNameTail = 7;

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
// is much cheaper than one of a whole path, which counts in folders of many pictures. A link
// followed here only tells whether its picture changed: the picture is read, if at all, by
// PictureFile, which checks the link's owner.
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
struct ThumbnailState {
    int size = 0;
    bool png = false;
    int width = 0;
    int height = 0;
    FileState picture;
    std::int64_t thumbnail = 0;  // the thumbnail file's inode: a replaced file has another
    std::int64_t dense = 0;      // the inode of its dense version (twice the size); 0: none
    bool denseKnown = true;      // false in a record of an earlier version
};
struct Record : ThumbnailState {
    std::string file;  // the thumbnail file's name
};

// The name of a picture's thumbnail without its extension: the picture's name, or, when the
// thumbnail's name would be too long for the file system, the picture name's first bytes and
// a hash of the whole name.
std::string ThumbnailStem(const std::string& picture) {
    if (picture.size() + kNameTail <= kMaxName) return picture;
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : picture) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
    std::size_t cut = kMaxName - kNameTail - 17;
    while (cut > 0 && (static_cast<unsigned char>(picture[cut]) & 0xC0) == 0x80) --cut;
    char suffix[18];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    return picture.substr(0, cut) + suffix;
}

std::string ThumbnailName(const std::string& stem, bool png) {
    return stem + (png ? ".png" : ".jpg");
}

// The name of a thumbnail's dense version: "@2x" before its extension.
std::string DenseName(std::string_view thumbnail) {
    std::string name(thumbnail.substr(0, thumbnail.size() - 4));
    return name.append("@2x").append(thumbnail.substr(thumbnail.size() - 4));
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The record's bytes and modification time: a regular file of at most limit bytes, opened
// without following a link and without blocking. False for anything else: the record is then
// damaged, unless absent is set (there is none, or a folder of its name, which is left alone).
bool ReadRecordFile(int folder, std::size_t limit, std::string& text, bool& absent,
                    std::int64_t& modified) {
    const int fd =
        Sys().openat(folder, kRecordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    absent = fd < 0 && errno == ENOENT;
    if (fd < 0) return false;
    struct stat st {};
    bool ok = Sys().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= limit;
    absent = !ok && S_ISDIR(st.st_mode);
    modified = Nanoseconds(st.st_mtim);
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

// A value of the record at at, one to 19 decimal digits and a space, which at is moved past.
// Read by hand: the record holds thousands of them, and std::from_chars took several times as
// long.
bool ReadNumber(const char*& at, const char* end, std::int64_t& value) {
    const char* const limit = at + std::min<std::ptrdiff_t>(end - at, 20);
    const char* stop = at;
    std::uint64_t digits = 0;
    for (; stop < limit; ++stop) {
        const unsigned digit = static_cast<unsigned char>(*stop) - 48u;
        if (digit >= 10) break;
        digits = digits * 10 + digit;
    }
    if (stop == at || stop - at > 19 || stop == end || *stop != ' ' ||
        digits > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    value = static_cast<std::int64_t>(digits);
    at = stop + 1;
    return true;
}

// One line of the record as read: the names point into the record's text.
struct RecordLine {
    std::string_view name;  // the picture's
    std::string_view file;  // the thumbnail file's; empty when it is the name plus ".jpg"/".png"
    ThumbnailState record;
};

// The record file: a head line, then one line for each thumbnail: "j|p SIZE WIDTH HEIGHT
// PMTIME PLENGTH TINODE DINODE NAMELENGTH FILELENGTH NAME FILE", DINODE the dense version's
// inode (0: none, its name is FILE's with "@2x" before the extension), FILE (of FILELENGTH
// bytes) empty when it is NAME plus ".jpg" or ".png". Names are counted in bytes, so they may hold
// any byte. A record that does not read whole is damaged, and ignored whole.
std::vector<RecordLine> ParseRecord(std::string_view text, std::size_t expected, bool& damaged) {
    std::vector<RecordLine> lines;
    lines.reserve(expected);
    damaged = true;
    const bool first = text.starts_with(kFirstRecordHead);
    const bool second = text.starts_with(kSecondRecordHead);
    if (!first && !second && !text.starts_with(kRecordHead)) return lines;
    const char* at = text.data() + kRecordHead.size();
    const char* const end = text.data() + text.size();
    while (at < end) {
        RecordLine line;
        ThumbnailState& r = line.record;
        std::int64_t size = 0, width = 0, height = 0, nameLength = 0, fileLength = 0;
        if (end - at < 2 || (at[0] != 'j' && at[0] != 'p') || at[1] != ' ') return {};
        r.png = at[0] == 'p';
        at += 2;
        if (!ReadNumber(at, end, size) || !ReadNumber(at, end, width) ||
            !ReadNumber(at, end, height) || !ReadNumber(at, end, r.picture.mtime) ||
            !ReadNumber(at, end, r.picture.length) || !ReadNumber(at, end, r.thumbnail) ||
            (!first && !second && !ReadNumber(at, end, r.dense)) ||
            !ReadNumber(at, end, nameLength) || (!first && !ReadNumber(at, end, fileLength)) ||
            nameLength <= 0 || static_cast<std::uint64_t>(nameLength) > kMaxName ||
            static_cast<std::uint64_t>(fileLength) > kMaxName ||
            nameLength + fileLength >= end - at || at[nameLength + fileLength] != '\n' ||
            size < 16 || size > 65535 || width <= 0 || width > size || height <= 0 ||
            height > size) {
            return {};
        }
        r.denseKnown = !first && !second;
        r.size = static_cast<int>(size);
        r.width = static_cast<int>(width);
        r.height = static_cast<int>(height);
        line.name = std::string_view(at, static_cast<std::size_t>(nameLength));
        at += nameLength;
        line.file = std::string_view(at, static_cast<std::size_t>(fileLength));
        at += fileLength + 1;
        lines.push_back(std::move(line));
    }
    damaged = false;
    return lines;
}

// The record's lines found by picture name. The record lists the pictures in the listing's
// order, so the next line is tried first; the lines are indexed only when that fails.
class RecordIndex {
  public:
    explicit RecordIndex(const std::vector<RecordLine>& lines) : lines_(lines) {}

    const RecordLine* Find(std::string_view name) {
        if (next_ < lines_.size() && lines_[next_].name == name) return &lines_[next_++];
        if (index_.empty() && !lines_.empty()) {
            index_.reserve(lines_.size());
            for (const RecordLine& line : lines_) index_[line.name] = &line;  // the last counts
        }
        const auto found = index_.find(name);
        return found != index_.end() ? found->second : nullptr;
    }

  private:
    const std::vector<RecordLine>& lines_;
    std::size_t next_ = 0;
    std::unordered_map<std::string_view, const RecordLine*> index_;
};

// The record of the current thumbnails; a thumbnail's file is that of its picture's result.
std::string RecordText(const std::vector<std::string>& names,
                       const std::vector<const ThumbnailState*>& states,
                       const std::vector<PictureThumbnail>& pictures,
                       const std::vector<char>& present) {
    std::string text(kRecordHead);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!present[i]) continue;
        const ThumbnailState& r = *states[i];
        const std::string& file = pictures[i].file;
        const bool plain = file == ThumbnailName(names[i], r.png);
        text += r.png ? "p " : "j ";
        for (const std::int64_t value :
             {std::int64_t{r.size}, std::int64_t{r.width}, std::int64_t{r.height}, r.picture.mtime,
              r.picture.length, r.thumbnail, r.dense, static_cast<std::int64_t>(names[i].size()),
              static_cast<std::int64_t>(plain ? 0 : file.size())}) {
            text += std::to_string(value);
            text += ' ';
        }
        text += names[i];
        if (!plain) text += file;
        text += '\n';
    }
    return text;
}

// The entries of the thumbnail folder (anything not a folder) with their inodes, from one
// reading of the folder instead of a status call for each thumbnail, found by name.
class FolderEntries {
  public:
    struct Entry {
        std::string_view name;
        std::size_t offset = 0;  // of the name in the buffer, and its length
        std::size_t length = 0;
        std::int64_t inode = 0;
        bool kept = false;      // a current thumbnail's
        bool recorded = false;  // a thumbnail the record names for a picture of the patterns
    };

    // Reads the folder, which likely holds about expected entries; false with error set when
    // it cannot be read.
    bool Read(int folder, std::size_t expected, int& error) {
        const int fd = Sys().openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return false;
        }
        DIR* dir = Sys().fdopendir(fd);
        if (dir == nullptr) {
            error = errno;
            Sys().close(fd);
            return false;
        }
        // The names go into one buffer, which is viewed once it is whole.
        entries_.reserve(expected + 2);
        errno = 0;
        while (const dirent* entry = Sys().readdir(dir)) {
            if (entry->d_type != DT_DIR) {
                const std::string_view name = entry->d_name;
                entries_.push_back(
                    Entry{{}, names_.size(), name.size(), static_cast<std::int64_t>(entry->d_ino)});
                names_.append(name);
            }
            errno = 0;
        }
        error = errno;
        Sys().closedir(dir);
        if (error != 0) return false;
        std::size_t slots = 16;
        while (slots < 2 * entries_.size()) slots *= 2;
        slots_.assign(slots, 0);
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            entries_[k].name =
                std::string_view(names_).substr(entries_[k].offset, entries_[k].length);
            std::size_t at = Slot(entries_[k].name);
            while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = k + 1;
        }
        return true;
    }

    Entry* Find(std::string_view name) {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = Slot(name); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
            Entry& entry = entries_[slots_[at] - 1];
            if (entry.name == name) return &entry;
        }
        return nullptr;
    }
    std::vector<Entry>& All() { return entries_; }

  private:
    std::size_t Slot(std::string_view name) const {
        return std::hash<std::string_view>{}(name) & (slots_.size() - 1);
    }

    std::string names_;
    std::vector<Entry> entries_;
    // An open-addressing index of the entries, at most half full: each slot holds an entry's
    // position plus one, or 0. A node-based map costs more than reading the folder.
    std::vector<std::size_t> slots_;
};

// Takes the folder's lock, waiting while another run holds it; waiting is called once when
// that has lasted a second. False with errno set when the lock cannot be taken at all.
bool LockFolder(int folder, const std::function<void()>& waiting, const std::atomic<bool>* cancel,
                bool& cancelled) {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    for (auto pause = 1ms;; pause = std::min<std::chrono::milliseconds>(pause * 2, 50ms)) {
        if (Sys().flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (cancel != nullptr && cancel->load()) {
            cancelled = true;
            return false;
        }
        if (!told && waiting && std::chrono::steady_clock::now() - start >= 1s) {
            waiting();
            told = true;
        }
        std::this_thread::sleep_for(pause);
    }
}

// A thumbnail folder whose entries are as a run saw them, with every recorded thumbnail there
// and current, is not read again: the record's modification time is set one nanosecond past
// the folder's change time, which every entry added, removed or renamed moves and which
// nobody can set back. No write of the record gives that time, since its rename comes after
// the write and changes the folder. The mark is set only when the folder did not change while
// the run read it and its last change is long enough ago that a later one cannot bear the same
// time (the clock behind file times moves in ticks of a few milliseconds), and on a file system
// that keeps nanoseconds (elsewhere the added nanosecond is lost, and the mark never holds).
constexpr std::int64_t kSettledFolder = 100'000'000;  // nanoseconds

bool SeenAsRecorded(const struct stat& folder, std::int64_t recordModified) {
    return recordModified == Nanoseconds(folder.st_ctim) + 1;
}

void MarkSeenAsRecorded(int folder, const struct stat& seen, std::int64_t seenBefore) {
    struct stat now {};
    const std::int64_t changed = Nanoseconds(seen.st_ctim);
    if (seen.st_ctim.tv_nsec < 1 || seen.st_ctim.tv_nsec > 999'999'998 ||
        changed + kSettledFolder > seenBefore || Sys().fstat(folder, &now) != 0 ||
        Nanoseconds(now.st_ctim) != changed) {
        return;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, seen.st_ctim};
    ++times[1].tv_nsec;
    Sys().utimensat(folder, kRecordName, times, AT_SYMLINK_NOFOLLOW);  // a mark only: may fail
}

// Whether a failure to write a thumbnail is the whole folder's: every other would fail alike.
bool IsFolderFailure(const std::error_code& code, int folder) {
    for (const int error : {EROFS, ENOSPC, EDQUOT}) {
        if (code == ErrnoCode(error)) return true;
    }
    return (code == ErrnoCode(EACCES) || code == ErrnoCode(EPERM)) &&
           Sys().faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0;
}

}  // namespace

FolderThumbnails UpdateThumbnails(const FolderHandle& folder, const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options) {
    FolderThumbnails result;
    const std::size_t count = names.size();
    result.pictures.resize(count);
    // The caller's pool, or one of this call's own, made only when there is work to share: a
    // pool of one thread for each core asks the system for the count of cores (it reads a file).
    std::unique_ptr<WorkerPool> ownPool;
    const auto pool = [&]() -> WorkerPool& {
        if (options.pool != nullptr) return *options.pool;
        if (!ownPool) ownPool = std::make_unique<WorkerPool>(options.jobs);
        return *ownPool;
    };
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
    if (!LockFolder(thumbsFd, options.waiting, options.cancel, result.cancelled)) {
        if (!result.cancelled) folderProblem("Cannot lock the thumbnail folder", Reason(errno));
        return result;
    }
    const auto cancelled = [&] { return options.cancel != nullptr && options.cancel->load(); };

    // The pictures' states: in a run with nothing to make, these status calls are most of its
    // time. In a large folder helper threads take them while the thumbnail folder and the
    // record are read. A new thumbnail folder has no record, and nothing to compare.
    std::vector<FileState> pictureStates(count);
    std::vector<char> stated(count);  // one byte each (not vector<bool>): set at once
    std::atomic<bool> statesWanted{true};
    const auto stat = [&](std::size_t i) {
        if (statesWanted.load(std::memory_order_relaxed)) {
            stated[i] = StatFile(folder.Descriptor(), names[i], pictureStates[i]);
        }
    };
    // Thread starts cost tens of microseconds, and status calls in one folder gain little from
    // more threads: helpers only pay off in folders of thousands of pictures.
    constexpr std::size_t kStatesPerThread = 1024;
    std::optional<WorkerPool::Tasks> stating;
    if (!madeFolder && count >= kStatesPerThread) {
        stating.emplace(pool());
        stating->Run([&] {
            WorkShape quick;
            quick.batch = kStatesPerThread / 2;
            pool().ForEach(count, stat, quick);
        });
    }

    // The folder's change time, and the clock just before it was read.
    struct timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const std::int64_t seenBefore = Nanoseconds(clock);
    struct stat folderStatus {};
    const bool folderKnown = !madeFolder && Sys().fstat(thumbsFd, &folderStatus) == 0;

    bool damaged = false;
    std::string recordText;
    std::vector<RecordLine> records;
    std::int64_t recordModified = 0;
    if (!madeFolder) {
        bool absent = false;
        damaged = !ReadRecordFile(thumbsFd, kRecordHead.size() + count * kMaxRecordLine, recordText,
                                  absent, recordModified);
        if (absent) damaged = false;
        if (!damaged && !absent) records = ParseRecord(recordText, count, damaged);
    }
    const bool seen =
        folderKnown && !damaged && !records.empty() && SeenAsRecorded(folderStatus, recordModified);
    FolderEntries existing;
    const auto readEntries = [&] {
        int listError = 0;
        if (existing.Read(thumbsFd, count, listError)) return true;
        folderProblem("Cannot read the thumbnail folder", Reason(listError));
        return false;
    };
    if (!madeFolder && !seen && !readEntries()) return result;
    if (records.empty()) statesWanted.store(false);  // nothing to compare the states with
    if (stating) {
        stating->GetAll();
    } else if (!madeFolder && !records.empty()) {
        for (std::size_t i = 0; i < count; ++i) stat(i);
    }

    // Which thumbnails are current: the picture as it was when its thumbnail was made, and the
    // thumbnail as it was written.
    std::vector<char> current(count);
    // The state of each current thumbnail: its record line's, or that of the one made now.
    std::vector<const ThumbnailState*> states(count);
    // Counts the current thumbnails; trusted: the folder holds the recorded files unchanged.
    const auto match = [&](bool trusted) {
        std::size_t matched = 0;
        RecordIndex index(records);
        std::string file;
        for (std::size_t i = 0; i < count; ++i) {
            const RecordLine* line = index.Find(names[i]);
            if (line == nullptr) continue;
            const ThumbnailState& r = line->record;
            if (r.size != options.size || !r.denseKnown || !stated[i] ||
                !(r.picture == pictureStates[i])) {
                continue;
            }
            if (line->file.empty()) {
                file.assign(names[i]).append(r.png ? ".png" : ".jpg");
            } else {
                file.assign(line->file);
            }
            if (!trusted) {
                FolderEntries::Entry* thumbnail = existing.Find(file);
                if (thumbnail == nullptr || thumbnail->inode != r.thumbnail) continue;
                if (r.dense != 0) {
                    FolderEntries::Entry* dense = existing.Find(DenseName(file));
                    if (dense == nullptr || dense->inode != r.dense) continue;
                    dense->kept = true;
                }
                thumbnail->kept = true;
            }
            current[i] = true;
            states[i] = &r;
            PictureThumbnail& picture = result.pictures[i];
            if (r.dense != 0) picture.file2x = DenseName(file);
            picture.file = file;
            picture.width = r.width;
            picture.height = r.height;
            ++matched;
        }
        return matched;
    };
    std::size_t matched = records.empty() ? 0 : match(seen);
    if (seen && (matched != count || matched != records.size())) {
        // Something to make or to tidy: compared with the folder's entries after all.
        std::fill(current.begin(), current.end(), 0);
        std::fill(states.begin(), states.end(), nullptr);
        std::fill(result.pictures.begin(), result.pictures.end(), PictureThumbnail{});
        if (!readEntries()) return result;
        matched = match(false);
    }

    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < count; ++i) {
        if (!current[i]) todo.push_back(i);
    }
    std::vector<Record> made(todo.empty() ? 0 : count);  // the thumbnails made now
    // The thumbnail names' stems: a shortened one that is another picture's is not used.
    std::vector<std::string> stems;  // sized only when there are such names
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        if (names[i].size() + kNameTail <= kMaxName) continue;
        if (taken.empty()) {
            taken.insert(names.begin(), names.end());
            stems.resize(count);
        }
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
        // Runs one step of writing a picture's files; false when it failed, with the reason
        // kept as the picture's, or as the folder's when every other would fail alike.
        const auto settle = [&](std::size_t i, const auto& step) {
            try {
                step();
                return true;
            } catch (const PageError& e) {
                const std::string reason = e.Reason();
                if (IsFolderFailure(e.Code(), thumbsFd)) {
                    std::lock_guard<std::mutex> lock(failureMutex);
                    if (!folderFailed.exchange(true)) folderFailure = reason;
                } else {
                    result.pictures[i].error = reason;
                }
            } catch (const std::exception& e) {
                result.pictures[i].error = FailureReason(e);
            }
            return false;
        };

        // A picture's files, written and waiting for their sync and rename.
        struct Written {
            std::size_t index = 0;
            std::optional<PreparedFile> dense;
            std::optional<PreparedFile> thumbnail;
        };
        using Batch = std::vector<Written>;
        // Each thread syncs the files it wrote a few pictures at a time: a sync waits on the
        // disk, and one of many files written together waits about as long as one alone.
        // Every file is synced before any is renamed, the dense version renamed first (the
        // page names it only with its thumbnail), and the folder synced once at the end for
        // all the renames. A batch holds two descriptors a picture, a few hundred at most.
        const std::size_t batchSize =
            std::clamp<std::size_t>(256 / (2 * std::max(1U, pool().Jobs())), 1, 8);
        const auto flush = [&](Batch& batch) {
            for (Written& w : batch) {
                if (!settle(w.index, [&] {
                        if (w.dense) w.dense->Sync();
                        w.thumbnail->Sync();
                    })) {
                    w.thumbnail.reset();  // its temporary files go
                    w.dense.reset();
                }
            }
            for (Written& w : batch) {
                if (!w.thumbnail) continue;
                settle(w.index, [&] {
                    Record& r = made[w.index];
                    if (w.dense) r.dense = static_cast<std::int64_t>(w.dense->Commit(false).inode);
                    r.thumbnail = static_cast<std::int64_t>(w.thumbnail->Commit(false).inode);
                    current[w.index] = true;
                    madeCount.fetch_add(1);
                });
            }
            batch.clear();
        };
        std::mutex batchesMutex;
        std::unordered_map<std::thread::id, Batch> batches;  // elements stay where they are
        const auto batchOfThisThread = [&]() -> Batch& {
            std::lock_guard<std::mutex> lock(batchesMutex);
            return batches[std::this_thread::get_id()];
        };

        const auto work = [&](std::size_t k) {
            const std::size_t i = todo[k];
            PictureThumbnail& picture = result.pictures[i];
            if (folderFailed.load()) return;  // the folder's problem says why
            if (cancelled()) return;          // checked between pictures
            try {
                const std::string& stem =
                    names[i].size() + kNameTail <= kMaxName ? names[i] : stems[i];
                if (stem.empty()) throw ThumbnailError("its shortened name is another picture's");
                ThumbnailPair pair;
                {
                    // The state is taken on the open file before it is read: a change while
                    // it is read shows as a change on the next run.
                    const PictureFile file(folder.Descriptor(), names[i]);
                    pictureStates[i] = StateOf(file.Status());
                    pair = MakeThumbnails(file.Descriptor(), options.size, options.dense);
                }
                const Thumbnail& thumbnail = pair.thumbnail;
                Record& r = made[i];
                r.size = options.size;
                r.png = thumbnail.png;
                r.width = thumbnail.width;
                r.height = thumbnail.height;
                r.picture = pictureStates[i];
                r.file = ThumbnailName(stem, thumbnail.png);
                r.dense = 0;
                Written w;
                w.index = i;
                if (!settle(i, [&] {
                        if (!pair.dense.bytes.empty()) {
                            w.dense.emplace(
                                *thumbs, PathFromText(DenseName(r.file)),
                                [&](const ContentWriter& write) { write(pair.dense.bytes); },
                                "the thumbnail");
                        }
                        w.thumbnail.emplace(
                            *thumbs, PathFromText(r.file),
                            [&](const ContentWriter& write) { write(thumbnail.bytes); },
                            "the thumbnail");
                    })) {
                    return;
                }
                Batch& batch = batchOfThisThread();
                batch.push_back(std::move(w));
                if (batch.size() >= batchSize) flush(batch);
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
        pool().ForEach(todo.size(), work, shape);
        // What the threads wrote last, synced on as many threads again.
        std::vector<Batch*> left;
        for (auto& [thread, batch] : batches) {
            if (!batch.empty()) left.push_back(&batch);
        }
        pool().ForEach(left.size(), [&](std::size_t k) { flush(*left[k]); });
        if (madeCount.load() != 0) Sys().fsync(thumbsFd);  // the renames made durable
        if (folderFailed.load()) writable = false;
    }
    if (!folderFailure.empty()) {
        folderProblem("Cannot write into the thumbnail folder", folderFailure);
    }
    result.made = madeCount.load();

    for (const std::size_t i : todo) {
        if (!current[i]) continue;
        PictureThumbnail& picture = result.pictures[i];
        picture.file = std::move(made[i].file);
        picture.width = made[i].width;
        picture.height = made[i].height;
        states[i] = &made[i];
        // They may have replaced entries of the same names.
        if (FolderEntries::Entry* entry = existing.Find(picture.file)) entry->kept = true;
        if (made[i].dense != 0) {
            picture.file2x = DenseName(picture.file);
            if (FolderEntries::Entry* entry = existing.Find(picture.file2x)) entry->kept = true;
        }
    }
    result.kept = count - result.made -
                  static_cast<std::size_t>(std::count(current.begin(), current.end(), 0));
    if (!writable) return result;
    // A cancelled run leaves every file but its record alone: the thumbnails it made are whole
    // and recorded, and a later run makes the rest and tidies.
    result.cancelled = cancelled();

    // Tidying: thumbnails that no listed picture has now, and temporaries of killed runs. Only
    // files named after a picture that the patterns take, plus ".jpg" or ".png", or recorded as
    // such a picture's, are ours.
    std::optional<PatternSet> patterns;
    const auto matches = [&](std::string_view picture) {
        if (!patterns) patterns.emplace(SplitPatternList(options.patterns));
        return patterns->Matches(picture);
    };
    for (const RecordLine& line : records) {
        if (line.file.empty() ||
            line.file == ThumbnailName(std::string(line.name), line.record.png)) {
            continue;
        }
        for (const std::string& file : {std::string(line.file), DenseName(line.file)}) {
            FolderEntries::Entry* entry = existing.Find(file);
            if (entry != nullptr && !entry->kept && matches(line.name)) entry->recorded = true;
        }
    }
    std::vector<std::string> temporaries;
    for (const FolderEntries::Entry& entry : existing.All()) {
        const std::string_view name = entry.name;
        if (entry.kept || result.cancelled) continue;
        if (name.starts_with('.') && name.ends_with(".tmp")) {
            // The atomic writer's to check: a live writer holds a lock on its own.
            temporaries.emplace_back(name);
            continue;
        }
        // A thumbnail is its picture's name and ".jpg" or ".png", its dense version the same
        // with "@2x" before the extension.
        const bool thumbnail = name.ends_with(".jpg") || name.ends_with(".png");
        const auto named = [&](std::size_t tail) {
            if (!thumbnail || name.size() <= tail) return false;
            const std::string_view picture = name.substr(0, name.size() - tail);
            return picture[0] != '.' && matches(picture);
        };
        const bool dense = name.size() > 7 && name.substr(name.size() - 7, 3) == "@2x";
        if (!entry.recorded && !named(4) && !(dense && named(7))) continue;
        if (!checkWritable()) {
            folderProblem("Cannot write into the thumbnail folder", folderFailure);
            return result;
        }
        const std::string file(name);
        if (Sys().unlinkat(thumbsFd, file.c_str(), 0) != 0 && errno != ENOENT) {
            folderProblem("Cannot remove " + QuotedName(file) + " from", Reason(errno));
        } else if (!dense || named(4)) {
            ++result.removed;  // a dense version goes with its thumbnail
        }
    }
    if (!temporaries.empty()) RemoveStaleTemporaries(*thumbs, temporaries);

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
                [&](const ContentWriter& write) {
                    write(RecordText(names, states, result.pictures, current));
                },
                "the thumbnail record");
        } catch (const PageError& e) {
            result.problems.push_back(e.what());
        }
    } else if (!seen && folderKnown && !damaged && matched == count && matched == records.size() &&
               result.removed == 0 && result.problems.empty() && !result.cancelled) {
        MarkSeenAsRecorded(thumbsFd, folderStatus, seenBefore);
    }
    return result;
}

}  // namespace raravoz::thumbnails
