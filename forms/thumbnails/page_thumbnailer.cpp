// The desktop programs' thumbnails: those of raravoz-index -t --lazy.
#include "forms/thumbnails/page_thumbnailer.h"

#include <utility>

#include "thumbnails/page_cells.h"
#include "thumbnails/thumbnail_names.h"

namespace raravoz::forms {

namespace {

class PageThumbnailer final : public Thumbnailer {
  public:
    CellExtras Cells(const std::string& folderText, const FolderHandle& folder,
                     const ImageListing& listing, const std::string& patterns,
                     WorkProgress& progress, std::vector<std::string>& messages) override {
        thumbnails::PageCellOptions options;  // raravoz-index's defaults: -t is 160 pixels
        options.lazy = true;
        options.patterns = patterns;
        options.progress = [&](std::size_t done, std::size_t total) {
            progress.total.store(total);
            progress.done.store(done);
        };
        options.cancel = &progress.cancel;
        thumbnails::PageCells cells =
            thumbnails::MakePageCells(folderText, folder, listing, options);
        if (cells.cancelled) throw WorkCancelled{};
        for (std::string& message : cells.messages) messages.push_back(std::move(message));
        return std::move(cells.extras);
    }
    SkipRule Skipped() const override { return thumbnails::ThumbnailFolders(); }
};

}  // namespace

std::unique_ptr<Thumbnailer> MakePageThumbnailer() {
    return std::make_unique<PageThumbnailer>();
}

}  // namespace raravoz::forms
