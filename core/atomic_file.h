#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace raravoz {

// Replaces the file at target with contents, atomically: the bytes go to a hidden temporary
// file in the same folder, which is flushed, synced and renamed over the target. An existing
// target keeps its permission bits and must be writable. On failure the target is untouched,
// no temporary file remains, and PageError is thrown with what names the file in the message.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view contents,
                         std::string_view what);

// The same, with the contents handed over piece by piece: produce calls write for each piece,
// so a large file never has to be held whole in memory.
using ContentWriter = std::function<void(std::string_view)>;
void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const ContentWriter& write)>& produce,
                         std::string_view what);

}  // namespace raravoz
