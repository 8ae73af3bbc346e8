// The tree's pages: each folder listed, its page made with its navigation and cover, and the
// pages of a batch committed, children first.
#include "core/tree_run.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/page_error.h"
#include "core/path_text.h"
#include "core/photo_page.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace raravoz::tree_detail {

PictureCell FromParent(const std::string& name, PictureCell cover) {
    cover.source = name + "/" + cover.source;
    if (!cover.source2x.empty()) cover.source2x = name + "/" + cover.source2x;
    return cover;
}

std::string FailureText(const std::string& what, const std::exception& error) {
    if (const auto* page = dynamic_cast<const PageError*>(&error)) return page->what();
    return what + ": " + FailureReason(error);
}

void TreeRun::List(Node& node, bool first) {
    ImageListing& listing = node.listing.emplace();
    listing.Path(PathFromText(FolderTextOf(node)));
    listing.Pattern(options_.sFilePattern);
    listing.PageName(settings_.cells ? options_.sPageFileName : std::string());
    listing.CollectSubfolders(first);
    listing.Pool(settings_.pool);
    listing.Refresh(*node.handle);
    if (!first) return;
    for (const std::string& name : listing.Subfolders()) {
        if (!settings_.skip.name || !settings_.skip.name(name))
            node.children.emplace_back().name = name;
    }
    node.notWritable = NotWritable(*node.handle);
}

#ifdef _WIN32
std::string TreeRun::NotWritable(const FolderHandle&) {
    return {};
}
#else
std::string TreeRun::NotWritable(const FolderHandle& folder) {
    if (Sys().faccessat(folder.Descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
    return ErrnoReason(errno);
}
#endif

TreeRun::Outcome TreeRun::Enter(Node& node) {
    node.handle = FolderHandle::OpenSubfolder(*node.parent->handle, PathFromText(node.name));
    if (!node.handle) {
        // A link to a folder, or something put in the folder's place since: never entered.
        if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) return Outcome::kSkipped;
        node.limit = IsLimit(errno);
        node.error = "Cannot list the folder " + ShownOf(node) + ": " + ErrnoReason(errno);
        return Outcome::kFailed;
    }
    node.identity = IdentityOf(*node.handle);
    if (settings_.skip.reason) {
        const SkipReason skipped = settings_.skip.reason(*node.handle);
        if (!skipped.text.empty() && skipped.sure) return Outcome::kSkipped;
        if (!skipped.text.empty()) {
            node.error = "Skipped the folder " + ShownOf(node) + ": " + skipped.text;
            return Outcome::kFailed;
        }
    }
    try {
        List(node, true);
    } catch (const std::exception& e) {
        node.error = FailureText("Cannot list the folder " + ShownOf(node), e);
        return Outcome::kFailed;
    }
    // Tidied on entry: a folder that lost its pictures gets no page, and is not tidied then.
    RemoveStaleTemporaries(*node.handle, PathFromText(options_.sPageFileName),
                           node.listing->HiddenTemporaries());
    if (settings_.tidy) settings_.tidy(*node.handle, *node.listing);
    // Listed again when its page is made: a listing kept while its subtree is walked would
    // hold its names (and a string's buffer its path) for as long.
    if (!node.children.empty()) {
        node.listing.reset();
        return Outcome::kEntered;
    }
    node.up = node.parent->notWritable.empty();  // its parent has no outcome yet
    MakePage(node);
    // A page left as it was that links to no subfolder is in place once the loop takes it
    // (unless thumbnails are still to be committed with a batch): its handle is closed here
    // rather than on the loop's thread, and opened again should the page be made again.
    if (node.prepared && node.unchanged && !settings_.cellsFailed) {
        node.prepared.reset();
        node.handle.reset();
        node.leftAlone = true;
    }
    return Outcome::kMade;
}

void TreeRun::MakePage(Node& node) {
    const std::filesystem::path name = PathFromText(options_.sPageFileName);
    ImageListing listing = std::move(*node.listing);
    node.listing.reset();  // its memory is not needed any more
    node.pictures = listing.ListCount();
    node.cover = PictureCell{};
    // A folder below the top whose whole subtree holds no picture gets no page.
    if (node.parent != nullptr && listing.ListCount() == 0 && node.links.empty()) return;
    const std::string folderText = FolderTextOf(node);
    try {
        if (!node.notWritable.empty()) {
            throw PageError("Cannot write the page " +
                            QuotedName(folderText + options_.sPageFileName) + ": " +
                            node.notWritable);
        }
        CellExtras extras;
        if (settings_.cells) extras = settings_.cells(folderText, *node.handle, listing);
        if (ReadsPictureDetails(options_) && extras.details.size() != listing.Names().size())
            extras.details = ReadPictureDetails(*node.handle, listing.Names(), settings_.pool);
        // A title of one's own names the folder below the top.
        const PageOptions pageOptions = OptionsBelowTop(options_, topText_, folderText);
        extras.navigation.up = node.up;
        extras.navigation.subfolders = std::move(node.links);
        node.cover = CoverOf(extras);
        node.prepared.emplace(
            *node.handle, name,
            [&](const ContentWriter& write) {
                RenderPage(folderText, pageOptions, listing.Names(), extras, write);
            },
            "the page", true);
        node.unchanged = node.prepared->Unchanged();
        RemoveStaleTemporaries(*node.handle, name, listing.HiddenTemporaries());
    } catch (const std::exception& e) {
        node.prepared.reset();
        node.error = FailureText(
            "Cannot write the page into " + ShownFolderPath(PathFromText(folderText)), e);
    }
}

PictureCell TreeRun::CoverOf(const CellExtras& extras) {
    const auto own = std::find_if(extras.cells.begin(), extras.cells.end(),
                                  [](const PictureCell& c) { return c.hasSource; });
    if (own != extras.cells.end()) {
        PictureCell cover = *own;
        cover.source = extras.sourceFolder + own->source;
        if (!own->source2x.empty()) cover.source2x = extras.sourceFolder + own->source2x;
        return cover;
    }
    for (const SubfolderLink& link : extras.navigation.subfolders) {
        if (link.cover.hasSource) return link.cover;
    }
    return {};
}

bool TreeRun::Current(const Node& node) const {
    return !node.stale && !(settings_.cellsFailed && settings_.cellsFailed(FolderTextOf(node))) &&
           std::none_of(node.children.begin(), node.children.end(),
                        [](const Child& c) { return c.shown && c.page != Page::kInPlace; });
}

void TreeRun::CommitBatch() {
    if (settings_.beforeCommit) settings_.beforeCommit();
    std::vector<Node*> batch;
    batch.swap(batch_);
    batchBytes_ = 0;
    std::size_t deepest = 0;
    for (const Node* node : batch) deepest = std::max(deepest, node->depth);
    std::vector<BatchFile> files;
    for (Node* node : batch) {
        files.push_back(BatchFile{&node->prepared, node->handle.get(), deepest - node->depth});
    }
    std::vector<char> again(batch.size());
    std::vector<char> placed(batch.size());
    BatchSteps steps;
    steps.keep = [&](std::size_t i) {
        again[i] = !Current(*batch[i]);
        return !again[i];
    };
    steps.failed = [&](std::size_t i, const std::exception& e) {
        batch[i]->error =
            FailureText("Cannot write the page " + QuotedName(PageTextOf(*batch[i])), e);
    };
    steps.renamed = [&](std::size_t i, const FileIdentity&) {
        placed[i] = 1;
        InPlace(batch[i]);
    };
    commit_.Commit(files, steps);
    std::vector<std::size_t> order(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return batch[a]->depth > batch[b]->depth;
    });
    for (const std::size_t i : order) {
        Node* node = batch[i];
        --node->busy;
        if (again[i]) {
            MakeAgain(node);
            Unbusy(node);
        } else if (!placed[i]) {
            NoPage(node);  // which may forget it
        } else {
            Unbusy(node);
        }
    }
}

}  // namespace raravoz::tree_detail
