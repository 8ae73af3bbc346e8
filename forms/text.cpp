// Text helpers of the two windows.
#include "forms/text.h"

#include "core/spaces.h"

namespace raravoz::forms {

std::string TrimSpaces(const std::string& text) {
    return std::string(raravoz::TrimSpaces(text));
}

}  // namespace raravoz::forms
