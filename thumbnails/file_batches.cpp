#include "thumbnails/file_batches.h"

namespace raravoz::thumbnails {

void CommitInOrder(std::vector<WrittenFiles>& batch, const BatchOutcome& outcome) {
    for (WrittenFiles& written : batch) {
        try {
            for (PreparedFile& file : written.files) file.Sync();
        } catch (...) {
            outcome.failed(written.owner);
            written.files.clear();  // their temporary files go
        }
    }
    std::vector<FileIdentity> renamed;
    for (WrittenFiles& written : batch) {
        if (written.files.empty()) continue;
        renamed.clear();
        try {
            for (PreparedFile& file : written.files) renamed.push_back(file.Commit(false));
        } catch (...) {
            outcome.failed(written.owner);
            continue;
        }
        outcome.committed(written.owner, renamed);
    }
    batch.clear();
}

void ThreadBatches::Add(WrittenFiles written) {
    std::vector<WrittenFiles>* batch = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch = &batches_[std::this_thread::get_id()];
    }
    batch->push_back(std::move(written));
    if (batch->size() >= size_) CommitInOrder(*batch, outcome_);
}

void ThreadBatches::CommitRest(WorkerPool& pool) {
    std::vector<std::vector<WrittenFiles>*> left;
    for (auto& [thread, batch] : batches_) {
        if (!batch.empty()) left.push_back(&batch);
    }
    pool.ForEach(left.size(), [&](std::size_t k) { CommitInOrder(*left[k], outcome_); });
}

}  // namespace raravoz::thumbnails
