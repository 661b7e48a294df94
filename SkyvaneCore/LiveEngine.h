#pragma once

#include "JobClock.h"
#include "PlatformAdapter.h"
#include "RefreshResult.h"
#include "SavedTracking.h"
#include "TrackingStore.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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

    // Loads tracking.json (missing: empty); throws the store's error when it cannot be read.
    LiveEngine(TrackingStore store, AdapterList adapters, Options options);
    LiveEngine(TrackingStore store, AdapterList adapters)
        : LiveEngine(std::move(store), std::move(adapters), {}) {}
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Watchlist changes write tracking.json first and change nothing when that fails.
    void add(const Creator& creator); // InputError for the YouTube limit and duplicates
    void remove(const Uuid& id);
    void setNotifications(bool on, const Uuid& id);
    void invalidate(Platform platform); // stale results go; the platform is due again

    Snapshot snapshot(TimePoint now) const;
    Snapshot heartbeat(TimePoint now); // snapshot, exported as state.json

    // Checks the due platforms (forced: all but those backing off or quota-bound and not due),
    // merges, records new live sessions, writes both files. Never throws. A call while a pass runs
    // returns the current snapshot at once.
    RefreshResult refresh(TimePoint now, bool force, const ProgressCallback& onProgress = {});

    std::vector<Creator> creators() const;
    bool refreshing() const;

private:
    struct Job;
    struct PassState;
    struct BatchResult;

    Snapshot snapshotLocked(TimePoint now) const;
    std::vector<Job> dueJobs(TimePoint now, bool force) const;
    void runJobs(std::vector<Job>& jobs, TimePoint now, const ProgressCallback& onProgress, int revision,
                 std::vector<BatchResult>& results);
    void runJob(const Job& job, TimePoint now, const ProgressCallback& onProgress, int revision,
                PassState& pass, size_t index, const std::function<void(BatchResult)>& finish,
                std::stop_token stop);
    void awaitJobs(const std::vector<Job>& jobs, TimePoint now, const std::shared_ptr<PassState>& pass,
                   std::vector<std::jthread>& threads,
                   const std::vector<std::shared_ptr<std::atomic<bool>>>& running,
                   std::vector<BatchResult>& results);
    BatchResult timedOut(const Job& job, TimePoint now, PassState& pass, size_t index) const;
    void merge(std::vector<BatchResult>& results, TimePoint now,
               std::vector<CreatorSnapshot>& wentLive);
    void storeObservation(const Creator& creator, Observation& incoming,
                          std::vector<CreatorSnapshot>& wentLive);
    std::optional<std::string> writeBoth(const Snapshot& snapshot, const char* prefix);
    void acceptProgress(const Uuid& id, const Observation& value, int revision,
                        const std::atomic<bool>& closed, const ProgressCallback& onProgress);
    std::shared_ptr<const PlatformAdapter> adapterFor(Platform platform) const;
    void reapAbandoned();

    // A job that outlived its timeout: its platform is not fetched again until its thread ends.
    struct Abandoned {
        Platform platform;
        std::shared_ptr<std::atomic<bool>> running;
        std::jthread thread;
    };

    mutable std::mutex m_mutex;
    SavedTracking m_saved;
    TrackingStore m_store;
    std::map<Platform, std::shared_ptr<const PlatformAdapter>> m_adapters;
    std::map<Platform, bool> m_quotaBound; // read once, so no adapter code runs under the lock
    std::unordered_map<Uuid, Observation> m_observations;
    std::map<Platform, TimePoint> m_nextCheck;
    std::map<Platform, int> m_failures;
    bool m_refreshing = false;
    int m_revision = 0;
    Options m_options;
    std::vector<Abandoned> m_abandoned; // joined on destruction
};

} // namespace skyvane
