// A folder's update, step by step: open and lock the thumbnail folder, take the pictures'
// states, load the record, match it against the pictures and the folder's entries, make what
// is missing, tidy, save the record.
#include "thumbnails/folder_thumbnails.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/atomic_file.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"
#include "core/worker_pool.h"
#include "thumbnails/file_batches.h"
#include "thumbnails/folder_entries.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/picture_header.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/thumbnail_record.h"
#include "thumbnails/thumbnail_size.h"

namespace raravoz::thumbnails {

namespace {

// A thumbnail made in this run, and the file it became.
struct Record : ThumbnailState {
    std::string file;
};

// Thread starts cost tens of microseconds, and status calls in one folder gain little from
// more threads: helpers only pay off in folders of thousands of pictures.
constexpr std::size_t kStatesPerThread = 1024;

// Folders with at most this many thumbnails to make may leave them to the caller's commits;
// their files stay open until then, so larger folders commit their own in batches.
constexpr std::size_t kDeferredPictures = 16;
// Folders with more thumbnails to make than this show their progress as they go.
constexpr std::size_t kUnticked = 64;

class FolderUpdate {
  public:
    FolderUpdate(const FolderHandle& folder, const std::vector<std::string>& names,
                 const FolderThumbnailOptions& options)
        : folder_(folder),
          names_(names),
          options_(options),
          count_(names.size()),
          shown_(QuotedName(TextFromPath(folder.Path() / kThumbnailFolder))) {
        result_.pictures.resize(count_);
    }

    FolderThumbnails Run() {
        Update();
        SizeFromHeaders();
        return std::move(result_);
    }

  private:
    void Update() {
        if (!OpenAndLock()) return;
        StartPictureStates();
        if (!LoadRecord()) return;
        FinishPictureStates();
        ChooseStems();
        if (!Match()) return;
        MakeMissing();
        if (!writable_) return;
        // A cancelled run leaves every file but its record alone: the thumbnails it made are
        // whole and recorded, and a later run makes the rest and tidies.
        result_.cancelled = Cancelled();
        if (!Tidy()) return;
        SaveRecord();
    }

    // The size a picture's header gives, fitted into the box: the cell of a picture without a
    // thumbnail shows the picture at that size, so that no picture breaks the page.
    void SetHeaderSize(PictureThumbnail& picture, std::uint64_t width, std::uint64_t height) const {
        const ThumbnailSize fit = FitThumbnail(width, height, options_.size, false);
        picture.width = fit.width;
        picture.height = fit.height;
    }
    // Those sizes of the pictures that were not tried, when the thumbnail folder or the engine
    // failed: their headers alone are read.
    void SizeFromHeaders() {
        if (Cancelled()) return;
        std::vector<std::size_t> unsized;
        for (std::size_t i = 0; i < count_; ++i) {
            const PictureThumbnail& picture = result_.pictures[i];
            if (picture.file.empty() && !picture.own && picture.width == 0 &&
                picture.error.empty()) {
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
    WorkerPool& Pool() {
        if (options_.pool != nullptr) return *options_.pool;
        if (!ownPool_) ownPool_ = std::make_unique<WorkerPool>(options_.jobs);
        return *ownPool_;
    }
    bool Cancelled() const { return options_.cancel != nullptr && options_.cancel->load(); }
    void FolderProblem(const std::string& what, const std::string& reason) {
        result_.problems.push_back(what + " " + shown_ + ": " + reason);
    }
    // The folder must be writable before anything is written: one problem for the folder then.
    bool CheckWritable() {
        if (writable_ && !FolderWritable(*thumbs_, folderFailure_)) writable_ = false;
        return writable_;
    }
    bool ReadFolderEntries() {
        std::string reason;
        if (ReadEntries(*thumbs_, count_, existing_, reason)) return true;
        FolderProblem("Cannot read the thumbnail folder", reason);
        return false;
    }

    // The thumbnail folder, opened once and never through a link, made when pictures need it,
    // and locked: one run at a time, as its tidying would take another's files for stale ones.
    bool OpenAndLock() {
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
    void StatePicture(std::size_t i) {
        if (statesWanted_.load(std::memory_order_relaxed)) {
            stated_[i] = StatFile(folder_, names_[i], pictureStates_[i]);
        }
    }
    void StartPictureStates() {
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
    void FinishPictureStates() {
        if (records_.empty()) statesWanted_.store(false);  // nothing to compare the states with
        if (stating_) {
            stating_->GetAll();
        } else if (!madeFolder_ && !records_.empty()) {
            for (std::size_t i = 0; i < count_; ++i) StatePicture(i);
        }
    }

    // The record, and the folder's entries unless the folder is marked as the record saw it.
    bool LoadRecord() {
        if (madeFolder_) return true;
        folderKnown_ = TakeSnapshot(*thumbs_, snapshot_);
        RecordFile file = ReadRecordFile(*thumbs_, MaxRecordSize(count_));
        recordText_ = std::move(file.text);
        damaged_ = !file.read && !file.absent;
        if (file.read) records_ = ParseRecord(recordText_, count_, damaged_);
        seen_ = folderKnown_ && !damaged_ && !records_.empty() &&
                SeenAsRecorded(snapshot_, file.modified);
        return seen_ || ReadFolderEntries();
    }

    // Which thumbnails are current: the picture as it was when its thumbnail was made, and the
    // thumbnail as it was written. False when the folder's entries could not be read.
    bool Match() {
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
    std::size_t MatchRecords(bool trusted) {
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
    void ChooseStems() {
        const auto dense = [](std::string_view name) { return name.ends_with("@2x"); };
        const auto tooLong = [](const std::string& name) {
            return name.size() + kNameTail > kMaxName;
        };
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
            if (!tooLong(name) && !(dense(name) && named.contains(std::string_view(name).substr(
                                                       0, name.size() - 3)))) {
                continue;
            }
            std::string stem = HashedStem(name);
            if (taken.contains(stem) || !taken.insert(stem + "@2x").second) stem.clear();
            taken.insert(stem);
            stems_[i] = std::move(stem);
        }
    }
    // Picture i's stem; empty when its hashed stem is taken.
    const std::string& Stem(std::size_t i) const {
        if (stems_.empty()) return names_[i];
        const auto found = stems_.find(i);
        return found != stems_.end() ? found->second : names_[i];
    }

    // The pictures without a current thumbnail.
    void PlanMissing() {
        for (std::size_t i = 0; i < count_; ++i) {
            if (!current_[i]) todo_.push_back(i);
        }
        made_.resize(todo_.empty() ? 0 : count_);
    }

    // Makes the thumbnails of todo on the pool, and commits their files in batches, or leaves
    // them to the caller's commits. Without a writable thumbnail folder or the decoders nothing
    // is made; that is one problem of the folder, not one for each picture.
    void MakeMissing() {
        PlanMissing();
        bool engineReady = false;
        if (!todo_.empty() && CheckWritable()) {
            try {
                StartThumbnailEngine();
                engineReady = true;
            } catch (const ThumbnailError& e) {
                result_.problems.push_back(std::string("Cannot make thumbnails: ") + e.what());
            }
        }
        if (engineReady) {
            WorkShape shape;
            shape.threadEnd = EndThumbnailThread;
            // A ticking caller leaves the pictures to the pool's threads and waits for one to
            // come, up to a tick: in a tree, where every thread works on a folder of its own,
            // a folder of a few pictures is made here at once, its progress told before and
            // after.
            const bool ticking = options_.progress && todo_.size() > kUnticked;
            if (ticking) {
                shape.tick = [&](std::size_t done) { options_.progress(done, todo_.size()); };
            } else if (options_.progress) {
                options_.progress(0, todo_.size());
            }
            deferred_ = options_.commits != nullptr && todo_.size() <= kDeferredPictures;
            if (deferred_) {
                std::mutex handing;
                const auto hand = [&](WrittenFiles written) {
                    std::lock_guard<std::mutex> lock(handing);
                    written_.push_back(std::move(written));
                };
                Pool().ForEach(
                    todo_.size(), [&](std::size_t k) { MakeOne(todo_[k], hand); }, shape);
                // Named by the identities of their temporaries, which their renames keep.
                for (const WrittenFiles& written : written_) {
                    Record& r = made_[written.owner];
                    if (written.files.size() == 2) r.dense = InodeOf(*written.files[0]);
                    r.thumbnail = InodeOf(*written.files.back());
                    current_[written.owner] = true;
                    madeCount_.fetch_add(1);
                }
            } else {
                // Two descriptors a picture and a full batch at most for each thread, so the
                // batches in work hold about 256 (well under the usual limit of 1024 open
                // files), and at most 64 pictures a batch, past which one sync gains little.
                const std::size_t batchSize =
                    std::clamp<std::size_t>(128 / std::max(1U, Pool().Jobs()), 1, 64);
                BatchOutcome outcome;
                outcome.failed = [this](std::size_t i, const std::exception& e) {
                    SettleFailure(i, e);
                };
                outcome.committed = [this](std::size_t i,
                                           const std::vector<FileIdentity>& renamed) {
                    Record& r = made_[i];
                    if (renamed.size() == 2) r.dense = static_cast<std::int64_t>(renamed[0].inode);
                    r.thumbnail = static_cast<std::int64_t>(renamed.back().inode);
                    current_[i] = true;
                    madeCount_.fetch_add(1);
                };
                FolderBatches batches(Pool(), batchSize, std::move(outcome));
                Pool().ForEach(
                    todo_.size(),
                    [&](std::size_t k) {
                        MakeOne(todo_[k], [&](WrittenFiles w) { batches.Add(std::move(w)); });
                    },
                    shape);
                // What the threads wrote last, and the renames made durable.
                batches.Finish();
            }
            if (options_.progress && !ticking) options_.progress(todo_.size(), todo_.size());
            if (folderFailed_.load()) writable_ = false;
        }
        if (!folderFailure_.empty()) {
            FolderProblem("Cannot write into the thumbnail folder", folderFailure_);
        }
        result_.made = madeCount_.load();
        RecordMade();
    }
    static std::int64_t InodeOf(const PreparedFile& file) {
        return static_cast<std::int64_t>(file.Identity().inode);
    }

    // Decodes picture i, writes its files and hands them on.
    void MakeOne(std::size_t i, const std::function<void(WrittenFiles)>& hand) {
        PictureThumbnail& picture = result_.pictures[i];
        if (folderFailed_.load()) return;  // the folder's problem says why
        if (Cancelled()) return;           // checked between pictures
        try {
            const std::string& stem = Stem(i);
            if (stem.empty()) throw ThumbnailError("its shortened name is another picture's");
            ThumbnailPair pair;
            {
                // The state is taken on the open file before it is read: a change while it is
                // read shows as a change on the next run.
                const PictureFile file(folder_, names_[i]);
                pictureStates_[i] = file.State();
                pair = MakeThumbnails(file.Descriptor(), options_.size, options_.dense);
            }
            const Thumbnail& thumbnail = pair.thumbnail;
            Record& r = made_[i];
            r.size = options_.size;
            r.png = thumbnail.png && !pair.own;
            r.own = pair.own;
            r.truncated = pair.truncated;
            r.width = thumbnail.width;
            r.height = thumbnail.height;
            r.picture = pictureStates_[i];
            r.dense = 0;
            r.thumbnail = 0;
            if (pair.own) {  // nothing to write: it is current now
                current_[i] = true;
                madeCount_.fetch_add(1);
                return;
            }
            r.file = ThumbnailName(stem, thumbnail.png);
            // The dense version first: it is renamed first, as the page names it only with its
            // thumbnail.
            WrittenFiles written{i, thumbs_.get(), {}};
            try {
                if (!pair.dense.bytes.empty()) {
                    written.files.emplace_back().emplace(
                        *thumbs_, PathFromText(DenseName(r.file)),
                        [&](const ContentWriter& write) { write(pair.dense.bytes); },
                        "the thumbnail");
                }
                written.files.emplace_back().emplace(
                    *thumbs_, PathFromText(r.file),
                    [&](const ContentWriter& write) { write(thumbnail.bytes); }, "the thumbnail");
            } catch (const std::exception& e) {
                SettleFailure(i, e);
                return;
            }
            hand(std::move(written));
        } catch (const ThumbnailError& e) {
            picture.error = e.what();
            if (e.width != 0) SetHeaderSize(picture, e.width, e.height);
        } catch (const std::exception& e) {
            picture.error = FailureReason(e);
        }
    }

    // A failure to write picture i's files: its reason kept as the picture's, or as the
    // folder's when every other would fail alike.
    void SettleFailure(std::size_t i, const std::exception& e) {
        if (const auto* error = dynamic_cast<const PageError*>(&e)) {
            const std::string reason = error->Reason();
            if (IsFolderFailure(error->Code(), *thumbs_)) {
                std::lock_guard<std::mutex> lock(failureMutex_);
                if (!folderFailed_.exchange(true)) folderFailure_ = reason;
            } else {
                result_.pictures[i].error = reason;
            }
        } else {
            result_.pictures[i].error = FailureReason(e);
        }
    }

    // The thumbnails made now, in the result; they may have replaced entries of the same names.
    void RecordMade() {
        for (const std::size_t i : todo_) {
            if (!current_[i]) continue;
            PictureThumbnail& picture = result_.pictures[i];
            picture.width = made_[i].width;
            picture.height = made_[i].height;
            picture.truncated = made_[i].truncated;
            states_[i] = &made_[i];
            if (made_[i].own) {
                picture.own = true;
                continue;
            }
            picture.file = std::move(made_[i].file);
            if (FolderEntries::Entry* entry = existing_.Find(picture.file)) entry->kept = true;
            if (made_[i].dense != 0) {
                picture.file2x = DenseName(picture.file);
                if (FolderEntries::Entry* entry = existing_.Find(picture.file2x)) {
                    entry->kept = true;
                }
            }
        }
        result_.kept = count_ - result_.made -
                       static_cast<std::size_t>(std::count(current_.begin(), current_.end(), 0));
    }

    // Removes thumbnails that no listed picture has now, and temporaries of killed runs. Only
    // files named after a picture that the patterns take, plus ".jpg" or ".png", or recorded as
    // such a picture's, are ours. False when the folder turned out not writable.
    bool Tidy() {
        std::optional<PatternSet> patterns;
        const auto matches = [&](std::string_view picture) {
            if (!patterns) patterns.emplace(SplitPatternList(options_.patterns));
            return patterns->Matches(picture);
        };
        for (const RecordLine& line : records_) {
            if (line.file.empty() ||
                line.file == ThumbnailName(std::string(line.name), line.record.png)) {
                continue;
            }
            for (const std::string& file : {std::string(line.file), DenseName(line.file)}) {
                FolderEntries::Entry* entry = existing_.Find(file);
                if (entry != nullptr && !entry->kept && matches(line.name)) entry->recorded = true;
            }
        }
        std::vector<std::string> temporaries;
        for (const FolderEntries::Entry& entry : existing_.All()) {
            const std::string_view name = entry.name;
            if (entry.kept || result_.cancelled) continue;
            if (name.starts_with('.') && name.ends_with(".tmp")) {
                // The atomic writer's to check: a live writer holds a lock on its own.
                temporaries.emplace_back(name);
                continue;
            }
            // A thumbnail is its picture's name and ".jpg" or ".png", its dense version the
            // same with "@2x" before the extension.
            const bool thumbnail = name.ends_with(".jpg") || name.ends_with(".png");
            const auto named = [&](std::size_t tail) {
                if (!thumbnail || name.size() <= tail) return false;
                const std::string_view picture = name.substr(0, name.size() - tail);
                return picture[0] != '.' && matches(picture);
            };
            const bool dense = name.size() > 7 && name.substr(name.size() - 7, 3) == "@2x";
            if (!entry.recorded && !named(4) && !(dense && named(7))) continue;
            if (!CheckWritable()) {
                FolderProblem("Cannot write into the thumbnail folder", folderFailure_);
                return false;
            }
            const std::string file(name);
            std::string reason;
            if (!RemoveEntry(*thumbs_, file, reason)) {
                FolderProblem("Cannot remove " + QuotedName(file) + " from", reason);
            } else if (!dense || named(4)) {
                ++result_.removed;  // a dense version goes with its thumbnail
            }
        }
        if (!temporaries.empty()) RemoveStaleTemporaries(*thumbs_, temporaries);
        return true;
    }

    // The record is rewritten only when it changed. Without new thumbnails the current ones all
    // come from the record, so the record is the same when it holds no others. Else the folder
    // is marked as seen, when it is just as the record says.
    void SaveRecord() {
        const auto currentCount =
            static_cast<std::size_t>(std::count(current_.begin(), current_.end(), 1));
        if (result_.made != 0 || currentCount != records_.size() || damaged_ ||
            (madeFolder_ && count_ != 0)) {
            if (!CheckWritable()) {
                FolderProblem("Cannot write into the thumbnail folder", folderFailure_);
                return;
            }
            if (deferred_) {
                // Written once its thumbnails are in place and durable, the folder's lock
                // held until then.
                options_.commits->Add(FolderCommits::Pending{
                    options_.key, std::move(thumbs_), std::move(written_),
                    RecordText(names_, states_, result_.pictures, current_)});
                return;
            }
            try {
                WriteFileAtomically(
                    *thumbs_, kRecordName,
                    [&](const ContentWriter& write) {
                        write(RecordText(names_, states_, result_.pictures, current_));
                    },
                    "the thumbnail record");
            } catch (const PageError& e) {
                result_.problems.push_back(e.what());
            }
        } else if (!seen_ && folderKnown_ && !damaged_ && matched_ == count_ &&
                   matched_ == records_.size() && result_.removed == 0 &&
                   result_.problems.empty() && !result_.cancelled) {
            MarkSeenAsRecorded(*thumbs_, snapshot_);
        }
    }

    const FolderHandle& folder_;
    const std::vector<std::string>& names_;
    const FolderThumbnailOptions& options_;
    const std::size_t count_;
    const std::string shown_;  // the thumbnail folder's path, for messages
    FolderThumbnails result_;
    std::unique_ptr<WorkerPool> ownPool_;

    std::unique_ptr<FolderHandle> thumbs_;
    FolderLock lock_;  // after thumbs_: released first
    bool madeFolder_ = false;

    std::vector<FileState> pictureStates_;
    std::vector<char> stated_;  // one byte each (not vector<bool>): set at once
    std::atomic<bool> statesWanted_{true};
    std::optional<WorkerPool::Tasks> stating_;

    FolderSnapshot snapshot_;
    bool folderKnown_ = false;
    bool damaged_ = false;
    bool seen_ = false;
    std::string recordText_;  // the record's lines point into it
    std::vector<RecordLine> records_;
    FolderEntries existing_;

    std::vector<char> current_;
    // The state of each current thumbnail: its record line's, or that of the one made now.
    std::vector<const ThumbnailState*> states_;
    std::size_t matched_ = 0;

    std::vector<std::size_t> todo_;
    std::vector<Record> made_;  // the thumbnails made now
    // The stems that are not their picture's name, by picture; empty in the usual folder.
    std::unordered_map<std::size_t, std::string> stems_;
    std::atomic<std::size_t> madeCount_{0};
    bool deferred_ = false;              // the files left to the caller's commits
    std::vector<WrittenFiles> written_;  // those files
    bool writable_ = true;
    std::string folderFailure_;
    std::mutex failureMutex_;
    std::atomic<bool> folderFailed_{false};
};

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
    return FolderUpdate(folder, names, options).Run();
}

}  // namespace raravoz::thumbnails
