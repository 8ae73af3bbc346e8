// Exits 0 when the generated maker header holds exactly the text check.cmake configured.
#include <cstdio>
#include <string_view>

#include "raravoz/maker.h"

int main() {
    // The same text as in check.cmake, written here by hand.
    constexpr std::string_view kExpectedMaker = "Ann \"Q\"\tO\\Neil $x @y@ \\t \xC3\xA9";
    constexpr std::string_view kExpectedEmail = "a\"b\t@example.org";
    const bool same = raravoz::kMaker == kExpectedMaker && raravoz::kMakerEmail == kExpectedEmail &&
                      std::string_view(raravoz::kVersion) == "9.8";
    if (!same) std::printf("maker [%s] address [%s]\n", raravoz::kMaker, raravoz::kMakerEmail);
    return same ? 0 : 1;
}
