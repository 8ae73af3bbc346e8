// Windows only: the one place UTF-16 text (as Windows hands it over) is converted to and from
// the program's UTF-8, by one of two rules.
// - Names and paths, and the command line that holds them, as WTF-8: UTF-8, with each unpaired
//   surrogate (which NTFS allows in a name) written as the three bytes UTF-8 would give its
//   code point, so no name is lost or changed on its way through the program.
// - Text shown to a person (the console, captions, messages): the same, except that bytes
//   that are neither become U+FFFD, one for each byte, as the page shows them.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace raravoz {

std::string Wtf8FromWide(std::wstring_view wide);
// The other way; false when text holds bytes that are neither UTF-8 nor an unpaired surrogate
// (a pair of surrogates written as two sequences is not one: that character has its own form).
bool WideFromWtf8(std::string_view text, std::wstring& wide);

// Text to show, as UTF-16: never fails.
std::wstring ShownWide(std::string_view text);

}  // namespace raravoz

#endif
