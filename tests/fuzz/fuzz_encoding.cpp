// Fuzz target of the page's encoders: link targets, shown text and the background URL are
// printable 7-bit ASCII, decode back to the name, and encode exactly what must be encoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/html_encoding.h"
#include "fuzz_support.h"

namespace {

using fuzz::Shown;

bool Printable(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x7E;
}

int UpperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether a byte may stand as it is in a link target, spaces aside.
bool RawInLinkTarget(unsigned char byte) {
    return byte > 0x20 && byte <= 0x7E &&
           std::string_view("\"#%&:<>?\\").find(byte) == std::string_view::npos;
}

// The link target is ASCII, percent-decodes to the name, and writes %XX for a byte exactly
// when the byte may not stand raw; a space may not at either end of the name.
void CheckLinkTarget(std::string_view name, std::string_view encoded, const char* what) {
    const auto detail = [&] {
        return std::string(what) + " of " + Shown(name) + " is " + Shown(encoded);
    };
    std::size_t leading = 0, trailing = 0;
    while (leading < name.size() && name[leading] == ' ') ++leading;
    while (trailing < name.size() - leading && name[name.size() - 1 - trailing] == ' ') {
        ++trailing;
    }
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        FUZZ_REQUIRE(Printable(static_cast<unsigned char>(encoded[i])), detail());
        const std::size_t at = decoded.size();  // where this byte stands in the name
        const bool edge = at < leading || at >= name.size() - trailing;
        if (encoded[i] == '%') {
            FUZZ_REQUIRE(i + 2 < encoded.size(), detail() + ": % is not followed by two digits");
            const int high = UpperHexValue(encoded[i + 1]);
            const int low = UpperHexValue(encoded[i + 2]);
            FUZZ_REQUIRE(high >= 0 && low >= 0, detail() + ": %XX needs two upper-case hex digits");
            const auto byte = static_cast<unsigned char>(high * 16 + low);
            FUZZ_REQUIRE(!RawInLinkTarget(byte) && (byte != ' ' || edge),
                         detail() + ": a byte that may stand raw is encoded");
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            const auto byte = static_cast<unsigned char>(encoded[i]);
            FUZZ_REQUIRE(RawInLinkTarget(byte) || (byte == ' ' && !edge),
                         detail() + ": a byte that must be encoded stands raw");
            decoded += encoded[i];
        }
    }
    FUZZ_REQUIRE(decoded == name, detail() + " which decodes to " + Shown(decoded));
}

// The text is ASCII and entity-decodes to the name's characters (U+FFFD for each byte that is
// not valid UTF-8); printable ASCII other than & < > " stands as it is.
void CheckText(std::string_view name, std::string_view encoded) {
    const auto detail = [&] { return "text of " + Shown(name) + " is " + Shown(encoded); };
    std::u32string decoded;
    for (std::size_t i = 0; i < encoded.size();) {
        const auto byte = static_cast<unsigned char>(encoded[i]);
        FUZZ_REQUIRE(Printable(byte), detail());
        FUZZ_REQUIRE(byte != '<' && byte != '>' && byte != '"', detail() + ": markup stands raw");
        if (byte != '&') {
            decoded += byte;
            ++i;
            continue;
        }
        const std::size_t semicolon = encoded.find(';', i);
        FUZZ_REQUIRE(semicolon != std::string_view::npos, detail() + ": an entity is not closed");
        const std::string_view entity = encoded.substr(i + 1, semicolon - i - 1);
        i = semicolon + 1;
        if (entity == "amp") {
            decoded += U'&';
        } else if (entity == "lt") {
            decoded += U'<';
        } else if (entity == "gt") {
            decoded += U'>';
        } else if (entity == "quot") {
            decoded += U'"';
        } else {
            FUZZ_REQUIRE(entity.size() >= 2 && entity.size() <= 8 && entity[0] == '#' &&
                             (entity[1] != '0' || entity == "#0"),
                         detail() + ": an entity is not &name; or &#N;");
            std::uint32_t code = 0;
            for (const char digit : entity.substr(1)) {
                FUZZ_REQUIRE(digit >= '0' && digit <= '9', detail() + ": &#N; holds a non-digit");
                code = code * 10 + static_cast<std::uint32_t>(digit - '0');
            }
            FUZZ_REQUIRE(code < 0x20 || code > 0x7E,
                         detail() + ": a printable ASCII character is written as &#N;");
            decoded += static_cast<char32_t>(code);
        }
    }
    std::u32string expected;
    for (const fuzz::Char& c : fuzz::ReferenceChars(name))
        expected += static_cast<char32_t>(c.code);
    FUZZ_REQUIRE(decoded == expected, detail() + ": the characters differ from the name's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name = fuzz::AsText(data, size);

    const std::string target = raravoz::EncodeLinkTarget(name);
    CheckLinkTarget(name, target, "link target");
    std::string appended = "a b";
    raravoz::AppendLinkTarget(appended, name);
    FUZZ_REQUIRE(appended == "a b" + target, "AppendLinkTarget of " + Shown(name));

    const std::string text = raravoz::EncodeText(name);
    CheckText(name, text);
    appended = "&lt;";
    raravoz::AppendText(appended, name);
    FUZZ_REQUIRE(appended == "&lt;" + text, "AppendText of " + Shown(name));

#ifndef _WIN32
    // A POSIX path: "file://" before an absolute path (its "/" makes the third slash),
    // "file:///" before a relative one, then the path as a link target.
    const std::string url = raravoz::BackgroundUrl(name);
    const std::string_view scheme = !name.empty() && name[0] == '/' ? "file://" : "file:///";
    FUZZ_REQUIRE(url.starts_with(scheme), "background URL of " + Shown(name) + " is " + Shown(url));
    CheckLinkTarget(name, std::string_view(url).substr(scheme.size()), "background URL");
#endif
    return 0;
}
