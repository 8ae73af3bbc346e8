// Windows only: the wide command line converted to WTF-8, and UTF-8 output to a console.
#include "cli/windows_console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include "core/text_conversion.h"

namespace raravoz {

std::vector<std::string> CommandLineArguments() {
    return CommandLineArguments(GetCommandLineW());
}

std::vector<std::string> CommandLineArguments(const std::wstring& commandLine) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return {"raravoz-index"};
    for (int i = 0; i < count; ++i) arguments.push_back(Wtf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

namespace {

// How many leading bytes of text hold only whole UTF-8 characters: a sequence cut off at the
// end waits for the rest.
std::size_t WholeCharacters(const std::string& text) {
    // Steps back over at most 3 continuation bytes to the lead byte, which tells the length. For
    // the bytes 61 E2 82, back is 1 and need is 3, more than the 2 bytes there, so 1 is returned
    // and only the 61 goes out.
    std::size_t end = text.size();
    std::size_t back = 0;
    while (back < 3 && back < end &&
           (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) {
        ++back;
    }
    if (back < end) {
        const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
        const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (need > back + 1) return end - 1 - back;
    }
    return end;
}

}  // namespace

ConsoleBuffer::ConsoleBuffer(void* handle) : handle_(handle) {
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which tells the two kinds of output apart.
    console_ = GetConsoleMode(handle_, &mode) != 0;
    if (console_) {
        showWide_ = [handle](std::wstring_view wide) {
            DWORD done = 0;
            return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &done,
                                 nullptr) != 0;
        };
    }
}

ConsoleBuffer::ConsoleBuffer(std::function<bool(std::wstring_view)> console)
    : console_(true), showWide_(std::move(console)) {}

ConsoleBuffer::~ConsoleBuffer() {
    Flush(true);
    if (!pending_.empty() && showWide_) showWide_(ShownWide(pending_));  // a cut character
}

// No put area is ever set, so single characters arrive here, and a newline sends the line on.
ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' && !Flush(false)) return traits_type::eof();
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos && !Flush(false)) return 0;
    return n;
}

int ConsoleBuffer::sync() {
    return Flush(true) ? 0 : -1;
}

bool ConsoleBuffer::Flush(bool all) {
    std::size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
    if (all && console_) end = WholeCharacters(pending_);
    if (end == 0) return true;
    const std::string_view text(pending_.data(), end);
    bool written = true;
    SetLastError(0);
    if (console_) {
        written = showWide_(ShownWide(text));
    } else {
        std::string bytes;
        bytes.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\n') bytes += '\r';
            bytes += c;
        }
        DWORD done = 0;
        written = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                            nullptr) != 0 &&
                  done == bytes.size();
    }
    if (!written && error_ == 0) {
        // A write that stopped short without an error fills no more: the disk is full.
        error_ = GetLastError() != 0 ? GetLastError() : ERROR_HANDLE_DISK_FULL;
    }
    pending_.erase(0, end);
    return written;
}

}  // namespace raravoz
