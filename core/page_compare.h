// Whether a file in place already holds the bytes a writer would give it.
#pragma once

#include <filesystem>

#include "core/atomic_file.h"
#include "core/folder_handle.h"

namespace raravoz {

// Whether the file name in folder is a regular file (never a link, never anything that could
// block an open) holding exactly the bytes produce hands over: produce runs once, and stops at
// the first piece that differs. The file is read through the folder's handle, at most the
// bytes produced and one more. False whenever the file differs, is missing or cannot be read;
// identity is then left as it was, else set to the file's (zeros on Windows). An exception
// from produce passes through.
bool HoldsSameBytes(const FolderHandle& folder, const std::filesystem::path& name,
                    const ContentProducer& produce, FileIdentity& identity);

}  // namespace raravoz
