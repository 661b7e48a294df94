#pragma once

#include <filesystem>
#include <string_view>

namespace skyvane {

// Replaces `path` whole: a 0600 temporary file in the same folder (mkstemp), written, optionally
// fsynced, then renamed over the old file. On any failure the old file is untouched and the
// temporary is removed. Throws StorageError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable);

// Creates the folder and missing parents with 0700; existing folders keep their permissions.
void createPrivateDirectories(const std::filesystem::path& dir);

} // namespace skyvane
