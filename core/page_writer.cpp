// Renders the index page and writes it atomically into the folder.
#include "core/page_writer.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string_view>
#include <system_error>

#include "core/atomic_file.h"
#include "core/html_encoding.h"
#include "core/number_text.h"
#include "core/photo_page.h"
#include "core/quoted_name.h"
#include "core/system_calls.h"
#include "raravoz/maker.h"

namespace raravoz {

std::string FolderText(const std::string& folder) {
    if (!folder.empty() && IsFolderSeparator(folder.back())) return folder;
    return folder + kFolderSeparator;
}

std::string ShownFolder(const std::string& folderText) {
    return folderText.empty() ? folderText : folderText.substr(0, folderText.size() - 1);
}

namespace {

constexpr const char* kEol = "\r\n";

// SRCSET="FOLDER SOURCE2X 2x" with a leading space, when the cell has a version for dense
// screens.
void AppendSourceSet(std::string& out, std::string_view folder, const PictureCell& cell) {
    if (cell.source2x.empty()) return;
    out += " SRCSET=\"";
    AppendSrcsetTarget(out, std::string(folder) + cell.source2x);
    out += " 2x\"";
}

// The navigation block: the link up, one to each subfolder's page, and a closing rule.
void AppendNavigation(std::string& out, const Navigation& navigation, const std::string& page,
                      bool lazy, bool viewer) {
    if (!navigation.up && navigation.subfolders.empty()) return;
    if (navigation.up) {
        out += "<A HREF=\"";
        AppendLinkTarget(out, "../" + page);
        out += "\">..</A><BR>";
        out += kEol;
    }
    for (const SubfolderLink& link : navigation.subfolders) {
        out += "<A HREF=\"";
        AppendLinkTarget(out, link.name + "/" + page);
        out += "\">";
        if (link.cover.hasSource) {
            out += "<IMG SRC=\"";
            AppendLinkTarget(out, link.cover.source);
            out += '"';
            AppendSourceSet(out, {}, link.cover);
            if (viewer) out += " ALT=\"\"";  // the name follows
            out += " HEIGHT=" + SignPlaceNumberText(link.cover.height) +
                   " WIDTH=" + SignPlaceNumberText(link.cover.width);
            out += lazy ? " ALIGN=MIDDLE BORDER=0 LOADING=LAZY> " : " ALIGN=MIDDLE BORDER=0> ";
        }
        AppendText(out, link.name);
        out += "</A><BR>";
        out += kEol;
    }
    out += "<HR>";
    out += kEol;
}

// What every cell of a page shares.
struct CellStyle {
    std::string tail;  // the IMG's attributes after its source and size, and its end
    bool showFilename = false;
    bool sizedByOptions = false;  // the options give every picture its size
    std::string_view sourceFolder;
    bool plainFolder = true;       // the source folder needs no encoding
    bool alternativeText = false;  // ALT with the name on every picture
};

void AppendPictureCell(std::string& out, const std::string& name, const CellStyle& style,
                       const PictureCell* cell, const PictureDetails* details) {
    // A plain name (the usual case) is checked once and appended twice as it is.
    const bool itself = cell == nullptr || !cell->hasSource;
    if (itself && IsPlainLinkTarget(name)) {
        out.append("<TD><A HREF=\"").append(name).append("\"><IMG SRC=\"").append(name) += '"';
    } else {
        out += "<TD><A HREF=\"";
        AppendLinkTarget(out, name);
        out += "\"><IMG SRC=\"";
        if (itself) {
            AppendLinkTarget(out, name);
        } else if (style.plainFolder && IsPlainLinkTarget(cell->source)) {
            // Two plain parts make a plain whole: no spaces at its ends, nothing to encode.
            out.append(style.sourceFolder).append(cell->source);
        } else {
            AppendLinkTarget(out, std::string(style.sourceFolder) + cell->source);
        }
        out += '"';
        if (!itself) AppendSourceSet(out, style.sourceFolder, *cell);
    }
    if (style.alternativeText) AppendAlternativeText(out, name);
    if (cell != nullptr && !style.sizedByOptions) {
        out += " HEIGHT=";
        AppendSignPlaceNumberText(out, cell->height);
        out += " WIDTH=";
        AppendSignPlaceNumberText(out, cell->width);
    }
    out += style.tail;
    if (style.showFilename) {
        out += "<BR> ";
        AppendText(out, name);
    }
    out += "</A>";
    if (details != nullptr) AppendCaption(out, details->metadata);
    out += "</TD>";
    out += kEol;
}

}  // namespace

std::string RenderPage(const std::string& folderText, const PageOptions& options,
                       const std::vector<std::string>& names) {
    std::string page;
    RenderPage(folderText, options, names, [&](std::string_view piece) { page.append(piece); });
    return page;
}

void RenderPage(const std::string& folderText, const PageOptions& options,
                const std::vector<std::string>& names,
                const std::function<void(std::string_view)>& sink) {
    RenderPage(folderText, options, names, CellExtras{}, sink);
}

void RenderPage(const std::string& folderText, const PageOptions& options,
                const std::vector<std::string>& names, const CellExtras& extras,
                const std::function<void(std::string_view)>& sink) {
    // The page is built in one reused buffer handed on whenever it passes kPiece bytes.
    constexpr std::size_t kPiece = 256 * 1024;
    const std::string shown =
        EncodeText(options.sTitle.empty() ? ShownFolder(folderText) : options.sTitle);
    // Room for a small page's cells at once, not for a whole piece: a buffer that large costs
    // its allocation, and its freeing a sweep of the allocator's small free chunks.
    std::string out;
    out.reserve(std::min(kPiece, 4096 + 128 * names.size()) + 4096);
    const auto handOn = [&](bool always) {
        if (always || out.size() >= kPiece) {
            sink(out);
            out.clear();
        }
    };

    out.append(PageOpening(options)) += "<HEAD><TITLE> Imagelist for " + shown + " </TITLE>";
    AppendViewerHead(out, options);
    out += std::string("</HEAD>") + kEol;

    out += "<BODY ";
    if (!options.sBackPicture.empty()) {
        out += "BACKGROUND=\"" + BackgroundUrl(options.sBackPicture) + "\" ";
    }
    if (options.sBackColor != kDefaultColor) {
        out += "BGCOLOR=\"" + EncodeLinkTarget(options.sBackColor) + "\" ";
    }
    if (options.sTextColor != kDefaultColor) {
        out += "TEXT=\"" + EncodeLinkTarget(options.sTextColor) + "\"";
    }
    out += ">";
    out += kEol;

    out += "<i>Imagelist for " + shown + "</i><HR>" + kEol;
    AppendNavigation(out, extras.navigation, options.sPageFileName, extras.lazy,
                     options.bViewer != 0);
    if (options.bCenterTable != 0) out += std::string("<CENTER>") + kEol;
    out += "<TABLE BORDER=" + PlainNumberText(options.nBorder) + ">" + kEol;

    // Wide signed arithmetic: no count or column number can overflow it.
    const auto count = static_cast<std::int64_t>(names.size());
    const std::int64_t columns = options.nColumns;
    const std::int64_t rows = count / columns;

    CellStyle style;
    if (options.bSpecifySize != 0) {
        style.tail = " HEIGHT=" + SignPlaceNumberText(options.nImageHeight) +
                     " WIDTH=" + SignPlaceNumberText(options.nImageWidth);
    }
    style.tail += extras.lazy ? " ALIGN=MIDDLE BORDER=0 LOADING=LAZY>" : " ALIGN=MIDDLE BORDER=0>";
    style.showFilename = options.bShowFilenames != 0;
    style.sizedByOptions = options.bSpecifySize != 0;
    style.sourceFolder = extras.sourceFolder;
    style.plainFolder = IsPlainLinkTarget(extras.sourceFolder);
    style.alternativeText = options.bViewer != 0;
    // The page's i-th picture: the listing's, or by the date order.
    const std::vector<std::size_t> order = PictureOrderOf(options, extras.details);
    const auto pictureAt = [&](std::int64_t i) {
        const auto index = static_cast<std::size_t>(i);
        return index < order.size() ? order[index] : index;
    };
    const auto detailsAt = [&](std::size_t i) {
        return options.bCaptions != 0 && i < extras.details.size() ? &extras.details[i] : nullptr;
    };
    // A cell's own source shows at its own size unless the options give every picture one; so
    // does the picture itself when its cell gives a size.
    const auto cellAt = [&](std::int64_t i) -> const PictureCell* {
        const auto at = static_cast<std::size_t>(i);
        if (at >= extras.cells.size()) return nullptr;
        const PictureCell& cell = extras.cells[at];
        return cell.hasSource || cell.width != 0 ? &cell : nullptr;
    };

    std::int64_t j = 0;
    for (std::int64_t row = 0; row < rows; ++row) {
        out += std::string("<TR>") + kEol;
        for (std::int64_t k = 0; k < columns; ++k, ++j) {
            AppendPictureCell(out, names[pictureAt(j)], style, cellAt(pictureAt(j)),
                              detailsAt(pictureAt(j)));
            handOn(false);
        }
        out += std::string("</TR>") + kEol;
    }
    out += std::string("<TR>") + kEol;
    for (std::int64_t k = 0; k < columns; ++k, ++j) {
        if (j >= count) {
            out += std::string("<TD> </TD>") + kEol;
        } else {
            AppendPictureCell(out, names[pictureAt(j)], style, cellAt(pictureAt(j)),
                              detailsAt(pictureAt(j)));
        }
    }
    out += std::string("</TR>") + kEol;

    out += std::string("</TABLE><P>") + kEol;
    if (options.bCenterTable != 0) out += std::string("</CENTER>") + kEol;
    // "1.0" on purpose, though the program is 1.3: the credit line is part of the page's fixed
    // bytes, the same from every version, so an unchanged folder keeps a byte-identical page
    // and pages of different versions compare equal. Taking the program's version here would
    // change every page ever written.
    out += "<i>Produced by Raravoz 1.0 - Copyright (C) <A HREF=\"mailto:" +
           EncodeLinkTarget(kMakerEmail) + "\">" + EncodeText(kMaker) + "</A></i>" + kEol;
    AppendViewerScript(out, options);
    out += std::string("</BODY></HTML>") + kEol;
    handOn(true);
}

namespace {

// Turns any failure other than PageError into one that names what failed and the path: a
// thread that cannot start, memory that runs out, a file system error.
template <typename Step>
void Naming(const std::string& failed, Step step) {
    try {
        step();
    } catch (const PageError&) {
        throw;
    } catch (const std::exception& e) {
        throw PageError(failed + ": " + FailureReason(e));
    }
}

}  // namespace

namespace {

PageResult MakePageIn(const std::string& folder, const PageOptions& options, ImageListing& listing,
                      const CellSource& cellSource, const SkipRule& skip) {
    if (options.nColumns == 0) throw PageError("Images on each row must be at least 1.");
    if (folder.empty()) throw PageError("No folder was given for the page.");

    const std::string folderText = FolderText(folder);
    const std::filesystem::path page = PathFromText(folderText + options.sPageFileName);
    const std::filesystem::path name = page.filename();

    listing.Path(PathFromText(folderText));
    listing.Pattern(options.sFilePattern);
    // A page with cells of its own (thumbnails) never takes the earlier page for a picture; the
    // plain page lists it like any file the patterns match.
    listing.PageName(cellSource ? TextFromPath(name) : std::string());
    // The folder is opened once: the listing and the page both name the folder opened here.
    const FolderHandle handle(listing.Path());
    RefuseSkipped(skip, handle);
    Naming("Cannot list the folder " + ShownFolderPath(listing.Path()),
           [&] { listing.Refresh(handle); });
    CellExtras extras;
    if (cellSource) {
        Naming("Cannot write the page into " + ShownFolderPath(listing.Path()),
               [&] { extras = cellSource(folderText, handle, listing); });
    }
    // The cells may have given them, from the thumbnails' record.
    if (ReadsPictureDetails(options) && extras.details.size() != listing.Names().size())
        extras.details = ReadPictureDetails(handle, listing.Names(), listing.Pool());

    bool unchanged = false;
    Naming("Cannot write the page " + QuotedName(TextFromPath(page)), [&] {
        PreparedFile file(
            handle, name,
            [&](const ContentWriter& write) {
                RenderPage(folderText, options, listing.Names(), extras, write);
            },
            "the page", true);
        unchanged = file.Unchanged();
        file.Commit();
    });
    RemoveStaleTemporaries(handle, name, listing.HiddenTemporaries());
    return PageResult{page, listing.ListCount(), unchanged};
}

}  // namespace

PageResult MakePage(const std::string& folder, const PageOptions& options, ImageListing& listing) {
    return MakePageIn(folder, options, listing, {}, {});
}

PageResult MakePageWithCells(const std::string& folder, const PageOptions& options,
                             ImageListing& listing, const CellSource& cellSource,
                             const SkipRule& skip) {
    return MakePageIn(folder, options, listing, cellSource, skip);
}

void RefuseSkipped(const SkipRule& rule, const FolderHandle& folder) {
    if (!rule.reason) return;
    const std::string reason = rule.reason(folder).text;
    if (!reason.empty()) {
        throw PageError("Cannot write a page into " + ShownFolderPath(folder.Path()) + ": " +
                        reason);
    }
}

}  // namespace raravoz
