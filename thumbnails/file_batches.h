// The files a run writes, made durable a batch at a time through core's batch commit: every
// file of a batch is synced before any is renamed over its name, so one wait on the disk (one
// sync of the whole file system where it can be had) serves the whole batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/atomic_file.h"
#include "core/batch_commit.h"
#include "core/folder_handle.h"
#include "core/worker_pool.h"

namespace raravoz::thumbnails {

// The temporaries written for one owner (a picture), renamed in this order once all are synced.
struct WrittenFiles {
    std::size_t owner = 0;
    const FolderHandle* folder = nullptr;  // the folder they are renamed in
    std::vector<std::optional<PreparedFile>> files;
};

// What becomes of each owner's files.
struct BatchOutcome {
    // A sync or rename of the owner's files failed; its files not yet renamed are removed.
    // Called once for the owner, from any thread, one call at a time.
    std::function<void(std::size_t owner, const std::exception& e)> failed;
    // Every file of the owner renamed: their identities, in order; on the committing thread.
    std::function<void(std::size_t owner, const std::vector<FileIdentity>& renamed)> committed;
};

// Syncs every file of the batch, then renames each owner's files in their order, leaving the
// durability of the renames to commit's Finish; empties the batch.
void CommitWritten(BatchCommit& commit, std::vector<WrittenFiles>& batch,
                   const BatchOutcome& outcome);

// One folder's files, added from many threads and committed size owners at a time, the rest at
// the end: a batch holds the descriptors of its files, so it stays small. A thread that fills a
// batch commits it while the others go on writing into the next.
class FolderBatches {
  public:
    FolderBatches(WorkerPool& pool, std::size_t size, BatchOutcome outcome)
        : size_(size), outcome_(std::move(outcome)), commit_(pool) {}

    void Add(WrittenFiles written);
    // Commits what is left and makes every rename durable.
    void Finish();

  private:
    void Commit(std::vector<WrittenFiles>& batch);

    const std::size_t size_;
    const BatchOutcome outcome_;
    std::mutex mutex_;
    std::vector<WrittenFiles> batch_;
    std::mutex commitMutex_;  // one commit at a time
    BatchCommit commit_;
};

// The thumbnails and records of many small folders, put in place together: in a tree of
// folders of a few pictures each, a sync for each folder would cost more than its pictures.
// A folder hands over its files written to their temporaries and the text of its record; a
// flush writes the records to their temporaries, syncs them with every thumbnail, renames the
// thumbnails, makes those renames durable, and only then renames each record, so no record
// names a thumbnail that is not durable. A folder whose files failed gets no record (its next
// update makes them again) and is remembered as failed. The flushes run on a thread of their
// own, so that the pool's threads go on making thumbnails while the disk syncs.
class FolderCommits {
  public:
    struct Pending {
        std::string key;  // the folder as the caller names it
        // The thumbnail folder, whose lock is held until its record is in place.
        std::unique_ptr<FolderHandle> folder;
        std::vector<WrittenFiles> written;
        std::string record;  // the record's text
    };

    explicit FolderCommits(WorkerPool& pool) : pool_(pool), commit_(pool) {}
    ~FolderCommits();
    FolderCommits(const FolderCommits&) = delete;
    FolderCommits& operator=(const FolderCommits&) = delete;

    // From any thread; hands a flush to the flushing thread when many folders are pending, and
    // waits while far more are (each holds about three descriptors). Where no thread can be
    // started, flushes here instead.
    void Add(Pending pending);
    // Puts in place everything added so far and makes every rename durable, from any thread.
    void Flush();
    // Whether the folder's files failed in a flush; Take also forgets it.
    bool Failed(const std::string& key);
    bool TakeFailed(const std::string& key);

  private:
    void FlushPending();
    void Flusher();
    void Commit(std::vector<Pending>& batch);

    WorkerPool& pool_;
    std::mutex mutex_;
    std::condition_variable changed_;  // pending grew or was taken, or the flusher is to stop
    std::vector<Pending> pending_;
    std::unordered_set<std::string> failed_;
    std::thread flusher_;
    bool started_ = false;   // the flushing thread was tried
    bool stopping_ = false;  // guarded by mutex_
    std::mutex flushMutex_;  // held while a flush runs
    // The records' renames, made durable at Flush (or by the next flush's syncs); guarded by
    // flushMutex_.
    BatchCommit commit_;
};

}  // namespace raravoz::thumbnails
