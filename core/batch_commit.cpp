// A batch of prepared files synced together, then renamed in the order of their ranks.
#include "core/batch_commit.h"

#include <algorithm>
#include <numeric>

#include "core/system_calls.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace raravoz {

namespace {

// Runs step on the file, and on failure hands the failure on and drops the file.
template <typename Step>
void Guarded(const BatchFile& item, std::size_t i, const BatchSteps& steps, Step step) {
    try {
        step(**item.file);
    } catch (const std::exception& e) {
        item.file->reset();
        if (steps.failed) steps.failed(i, e);
    }
}

// Whether the file is still to be synced: not failed, and not left as it was.
bool Unsynced(const BatchFile& item) {
    return *item.file && !(*item.file)->Unchanged();
}

#ifdef _WIN32
// Windows has no sync of a whole volume short of its root, but the cost of a file's flush is
// mostly the flush of the device's cache: each file is written out to its volume without that
// (on the pool), then one file of each folder is flushed whole, which flushes the device's
// cache under all the folder's files (a folder's files are surely on one volume; serial numbers
// of volumes may repeat). A file that cannot be written out so is synced alone, as is each file
// of a folder whose flush fails, for its own error.
std::vector<char> SyncFiles(WorkerPool& pool, const std::vector<BatchFile>& files,
                            const BatchSteps& steps) {
    // A file alone in its folder (a tree's page, say) gains nothing from being written out
    // first: it is only flushed whole.
    std::unordered_map<const FolderHandle*, std::size_t> inFolder;
    for (const BatchFile& item : files) {
        if (Unsynced(item) && item.folder != nullptr) ++inFolder[item.folder];
    }
    std::vector<char> writtenOut(files.size());
    pool.ForEach(files.size(), [&](std::size_t i) {
        if (!Unsynced(files[i])) return;
        if (files[i].folder == nullptr || inFolder.at(files[i].folder) == 1) {
            writtenOut[i] = 1;  // flushed whole below, with the folders' first files
            return;
        }
        Guarded(files[i], i, steps, [&](PreparedFile& f) {
            if (f.WriteOut()) {
                writtenOut[i] = 1;
            } else {
                f.Sync();
            }
        });
    });
    // The first file written out of each folder is flushed whole, the folders' at once.
    std::unordered_map<const FolderHandle*, std::size_t> leaders;
    std::vector<std::size_t> alone, led, flushed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!writtenOut[i] || !*files[i].file) continue;
        if (files[i].folder == nullptr) {
            alone.push_back(i);
        } else if (leaders.emplace(files[i].folder, i).second) {
            flushed.push_back(i);
        } else {
            led.push_back(i);
        }
    }
    std::vector<char> flushOk(files.size());
    pool.ForEach(flushed.size(), [&](std::size_t k) {
        Guarded(files[flushed[k]], flushed[k], steps, [&](PreparedFile& f) {
            f.Sync();
            flushOk[flushed[k]] = 1;
        });
    });
    for (const std::size_t i : led) {
        if (flushOk[leaders.at(files[i].folder)]) {
            (*files[i].file)->MarkSynced();
        } else {
            alone.push_back(i);
        }
    }
    pool.ForEach(alone.size(), [&](std::size_t k) {
        Guarded(files[alone[k]], alone[k], steps, [](PreparedFile& f) { f.Sync(); });
    });
    return std::vector<char>(files.size());
}
#else
// Syncs each file system of the batch once (a sync for each file costs more than the rest of
// a page); where that fails, each of its files is synced for its own error. Gives for each file
// whether its whole file system was synced.
std::vector<char> SyncFiles(WorkerPool& pool, const std::vector<BatchFile>& files,
                            const BatchSteps& steps) {
    std::vector<char> synced(files.size());
    std::unordered_map<dev_t, bool> devices;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Unsynced(files[i])) continue;
        Guarded(files[i], i, steps, [](PreparedFile& f) { f.SetMode(); });
        struct stat status;
        if (!*files[i].file || Sys().fstat((*files[i].file)->Descriptor(), &status) != 0) continue;
        auto [device, first] = devices.emplace(status.st_dev, false);
        if (first) device->second = Sys().syncFileSystem((*files[i].file)->Descriptor()) == 0;
        synced[i] = device->second;
    }
    // Only the files left unsynced go to the pool: waking its threads costs more than marking a
    // file synced.
    std::vector<std::size_t> unsynced;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!Unsynced(files[i])) continue;
        if (synced[i]) {
            (*files[i].file)->MarkSynced();
        } else {
            unsynced.push_back(i);
        }
    }
    pool.ForEach(unsynced.size(), [&](std::size_t k) {
        const std::size_t i = unsynced[k];
        Guarded(files[i], i, steps, [](PreparedFile& f) { f.Sync(); });
    });
    return synced;
}
#endif

}  // namespace

#ifdef _WIN32
BatchCommit::~BatchCommit() = default;

void BatchCommit::Finish() {}
#else
BatchCommit::~BatchCommit() {
    Finish();
}

void BatchCommit::Finish() {
    for (const auto& [device, fd] : fileSystems_) {
        Sys().syncFileSystem(fd);
        Sys().close(fd);
    }
    fileSystems_.clear();
}
#endif

void BatchCommit::Commit(const std::vector<BatchFile>& files, const BatchSteps& steps) {
    const std::vector<char> synced = SyncFiles(pool_, files, steps);
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].rank < files[b].rank; });
    bool durable = false;  // the renames before durableFrom made durable
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin;
        while (end < order.size() && files[order[end]].rank == files[order[begin]].rank) ++end;
        if (!durable && files[order[begin]].rank >= steps.durableFrom) {
            Finish();
            durable = true;
        }
        std::vector<std::size_t> rank;
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t i = order[k];
            if (!*files[i].file) continue;
            if (steps.keep && !steps.keep(i)) {
                files[i].file->reset();
            } else {
                rank.push_back(i);
            }
        }
        std::vector<FileIdentity> identities(rank.size());
        std::vector<char> renamed(rank.size());
        const auto commit = [&](std::size_t k) {
            Guarded(files[rank[k]], rank[k], steps, [&](PreparedFile& f) {
                identities[k] = f.Commit(false);
                renamed[k] = 1;
            });
        };
        // Files left as they were need no rename: done here, only the others go to the pool.
        std::vector<std::size_t> renames;
        for (std::size_t k = 0; k < rank.size(); ++k) {
            if ((*files[rank[k]].file)->Unchanged()) {
                commit(k);
            } else {
                renames.push_back(k);
            }
        }
        pool_.ForEach(renames.size(), [&](std::size_t k) { commit(renames[k]); });
        MakeDurable(files, rank, renamed, synced);
        for (std::size_t k = 0; k < rank.size(); ++k) {
            files[rank[k]].file->reset();
            if (renamed[k] && steps.renamed) steps.renamed(rank[k], identities[k]);
        }
        begin = end;
    }
}

#ifdef _WIN32
void BatchCommit::MakeDurable(const std::vector<BatchFile>&, const std::vector<std::size_t>&,
                              const std::vector<char>&, const std::vector<char>&) {}
#else
// The renames made durable: at Finish, once for each file system that could be synced whole,
// or else folder by folder now. A folder that cannot be synced changes nothing that could be
// undone, as for a single page.
void BatchCommit::MakeDurable(const std::vector<BatchFile>& files,
                              const std::vector<std::size_t>& rank,
                              const std::vector<char>& renamed, const std::vector<char>& synced) {
    std::vector<int> folders;
    for (std::size_t k = 0; k < rank.size(); ++k) {
        const std::size_t i = rank[k];
        if (!renamed[k] || (*files[i].file)->Unchanged()) continue;  // nothing renamed
        const int fd = files[i].folder->Descriptor();
        struct stat status;
        if (!synced[i] || Sys().fstat(fd, &status) != 0) {
            folders.push_back(fd);
        } else if (fileSystems_.count(status.st_dev) == 0) {
            const int copy = Sys().dup(fd);
            if (copy >= 0) fileSystems_.emplace(status.st_dev, copy);
        }
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    pool_.ForEach(folders.size(), [&](std::size_t k) { Sys().fsync(folders[k]); });
}
#endif

}  // namespace raravoz
