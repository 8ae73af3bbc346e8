// Replaces a file atomically through a hidden temporary file in the same folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace raravoz {

// Replaces the file at target atomically: produce hands the contents over piece by piece to
// write, so a large file is never held whole in memory; the bytes go to a hidden temporary
// file in the same folder, which is flushed, synced and renamed over the target. An existing
// target keeps its permission bits and must be writable. On failure the target is untouched,
// no temporary file remains, and PageError is thrown with what names the file in the message.
using ContentWriter = std::function<void(std::string_view)>;
void WriteFileAtomically(const std::filesystem::path& target,
                         const std::function<void(const ContentWriter& write)>& produce,
                         std::string_view what);

}  // namespace raravoz
