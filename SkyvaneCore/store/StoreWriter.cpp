#include "SkyvaneCore/store/StoreWriter.h"

#include "SkyvaneCore/model/ModelJson.h"

#include <utility>

namespace skyvane {

SavedTracking StoreWriter::load() {
    SavedTracking tracking = m_store.load(m_tracking);
    // Readable by others is not as we write it: the first save puts it right, bytes unchanged.
    if (m_tracking && m_tracking->stamp.mode != kWrittenFileMode)
        m_tracking.reset();
    return tracking;
}

// Every turn encodes the watchlist to compare it with what is on disk; the encoding goes into the
// same buffer each time, so an unchanged watchlist costs no new memory. A write keeps the bytes.
void StoreWriter::save(const SavedTracking& tracking) {
    encodeSavedTracking(tracking, m_encoded);
    if (m_tracking && m_tracking->bytes == m_encoded && stampOf(m_store.trackingFile()) == m_tracking->stamp)
        return;
    m_tracking.reset();
    const FileStamp stamp = m_store.saveEncoded(m_encoded);
    m_tracking = TrackingBytes{std::move(m_encoded), stamp};
}

void StoreWriter::exportState(const std::shared_ptr<const std::string>& body, TimePoint generatedAt,
                              int schemaVersion, bool heartbeat) {
    std::string tail = encodeSnapshotTail(generatedAt, schemaVersion);
    const bool sameBody = m_stateBody && (m_stateBody == body || *m_stateBody == *body);
    if (sameBody && (!heartbeat || tail == m_stateTail) && stampOf(m_store.stateFile()) == m_stateStamp)
        return;
    m_stateBody.reset();
    const std::string_view pieces[] = {*body, tail};
    m_stateStamp = m_store.exportEncoded(pieces);
    m_stateBody = body;
    m_stateTail = std::move(tail);
}

} // namespace skyvane
