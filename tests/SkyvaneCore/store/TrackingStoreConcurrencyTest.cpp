/*
 * Runs a writer against a reader on the same state file to show that each export replaces it
 * whole. The main thread alternates between a snapshot of one creator and one of eight, while the
 * reader thread decodes the file repeatedly and compares the result with both. The first export
 * comes before the reader starts, so the reader does not begin with a missing file. A decode error
 * or an unknown snapshot is kept in a plain string, which the main thread reads only after the
 * join.
 */
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/TrackingStore.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace skyvane;

namespace {

// The ids are random on each call, so two calls with the same arguments give different snapshots;
// build one and keep it for comparing.
Snapshot snapshotOf(size_t count, TimePoint at) {
    Snapshot s;
    s.generatedAt = at;
    for (size_t i = 0; i < count; ++i) {
        Creator c;
        c.id = Uuid::random();
        c.platform = Platform::kick;
        c.handle = "creator" + std::to_string(i);
        c.name = "Creator " + std::to_string(i);
        Observation o = Observation::make(LiveState::live, at, 180);
        o.title = std::string(40, 't');
        o.streamURL = "https://kick.com/" + c.handle;
        s.creators.push_back({c, o});
    }
    return s;
}

} // namespace

// The companion reads state.json at any moment; it must always find a whole file, old or new.
TEST(TrackingStoreConcurrency, ReaderNeverSeesAPartialStateFile) {
    test::TempDir tmp;
    const TrackingStore store(tmp.path());
    const TimePoint at = *parseIsoDate("2026-06-01T12:00:00Z");
    const Snapshot small = snapshotOf(1, at);
    const Snapshot large = snapshotOf(8, at); // some 6 KB: more than a page
    store.exportSnapshot(small);

    std::atomic<bool> writing{true};
    // The writer makes at least 2000 exports and goes on, up to 20000, until both flags are set,
    // so a slow reader still gets to meet each size.
    std::atomic<bool> sawSmall{false}, sawLarge{false};
    int reads = 0;
    std::string failure;
    std::jthread reader([&] {
        while (writing) {
            try {
                const Snapshot s = decodeSnapshot(readWholeFile(store.stateFile()));
                (s.creators.size() == small.creators.size() ? sawSmall : sawLarge) = true;
                if (s != small && s != large)
                    failure = "a snapshot that was never written";
            } catch (const std::exception& e) {
                failure = e.what();
            }
            ++reads;
            if (!failure.empty())
                return;
        }
    });

    // Alternate sizes so a torn read would show up as a short or overlong file.
    for (int i = 0; i < 2000 || (!(sawSmall && sawLarge) && i < 20000); ++i)
        store.exportSnapshot(i % 2 ? small : large);
    // This must come before the join: the reader watches this flag, not the stop token of jthread,
    // and would otherwise keep looping.
    writing = false;
    reader.join();

    EXPECT_EQ(failure, "");
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(sawSmall && sawLarge);
}
