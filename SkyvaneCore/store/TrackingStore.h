#pragma once

#include "SkyvaneCore/model/SavedTracking.h"
#include "SkyvaneCore/model/Snapshot.h"
#include "SkyvaneCore/store/AtomicFile.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace skyvane {

// tracking.json as read from disk: its bytes and the version of the file they came from.
struct TrackingBytes {
    std::string bytes;
    FileStamp stamp;
};

// The data folder and its two files: tracking.json (the watchlist, compact) and state.json (the
// published snapshot, pretty with sorted keys). Holds no state; blocking file work on the caller's
// thread. Throws StorageError (files) or DecodeError (content).
class TrackingStore {
public:
    explicit TrackingStore(std::filesystem::path directory) : m_directory(std::move(directory)) {}

    // $XDG_DATA_HOME (or ~/.local/share) on Linux, ~/Library/Application Support on macOS,
    // then "Mossgate Applications/Skyvane".
    static std::filesystem::path standardDirectory();

    const std::filesystem::path& directory() const { return m_directory; }
    std::filesystem::path trackingFile() const { return m_directory / "tracking.json"; }
    std::filesystem::path stateFile() const { return m_directory / "state.json"; }

    // No file: an empty watchlist, nothing created.
    SavedTracking load() const;
    // The same; `onDisk` receives the file's bytes, or nothing when there is no file.
    SavedTracking load(std::optional<TrackingBytes>& onDisk) const;
    void save(const SavedTracking& tracking) const;
    void exportSnapshot(const Snapshot& snapshot) const;

    // Bytes already encoded as save and exportSnapshot encode them (state.json may come in pieces).
    FileStamp saveEncoded(std::string_view bytes) const;
    FileStamp exportEncoded(std::span<const std::string_view> pieces) const;

    // For the files' only writer, when it opens the folder: removes temporaries that interrupted
    // writes left behind (ours, over a minute old). Never fails.
    void removeStaleTemporaries() const;

private:
    FileStamp write(std::span<const std::string_view> pieces, const char* name, bool durable) const;
    std::filesystem::path m_directory;
};

// Reads a whole file; throws StorageError when it cannot.
std::string readWholeFile(const std::filesystem::path& path);

} // namespace skyvane
