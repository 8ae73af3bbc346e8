// Windows only: paths made absolute and long-path safe by Windows' own rules.
#include "core/windows_paths.h"

#include "core/utf8.h"

#ifdef _WIN32

#include <system_error>

#include "core/system_calls.h"
#include "core/text_conversion.h"

namespace raravoz {

namespace {

// The longest path the file calls take, in UTF-16 units.
constexpr DWORD kMaxPathLength = 32767;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

unsigned long FullPath(std::wstring_view path, std::wstring& full) {
    // The system call reads up to the first null, so a name with one inside would silently be cut
    // short.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return ERROR_INVALID_NAME;
    // A view need not end in a null, which the call requires.
    const std::wstring given(path);
    full.assign(MAX_PATH, L'\0');
    // The size needed can change between two calls (the current folder may); a few tries do.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD length = Sys().getFullPathName(given.c_str(), static_cast<DWORD>(full.size()),
                                                   full.data(), nullptr);
        // The extra one leaves room for the terminating null, counted when the call reports a
        // needed size. The last error may be 0 when the length is merely too great, so a fixed
        // code replaces it: 0 would mean success to the caller.
        if (length == 0 || length > kMaxPathLength + 1) {
            const DWORD error = GetLastError();
            return error != 0 ? error : ERROR_INVALID_NAME;
        }
        // On success the length leaves out the null and is below the buffer size. With 260 units,
        // a path of 259 fits; one of 260 reports 261, and the next try has room.
        if (length < full.size()) {
            full.resize(length);
            return 0;
        }
        full.assign(length, L'\0');  // length counts the terminating null here
    }
    return ERROR_FILENAME_EXCED_RANGE;
}

// Bad text and a failed FullPath both end in an exception, so a returned string is a complete
// path.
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

// Expects a path already made absolute, as by FullPath: inside the prefix Windows no longer
// resolves "." or "..", so they would be taken as names.
std::wstring ExtendedPath(std::wstring_view full) {
    std::wstring extended;
    // Tested before the UNC case, since these forms also begin with two separators: "\\.\C:\a"
    // would otherwise be taken for a server named ".".
    const bool dosDevice = full.size() >= 4 && IsSeparator(full[0]) && IsSeparator(full[1]) &&
                           (full[2] == L'?' || full[2] == L'.') && IsSeparator(full[3]);
    if (dosDevice && full[2] == L'?') {
        extended = full;  // taken as it is, as Windows does
    } else if (dosDevice) {
        extended = L"\\\\?\\" + std::wstring(full.substr(4));  // already normalised
    } else if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
        // The two leading separators are dropped because the prefix already ends in one.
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
