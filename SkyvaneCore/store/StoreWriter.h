#pragma once

#include "SkyvaneCore/store/TrackingStore.h"

#include <memory>
#include <optional>
#include <string>

namespace skyvane {

// The engine's writer of the two files. It knows what they hold, as it last read or wrote them,
// and writes only what changed: tracking.json when its bytes differ; state.json when its body (the
// creators it shows) differs or, on a heartbeat, when generatedAt moved on. A file that someone
// else replaced, edited, removed or gave other permissions is written again. Throws as TrackingStore does;
// after a failed write the file counts as unknown, so the next call writes it. Not thread-safe.
class StoreWriter {
public:
    explicit StoreWriter(TrackingStore store) : m_store(std::move(store)) {}

    const TrackingStore& store() const { return m_store; }

    // TrackingStore::load, remembering the bytes on disk (not a re-encoding of what was decoded).
    SavedTracking load();
    void save(const SavedTracking& tracking);
    // `body` is encodeSnapshotBody of the snapshot shown; the tail is made from generatedAt.
    void exportState(const std::shared_ptr<const std::string>& body, TimePoint generatedAt, int schemaVersion,
                     bool heartbeat);

private:
    TrackingStore m_store;
    std::optional<TrackingBytes> m_tracking;
    std::string m_encoded;                          // the turn's encoding of the watchlist, its room reused
    std::shared_ptr<const std::string> m_stateBody; // null: unknown
    std::string m_stateTail;
    FileStamp m_stateStamp;
};

} // namespace skyvane
