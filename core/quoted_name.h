// Names made safe to print on a terminal: C-style quoting as git quotes paths.
#pragma once

#include <string>
#include <string_view>

namespace raravoz {

// The name as it is when it holds only printable characters and valid UTF-8; otherwise the
// name in double quotes with C escapes: \a \b \t \n \v \f \r, \" and \\, and every other
// control byte (C0, DEL, the UTF-8 bytes of the C1 controls and of the bidirectional controls
// U+061C, U+200E, U+200F, U+202A-U+202E and U+2066-U+2069) or byte of invalid UTF-8 as three
// octal digits, e.g. "ok\nx", "\033[2J", "\377", "\342\200\256" (U+202E). A name holding a
// double quote is quoted too, so an unquoted name never begins with one. Valid UTF-8 letters
// stay as they are.
std::string QuotedName(std::string_view name);

// Whole text (a message that may hold a name) with only its control and invalid bytes
// escaped as above, unquoted; printable text, quotes and backslashes stay as they are.
std::string TerminalSafe(std::string_view text);

}  // namespace raravoz
