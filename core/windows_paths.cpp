// Windows only: paths made absolute and long-path safe by Windows' own rules, and WTF-8 names.
#include "core/windows_paths.h"

#include "core/utf8.h"

#ifdef _WIN32

#include <system_error>

#include "core/system_calls.h"

namespace raravoz {

namespace {

// The longest path the file calls take, in UTF-16 units.
constexpr DWORD kMaxPathLength = 32767;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

std::string Wtf8FromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t unit = wide[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, unit);  // an unpaired surrogate too
        }
    }
    return out;
}

bool WideFromWtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t code = lead, minimum = 0;
        if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF) return false;
        if (code >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return true;
}

unsigned long FullPath(std::wstring_view path, std::wstring& full) {
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return ERROR_INVALID_NAME;
    const std::wstring given(path);
    full.assign(MAX_PATH, L'\0');
    // The size needed can change between two calls (the current folder may); a few tries do.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = Sys().getFullPathName(given.c_str(), static_cast<DWORD>(full.size()),
                                                   full.data(), nullptr);
        if (length == 0 || length > kMaxPathLength + 1) {
            const DWORD error = GetLastError();
            return error != 0 ? error : ERROR_INVALID_NAME;
        }
        if (length < full.size()) {
            full.resize(length);
            return 0;
        }
        full.assign(length, L'\0');  // length counts the terminating null here
    }
    return ERROR_FILENAME_EXCED_RANGE;
}

std::string FullPathText(const std::string& path) {
    std::wstring wide, full;
    if (!WideFromWtf8(path, wide)) {
        throw std::system_error(ERROR_NO_UNICODE_TRANSLATION, std::system_category());
    }
    if (const DWORD error = FullPath(wide, full); error != 0) {
        throw std::system_error(static_cast<int>(error), std::system_category());
    }
    return Wtf8FromWide(full);
}

std::wstring ExtendedPath(std::wstring_view full) {
    std::wstring extended;
    const bool dosDevice = full.size() >= 4 && IsSeparator(full[0]) && IsSeparator(full[1]) &&
                           (full[2] == L'?' || full[2] == L'.') && IsSeparator(full[3]);
    if (dosDevice && full[2] == L'?') {
        extended = full;  // taken as it is, as Windows does
    } else if (dosDevice) {
        extended = L"\\\\?\\" + std::wstring(full.substr(4));  // already normalised
    } else if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
        extended = L"\\\\?\\UNC\\" + std::wstring(full.substr(2));
    } else {
        extended = L"\\\\?\\" + std::wstring(full);
    }
    // Inside the prefix the separators are the file system's own: a trailing one is dropped
    // here, so names are joined with exactly one.
    while (extended.size() > 4 && IsSeparator(extended.back())) extended.pop_back();
    return extended;
}

}  // namespace raravoz

#endif
