// The update of one folder's thumbnails, in steps: the class behind UpdateThumbnails. Its run
// order and finding steps are in folder_thumbnails.cpp, its making, settling, recording, tidying
// and saving in folder_update_make.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/folder_handle.h"
#include "core/worker_pool.h"
#include "thumbnails/file_batches.h"
#include "thumbnails/folder_entries.h"
#include "thumbnails/folder_thumbnails.h"
#include "thumbnails/thumbnail_folder.h"
#include "thumbnails/thumbnail_record.h"

namespace raravoz::thumbnails::folder_update {

// A thumbnail made in this run, and the file it became.
struct Record : ThumbnailState {
    std::string file;
};

class FolderUpdate {
  public:
    FolderUpdate(const FolderHandle& folder, const std::vector<std::string>& names,
                 const FolderThumbnailOptions& options);

    // Updates the folder, then sizes the cells of the pictures that were not tried.
    FolderThumbnails Run();

  private:
    // The steps in their order; each stops the update when it returns false.
    void Update();

    // Picture cells sized from the pictures' headers.
    void SetHeaderSize(PictureThumbnail& picture, std::uint64_t width, std::uint64_t height) const;
    void SizeFromHeaders();

    WorkerPool& Pool();  // the caller's pool, or one of this call's own
    bool Cancelled() const;
    void FolderProblem(const std::string& what, const std::string& reason);
    bool CheckWritable();  // one problem for the folder when it is not
    bool ReadFolderEntries();

    // Finding: the folder opened and locked, the pictures' states, the record, the matches.
    bool OpenAndLock();
    void StatePicture(std::size_t i);
    void StartPictureStates();
    void FinishPictureStates();
    bool LoadRecord();
    bool Match();
    std::size_t MatchRecords(bool trusted);
    void ChooseStems();
    const std::string& Stem(std::size_t i) const;

    // Making: the missing thumbnails made, their failures settled, the result recorded.
    void PlanMissing();
    void MakeMissing();
    void MakeOne(std::size_t i, const std::function<void(WrittenFiles)>& hand);
    void SettleFailure(std::size_t i, const std::exception& e);
    void RecordMade();
    void ReadDetails();

    // Afterwards: stale files removed, the record saved.
    bool Tidy();
    void SaveRecord();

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
    // Current thumbnails' states with their pictures' metadata, read now.
    std::deque<ThumbnailState> learned_;
    bool detailsRead_ = false;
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

}  // namespace raravoz::thumbnails::folder_update
