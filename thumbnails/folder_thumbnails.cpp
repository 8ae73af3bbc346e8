// The thumbnail folder kept in step with the pictures: a small record of what was made from
// what, the checks against it, a fixed pool of workers, atomic writes and tidying.
#include "thumbnails/folder_thumbnails.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/image_listing.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/vips_api.h"

namespace raravoz::thumbnails {

namespace {

namespace fs = std::filesystem;

// The record of the thumbnails made, in the thumbnail folder; hidden, and never named like a
// thumbnail, so tidying never takes it for one.
constexpr const char* kRecordName = ".raravoz-thumbs";
constexpr const char* kRecordHead = "raravoz-thumbs 1";
constexpr const char* kTemporaryPrefix = ".raravoz-thumb-";
constexpr const char* kTemporarySuffix = ".tmp";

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
    if (::fstatat(folder, name.c_str(), &st, 0) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    state = StateOf(st);
    return true;
}

// A folder opened for looking up names in it; -1 when it cannot be opened.
class OpenFolder {
  public:
    explicit OpenFolder(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// One thumbnail made: for which box size, of which picture state, and the file it became.
struct Record {
    int size = 0;
    bool png = false;
    int width = 0;
    int height = 0;
    FileState picture;
    std::int64_t thumbnail = 0;  // the thumbnail file's inode: a replaced file has another
};

std::string ThumbnailName(const std::string& picture, bool png) {
    return picture + (png ? ".png" : ".jpg");
}

// The record file: a head line, then one line for each thumbnail:
// "j|p SIZE WIDTH HEIGHT PMTIME PLENGTH TINODE NAMELENGTH NAME". The name is counted in
// bytes, so it may hold any byte. A record that does not read whole is ignored whole.
std::unordered_map<std::string, Record> ReadRecords(const fs::path& file) {
    std::unordered_map<std::string, Record> records;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return records;
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
        text.append(buffer, got);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    const std::string head = std::string(kRecordHead) + "\n";
    if (failed || text.compare(0, head.size(), head) != 0) return records;

    std::size_t at = head.size();
    const auto number = [&](std::int64_t& value) {
        const char* start = text.c_str() + at;
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(start, &end, 10);
        if (end == start || errno != 0 || *end != ' ') return false;
        at += static_cast<std::size_t>(end - start) + 1;
        return true;
    };
    while (at < text.size()) {
        Record r;
        std::int64_t size = 0, width = 0, height = 0, nameLength = 0;
        if (text.size() - at < 2 || (text[at] != 'j' && text[at] != 'p') || text[at + 1] != ' ') {
            return {};
        }
        r.png = text[at] == 'p';
        at += 2;
        if (!number(size) || !number(width) || !number(height) || !number(r.picture.mtime) ||
            !number(r.picture.length) || !number(r.thumbnail) || !number(nameLength) ||
            nameLength <= 0 || static_cast<std::uint64_t>(nameLength) >= text.size() - at ||
            text[at + static_cast<std::size_t>(nameLength)] != '\n' || size < 16 || size > 65535 ||
            width <= 0 || width > size || height <= 0 || height > size) {
            return {};
        }
        r.size = static_cast<int>(size);
        r.width = static_cast<int>(width);
        r.height = static_cast<int>(height);
        records[text.substr(at, static_cast<std::size_t>(nameLength))] = r;
        at += static_cast<std::size_t>(nameLength) + 1;
    }
    return records;
}

std::string RecordText(const std::vector<std::string>& names, const std::vector<Record>& records,
                       const std::vector<char>& present) {
    std::string text = std::string(kRecordHead) + "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!present[i]) continue;
        const Record& r = records[i];
        text += r.png ? "p " : "j ";
        for (const std::int64_t value :
             {std::int64_t{r.size}, std::int64_t{r.width}, std::int64_t{r.height}, r.picture.mtime,
              r.picture.length, r.thumbnail, static_cast<std::int64_t>(names[i].size())}) {
            text += std::to_string(value);
            text += ' ';
        }
        text += names[i];
        text += '\n';
    }
    return text;
}

// Writes bytes to a new hidden temporary file in folder and renames it to name; the file is
// complete under its name or not there at all, and on the disk before the record names it.
// Gives the written file's inode.
std::int64_t WriteAtomically(const fs::path& folder, const std::string& name,
                             const std::string& bytes, bool sync) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    int fd = -1;
    fs::path temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        temporary = folder / (std::string(kTemporaryPrefix) + suffix + kTemporarySuffix);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) throw ThumbnailError(Reason(errno));
    }
    if (fd < 0) throw ThumbnailError(Reason(EEXIST));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw ThumbnailError(Reason(error));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) fail(wrote < 0 ? errno : EIO);
        done += static_cast<std::size_t>(wrote);
    }
    if (sync && ::fsync(fd) != 0) fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ThumbnailError(Reason(error));
    }
    if (::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ThumbnailError(Reason(error));
    }
    return static_cast<std::int64_t>(st.st_ino);
}

// Runs work(i) for every i below count on up to jobs threads, the calling thread among them;
// threads that cannot be started leave their share to the others. Between pieces of work the
// calling thread calls tick, if given.
void ForEach(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
             const std::function<void(std::size_t done)>& tick = {}) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            work(i);
            if (done.fetch_add(1) + 1 == count) {
                std::lock_guard<std::mutex> lock(mutex);
                finished.notify_all();
            }
        }
    };
    const auto wanted = static_cast<std::size_t>(jobs == 0 ? 1 : jobs);
    std::vector<std::thread> threads;
    const std::size_t helpers = std::min(wanted, count) - (tick ? 0 : 1);
    for (std::size_t t = 0; t < helpers && count > 0; ++t) {
        try {
            threads.emplace_back([&] {
                run();
                EndThumbnailThread();
            });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (!tick || threads.empty()) {
        run();
    } else {
        std::unique_lock<std::mutex> lock(mutex);
        while (done.load() < count) {
            tick(done.load());
            finished.wait_for(lock, std::chrono::milliseconds(100));
        }
        lock.unlock();
        tick(done.load());
    }
    for (std::thread& thread : threads) thread.join();
}

// The same for cheap work (file status), without libvips: threads only pay off in big folders.
void ForEachQuick(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t kPerThread = 512;
    const std::size_t threads = std::min<std::size_t>(jobs, (count + kPerThread - 1) / kPerThread);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t start; (start = next.fetch_add(kPerThread)) < count;) {
            for (std::size_t i = start; i < std::min(count, start + kPerThread); ++i) work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& helper : helpers) helper.join();
}

// The names in the thumbnail folder (anything not a folder) and their inodes: one read of the
// folder instead of a status call for each thumbnail.
std::vector<std::pair<std::string, std::int64_t>> FolderNames(const fs::path& folder, int& error) {
    std::vector<std::pair<std::string, std::int64_t>> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = errno;
        return names;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR) continue;
        names.emplace_back(entry->d_name, static_cast<std::int64_t>(entry->d_ino));
    }
    error = errno;
    ::closedir(dir);
    return names;
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

FolderThumbnails UpdateThumbnails(const fs::path& folder, const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options) {
    FolderThumbnails result;
    const std::size_t count = names.size();
    result.pictures.resize(count);
    const unsigned jobs =
        options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    const fs::path thumbs = folder / kThumbnailFolder;
    const auto folderProblem = [&](const std::string& what, int error) {
        result.problems.push_back(what + " " + QuotedName(thumbs.string()) + ": " + Reason(error));
    };

    int listError = 0;
    const auto existing = FolderNames(thumbs, listError);
    const bool haveFolder = listError == 0;
    if (!haveFolder && listError != ENOENT) {
        folderProblem("Cannot read the thumbnail folder", listError);
    }
    const std::unordered_map<std::string, std::int64_t> present(existing.begin(), existing.end());
    const auto records =
        haveFolder ? ReadRecords(thumbs / kRecordName) : std::unordered_map<std::string, Record>{};

    // Which thumbnails are current: the picture as it was when its thumbnail was made, and the
    // thumbnail as it was written.
    std::vector<FileState> pictureStates(count);
    // One byte for each picture (not vector<bool>): workers set their own entries at once.
    std::vector<char> pictureRead(count), current(count);
    std::vector<Record> made(count);
    const OpenFolder pictureFolder(folder);
    ForEachQuick(count, jobs, [&](std::size_t i) {
        pictureRead[i] = StatFile(pictureFolder.fd(), names[i], pictureStates[i]);
        const auto found = records.find(names[i]);
        if (!pictureRead[i] || found == records.end()) return;
        const Record& r = found->second;
        const std::string file = ThumbnailName(names[i], r.png);
        const auto thumbnail = present.find(file);
        if (r.size == options.size && r.picture == pictureStates[i] && thumbnail != present.end() &&
            thumbnail->second == r.thumbnail) {
            current[i] = true;
            made[i] = r;
        }
    });

    std::vector<std::size_t> todo;
    for (std::size_t i = 0; i < count; ++i) {
        if (!current[i]) todo.push_back(i);
    }
    bool folderReady = haveFolder;
    if (!todo.empty() && !haveFolder && listError == ENOENT) {
        std::error_code ec;
        fs::create_directory(thumbs, ec);
        if (ec) {
            folderProblem("Cannot make the thumbnail folder", ec.value());
        } else {
            folderReady = true;
        }
    }

    std::atomic<std::size_t> madeCount{0};
    // Without a thumbnail folder or libvips nothing is made; that is one problem of the folder,
    // not one for each picture.
    bool engineReady = false;
    if (!todo.empty() && folderReady) {
        try {
            Vips();
            engineReady = true;
        } catch (const ThumbnailError& e) {
            result.problems.push_back(std::string("Cannot make thumbnails: ") + e.what());
        }
    }
    if (engineReady) {
        const auto work = [&](std::size_t k) {
            const std::size_t i = todo[k];
            PictureThumbnail& picture = result.pictures[i];
            try {
                // The picture's state is taken before it is read: a change while it is read
                // shows as a change on the next run.
                if (!pictureRead[i] && !StatFile(pictureFolder.fd(), names[i], pictureStates[i])) {
                    throw ThumbnailError(Reason(errno));
                }
                const int fd = ::openat(pictureFolder.fd(), names[i].c_str(),
                                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) throw ThumbnailError(Reason(errno));
                struct stat st {};
                const bool stated = ::fstat(fd, &st) == 0;
                if (!stated || !S_ISREG(st.st_mode)) {
                    const int error = stated ? EISDIR : errno;
                    ::close(fd);
                    throw ThumbnailError(Reason(error));
                }
                Thumbnail thumbnail;
                try {
                    thumbnail = MakeThumbnail(fd, options.size);
                } catch (...) {
                    ::close(fd);
                    throw;
                }
                ::close(fd);
                Record& r = made[i];
                r.size = options.size;
                r.png = thumbnail.png;
                r.width = thumbnail.width;
                r.height = thumbnail.height;
                r.picture = pictureStates[i];
                r.thumbnail = WriteAtomically(thumbs, ThumbnailName(names[i], thumbnail.png),
                                              thumbnail.bytes, true);
                current[i] = true;
                madeCount.fetch_add(1);
            } catch (const ThumbnailError& e) {
                picture.error = e.what();
            } catch (const std::exception& e) {
                picture.error = e.what();
            }
        };
        std::function<void(std::size_t)> tick;
        if (options.progress) {
            tick = [&](std::size_t done) { options.progress(done, todo.size()); };
        }
        ForEach(todo.size(), jobs, work, tick);
    }
    result.made = madeCount.load();

    for (std::size_t i = 0; i < count; ++i) {
        if (!current[i]) continue;
        PictureThumbnail& picture = result.pictures[i];
        picture.file = ThumbnailName(names[i], made[i].png);
        picture.width = made[i].width;
        picture.height = made[i].height;
    }
    result.kept = count - result.made -
                  static_cast<std::size_t>(std::count(current.begin(), current.end(), 0));

    // Tidying: temporaries of killed runs, and thumbnails that no listed picture has now. Only
    // files named after a picture that the patterns take, plus ".jpg" or ".png", are ours.
    if (haveFolder) {
        std::unordered_set<std::string> wanted;
        for (std::size_t i = 0; i < count; ++i) {
            if (current[i]) wanted.insert(result.pictures[i].file);
        }
        const PatternSet patterns(SplitPatternList(options.patterns));
        for (const auto& [name, inode] : existing) {
            bool ours = false;
            if (name.rfind(kTemporaryPrefix, 0) == 0 && EndsWith(name, kTemporarySuffix)) {
                ours = true;
            } else if ((EndsWith(name, ".jpg") || EndsWith(name, ".png")) && !wanted.count(name)) {
                const std::string picture = name.substr(0, name.size() - 4);
                ours = !picture.empty() && picture[0] != '.' && patterns.Matches(picture);
                if (ours) ++result.removed;
            }
            if (ours && ::unlink((thumbs / name).c_str()) != 0 && errno != ENOENT) {
                folderProblem("Cannot remove " + QuotedName(name) + " from", errno);
            }
        }
    }

    // The record is rewritten only when it changed.
    if (folderReady) {
        // Without new thumbnails the current ones all come from the record, so the record is
        // the same when it holds no others.
        const auto currentCount =
            static_cast<std::size_t>(std::count(current.begin(), current.end(), 1));
        if (result.made != 0 || currentCount != records.size()) {
            try {
                WriteAtomically(thumbs, kRecordName, RecordText(names, made, current), true);
            } catch (const ThumbnailError& e) {
                result.problems.push_back("Cannot write the thumbnail record " +
                                          QuotedName((thumbs / kRecordName).string()) + ": " +
                                          e.what());
            }
        }
    }
    return result;
}

}  // namespace raravoz::thumbnails
