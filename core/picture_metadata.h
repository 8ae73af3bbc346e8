// What a picture says about itself in its header: when it was taken and its description, read
// through the folder handle with a bounded read, for captions and the date order of a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_handle.h"
#include "core/picture_open.h"
#include "core/worker_pool.h"

namespace raravoz {

// The most characters of a description a caption shows.
inline constexpr std::size_t kMaxDescription = 200;
// The most bytes such a description holds: four for each character.
inline constexpr std::size_t kMaxDescriptionBytes = 4 * kMaxDescription;
// The most bytes of a picture's header that are read for its metadata.
inline constexpr std::size_t kMaxMetadataBytes = 1024 * 1024;

struct PictureMetadata {
    std::string taken;        // EXIF DateTimeOriginal as "YYYY-MM-DD HH:MM"; empty: none
    std::string description;  // trimmed, at most kMaxDescription characters; empty: none
    // The date taken as seconds of its calendar (no time zone), for the order.
    std::optional<std::int64_t> takenSeconds;
};

// A picture's details as a page uses them: its metadata and its modification time.
struct PictureDetails {
    PictureMetadata metadata;
    std::int64_t modified = 0;  // seconds since 1970, UTC; 0 when unknown
};

// The metadata in the first bytes of a picture (a JPEG's EXIF, XMP and IPTC segments): the
// date taken, and the description from EXIF ImageDescription, XMP dc:description or the IPTC
// caption, the first found. Damaged metadata (offsets outside the bytes, a broken date, a
// segment that runs past the end) gives nothing at all; so does a picture of another format.
PictureMetadata ParsePictureMetadata(std::string_view header);

// A description as captions show it: text trimmed of white space (and the NULs that pad EXIF
// strings), cut after kMaxDescription characters; a byte that is not valid UTF-8 counts as one.
std::string DescriptionText(std::string_view text);

// The date taken as 14 digits, "YYYYMMDDHHMMSS", for keeping it beside the picture's state;
// empty when the picture has none.
std::string TakenDigits(const PictureMetadata& metadata);

// Sets the date taken (its text and seconds) from TakenDigits' form; false, with metadata
// unchanged, when digits are no such date.
bool SetTakenFromDigits(std::string_view digits, PictureMetadata& metadata);

// How many bytes of a picture that begins with header are to be read for its metadata: more
// than header.size() when a metadata segment goes on beyond it, never more than
// kMaxMetadataBytes.
std::size_t MetadataBytesWanted(std::string_view header);

// The metadata of an open picture, its header read from the file's position (its start) up to
// MetadataBytesWanted; nothing when a read failed, so that a passing failure is never taken
// for a picture without metadata.
std::optional<PictureMetadata> ReadPictureMetadata(const OpenedPicture& file);

// The details of the picture name in folder: opened relative to the handle without blocking,
// a link followed only to a file of the same owner, checked to be a regular file, its header
// read up to MetadataBytesWanted. A picture that cannot be read has no details.
PictureDetails ReadPictureDetails(const FolderHandle& folder, const std::string& name);

// The details of every name, read on the pool (or on this thread without one).
std::vector<PictureDetails> ReadPictureDetails(const FolderHandle& folder,
                                               const std::vector<std::string>& names,
                                               WorkerPool* pool);

}  // namespace raravoz
