// Making a folder's missing thumbnails, settling the failures, recording what was made,
// tidying the thumbnail folder and saving its record: the later steps of a folder's update.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/atomic_file.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/picture_metadata.h"
#include "core/picture_open.h"
#include "core/quoted_name.h"
#include "core/worker_pool.h"
#include "thumbnails/file_batches.h"
#include "thumbnails/folder_entries.h"
#include "thumbnails/folder_update.h"
#include "thumbnails/picture_file.h"
#include "thumbnails/thumbnail_error.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_maker.h"
#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails::folder_update {

namespace {

// Folders with at most this many thumbnails to make may leave them to the caller's commits;
// their files stay open until then, so larger folders commit their own in batches.
constexpr std::size_t kDeferredPictures = 16;
// Folders with more thumbnails to make than this show their progress as they go.
constexpr std::size_t kUnticked = 64;

std::int64_t InodeOf(const PreparedFile& file) {
    return static_cast<std::int64_t>(file.Identity().inode);
}

}  // namespace

// The folder must be writable before anything is written: one problem for the folder then.
bool FolderUpdate::CheckWritable() {
    if (writable_ && !FolderWritable(*thumbs_, folderFailure_)) writable_ = false;
    return writable_;
}

// The pictures without a current thumbnail.
void FolderUpdate::PlanMissing() {
    for (std::size_t i = 0; i < count_; ++i) {
        if (!current_[i]) todo_.push_back(i);
    }
    made_.resize(todo_.empty() ? 0 : count_);
}

// Makes the thumbnails of todo on the pool, and commits their files in batches, or leaves
// them to the caller's commits. Without a writable thumbnail folder or the decoders nothing
// is made; that is one problem of the folder, not one for each picture.
void FolderUpdate::MakeMissing() {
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
            outcome.committed = [this](std::size_t i, const std::vector<FileIdentity>& renamed) {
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

// Decodes picture i, writes its files and hands them on.
void FolderUpdate::MakeOne(std::size_t i, const std::function<void(WrittenFiles)>& hand) {
    PictureThumbnail& picture = result_.pictures[i];
    if (folderFailed_.load()) return;  // the folder's problem says why
    if (Cancelled()) return;           // checked between pictures
    try {
        const std::string& stem = Stem(i);
        if (stem.empty()) throw ThumbnailError("its shortened name is another picture's");
        ThumbnailPair pair;
        {
            // The state is taken on the open file before it is read: a change while it is
            // read shows as a change on the next run. Its metadata is read at once, from the
            // header in the cache, so that its captions need no other read.
            const PictureFile file(folder_, names_[i]);
            pictureStates_[i] = file.State();
            made_[i].metadata = ReadPictureMetadata(file.Opened());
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
                    [&](const ContentWriter& write) { write(pair.dense.bytes); }, "the thumbnail");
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
void FolderUpdate::SettleFailure(std::size_t i, const std::exception& e) {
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
void FolderUpdate::RecordMade() {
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

// The pictures' details for the page. A current thumbnail's state holds its picture's metadata
// when it was read in that state, which the picture is still in; the other pictures' headers
// are read, and the metadata of a current thumbnail's picture is kept with its state when it
// was read in the same state.
void FolderUpdate::ReadDetails() {
    if (!options_.details || detailsRead_ || Cancelled()) return;
    detailsRead_ = true;
    result_.details.resize(count_);
    const auto stateOf = [this](std::size_t i) {
        return i < states_.size() ? states_[i] : nullptr;
    };
    std::vector<std::size_t> unread;
    for (std::size_t i = 0; i < count_; ++i) {
        const ThumbnailState* state = stateOf(i);
        if (state == nullptr || !state->metadata) {
            unread.push_back(i);
            continue;
        }
        PictureDetails& details = result_.details[i];
        details.metadata = *state->metadata;
        // Whole seconds, rounded down as the system gives them.
        const std::int64_t mtime = state->picture.mtime;
        details.modified = mtime / 1'000'000'000 - (mtime % 1'000'000'000 < 0 ? 1 : 0);
    }
    if (unread.empty()) return;
    std::vector<std::optional<PictureMetadata>> learned(unread.size());
    // A header read from the cache costs a few microseconds, about what handing items to a woken
    // thread does: 64 at a time keeps a folder of a few hundred pictures on a few threads.
    WorkShape shape;
    shape.batch = 64;
    Pool().ForEach(
        unread.size(),
        [&](std::size_t k) {
            const std::size_t i = unread[k];
            const OpenedPicture file(folder_, names_[i]);
            if (!file.IsOpen()) return;
            PictureDetails& details = result_.details[i];
            details.modified = file.ModifiedSeconds();
            std::optional<PictureMetadata> metadata = ReadPictureMetadata(file);
            if (!metadata) return;
            details.metadata = *metadata;
            const ThumbnailState* state = stateOf(i);
            if (state != nullptr &&
                state->picture == FileState{file.ModifiedNanoseconds(), file.Length()}) {
                learned[k] = std::move(metadata);
            }
        },
        shape);
    for (std::size_t k = 0; k < unread.size(); ++k) {
        if (!learned[k]) continue;
        const std::size_t i = unread[k];
        learned_.push_back(*states_[i]);
        learned_.back().metadata = std::move(learned[k]);
        states_[i] = &learned_.back();
    }
}

// Removes thumbnails that no listed picture has now, and temporaries of killed runs. Only
// files named after a picture that the patterns take, plus ".jpg" or ".png", or recorded as
// such a picture's, are ours. False when the folder turned out not writable.
bool FolderUpdate::Tidy() {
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
void FolderUpdate::SaveRecord() {
    const auto currentCount =
        static_cast<std::size_t>(std::count(current_.begin(), current_.end(), 1));
    if (result_.made != 0 || currentCount != records_.size() || damaged_ || !learned_.empty() ||
        (madeFolder_ && count_ != 0)) {
        if (!CheckWritable()) {
            FolderProblem("Cannot write into the thumbnail folder", folderFailure_);
            return;
        }
        if (deferred_) {
            // Written once its thumbnails are in place and durable, the folder's lock
            // held until then.
            options_.commits->Add(
                FolderCommits::Pending{options_.key, std::move(thumbs_), std::move(written_),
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
               matched_ == records_.size() && result_.removed == 0 && result_.problems.empty() &&
               !result_.cancelled) {
        MarkSeenAsRecorded(*thumbs_, snapshot_);
    }
}

}  // namespace raravoz::thumbnails::folder_update
