// Files written to their temporaries and put in place as one batch: a sync for each file costs
// more than writing a small file, so the files of a batch are synced together (each file system
// once where it can be), and only then renamed, in an order the caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/atomic_file.h"
#include "core/folder_handle.h"
#include "core/worker_pool.h"

namespace raravoz {

// One file of a batch.
struct BatchFile {
    std::optional<PreparedFile>* file = nullptr;  // reset when it fails or is held back
    const FolderHandle* folder = nullptr;         // the folder it is renamed in
    // Files of a lower rank are renamed first; the files of one rank are renamed at once, so no
    // two of them may depend on each other (a page and the subfolder's page it links to).
    std::size_t rank = 0;
};

// What the caller hears of a batch's files, by their index; none needs to be given.
struct BatchSteps {
    // Called before a rank's renames for each of its files still prepared: false holds it back,
    // its temporary removed and nothing renamed (a page whose links changed meanwhile).
    std::function<bool(std::size_t)> keep;
    // A file that could not be synced or renamed, with why; it is reset, the earlier file left
    // as it was. Called from the pool's threads, for different files at once.
    std::function<void(std::size_t, const std::exception&)> failed;
    // A file renamed into place, with its identity; on the calling thread, a rank at a time.
    std::function<void(std::size_t, const FileIdentity&)> renamed;
    // Files of this rank and above are renamed only once the renames before them are durable
    // (a record after the thumbnails it names): the file systems whose syncs were left to Finish
    // are synced then.
    std::size_t durableFrom = SIZE_MAX;
};

class BatchCommit {
  public:
    explicit BatchCommit(WorkerPool& pool) : pool_(pool) {}
    ~BatchCommit();
    BatchCommit(const BatchCommit&) = delete;
    BatchCommit& operator=(const BatchCommit&) = delete;

    // Syncs every file of the batch, then renames them rank by rank, and makes the renames
    // durable: each folder synced now, but on a file system that could be synced whole, where
    // one sync at Finish serves every folder renamed in.
    void Commit(const std::vector<BatchFile>& files, const BatchSteps& steps);

    // Syncs once each file system whose folders' syncs Commit left to the end. Also done when
    // the object goes; a folder that cannot be synced changes nothing that could be undone.
    void Finish();

  private:
    void MakeDurable(const std::vector<BatchFile>& files, const std::vector<std::size_t>& rank,
                     const std::vector<char>& renamed, const std::vector<char>& synced);

    WorkerPool& pool_;
    // A descriptor of one folder on each such file system, by its device.
    std::unordered_map<std::uint64_t, int> fileSystems_;
};

}  // namespace raravoz
