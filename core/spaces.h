// Text less its surrounding spaces, as the pattern list and the folder box both read it.
#pragma once

#include <string_view>

namespace raravoz {

// The text less its leading and trailing space characters; other white space stays, so a name
// holding a tab keeps it.
constexpr std::string_view TrimSpaces(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace raravoz
