#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace skyvane {

// The permission bits of every file writeFileAtomically writes (owner read and write only).
constexpr std::uint32_t kWrittenFileMode = 0600;

// One version of a file on disk: a replacement (new inode), an edit in place or a change of its
// permission bits changes it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanos = 0;
    std::uint32_t mode = 0; // permission bits (07777)

    bool operator==(const FileStamp&) const = default;
};

// The file's stamp, or nothing when it cannot be looked at (missing, not reachable).
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// Replaces `path` whole with the concatenated pieces: a kWrittenFileMode temporary file ".<name>.XXXXXX" in
// the same folder (mkstemp), written, optionally fsynced, then renamed over the old file. On any failure the
// old file is untouched and the temporary is removed. Returns the new file's stamp. Throws StorageError.
FileStamp writeFileAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                              bool durable);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, bool durable);

// Creates the folder and missing parents with 0700; existing folders keep their permissions.
void createPrivateDirectories(const std::filesystem::path& dir);

// True for the temporary names writeFileAtomically gives while replacing `file` (".<file>.XXXXXX").
bool isTemporaryOf(std::string_view entry, std::string_view file);

// Removes what interrupted writes (a crash, a power loss) left in `dir`: our regular temporaries of
// the given files, owned by this user and last modified at least `minAge` ago, so that a write in
// progress is never touched. Best effort: a missing folder or an entry that cannot go is left.
void removeStaleTemporaries(const std::filesystem::path& dir, std::span<const std::string_view> files,
                            std::chrono::seconds minAge);

} // namespace skyvane
