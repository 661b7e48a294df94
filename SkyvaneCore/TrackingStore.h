#pragma once

#include "SavedTracking.h"
#include "Snapshot.h"

#include <filesystem>

namespace skyvane {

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
    void save(const SavedTracking& tracking) const;
    void exportSnapshot(const Snapshot& snapshot) const;

private:
    void write(std::string_view bytes, const char* name, bool durable) const;
    std::filesystem::path m_directory;
};

// Reads a whole file; throws StorageError when it cannot.
std::string readWholeFile(const std::filesystem::path& path);

} // namespace skyvane
