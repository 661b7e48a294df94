#pragma once

#include "SkyvaneCore/model/Snapshot.h"
#include "SkyvaneCore/model/SnapshotDecoder.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace skyvane {

// Follows state.json for the companion. A pass over an unchanged file costs one stat: the file is
// read and decoded again only when its identity, size or times change. Never writes. Not thread-safe.
class StateFileReader {
public:
    using ReadFile = std::function<std::string(const std::filesystem::path&)>;

    // `readFile` returns the file's bytes or throws; the default reads it from disk.
    explicit StateFileReader(std::filesystem::path path, ReadFile readFile = {});

    // $SKYVANE_STATE_FILE when set (whatever its value, the empty text included), else
    // state.json in TrackingStore::standardDirectory().
    static std::filesystem::path defaultPath();

    // The snapshot as the file holds it now; none when it is missing, unreadable, does not decode
    // or has a schema version other than 1. Each call replaces the previous result.
    const std::optional<Snapshot>& read();

    // The result of the last read().
    const std::optional<Snapshot>& current() const { return m_snapshot; }

    // How many times the file was actually read and decoded (for benchmarks and tests).
    long long decodes() const { return m_decodes; }

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        long long changedNs = 0;
        bool operator==(const Identity&) const = default;
    };

    std::filesystem::path m_path;
    ReadFile m_readFile;
    std::optional<Identity> m_identity;
    std::optional<Snapshot> m_snapshot;
    SnapshotDecoder m_decoder;
    long long m_decodes = 0;
};

} // namespace skyvane
