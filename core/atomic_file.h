// Replaces a file atomically through a hidden temporary file in the same folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_handle.h"

namespace raravoz {

// The identity of a file written: its device and inode (on Windows its volume's serial number and
// file index).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
using ContentWriter = std::function<void(std::string_view)>;
using ContentProducer = std::function<void(const ContentWriter& write)>;

// Replaces the file name in folder atomically: produce hands the contents over piece by piece
// to write, so a large file is never held whole in memory; the bytes go to a hidden temporary
// file in the same folder, which is synced and renamed over the file.
// - Every failed write, sync, mode change, close, status check or rename fails the whole
//   call: the earlier file stays exactly as it was and no temporary file remains.
// - An existing regular file keeps its permission bits (0777: never set-user-ID, set-group-ID
//   or sticky) and must be writable; a link at the name is replaced itself (its target is never
//   touched) and the new file gets a new file's mode, as does a file that did not exist.
// - While it is written the temporary file is locked (on Windows, held open sharing nothing
//   but its deletion), which tells RemoveStaleTemporaries that its run is alive.
// - A signal that ends the process meanwhile removes the temporary file first.
// Throws PageError "Cannot write <what> <path>: <reason>", its Reason() the reason alone and
// its Code() the system's error; an exception from produce passes through unchanged, after the
// temporary file is removed. Gives the new file's identity (on Windows its volume's serial
// number and file index).
FileIdentity WriteFileAtomically(const FolderHandle& folder, const std::filesystem::path& name,
                                 const ContentProducer& produce, std::string_view what);

// The same replacement in two steps, so that many files are synced together and then renamed,
// rather than each synced in turn: the constructor checks the file and writes the temporary
// file (throwing as WriteFileAtomically does), Sync makes it durable, Commit syncs it when that
// was not done and renames it over the file. Every guarantee above holds: until Commit has
// renamed it, a failure or the destructor removes the temporary file and leaves the earlier file
// as it was, the temporary file stays locked and watched for signals, and it is checked to be
// the file written before it is renamed. The folder must outlive the prepared file.
// leaveSame: a regular file already holding exactly the bytes produce gives is left as it is
// (see HoldsSameBytes), before any other check, so even one the runner may not write is no
// failure: no temporary file, Sync and Commit do nothing, Commit gives its identity.
class PreparedFile {
  public:
    PreparedFile(const FolderHandle& folder, std::filesystem::path name,
                 const ContentProducer& produce, std::string_view what, bool leaveSame = false);
    ~PreparedFile();
    PreparedFile(PreparedFile&&) noexcept;
    PreparedFile& operator=(PreparedFile&&) noexcept;

    // Throws PageError; may be called from any thread, one at a time for each file.
    void Sync();
#ifndef _WIN32
    // Sets the file's mode only: for a caller that then syncs the file's whole file system
    // (one call for many files) and calls MarkSynced once that succeeded, or Sync if it failed.
    void SetMode();
#else
    // Sets the file's attributes and writes it out to its volume without flushing the device's
    // cache: for a caller that then Syncs one file of the volume (whose flush reaches the
    // device) and calls MarkSynced for the others once that succeeded. False when the system
    // cannot; Sync then makes the file durable alone.
    bool WriteOut();
#endif
    void MarkSynced();
    // syncFolder false leaves the folder's sync (which makes the rename durable) to the caller.
    FileIdentity Commit(bool syncFolder = true);
    // The identity Commit will give: the temporary file's, which the rename keeps. For a record
    // that names the file before it is in place.
    FileIdentity Identity() const;
    // Whether the file in place held the bytes already and is left as it is.
    bool Unchanged() const;
#ifndef _WIN32
    // The temporary file's descriptor, e.g. to sync its whole file system at once; -1 when
    // the file is left unchanged.
    int Descriptor() const;
#endif

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// Removes the temporary files that runs no longer alive (killed outright, with no chance to
// tidy) left in folder (for any name). The
// temporary of a live run is never removed: it holds a lock on it while it writes. This only
// tidies: a name that cannot be checked or removed stays, and nothing fails.
void RemoveStaleTemporaries(const FolderHandle& folder);
// The same among entries, names the folder held a moment ago (such as the hidden temporary
// names the listing met), which spares a second reading of a large folder: those for name, or
// for any name.
void RemoveStaleTemporaries(const FolderHandle& folder, const std::filesystem::path& name,
                            const std::vector<std::string>& entries);
void RemoveStaleTemporaries(const FolderHandle& folder, const std::vector<std::string>& entries);

// The same for a path: opens the folder that holds it first.
FileIdentity WriteFileAtomically(const std::filesystem::path& target,
                                 const ContentProducer& produce, std::string_view what);

}  // namespace raravoz
