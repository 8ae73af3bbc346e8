// The record of a thumbnail folder, ".raravoz-thumbs": which thumbnail was made from which state
// of its picture, read and written as text, and the names thumbnails are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/picture_metadata.h"
#include "thumbnails/folder_thumbnails.h"

namespace raravoz::thumbnails {

// The record's name in the thumbnail folder; hidden, and never named like a thumbnail, so
// tidying never takes it for one.
inline constexpr const char* kRecordName = kThumbnailRecord;
// The longest file name the usual file systems take, in bytes.
inline constexpr std::size_t kMaxName = 255;
// What a thumbnail's name adds to its stem at most: "@2x.jpg".
inline constexpr std::size_t kNameTail = 7;

// The most bytes a record of count pictures can hold: a longer file is damaged.
std::size_t MaxRecordSize(std::size_t count);

// What a file looked like: enough to see that it changed.
struct FileState {
    std::int64_t mtime = 0;  // nanoseconds
    std::int64_t length = -1;
    bool operator==(const FileState&) const = default;
};

// One thumbnail made: for which box size, of which picture state, and the file it became.
struct ThumbnailState {
    int size = 0;
    bool png = false;
    bool own = false;        // the picture is its own thumbnail: no file, no dense version
    bool truncated = false;  // the picture is cut short: its thumbnail shows what was read
    int width = 0;
    int height = 0;
    FileState picture;
    std::int64_t thumbnail = 0;  // the thumbnail file's inode: a replaced file has another
    std::int64_t dense = 0;      // the inode of its dense version (twice the size); 0: none
    // false in a record of an earlier version (without dense versions, or with other sizes):
    // its thumbnails are made again, once.
    bool currentVersion = true;
    // The picture's date taken and description, read from it in this state; none: not read
    // (a record of an earlier version, or a read that failed).
    std::optional<PictureMetadata> metadata;
};

// One line of the record as read: the names point into the record's text. The picture's name is
// one component of a folder, and the file one of the names a run gives its thumbnail (see
// RecordedFileOk), or the record is damaged.
struct RecordLine {
    std::string_view name;  // the picture's
    std::string_view file;  // the thumbnail file's; empty when it is the name plus ".jpg"/".png"
    ThumbnailState record;
};

// The lines of a record's text, about expected of them. A record that does not read whole, or
// names a picture or file a run would never name, is damaged (no lines, damaged set), and
// ignored whole.
std::vector<RecordLine> ParseRecord(std::string_view text, std::size_t expected, bool& damaged);

// The record of the current thumbnails (those present): names[i]'s state is states[i], its file
// pictures[i].file.
std::string RecordText(const std::vector<std::string>& names,
                       const std::vector<const ThumbnailState*>& states,
                       const std::vector<PictureThumbnail>& pictures,
                       const std::vector<char>& present);

// The record's lines found by picture name. The record lists the pictures in the listing's
// order, so the next line is tried first; the lines are indexed only when that fails.
class RecordIndex {
  public:
    explicit RecordIndex(const std::vector<RecordLine>& lines) : lines_(lines) {}

    const RecordLine* Find(std::string_view name);

  private:
    const std::vector<RecordLine>& lines_;
    std::size_t next_ = 0;
    std::unordered_map<std::string_view, const RecordLine*> index_;
};

// The name of a picture's thumbnail without its extension: the picture's name, or, when the
// thumbnail's name would be too long for the file system, its hashed stem.
std::string ThumbnailStem(const std::string& picture);

// The picture name's first bytes and a hash of the whole name: the stem of a picture whose name
// is too long, or whose own thumbnail name would be another picture's dense version.
std::string HashedStem(std::string_view picture);

// Whether name can be a picture's name in its folder: one component (no "/" or "\\", not "." or
// ".."), no control bytes, short enough for a thumbnail's name.
bool IsPictureName(std::string_view name);

std::string ThumbnailName(const std::string& stem, bool png);

// The name of a thumbnail's dense version: "@2x" before its extension.
std::string DenseName(std::string_view thumbnail);

}  // namespace raravoz::thumbnails
