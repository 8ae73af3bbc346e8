// A folder's update, step by step: open and lock the thumbnail folder, take the pictures'
// states, load the record, match it against the pictures and the folder's entries, make what
// is missing (folder_update_make.cpp), tidy, save the record. Here: the run order and the
// finding steps.
#include "thumbnails/folder_thumbnails.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/worker_pool.h"
#include "thumbnails/folder_entries.h"
#include "thumbnails/folder_update.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_record.h"
#include "thumbnails/thumbnail_size.h"

namespace raravoz::thumbnails {

namespace folder_update {

namespace {

// Thread starts cost tens of microseconds, and status calls in one folder gain little from
// more threads: helpers only pay off in folders of thousands of pictures.
constexpr std::size_t kStatesPerThread = 1024;

}  // namespace

FolderUpdate::FolderUpdate(const FolderHandle& folder, const std::vector<std::string>& names,
                           const FolderThumbnailOptions& options)
    : folder_(folder),
      names_(names),
      options_(options),
      count_(names.size()),
      shown_(QuotedName(TextFromPath(folder.Path() / kThumbnailFolder))) {
    result_.pictures.resize(count_);
}

FolderThumbnails FolderUpdate::Run() {
    Update();
    SizeFromHeaders();
    ReadDetails();  // those of a folder whose update stopped before
    return std::move(result_);
}

void FolderUpdate::Update() {
    if (!OpenAndLock()) return;
    StartPictureStates();
    if (!LoadRecord()) return;
    FinishPictureStates();
    ChooseStems();
    if (!Match()) return;
    MakeMissing();
    ReadDetails();
    if (!writable_) return;
    // A cancelled run leaves every file but its record alone: the thumbnails it made are
    // whole and recorded, and a later run makes the rest and tidies.
    result_.cancelled = Cancelled();
    if (!Tidy()) return;
    SaveRecord();
}

// The size a picture's header gives, fitted into the box: the cell of a picture without a
// thumbnail shows the picture at that size, so that no picture breaks the page.
void FolderUpdate::SetHeaderSize(PictureThumbnail& picture, std::uint64_t width,
                                 std::uint64_t height) const {
    const ThumbnailSize fit = FitThumbnail(width, height, options_.size, false);
    picture.width = fit.width;
    picture.height = fit.height;
}
// Those sizes of the pictures that were not tried, when the thumbnail folder or the engine
// failed: their headers alone are read.
void FolderUpdate::SizeFromHeaders() {
    if (Cancelled()) return;
    std::vector<std::size_t> unsized;
    for (std::size_t i = 0; i < count_; ++i) {
        const PictureThumbnail& picture = result_.pictures[i];
        if (picture.file.empty() && !picture.own && picture.width == 0 && picture.error.empty()) {
            unsized.push_back(i);
        }
    }
    if (unsized.empty()) return;
    Pool().ForEach(unsized.size(), [&](std::size_t k) {
        PictureThumbnail& picture = result_.pictures[unsized[k]];
        try {
            const PictureFile file(folder_, names_[unsized[k]]);
            const std::uint64_t length = RegularFileLength(file.Descriptor());
            const PictureHeader header =
                ReadPictureHeader(file.Descriptor(), length, options_.size);
            std::uint64_t width = header.width, height = header.height;
            Upright(width, height, header.orientation);
            SetHeaderSize(picture, width, height);
        } catch (const ThumbnailError& e) {
            if (e.width != 0) SetHeaderSize(picture, e.width, e.height);
        } catch (const std::exception&) {
            // No header: the cell takes the box.
        }
    });
}

// The caller's pool, or one of this call's own, made only when there is work to share: a
// pool of one thread for each core asks the system for the count of cores (it reads a file).
WorkerPool& FolderUpdate::Pool() {
    if (options_.pool != nullptr) return *options_.pool;
    if (!ownPool_) ownPool_ = std::make_unique<WorkerPool>(options_.jobs);
    return *ownPool_;
}
bool FolderUpdate::Cancelled() const {
    return options_.cancel != nullptr && options_.cancel->load();
}
void FolderUpdate::FolderProblem(const std::string& what, const std::string& reason) {
    result_.problems.push_back(what + " " + shown_ + ": " + reason);
}

bool FolderUpdate::ReadFolderEntries() {
    std::string reason;
    if (ReadEntries(*thumbs_, count_, existing_, reason)) return true;
    FolderProblem("Cannot read the thumbnail folder", reason);
    return false;
}

// The thumbnail folder, opened once and never through a link, made when pictures need it,
// and locked: one run at a time, as its tidying would take another's files for stale ones.
bool FolderUpdate::OpenAndLock() {
    OpenedFolder opened = OpenThumbnailFolder(folder_, count_ != 0);
    if (!opened.folder) {
        if (!opened.what.empty()) FolderProblem(opened.what, opened.reason);
        return false;
    }
    thumbs_ = std::move(opened.folder);
    madeFolder_ = opened.made;
    std::string reason;
    if (!lock_.Take(*thumbs_, options_.waiting, options_.cancel, result_.cancelled, reason)) {
        if (!result_.cancelled) FolderProblem("Cannot lock the thumbnail folder", reason);
        return false;
    }
    return true;
}

// The pictures' states: in a run with nothing to make, these status calls are most of its
// time. In a large folder helper threads take them while the thumbnail folder and the
// record are read. A new thumbnail folder has no record, and nothing to compare.
void FolderUpdate::StatePicture(std::size_t i) {
    if (statesWanted_.load(std::memory_order_relaxed)) {
        stated_[i] = StatFile(folder_, names_[i], pictureStates_[i]);
    }
}
void FolderUpdate::StartPictureStates() {
    pictureStates_.resize(count_);
    stated_.resize(count_);
    if (madeFolder_ || count_ < kStatesPerThread) return;
    stating_.emplace(Pool());
    stating_->Run([this] {
        WorkShape quick;
        quick.batch = kStatesPerThread / 2;
        Pool().ForEach(
            count_, [this](std::size_t i) { StatePicture(i); }, quick);
    });
}
void FolderUpdate::FinishPictureStates() {
    if (records_.empty()) statesWanted_.store(false);  // nothing to compare the states with
    if (stating_) {
        stating_->GetAll();
    } else if (!madeFolder_ && !records_.empty()) {
        for (std::size_t i = 0; i < count_; ++i) StatePicture(i);
    }
}

// The record, and the folder's entries unless the folder is marked as the record saw it.
bool FolderUpdate::LoadRecord() {
    if (madeFolder_) return true;
    folderKnown_ = TakeSnapshot(*thumbs_, snapshot_);
    RecordFile file = ReadRecordFile(*thumbs_, MaxRecordSize(count_));
    recordText_ = std::move(file.text);
    damaged_ = !file.read && !file.absent;
    if (file.read) records_ = ParseRecord(recordText_, count_, damaged_);
    seen_ =
        folderKnown_ && !damaged_ && !records_.empty() && SeenAsRecorded(snapshot_, file.modified);
    return seen_ || ReadFolderEntries();
}

// Which thumbnails are current: the picture as it was when its thumbnail was made, and the
// thumbnail as it was written. False when the folder's entries could not be read.
bool FolderUpdate::Match() {
    current_.assign(count_, 0);
    states_.assign(count_, nullptr);
    matched_ = records_.empty() ? 0 : MatchRecords(seen_);
    if (seen_ && (matched_ != count_ || matched_ != records_.size())) {
        // Something to make or to tidy: compared with the folder's entries after all.
        std::fill(current_.begin(), current_.end(), 0);
        std::fill(states_.begin(), states_.end(), nullptr);
        std::fill(result_.pictures.begin(), result_.pictures.end(), PictureThumbnail{});
        if (!ReadFolderEntries()) return false;
        matched_ = MatchRecords(false);
    }
    return true;
}
// Counts the current thumbnails; trusted: the folder holds the recorded files unchanged.
std::size_t FolderUpdate::MatchRecords(bool trusted) {
    std::size_t matched = 0;
    RecordIndex index(records_);
    std::string file;
    for (std::size_t i = 0; i < count_; ++i) {
        const RecordLine* line = index.Find(names_[i]);
        if (line == nullptr) continue;
        const ThumbnailState& r = line->record;
        if (r.size != options_.size || !r.currentVersion || !stated_[i] ||
            !(r.picture == pictureStates_[i])) {
            continue;
        }
        PictureThumbnail& picture = result_.pictures[i];
        if (r.own) {  // no file to check
            current_[i] = true;
            states_[i] = &r;
            picture.own = true;
            picture.width = r.width;
            picture.height = r.height;
            ++matched;
            continue;
        }
        // Named as this run would name it: a name given before another picture took it
        // is made again.
        const std::string& stem = Stem(i);
        if (stem.empty()) continue;
        file.assign(stem).append(r.png ? ".png" : ".jpg");
        if (file != (line->file.empty() ? ThumbnailName(names_[i], r.png) : line->file)) {
            continue;
        }
        if (!trusted) {
            FolderEntries::Entry* thumbnail = existing_.Find(file);
            if (thumbnail == nullptr || thumbnail->inode != r.thumbnail) continue;
            if (r.dense != 0) {
                FolderEntries::Entry* dense = existing_.Find(DenseName(file));
                if (dense == nullptr || dense->inode != r.dense) continue;
                dense->kept = true;
            }
            thumbnail->kept = true;
        }
        current_[i] = true;
        states_[i] = &r;
        picture.truncated = r.truncated;
        if (r.dense != 0) picture.file2x = DenseName(file);
        picture.file = file;
        picture.width = r.width;
        picture.height = r.height;
        ++matched;
    }
    return matched;
}

// The stems of the thumbnails' names: a picture's name, or its hashed stem when the name is
// too long or when its thumbnail would bear another picture's dense version's name ("x@2x"
// beside "x"). A hashed stem that another picture's name or dense version has is not used.
void FolderUpdate::ChooseStems() {
    const auto dense = [](std::string_view name) { return name.ends_with("@2x"); };
    const auto tooLong = [](const std::string& name) { return name.size() + kNameTail > kMaxName; };
    if (std::none_of(names_.begin(), names_.end(),
                     [&](const std::string& name) { return tooLong(name) || dense(name); })) {
        return;  // the usual folder: every stem is its picture's name
    }
    std::unordered_set<std::string_view> named(names_.begin(), names_.end());
    // The names thumbnails take: each stem, and each stem with "@2x".
    std::unordered_set<std::string> taken;
    for (const std::string& name : names_) {
        if (tooLong(name)) continue;
        taken.insert(name);
        taken.insert(name + "@2x");
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const std::string& name = names_[i];
        if (!tooLong(name) &&
            !(dense(name) && named.contains(std::string_view(name).substr(0, name.size() - 3)))) {
            continue;
        }
        std::string stem = HashedStem(name);
        if (taken.contains(stem) || !taken.insert(stem + "@2x").second) stem.clear();
        taken.insert(stem);
        stems_[i] = std::move(stem);
    }
}
// Picture i's stem; empty when its hashed stem is taken.
const std::string& FolderUpdate::Stem(std::size_t i) const {
    if (stems_.empty()) return names_[i];
    const auto found = stems_.find(i);
    return found != stems_.end() ? found->second : names_[i];
}

}  // namespace folder_update

namespace {

std::atomic<std::int64_t> lockWait{60'000};  // milliseconds

}  // namespace

std::chrono::milliseconds LockWait() {
    return std::chrono::milliseconds(lockWait.load());
}

void SetLockWait(std::chrono::milliseconds wait) {
    lockWait.store(wait.count());
}

FolderThumbnails UpdateThumbnails(const FolderHandle& folder, const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options) {
    return folder_update::FolderUpdate(folder, names, options).Run();
}

}  // namespace raravoz::thumbnails
