// Encoding of names for the page: link targets, shown text and the background URL.
#include "core/html_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/utf8.h"

namespace raravoz {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// Which bytes a link target encodes, for each byte value: 1 always, 2 unless Windows path
// characters are kept.
constexpr std::array<std::uint8_t, 256> kPercentTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte >= 0x7F) table[byte] = 1;
    }
    for (const char c : {'"', '#', '%', '&', '<', '>', '?'})
        table[static_cast<unsigned char>(c)] = 1;
    table['\\'] = table[':'] = 2;
    return table;
}();

bool NeedsPercent(unsigned char byte, bool keepWindowsPathChars) {
    const std::uint8_t kind = kPercentTable[byte];
    return kind == 1 || (kind == 2 && !keepWindowsPathChars);
}

bool IsPlainTarget(std::string_view bytes, bool keepWindowsPathChars) {
    return bytes.empty() ||
           (bytes.front() != ' ' && bytes.back() != ' ' &&
            std::none_of(bytes.begin(), bytes.end(), [&](char c) {
                return NeedsPercent(static_cast<unsigned char>(c), keepWindowsPathChars);
            }));
}

void AppendTarget(std::string& out, std::string_view bytes, bool keepWindowsPathChars) {
    // Most names need nothing encoded: append them whole.
    if (IsPlainTarget(bytes, keepWindowsPathChars)) {
        out.append(bytes);
        return;
    }
    std::size_t first = 0;
    std::size_t last = bytes.size();
    // Browsers drop spaces around an attribute's URL, so those become %20.
    while (first < last && bytes[first] == ' ') ++first;
    while (last > first && bytes[last - 1] == ' ') --last;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte == ' ' && (i < first || i >= last)) || NeedsPercent(byte, keepWindowsPathChars)) {
            AppendPercent(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
}

// Decodes one UTF-8 character at i; gives 0xFFFD and advances one byte when no valid
// sequence starts there.
std::uint32_t DecodeAt(std::string_view s, std::size_t& i) {
    const Utf8Char c = DecodeUtf8(s.substr(i));
    i += c.length == 0 ? 1 : c.length;
    return c.length == 0 ? 0xFFFD : static_cast<std::uint32_t>(c.code);
}

}  // namespace

bool IsPlainLinkTarget(std::string_view bytes) {
    return IsPlainTarget(bytes, false);
}

void AppendLinkTarget(std::string& out, std::string_view bytes) {
    AppendTarget(out, bytes, false);
}

void AppendSrcsetTarget(std::string& out, std::string_view bytes) {
    std::string target;
    AppendTarget(target, bytes, false);
    for (const char c : target) {
        if (c == ' ') {
            out += "%20";
        } else if (c == ',') {
            out += "%2C";
        } else {
            out += c;
        }
    }
}

std::string EncodeLinkTarget(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendLinkTarget(out, bytes);
    return out;
}

void AppendText(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            switch (byte) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                default:
                    out += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        const std::uint32_t code = DecodeAt(bytes, i);
        out += "&#";
        out += std::to_string(code);
        out += ';';
    }
}

std::string EncodeText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendText(out, bytes);
    return out;
}

std::string BackgroundUrl(std::string_view path) {
    std::string url;
#ifdef _WIN32
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    bool unc = false;
    // "\\?\" and "\\.\" paths name the same files as the path behind them.
    if (path.size() >= 4 && separator(path[0]) && separator(path[1]) &&
        (path[2] == '?' || path[2] == '.') && separator(path[3])) {
        path.remove_prefix(4);
        if (path.size() >= 4 && (path[0] | 0x20) == 'u' && (path[1] | 0x20) == 'n' &&
            (path[2] | 0x20) == 'c' && separator(path[3])) {
            path.remove_prefix(4);
            unc = true;
        }
    } else if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
        path.remove_prefix(2);
        unc = true;
    }
    if (unc) {
        // A share's file is a URL with a host: "file://server/share/path".
        std::string slashed(path);
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        url = "file://";
        AppendTarget(url, slashed, false);
    } else {
        // A Windows path keeps its backslashes and the colon of its drive behind "file:///".
        url = "file:///";
        AppendTarget(url, path, true);
    }
#else
    // An absolute POSIX path brings its own leading "/", making three slashes in all.
    url = (!path.empty() && path.front() == '/') ? "file://" : "file:///";
    AppendTarget(url, path, false);
#endif
    return url;
}

}  // namespace raravoz
