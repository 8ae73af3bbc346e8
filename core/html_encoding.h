// Encoding of names for the page: link targets, shown text and the background URL.
#pragma once

#include <string>
#include <string_view>

namespace raravoz {

// A name as the value of HREF or SRC: control bytes, bytes of 0x80 and more and the characters
// " # % & : < > ? \ become %XX, as do spaces at the start or the end. The result is 7-bit ASCII
// and a relative link to the very file, whatever the name holds.
std::string EncodeLinkTarget(std::string_view bytes);
void AppendLinkTarget(std::string& out, std::string_view bytes);
// Whether the link target of these bytes is the bytes themselves.
bool IsPlainLinkTarget(std::string_view bytes);
// The same as a URL inside SRCSET, where a space or a comma would end it: those become %20 and
// %2C as well.
void AppendSrcsetTarget(std::string& out, std::string_view bytes);

// Text shown in the page: & < > " become entities, every character outside printable ASCII
// becomes &#N; and a byte that is not valid UTF-8 becomes &#65533;.
std::string EncodeText(std::string_view bytes);
void AppendText(std::string& out, std::string_view bytes);

// The value of the body's BACKGROUND attribute for a picture path, a file URL; on Windows a
// UNC path (also in its "\\?\UNC\" form) becomes "file://server/share/path".
std::string BackgroundUrl(std::string_view path);

}  // namespace raravoz
