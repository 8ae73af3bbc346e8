#include "thumbnails/file_batches.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails {

namespace {

// Pending folders past which the adding thread flushes (each holds about three descriptors),
// and past which it waits for the running flush: the descriptors stay bounded.
constexpr std::size_t kFlushAt = 64;
constexpr std::size_t kWaitAt = 256;

}  // namespace

void CommitWritten(BatchCommit& commit, std::vector<WrittenFiles>& batch,
                   const BatchOutcome& outcome) {
    std::vector<BatchFile> files;
    std::vector<std::size_t> ownerOf;  // index into batch, for each file
    for (std::size_t k = 0; k < batch.size(); ++k) {
        for (std::size_t rank = 0; rank < batch[k].files.size(); ++rank) {
            files.push_back(BatchFile{&batch[k].files[rank], batch[k].folder, rank});
            ownerOf.push_back(k);
        }
    }
    std::vector<std::atomic<bool>> failed(batch.size());
    std::vector<std::vector<FileIdentity>> renamed(batch.size());
    std::mutex failing;
    BatchSteps steps;
    steps.keep = [&](std::size_t i) { return !failed[ownerOf[i]].load(); };
    steps.failed = [&](std::size_t i, const std::exception& e) {
        const std::size_t k = ownerOf[i];
        if (failed[k].exchange(true)) return;
        std::lock_guard<std::mutex> lock(failing);
        if (outcome.failed) outcome.failed(batch[k].owner, e);
    };
    steps.renamed = [&](std::size_t i, const FileIdentity& identity) {
        renamed[ownerOf[i]].push_back(identity);
    };
    commit.Commit(files, steps);
    for (std::size_t k = 0; k < batch.size(); ++k) {
        if (!failed[k].load() && renamed[k].size() == batch[k].files.size() && outcome.committed) {
            outcome.committed(batch[k].owner, renamed[k]);
        }
    }
    batch.clear();
}

void FolderBatches::Add(WrittenFiles written) {
    std::vector<WrittenFiles> full;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch_.push_back(std::move(written));
        if (batch_.size() < size_) return;
        full.swap(batch_);
    }
    Commit(full);
}

void FolderBatches::Finish() {
    std::vector<WrittenFiles> rest;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rest.swap(batch_);
    }
    Commit(rest);
    std::lock_guard<std::mutex> lock(commitMutex_);
    commit_.Finish();
}

void FolderBatches::Commit(std::vector<WrittenFiles>& batch) {
    if (batch.empty()) return;
    std::lock_guard<std::mutex> lock(commitMutex_);
    CommitWritten(commit_, batch, outcome_);
}

FolderCommits::~FolderCommits() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (flusher_.joinable()) flusher_.join();
    Flush();
}

void FolderCommits::Add(Pending pending) {
    std::unique_lock<std::mutex> lock(mutex_);
    pending_.push_back(std::move(pending));
    if (pending_.size() < kFlushAt) return;
    if (!started_) {
        started_ = true;
        try {
            flusher_ = std::thread([this] { Flusher(); });
        } catch (const std::system_error&) {
            // Flushed by the adding threads instead.
        }
    }
    if (flusher_.joinable()) {
        changed_.notify_all();
        changed_.wait(lock, [&] { return pending_.size() < kWaitAt || stopping_; });
        return;
    }
    // One flush at a time: when one runs, the folders wait for the next unless they are many.
    std::unique_lock<std::mutex> flushing(flushMutex_, std::defer_lock);
    if (pending_.size() < kWaitAt && !flushing.try_lock()) return;
    lock.unlock();
    if (!flushing.owns_lock()) flushing.lock();
    FlushPending();
}

void FolderCommits::Flusher() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || pending_.size() >= kFlushAt; });
        if (stopping_) return;  // the rest is flushed by the destructor
        lock.unlock();
        {
            const std::lock_guard<std::mutex> flushing(flushMutex_);
            FlushPending();
        }
        lock.lock();
    }
}

void FolderCommits::Flush() {
    const std::lock_guard<std::mutex> flushing(flushMutex_);
    FlushPending();
    commit_.Finish();
}

// With flushMutex_ held: commits every folder pending now. A flush that fails as a whole (no
// memory) fails each of its folders, whose temporaries go with it: their pages are made again.
void FolderCommits::FlushPending() {
    std::vector<Pending> batch;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
    }
    changed_.notify_all();  // the adding threads waiting for room
    try {
        Commit(batch);
    } catch (const std::exception&) {
        const std::lock_guard<std::mutex> lock(mutex_);
        try {
            for (const Pending& folder : batch) failed_.insert(folder.key);
        } catch (const std::exception&) {
            // Nothing left to tell it with.
        }
    }
}

bool FolderCommits::Failed(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_.count(key) != 0;
}

bool FolderCommits::TakeFailed(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_.erase(key) != 0;
}

void FolderCommits::Commit(std::vector<Pending>& batch) {
    if (batch.empty()) return;
    // Each folder's record to its temporary first, so that one sync serves the records and the
    // thumbnails alike. A record that cannot be written fails its folder; its thumbnails are
    // still put in place.
    std::vector<std::optional<PreparedFile>> records(batch.size());
    std::vector<char> failed(batch.size());
    for (std::size_t f = 0; f < batch.size(); ++f) {
        try {
            records[f].emplace(
                *batch[f].folder, kRecordName,
                [&](const ContentWriter& write) { write(batch[f].record); },
                "the thumbnail record");
        } catch (const std::exception&) {
            failed[f] = 1;
        }
    }
    // The thumbnails in the ranks of their pictures (a dense version before its thumbnail),
    // and every record after them all, once their renames are durable.
    std::vector<BatchFile> files;
    std::vector<std::size_t> folderOf;   // for each file
    std::vector<std::size_t> pictureOf;  // for each thumbnail file, its picture's index
    std::size_t pictures = 0;
    std::size_t ranks = 0;
    for (std::size_t f = 0; f < batch.size(); ++f) {
        for (WrittenFiles& written : batch[f].written) {
            for (std::size_t rank = 0; rank < written.files.size(); ++rank) {
                files.push_back(BatchFile{&written.files[rank], batch[f].folder.get(), rank});
                folderOf.push_back(f);
                pictureOf.push_back(pictures);
            }
            ranks = std::max(ranks, written.files.size());
            ++pictures;
        }
    }
    const std::size_t thumbnails = files.size();
    for (std::size_t f = 0; f < batch.size(); ++f) {
        if (!records[f]) continue;
        files.push_back(BatchFile{&records[f], batch[f].folder.get(), ranks});
        folderOf.push_back(f);
    }
    // A picture whose file failed keeps its other files back; a folder with any failed file
    // keeps its record back.
    std::vector<std::atomic<bool>> pictureFailed(pictures);
    std::vector<std::atomic<bool>> folderFailed(batch.size());
    for (std::size_t f = 0; f < batch.size(); ++f) folderFailed[f] = failed[f] != 0;
    BatchSteps steps;
    steps.keep = [&](std::size_t i) {
        if (i >= thumbnails) return !folderFailed[folderOf[i]].load();
        return !pictureFailed[pictureOf[i]].load();
    };
    steps.failed = [&](std::size_t i, const std::exception&) {
        if (i < thumbnails) pictureFailed[pictureOf[i]] = true;
        folderFailed[folderOf[i]] = true;
    };
    if (thumbnails != 0) steps.durableFrom = ranks;
    commit_.Commit(files, steps);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t f = 0; f < batch.size(); ++f) {
        if (folderFailed[f].load()) failed_.insert(batch[f].key);
    }
}

}  // namespace raravoz::thumbnails
