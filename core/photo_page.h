// The parts of a photo page: the larger view's head lines, style and script, the pictures'
// alternative text and captions, the date order and a title of one's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/page_options.h"
#include "core/picture_metadata.h"

namespace raravoz {

// The view's inline script and style as the browser sees them (LF line ends; the page writes
// CRLF, which HTML reads as LF), and the Content-Security-Policy that allows exactly these two
// by their SHA-256 hashes.
std::string_view ViewerScript();
std::string_view ViewerStyle();
const std::string& ViewerPolicy();

// The SHA-256 digest of bytes in base64, as a CSP hash source takes it.
std::string Sha256Base64(std::string_view bytes);

// The first line's opening: "<HTML>", or with the viewer "<HTML LANG="en">".
std::string_view PageOpening(const PageOptions& options);

// With the viewer, the lines between the title and "</HEAD>": the policy, the viewport and the
// style, each ending in CRLF after a leading CRLF; nothing without it.
void AppendViewerHead(std::string& out, const PageOptions& options);

// With the viewer, the script line before "</BODY></HTML>"; nothing without it.
void AppendViewerScript(std::string& out, const PageOptions& options);

// ALT="NAME" with a leading space, the name encoded as text.
void AppendAlternativeText(std::string& out, std::string_view name);

// The caption after a picture's link: "<BR><SPAN CLASS="date">DATE</SPAN>" when it has a date
// taken, "<BR><SPAN CLASS="text">DESCRIPTION</SPAN>" when it has a description, encoded as
// text.
void AppendCaption(std::string& out, const PictureMetadata& metadata);

// The order the page shows the names in, as indexes into them: empty for the name order;
// with the date order, by date taken (else modification time), ties in the name order.
std::vector<std::size_t> PictureOrderOf(const PageOptions& options,
                                        const std::vector<PictureDetails>& details);

// Whether a page with these options reads its pictures' details (captions, date order).
bool ReadsPictureDetails(const PageOptions& options);

// The options of a page below the top of a tree: the title followed by the folder's path
// under the top ("Holidays/2024/07", "/" between the names on every system); the options as
// they are without a title or on the top folder itself. Both texts end in a separator.
PageOptions OptionsBelowTop(const PageOptions& options, std::string_view topFolderText,
                            std::string_view folderText);

}  // namespace raravoz
