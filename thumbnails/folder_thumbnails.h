// Keeps a folder's thumbnails in step with its pictures: makes what is missing or out of date,
// keeps what is current, removes what no picture needs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace raravoz::thumbnails {

// The subfolder of the pictures' folder that holds their thumbnails.
inline constexpr const char* kThumbnailFolder = "raravoz-thumbs";

struct FolderThumbnailOptions {
    int size = 160;        // longest side in pixels
    unsigned jobs = 0;     // thumbnails made at once; 0: one for each core
    std::string patterns;  // the listing's patterns: only files named after a matching
                           // picture are ever removed from the thumbnail folder
    // Called now and then on the calling thread while thumbnails are made: done of total.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct PictureThumbnail {
    std::string file;  // its name inside the thumbnail folder; empty when it has none
    int width = 0;
    int height = 0;
    std::string error;  // why it has none, for a person; empty when the whole folder failed
};

struct FolderThumbnails {
    std::vector<PictureThumbnail> pictures;  // one for each name, in the same order
    std::size_t made = 0;
    std::size_t kept = 0;
    std::size_t removed = 0;
    std::vector<std::string> problems;  // failures that concern the whole folder
};

// Brings the thumbnail folder of folder up to date for the listed picture names. A thumbnail
// is made when it is missing, of another size, or its picture changed since (time or length);
// a current one is not touched. Thumbnails are written through hidden temporary files and
// renamed into place; temporaries left by an earlier, killed run are removed. Never throws for
// a picture: its failure is in its error.
FolderThumbnails UpdateThumbnails(const std::filesystem::path& folder,
                                  const std::vector<std::string>& names,
                                  const FolderThumbnailOptions& options);

}  // namespace raravoz::thumbnails
