#include "thumbnails/file_batches.h"

#include <atomic>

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
    Flush();
}

void FolderCommits::Add(Pending pending) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        pending_.push_back(std::move(pending));
        if (pending_.size() < kFlushAt) return;
    }
    // One flush at a time: when one runs, the folders wait for the next unless they are many.
    std::unique_lock<std::mutex> flushing(flushMutex_, std::defer_lock);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.size() < kWaitAt) {
            if (!flushing.try_lock()) return;
        }
    }
    if (!flushing.owns_lock()) flushing.lock();
    std::vector<Pending> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
    }
    Commit(batch);
}

void FolderCommits::Flush() {
    std::lock_guard<std::mutex> flushing(flushMutex_);
    std::vector<Pending> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(pending_);
    }
    Commit(batch);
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
    std::vector<char> failed(batch.size());
    {
        // Every thumbnail synced, renamed, and the renames made durable before any record.
        std::vector<WrittenFiles> written;
        for (std::size_t f = 0; f < batch.size(); ++f) {
            for (WrittenFiles& files : batch[f].written) {
                written.push_back(WrittenFiles{f, batch[f].folder.get(), std::move(files.files)});
            }
        }
        BatchOutcome outcome;
        outcome.failed = [&](std::size_t f, const std::exception&) { failed[f] = 1; };
        BatchCommit commit(pool_);
        CommitWritten(commit, written, outcome);
        commit.Finish();
    }
    {
        std::vector<std::optional<PreparedFile>> records(batch.size());
        std::vector<BatchFile> files;
        std::vector<std::size_t> folderOf;
        for (std::size_t f = 0; f < batch.size(); ++f) {
            if (failed[f]) continue;
            try {
                records[f].emplace(
                    *batch[f].folder, kRecordName,
                    [&](const ContentWriter& write) { write(batch[f].record); },
                    "the thumbnail record");
            } catch (const std::exception&) {
                failed[f] = 1;
                continue;
            }
            files.push_back(BatchFile{&records[f], batch[f].folder.get(), 0});
            folderOf.push_back(f);
        }
        BatchSteps steps;
        steps.failed = [&](std::size_t i, const std::exception&) { failed[folderOf[i]] = 1; };
        BatchCommit commit(pool_);
        commit.Commit(files, steps);
        commit.Finish();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t f = 0; f < batch.size(); ++f) {
        if (failed[f]) failed_.insert(batch[f].key);
    }
}

}  // namespace raravoz::thumbnails
