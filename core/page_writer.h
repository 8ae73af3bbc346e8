// The index page: its text, and writing it into a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image_listing.h"
#include "core/page_error.h"
#include "core/page_options.h"
#include "core/path_text.h"
#include "core/picture_metadata.h"

namespace raravoz {

struct PageResult {
    std::filesystem::path page;  // the page written, or left as it was
    std::size_t pictures = 0;    // how many pictures it lists
    bool unchanged = false;      // the page in place held these bytes already: not written
};

// The folder with a separator appended when its last character is not one.
std::string FolderText(const std::string& folder);

// The folder text less its last character.
std::string ShownFolder(const std::string& folderText);

// The whole page for a folder text and the listed names, CRLF on every line.
std::string RenderPage(const std::string& folderText, const PageOptions& options,
                       const std::vector<std::string>& names);

// The same page handed to sink in pieces of a few hundred kilobytes.
void RenderPage(const std::string& folderText, const PageOptions& options,
                const std::vector<std::string>& names,
                const std::function<void(std::string_view)>& sink);

// What a cell may show in place of the picture itself, and how every picture is marked; an
// empty cell list keeps every picture as it is.
struct PictureCell {
    // The IMG's SRC as a relative path after the extras' source folder, e.g. "a.gif.png" in
    // "raravoz-thumbs/".
    std::string source;
    std::int16_t height = 0;
    std::int16_t width = 0;
    bool hasSource = false;  // false: the cell shows the picture itself, sized when width is set
    // The twice-as-large version for dense screens (SRCSET), after the same folder; or empty.
    std::string source2x = {};
};

// The links between the pages of a tree of folders, written between the heading and the
// table, one line each: the link up, one to each subfolder's page, and a closing rule:
//   <A HREF="../raravoz.htm">..</A><BR>
//   <A HREF="NAME/raravoz.htm">NAME</A><BR>
//   <A HREF="NAME/raravoz.htm"><IMG SRC="COVER" HEIGHT=h WIDTH=w ALIGN=MIDDLE BORDER=0>
//   NAME</A><BR> <HR>
// The third form is that of a subfolder with a cover; SRCSET and LOADING=LAZY come as in the
// cells. A page without any of these links has no block.
struct SubfolderLink {
    std::string name;  // the subfolder's name
    // Its cover, its paths relative to this page's folder (no source folder put before them);
    // hasSource false: none.
    PictureCell cover;
};
struct Navigation {
    bool up = false;                        // a link to the parent folder's page
    std::vector<SubfolderLink> subfolders;  // in the order they are shown
};

struct CellExtras {
    std::vector<PictureCell> cells;       // one for each listed name, or none
    std::vector<PictureDetails> details;  // one for each listed name, or none: read by the page
    std::string sourceFolder;             // put before every cell's source, e.g. "raravoz-thumbs/"
    bool lazy = false;                    // LOADING=LAZY on every IMG
    Navigation navigation;                // empty: no block
};

// Gives the cell extras of a folder once its pictures are listed (thumbnails, for instance);
// folder is the handle the listing read and the page is written through, so whatever the
// extras read or write lands in the same folder as the page. What it has to say about the
// folder it keeps itself; its failure, a PageError, is the page's, worded as it gives it.
using CellSource = std::function<CellExtras(const std::string& folderText,
                                            const FolderHandle& folder, const ImageListing&)>;

// Why an open folder is no page's folder, as a skip rule finds it.
struct SkipReason {
    std::string text;  // "it is a thumbnail folder (...)"; empty: it is a page's folder
    // The rule is sure of it (a true thumbnail folder): a tree passes over it without a word.
    // Else the folder only looks like one, and a tree says what it skipped and why, as the
    // folder's failure.
    bool sure = false;
};

// Which folders are no page's folder, as the caller decides (the thumbnails' own folders): a
// tree never enters them, and MakePageWithCells refuses them. Either part may be left empty.
struct SkipRule {
    // Whether a tree passes over a subfolder of this name without opening it.
    std::function<bool(const std::string& name)> name;
    // Why the folder, once open, is none.
    std::function<SkipReason(const FolderHandle& folder)> reason;
};

// Throws PageError "Cannot write a page into FOLDER: REASON" when the rule refuses the folder.
void RefuseSkipped(const SkipRule& rule, const FolderHandle& folder);

// The page with cell extras: a cell with a source shows it at its size (unless the options give
// one) while its link stays the picture.
void RenderPage(const std::string& folderText, const PageOptions& options,
                const std::vector<std::string>& names, const CellExtras& extras,
                const std::function<void(std::string_view)>& sink);

// Lists the folder through the listing and writes the index page into it, replacing an earlier page
// atomically; an earlier page that holds exactly the new page's bytes is left as it is. The folder
// is a path in the platform's narrow encoding (UTF-8 on Windows), with or without a trailing
// separator. Throws PageError; on any failure an earlier page is left as it was. Zero images per
// row is refused before anything is touched. Makes no sound.
PageResult MakePage(const std::string& folder, const PageOptions& options, ImageListing& listing);

// The same with cell extras: the cell source, when given, is called after the listing and
// before the page is written. A folder the rule skips is refused before it is listed.
PageResult MakePageWithCells(const std::string& folder, const PageOptions& options,
                             ImageListing& listing, const CellSource& cellSource,
                             const SkipRule& skip = {});

}  // namespace raravoz
