// C-style quoting of names for the terminal.
#include "core/quoted_name.h"

#include "core/utf8.h"

namespace raravoz {

namespace {

// The byte comes in unsigned: as a signed char, 0x80 and up would be negative and pass for a value
// below 0x20.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A character escaped as its bytes although it is valid UTF-8: a C1 control (U+0080 to U+009F),
// which some terminals act on like ESC [, and the bidirectional controls (marks, embeddings,
// overrides and isolates), which reorder the text shown around them, so a name could pass for
// another or make the rest of a message read backwards.
bool IsFormatControl(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Writes three digits even for small values, so a digit that follows in the name can't be read as
// part of the escape: ESC (0x1B) gives 0, 3, 3.
void AppendOctal(std::string& out, unsigned char c) {
    out += '\\';
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

void AppendControl(std::string& out, unsigned char c) {
    static constexpr char kShort[] = "abtnvfr";  // \a is 7 ... \r is 13
    if (c >= 7 && c <= 13) {
        out += '\\';
        out += kShort[c - 7];
    } else {
        AppendOctal(out, c);
    }
}

// Walks text, handing each piece to plain (safe bytes) or escaping it; returns whether anything
// needed escaping.
template <typename Out>
bool Escape(std::string_view text, bool escapeQuotes, Out& out) {
    bool escaped = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const Utf8Char decoded = DecodeUtf8(text.substr(i));
        const std::size_t length = decoded.length;
        if (length == 0 || IsFormatControl(decoded.code)) {
            const std::size_t n = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < n; ++k) {
                out.Octal(static_cast<unsigned char>(text[i + k]));
            }
            i += n;
            escaped = true;
        } else if (IsControl(c)) {
            out.Control(c);
            ++i;
            escaped = true;
        } else if (escapeQuotes && (c == '"' || c == '\\')) {
            out.Quote(c);
            escaped |= c == '"';
            ++i;
        } else {
            out.Plain(text.substr(i, length));
            i += length;
        }
    }
    return escaped;
}

struct Writer {
    std::string text;
    void Octal(unsigned char c) { AppendOctal(text, c); }
    void Control(unsigned char c) { AppendControl(text, c); }
    void Quote(unsigned char c) {
        text += '\\';
        text += static_cast<char>(c);
    }
    void Plain(std::string_view piece) { text.append(piece); }
};

// Stands in for Writer when only the return value of Escape is wanted, so both passes judge a name
// by the same rules.
struct Checker {
    void Octal(unsigned char) {}
    void Control(unsigned char) {}
    void Quote(unsigned char) {}
    void Plain(std::string_view) {}
};

}  // namespace

// Runs Escape twice: first with Checker, to return an ordinary name unchanged, then with Writer
// between the quotes.
std::string QuotedName(std::string_view name) {
    Checker checker;
    if (!Escape(name, true, checker)) return std::string(name);
    Writer writer;
    writer.text = "\"";
    Escape(name, true, writer);
    writer.text += '"';
    // A member of a local variable isn't moved implicitly on return, so the move is spelled out to
    // spare a copy.
    return std::move(writer.text);
}

std::string TerminalSafe(std::string_view text) {
    Writer writer;
    Escape(text, false, writer);
    return std::move(writer.text);
}

}  // namespace raravoz
