// Makes the thumbnails of one folder as raravoz-index -t does (every core, 160 px), with or
// without their versions for dense screens, so the two can be timed against each other.
//
// Usage: bench_thumbnail_folder --dense|--no-dense FOLDER
#include <cstdio>
#include <string>
#include <string_view>

#include "core/folder_handle.h"
#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/worker_pool.h"
#include "thumbnails/folder_thumbnails.h"

int main(int argc, char** argv) {
    using namespace raravoz;
    if (argc != 3 ||
        (std::string_view(argv[1]) != "--dense" && std::string_view(argv[1]) != "--no-dense")) {
        std::fprintf(stderr, "usage: bench_thumbnail_folder --dense|--no-dense FOLDER\n");
        return 2;
    }
    try {
        const FolderHandle folder(PathFromText(argv[2]));
        ImageListing listing;
        listing.Path(folder.Path());
        listing.Pattern("*.jpg");
        listing.Refresh(folder);
        WorkerPool pool;
        thumbnails::FolderThumbnailOptions options;
        options.pool = &pool;
        options.patterns = "*.jpg";
        options.dense = std::string_view(argv[1]) == "--dense";
        const thumbnails::FolderThumbnails made =
            thumbnails::UpdateThumbnails(folder, listing.Names(), options);
        if (made.made != listing.ListCount() || !made.problems.empty()) {
            std::fprintf(stderr, "bench_thumbnail_folder: %zu of %zu thumbnails made\n", made.made,
                         listing.ListCount());
            return 1;
        }
    } catch (const PageError& e) {
        std::fprintf(stderr, "bench_thumbnail_folder: %s\n", e.what());
        return 1;
    }
    return 0;
}
