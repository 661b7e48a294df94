#pragma once

#include "SkyvaneCore/engine/JobClock.h"
#include "SkyvaneCore/engine/PlatformAdapter.h"
#include "SkyvaneCore/engine/RefreshResult.h"
#include "SkyvaneCore/engine/WorkerPool.h"
#include "SkyvaneCore/model/SavedTracking.h"
#include "SkyvaneCore/store/StoreWriter.h"
#include "SkyvaneCore/store/TrackingStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace skyvane {

// Owner of the tracking state: watchlist, latest observations, per-platform schedule and failures.
// Thread-safe: one mutex guards the state and is never held while adapters run or while a
// progress callback runs, so add, remove, invalidate, snapshot and heartbeat proceed during a pass.
// A pass keeps its results only if no watchlist change or invalidation happened meanwhile.
class LiveEngine {
public:
    using AdapterList = std::vector<std::shared_ptr<const PlatformAdapter>>;
    using ProgressCallback = std::function<void(const RefreshResult&)>;

    struct Options {
        NowFunction now = systemNow; // "the current moment" for progressive passes
        // Seconds a platform's job may go without answering before it counts as failed; each result
        // a progressive adapter reports starts the count again.
        double jobTimeout = 120;
        std::shared_ptr<const JobClock> jobClock = nullptr; // null: the steady clock
    };

    // Clears what interrupted writes left in the data folder, then loads tracking.json (missing:
    // empty); throws the store's error when it cannot be read.
    LiveEngine(TrackingStore store, AdapterList adapters, Options options);
    LiveEngine(TrackingStore store, AdapterList adapters)
        : LiveEngine(std::move(store), std::move(adapters), {}) {}
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Watchlist changes write tracking.json first and change nothing when that fails. Every writer
    // of the two files writes only what changed (see StoreWriter).
    void add(const Creator& creator); // InputError for the YouTube limit and duplicates
    void remove(const Uuid& id);
    void setNotifications(bool on, const Uuid& id);
    void invalidate(Platform platform); // stale results go; the platform is due again

    Snapshot snapshot(TimePoint now) const;
    // The snapshot at `now`, exported as state.json with generatedAt `now`. Returns the engine's
    // shared snapshot, built again only when what it shows changed; its generatedAt is the moment
    // it was built, which may be earlier than `now`.
    SharedSnapshot heartbeat(TimePoint now);

    // Checks the due platforms (forced: all but those backing off or quota-bound and not due),
    // merges, records new live sessions, writes both files. Never throws. A call while a pass runs
    // returns the current snapshot at once.
    RefreshResult refresh(TimePoint now, bool force, const ProgressCallback& onProgress = {});
    // Whether an unforced refresh at `now` would check a platform (never while a pass runs). Such a
    // pass writes state.json with its generatedAt, so a turn that runs one needs no heartbeat.
    bool passDue(TimePoint now) const;

    std::vector<Creator> creators() const;
    bool refreshing() const;

private:
    struct Job;
    struct PassState;
    struct BatchResult;

    // The snapshot last built, shared with callers, and its state.json body. It still shows what a
    // snapshot at `now` would while nothing counted by m_shownVersion changed and no result aged
    // between builtAt and now.
    struct Published {
        SharedSnapshot snapshot;
        std::shared_ptr<const std::string> body; // its state.json body
        std::uint64_t version = 0;
        TimePoint builtAt{};
        TimePoint agedUpTo = TimePoint::min();   // latest expiry it already shows as aged
        TimePoint nextExpiry = TimePoint::max(); // earliest expiry it shows as not yet reached
        bool placeholders = false;               // shows entries made at builtAt itself
        bool shows(std::uint64_t current, TimePoint now) const;
    };

    Snapshot snapshotLocked(TimePoint now, Published* window = nullptr) const;
    const Published& publishedLocked(TimePoint now);
    void shownChanged() { ++m_shownVersion; }
    bool checkable(Platform platform, TimePoint now, bool force) const;
    std::vector<Job> dueJobs(TimePoint now, bool force) const;
    // `pendingLive`: announcements of progressive results that were never published.
    void runJobs(std::vector<Job>& jobs, TimePoint now, const ProgressCallback& onProgress, int revision,
                 std::vector<BatchResult>& results, std::vector<CreatorSnapshot>& pendingLive);
    void runJob(const Job& job, TimePoint now, const ProgressCallback& onProgress, int revision,
                PassState& pass, size_t index, const std::function<void(BatchResult)>& finish,
                std::stop_token stop);
    void awaitJobs(const std::vector<Job>& jobs, TimePoint now, const std::shared_ptr<PassState>& pass,
                   const ProgressCallback& onProgress, std::vector<std::stop_source>& stops,
                   const std::vector<std::shared_ptr<std::atomic<bool>>>& running,
                   std::vector<BatchResult>& results, std::vector<CreatorSnapshot>& pendingLive);
    BatchResult timedOut(const Job& job, TimePoint now, PassState& pass, size_t index) const;
    void merge(std::vector<BatchResult>& results, TimePoint now, std::vector<CreatorSnapshot>& wentLive);
    // Store a creator's result; `incoming` or `node` comes back holding the previous result.
    void storeObservation(const Creator& creator, Observation& incoming,
                          std::vector<CreatorSnapshot>& wentLive);
    void storeObservation(const Creator& creator, ObservationMap::node_type& node,
                          std::vector<CreatorSnapshot>& wentLive);
    void recordSession(const Creator& creator, const Observation& stored, const Observation* previous,
                       std::vector<CreatorSnapshot>& wentLive);
    std::optional<std::string> writeBoth(const Published& published, TimePoint at, const char* prefix,
                                         bool newGeneratedAt);
    // Stores a progressive result; publishes it at once, or with the others of its window.
    void acceptProgress(const Uuid& id, const Observation& value, int revision, PassState& pass,
                        const ProgressCallback& onProgress);
    // Builds and writes the snapshot for what the pass has pending, then hands it to onProgress.
    void publishProgress(PassState& pass, const ProgressCallback& onProgress);
    void indexWatchlist();
    std::shared_ptr<const PlatformAdapter> adapterFor(Platform platform) const;
    void reapAbandoned();

    // A job that outlived its timeout: its platform is not fetched again until it ends.
    struct Abandoned {
        Platform platform;
        std::shared_ptr<std::atomic<bool>> running;
        std::stop_source stop;
    };

    mutable std::mutex m_mutex;
    SavedTracking m_saved;
    std::unordered_map<Uuid, size_t> m_positions; // each creator's place in m_saved.creators
    StoreWriter m_files;
    std::map<Platform, std::shared_ptr<const PlatformAdapter>> m_adapters;
    std::map<Platform, bool> m_quotaBound; // read once, so no adapter code runs under the lock
    std::unordered_map<Uuid, Observation> m_observations;
    std::map<Platform, TimePoint> m_nextCheck;
    std::map<Platform, int> m_failures;
    bool m_refreshing = false;
    int m_revision = 0;
    std::uint64_t m_shownVersion = 1; // grows with every change of watchlist or observations
    Published m_published;            // version 0: nothing built yet
    Options m_options;
    std::vector<Abandoned> m_abandoned; // told to stop on destruction
    WorkerPool m_pool;                  // last: its threads, which use the engine, end first
};

} // namespace skyvane
