// Replaces a file atomically through a hidden temporary file in the same folder.
#include "core/atomic_file.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file_platform.h"
#include "core/page_compare.h"
#include "core/page_error.h"
#include "core/path_text.h"
#include "core/quoted_name.h"

namespace raravoz {

namespace atomic_detail {

// Small pieces are gathered to this size before they are written.
constexpr std::size_t kBufferSize = 64 * 1024;
// While a large file is written, the disk starts on what is written so far, so the final sync
// has less to wait for.
constexpr std::size_t kWritebackStep = 1 << 20;
// The target's name is cut to this many bytes in the temporary name, which stays short of
// every file system's limit.
constexpr std::size_t kNameInTemporary = 100;

constexpr std::string_view kHexDigits = "0123456789abcdef";

// The target's name as it appears in its temporary names: cut short, on a character boundary.
std::string NameInTemporary(const std::filesystem::path& name) {
    std::string base = TextFromPath(name);
    if (base.size() > kNameInTemporary) {
        std::size_t cut = kNameInTemporary;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    return base;
}

// ".NAME.0123456789ab.tmp": hidden, in the same folder, unlikely to meet another.
std::filesystem::path TemporaryName(const std::filesystem::path& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr std::uint64_t kMask = (std::uint64_t{1} << (4 * kTemporaryDigits)) - 1;
    std::string suffix(kTemporaryDigits, '0');  // leading zeros kept: always 12 digits
    char digits[kTemporaryDigits];
    const char* end = std::to_chars(digits, digits + kTemporaryDigits, random() & kMask, 16).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    suffix.replace(kTemporaryDigits - length, length, digits, length);
    return PathFromText("." + NameInTemporary(name) + "." + suffix + std::string(kTemporaryEnd));
}

// Whether entry is a name TemporaryName gives: for the target whose name in temporaries is base,
// or for any target when base is empty.
bool IsTemporaryName(std::string_view entry, std::string_view base) {
    constexpr std::size_t kTail = 1 + kTemporaryDigits + kTemporaryEnd.size();
    if (entry.size() < 2 + kTail || entry.front() != '.' || !entry.ends_with(kTemporaryEnd)) {
        return false;
    }
    const std::string_view name = entry.substr(1, entry.size() - 1 - kTail);
    const std::string_view digits = entry.substr(entry.size() - kTail + 1, kTemporaryDigits);
    return entry[entry.size() - kTail] == '.' && (base.empty() || name == base) &&
           digits.find_first_not_of(kHexDigits) == std::string_view::npos;
}

void Replacement::Fail(const Failure& failure) const {
    throw PageError("Cannot write " + std::string(what_) + " " +
                        QuotedName(ShownTargetPath(folder_, name_)) + ": " + failure.reason,
                    failure.reason, failure.code, failure.windowsError);
}

}  // namespace atomic_detail

using namespace atomic_detail;

PreparedFile::PreparedFile(const FolderHandle& folder, std::filesystem::path name,
                           const ContentProducer& produce, std::string_view what, bool leaveSame)
    : state_(std::make_unique<State>(folder, std::move(name), what)) {
    State& s = *state_;
    const Replacement& replacement = s.replacement;

    // A file that holds these bytes already is left as it is, so nothing below applies to it.
    if (leaveSame && HoldsSameBytes(folder, s.name, produce, s.kept)) {
        s.unchanged = s.synced = true;
        return;
    }

    s.keepMode = CheckTarget(replacement, s.name, s.target);

    std::optional<TemporaryFile>& file = s.file;
    // A random name is taken only when another writer (or a name planted to block us) holds
    // it; 16 tries of 48 random bits each fail only when something makes every create fail.
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        file.emplace(replacement, TemporaryName(s.name));
        if (!file->Create()) file.reset();
    }
    if (!file) FailNoFreeName(replacement);

    // The first failure is remembered and later pieces are dropped; it fails the run before
    // anything is renamed.
    Failure error;
    std::string buffer;
    buffer.reserve(kBufferSize);
    std::size_t unsynced = 0;
    const auto writeOut = [&](std::string_view data) {
        if (error.Failed() || data.empty() || !file->Write(data, error)) return;
        unsynced += data.size();
        if (unsynced >= kWritebackStep && file->StartWriteback(error)) unsynced = 0;
    };
    const ContentWriter write = [&](std::string_view piece) {
        if (error.Failed()) return;
        if (buffer.size() + piece.size() <= kBufferSize) {
            buffer.append(piece);
            return;
        }
        writeOut(buffer);
        buffer.clear();
        if (piece.size() < kBufferSize) {
            buffer.append(piece);
        } else {
            writeOut(piece);
        }
    };
    produce(write);
    writeOut(buffer);
    // The rest on its way to the disk too, on this thread: the sync that follows, maybe one of
    // a whole batch of files, then only waits for it.
    if (!error.Failed() && unsynced != 0) file->StartWriteback(error);
    if (error.Failed()) replacement.Fail(error);
}

PreparedFile::PreparedFile(PreparedFile&&) noexcept = default;
PreparedFile& PreparedFile::operator=(PreparedFile&&) noexcept = default;
PreparedFile::~PreparedFile() = default;

void PreparedFile::Sync() {
    State& s = *state_;
    if (s.renamed) throw std::logic_error("a prepared file synced after its commit");
    if (s.synced) return;
    s.file->Sync(s.keepMode);
    s.synced = true;
}

FileIdentity PreparedFile::Commit(bool syncFolder) {
    Sync();
    State& s = *state_;
    s.renamed = true;
    return s.unchanged ? s.kept : s.file->Rename(s.target, syncFolder);
}

bool PreparedFile::Unchanged() const {
    return state_->unchanged;
}

FileIdentity WriteFileAtomically(const FolderHandle& folder, const std::filesystem::path& name,
                                 const ContentProducer& produce, std::string_view what) {
    PreparedFile file(folder, name, produce, what);
    return file.Commit();
}

namespace {

// Tidying never fails: memory for the names that runs out leaves it for a later run.
void RemoveStaleAmong(const FolderHandle& folder,
                      const std::function<std::vector<std::string>()>& names,
                      std::string_view base) {
    try {
        for (const std::string& name : names()) {
            if (IsTemporaryName(name, base)) RemoveIfStale(folder, name);
        }
    } catch (const std::exception&) {
    }
}

}  // namespace

void RemoveStaleTemporaries(const FolderHandle& folder) {
    RemoveStaleAmong(folder, [&] { return TemporaryCandidates(folder); }, {});
}

void RemoveStaleTemporaries(const FolderHandle& folder, const std::filesystem::path& name,
                            const std::vector<std::string>& entries) {
    RemoveStaleAmong(
        folder, [&] { return entries; }, NameInTemporary(name));
}

void RemoveStaleTemporaries(const FolderHandle& folder, const std::vector<std::string>& entries) {
    RemoveStaleAmong(folder, [&] { return entries; }, {});
}

FileIdentity WriteFileAtomically(const std::filesystem::path& target,
                                 const ContentProducer& produce, std::string_view what) {
    std::filesystem::path parent, name;
    SplitTarget(target, parent, name);
    const FolderHandle folder(parent, [&](const std::string& reason) {
        return "Cannot write " + std::string(what) + " " + QuotedName(TextFromPath(target)) + ": " +
               reason;
    });
    return WriteFileAtomically(folder, name, produce, what);
}

}  // namespace raravoz
