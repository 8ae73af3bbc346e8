// Text helpers of the two windows.
#include "forms/text.h"

namespace raravoz::forms {

std::string TrimSpaces(const std::string& text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace raravoz::forms
