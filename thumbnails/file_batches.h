// The files a run writes, made durable a batch at a time: every file of a batch is synced
// before any is renamed over its name, so one wait on the disk serves the whole batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/atomic_file.h"
#include "core/worker_pool.h"

namespace raravoz::thumbnails {

// The temporaries written for one owner (a picture), renamed in this order once all are synced.
struct WrittenFiles {
    std::size_t owner = 0;
    std::vector<PreparedFile> files;
};

// What becomes of each owner's files. Both are called on the committing thread.
struct BatchOutcome {
    // A sync or rename of the owner's files failed: called in the handler of the exception,
    // where a bare throw rethrows it. The owner's files not yet renamed are removed.
    std::function<void(std::size_t owner)> failed;
    // Every file of the owner renamed: their identities, in order.
    std::function<void(std::size_t owner, const std::vector<FileIdentity>& renamed)> committed;
};

// Syncs every file of the batch, then renames each owner's files in their order, leaving the
// folder's sync (which makes the renames durable) to the caller; empties the batch.
void CommitInOrder(std::vector<WrittenFiles>& batch, const BatchOutcome& outcome);

// A batch for each thread that writes, committed when it holds size owners, and the rest at
// the end. A sync waits on the disk, and one of many files written together waits about as long
// as one alone; a batch holds the descriptors of its files, so it stays small.
class ThreadBatches {
  public:
    ThreadBatches(std::size_t size, BatchOutcome outcome)
        : size_(size), outcome_(std::move(outcome)) {}

    // Adds the files of the calling thread, committing its batch when it is full.
    void Add(WrittenFiles written);
    // Commits what every thread left, on the pool's threads.
    void CommitRest(WorkerPool& pool);

  private:
    const std::size_t size_;
    const BatchOutcome outcome_;
    std::mutex mutex_;
    // Each thread's, which stays where it is while others are added.
    std::unordered_map<std::thread::id, std::vector<WrittenFiles>> batches_;
};

}  // namespace raravoz::thumbnails
