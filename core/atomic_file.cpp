// Replaces a file atomically through a hidden temporary file in the same folder.
#include "core/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "core/page_error.h"
#include "core/path_text.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace raravoz {

namespace {

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Pushes the file's bytes to the disk so a crash after the rename cannot leave it empty.
bool SyncFile(std::FILE* file) {
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing else.
void SyncFolder(const std::filesystem::path& folder) {
#ifndef _WIN32
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)folder;
#endif
}

// While a large file is written, the disk starts on what is written so far, so the final
// sync has less to wait for.
constexpr std::size_t kWritebackStep = 1 << 20;

void StartWriteback(std::FILE* file) {
#ifdef __linux__
    if (std::fflush(file) == 0) sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
}

std::string Reason(int error) {
    return std::generic_category().message(error);
}

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix;
    for (std::uint64_t bits = random(); suffix.size() < 12; bits >>= 4) suffix += kHex[bits & 0xF];
    std::filesystem::path name = target.parent_path();
    name /= PathFromText("." + TextFromPath(target.filename()) + "." + suffix + ".tmp");
    return name;
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const ContentWriter& write)>& produce,
                         std::string_view what) {
    const auto fail = [&](const std::string& reason) -> void {
        throw PageError("Cannot write " + std::string(what) + " " + TextFromPath(target) + ": " +
                        reason);
    };

    // An existing file must be one we may write: the rename alone would replace even a
    // read-only page.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    const bool exists = !ec && std::filesystem::exists(status);
    if (exists) {
        if (std::filesystem::is_directory(status)) fail(Reason(EISDIR));
#ifdef _WIN32
        // The read-only attribute is the page's own refusal, whoever runs the program.
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            fail("the page is read-only");
        }
#endif
        std::FILE* existing = OpenFile(target, "r+b");
        if (existing == nullptr) fail(Reason(errno));
        std::fclose(existing);
    }

    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temporary = TemporaryName(target);
        errno = 0;
        file = OpenFile(temporary, "wbx");
        if (file == nullptr && errno != EEXIST) fail(Reason(errno));
    }
    if (file == nullptr) fail(Reason(EEXIST));

    const auto removeTemporary = [&] {
        if (file != nullptr) std::fclose(file);
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    };
    const auto discard = [&](int error) {
        removeTemporary();
        fail(Reason(error != 0 ? error : EIO));
    };

    int writeError = 0;
    std::size_t unsynced = 0;
    const ContentWriter write = [&](std::string_view piece) {
        if (writeError != 0) return;
        errno = 0;
        if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) {
            writeError = errno != 0 ? errno : EIO;
            return;
        }
        unsynced += piece.size();
        if (unsynced >= kWritebackStep) {
            StartWriteback(file);
            unsynced = 0;
        }
    };
    try {
        produce(write);
    } catch (...) {
        removeTemporary();
        throw;
    }
    if (writeError != 0) discard(writeError);
    errno = 0;
    if (std::fflush(file) != 0) discard(errno);
    if (!SyncFile(file)) discard(errno);
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0) discard(errno);

    if (exists) {
        std::filesystem::permissions(temporary, status.permissions(),
                                     std::filesystem::perm_options::replace, ec);
        if (ec) discard(ec.value());
    }
    std::filesystem::rename(temporary, target, ec);
    if (ec) discard(ec.value());
    SyncFolder(target.parent_path());
}

}  // namespace raravoz
