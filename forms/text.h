// Text helpers of the two windows.
#pragma once

#include <string>

namespace raravoz::forms {

// The text less its leading and trailing space characters; other white space stays, so a
// folder named with a tab is still a folder.
std::string TrimSpaces(const std::string& text);

}  // namespace raravoz::forms
