// Fuzz target of the UTF-8 reader: at every byte of the input it reads what the reference
// reader of the Unicode standard's table reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::AsText(data, size);
    const auto detail = [&](std::size_t at) {
        return fuzz::Shown(text) + " at " + std::to_string(at);
    };
    // Every position, continuation bytes too, as the start of a text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        const fuzz::Char c = fuzz::ReferenceChars(rest.substr(0, 4)).front();
        const raravoz::Utf8Char read = raravoz::DecodeUtf8(rest);
        const bool valid = c.code != 0xFFFD || c.length != 1;
        FUZZ_REQUIRE(read.length == (valid ? c.length : 0), detail(i));
        FUZZ_REQUIRE(!valid || read.code == c.code, detail(i));
    }
    FUZZ_REQUIRE(raravoz::DecodeUtf8({}).length == 0, "empty text");
    return 0;
}
