// The refresh pass of LiveEngine: due platforms, parallel fetches, merge, sessions, files.
#include "SkyvaneCore/engine/Backoff.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/http/AdapterError.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <set>

namespace skyvane {

namespace {

constexpr double kResultTtl = 180;
// Progressive results that arrive within this many seconds of the last publication are published
// together at its end: each publication rebuilds and writes the whole snapshot.
constexpr double kProgressWindow = 0.5;
constexpr const char* kUnreachable = "Could not reach the platform. Retrying automatically.";

} // namespace

struct LiveEngine::Job {
    Platform platform;
    std::shared_ptr<const PlatformAdapter> adapter;
    // Shared, so that handing a job to its thread copies no creator and the thread frees none.
    std::shared_ptr<const std::vector<Creator>> creators;
    int failures = 0;
};

struct LiveEngine::BatchResult {
    Platform platform;
    ObservationMap observations;
    TimePoint retryAt;
    bool failed = false;
    std::vector<ObservationMap::node_type> replaced = {}; // freed with the batch, after the lock
};

struct LiveEngine::PassState {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::vector<BatchResult> finished; // in the order the jobs finished
    std::vector<bool> done;
    std::vector<bool> progressive;        // fetched with a result callback
    std::vector<double> lastProgress;     // job clock: the job's start or its latest reported result
    std::vector<ObservationMap> reported; // results reported so far; they stand should the job time out
    std::atomic<bool> closed{false};
    double flushAt = std::numeric_limits<double>::infinity(); // job clock: publish what is pending

    // Guarded by the engine's mutex: progressive results stored but not yet published.
    bool pending = false;
    std::vector<CreatorSnapshot> pendingLive;
    double lastPublished = -std::numeric_limits<double>::infinity();
    // One publication at a time, so that the model gets them in the order they were built.
    std::mutex publishing;

    // Starts the job's deadline again; false once the job has timed out.
    bool progressed(size_t index, double at, const Uuid* id = nullptr, const Observation* value = nullptr) {
        std::lock_guard lock(mutex);
        if (done[index])
            return false;
        lastProgress[index] = std::max(lastProgress[index], at);
        if (id)
            reported[index].insert_or_assign(*id, *value);
        return true;
    }
};

namespace {

// The failure outcome of a job: back-off (or the rate limit's reset) and one observation per creator.
template <class Batch, class Job>
Batch failureBatch(const Job& job, TimePoint now, std::exception_ptr error) {
    Batch batch{
        job.platform, {}, addSeconds(now, backoffSeconds(job.adapter->interval(), job.failures)), true};
    LiveState state = LiveState::error;
    std::string message = kUnreachable;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AdapterError& e) {
        state = e.state();
        message = e.what();
        if (e.kind() == AdapterError::Kind::rateLimited && e.resetAt() > batch.retryAt)
            batch.retryAt = e.resetAt();
    } catch (...) {
    }
    for (const auto& creator : *job.creators) {
        Observation o = Observation::make(state, now, kResultTtl);
        o.message = message;
        batch.observations[creator.id] = o;
    }
    return batch;
}

} // namespace

bool LiveEngine::checkable(Platform platform, TimePoint now, bool force) const {
    auto next = m_nextCheck.find(platform);
    const bool due = next == m_nextCheck.end() || next->second <= now;
    auto failures = m_failures.find(platform);
    const int failureCount = failures == m_failures.end() ? 0 : failures->second;
    auto quota = m_quotaBound.find(platform);
    const bool quotaBound = quota != m_quotaBound.end() && quota->second;
    if (!due && (!force || failureCount != 0 || quotaBound))
        return false;
    // Never two fetches of one platform at once: one that timed out may still be running.
    return std::none_of(m_abandoned.begin(), m_abandoned.end(),
                        [platform](const Abandoned& a) { return a.platform == platform && *a.running; });
}

std::vector<LiveEngine::Job> LiveEngine::dueJobs(TimePoint now, bool force) const {
    std::set<Platform> platforms;
    for (const auto& c : m_saved.creators)
        platforms.insert(c.platform);
    std::vector<Job> jobs;
    for (const Platform platform : platforms) {
        if (!checkable(platform, now, force))
            continue;
        auto failures = m_failures.find(platform);
        const int failureCount = failures == m_failures.end() ? 0 : failures->second;
        auto creators = std::make_shared<std::vector<Creator>>();
        for (const auto& c : m_saved.creators)
            if (c.platform == platform)
                creators->push_back(c);
        jobs.push_back({platform, adapterFor(platform), std::move(creators), failureCount});
    }
    return jobs;
}

bool LiveEngine::passDue(TimePoint now) const {
    std::lock_guard lock(m_mutex);
    if (m_refreshing)
        return false;
    std::set<Platform> platforms;
    for (const auto& c : m_saved.creators)
        platforms.insert(c.platform);
    return std::any_of(platforms.begin(), platforms.end(),
                       [&](Platform p) { return checkable(p, now, false); });
}

RefreshResult LiveEngine::refresh(TimePoint now, bool force, const ProgressCallback& onProgress) {
    std::vector<Job> jobs;
    int revision = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_refreshing)
            return {snapshotLocked(now), {}, std::nullopt};
        m_refreshing = true;
        revision = m_revision;
        reapAbandoned();
        jobs = dueJobs(now, force);
    }

    std::vector<BatchResult> results;
    RefreshResult result;
    runJobs(jobs, now, onProgress, revision, results, result.wentLive);

    std::lock_guard lock(m_mutex);
    if (m_revision == revision && !jobs.empty())
        merge(results, now, result.wentLive);
    const TimePoint at = onProgress ? m_options.now() : now;
    const Published& published = publishedLocked(at);
    result.snapshot = *published.snapshot;
    result.snapshot.generatedAt = at;
    // A pass that checked something stands for its turn's heartbeat (see passDue): its state.json
    // carries the new generatedAt even when what it shows did not change.
    result.storageError =
        writeBoth(published, at, "Could not save tracking or share status with Stream Deck: ", !jobs.empty());
    m_refreshing = false;
    return result;
}

void LiveEngine::runJobs(std::vector<Job>& jobs, TimePoint now, const ProgressCallback& onProgress,
                         int revision, std::vector<BatchResult>& results,
                         std::vector<CreatorSnapshot>& pendingLive) {
    auto pass = std::make_shared<PassState>();
    pass->done.assign(jobs.size(), false);
    pass->lastProgress.assign(jobs.size(), m_options.jobClock->seconds());
    pass->reported.resize(jobs.size());
    for (const auto& job : jobs)
        pass->progressive.push_back(
            onProgress && dynamic_cast<const ProgressivePlatformAdapter*>(job.adapter.get()) != nullptr);
    auto finish = [pass](size_t index, BatchResult batch) {
        std::lock_guard lock(pass->mutex);
        if (pass->done[index])
            return; // the pass already counted this job as timed out
        pass->done[index] = true;
        pass->finished.push_back(std::move(batch));
        pass->finishedChanged.notify_all();
    };

    std::vector<std::stop_source> stops(jobs.size());
    std::vector<std::shared_ptr<std::atomic<bool>>> running(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        running[i] = std::make_shared<std::atomic<bool>>(true);
        auto work = [this, pass, finish, i, job = jobs[i], now, onProgress, revision, isRunning = running[i],
                     stop = stops[i].get_token()] {
            runJob(
                job, now, onProgress, revision, *pass, i, [&](BatchResult b) { finish(i, std::move(b)); },
                stop);
            *isRunning = false; // last: the job touches nothing after this
        };
        try {
            m_pool.run(std::move(work));
        } catch (...) {
            *running[i] = false;
            finish(i, failureBatch<BatchResult>(jobs[i], now, std::current_exception()));
        }
    }
    awaitJobs(jobs, now, pass, onProgress, stops, running, results, pendingLive);
}

void LiveEngine::runJob(const Job& job, TimePoint now, const ProgressCallback& onProgress, int revision,
                        PassState& pass, size_t index, const std::function<void(BatchResult)>& finish,
                        std::stop_token stop) {
    try {
        ObservationMap observations;
        const auto* progressive = dynamic_cast<const ProgressivePlatformAdapter*>(job.adapter.get());
        if (progressive && onProgress) {
            auto onResult = [&](const Uuid& id, const Observation& value) {
                // A job that reports results is making progress: its deadline starts again, and
                // again once the engine has taken the result.
                if (!pass.progressed(index, m_options.jobClock->seconds(), &id, &value))
                    return; // timed out: the pass has moved on
                acceptProgress(id, value, revision, pass, onProgress);
                pass.progressed(index, m_options.jobClock->seconds());
            };
            observations = progressive->fetch(*job.creators, now, onResult, stop);
        } else {
            observations = job.adapter->fetch(*job.creators, now, stop);
        }
        const TimePoint base = onProgress ? m_options.now() : now;
        finish({job.platform, std::move(observations), addSeconds(base, job.adapter->interval()), false});
    } catch (...) {
        finish(failureBatch<BatchResult>(job, now, std::current_exception()));
    }
}

void LiveEngine::awaitJobs(const std::vector<Job>& jobs, TimePoint now,
                           const std::shared_ptr<PassState>& pass, const ProgressCallback& onProgress,
                           std::vector<std::stop_source>& stops,
                           const std::vector<std::shared_ptr<std::atomic<bool>>>& running,
                           std::vector<BatchResult>& results, std::vector<CreatorSnapshot>& pendingLive) {
    const JobClock& clock = *m_options.jobClock;
    std::vector<Abandoned> late;
    std::unique_lock lock(pass->mutex);
    for (;;) {
        const double t = clock.seconds();
        double earliest = std::numeric_limits<double>::infinity();
        bool waiting = false;
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (pass->done[i])
                continue;
            const double deadline = pass->lastProgress[i] + m_options.jobTimeout;
            if (t < deadline) {
                earliest = std::min(earliest, deadline);
                waiting = true;
                continue;
            }
            // No answer and no reported result in time: the job ends here; it is told to stop and
            // its platform waits until it has.
            pass->done[i] = true;
            pass->finished.push_back(timedOut(jobs[i], now, *pass, i));
            stops[i].request_stop();
            late.push_back({jobs[i].platform, running[i], stops[i]});
        }
        if (!waiting)
            break; // every job is done
        if (pass->flushAt <= t) {
            pass->flushAt = std::numeric_limits<double>::infinity();
            lock.unlock();
            publishProgress(*pass, onProgress);
            lock.lock();
            continue;
        }
        clock.waitUntil(pass->finishedChanged, lock, std::min(earliest, pass->flushAt));
    }
    results = std::move(pass->finished);
    lock.unlock();
    // Closed under the engine's lock, where progressive results test it. What is still pending
    // goes out with the pass's own result, which is built and written next.
    std::lock_guard engineLock(m_mutex);
    pass->closed = true;
    pendingLive = std::move(pass->pendingLive);
    for (auto& a : late)
        m_abandoned.push_back(std::move(a));
}

// Called with the pass's lock held. Results the job reported stand; the creators it never reached
// read as unreachable. A page job is scheduled as after any check, since page checks never back
// off; any other job backs off as after a failure.
LiveEngine::BatchResult LiveEngine::timedOut(const Job& job, TimePoint now, PassState& pass,
                                             size_t index) const {
    BatchResult batch = failureBatch<BatchResult>(job, now, nullptr);
    if (!pass.progressive[index])
        return batch;
    batch.failed = false;
    batch.retryAt = addSeconds(m_options.now(), job.adapter->interval());
    for (auto& [id, value] : pass.reported[index])
        batch.observations.insert_or_assign(id, std::move(value));
    return batch;
}

void LiveEngine::reapAbandoned() {
    std::erase_if(m_abandoned, [](const Abandoned& a) { return !*a.running; });
}

void LiveEngine::merge(std::vector<BatchResult>& results, TimePoint now,
                       std::vector<CreatorSnapshot>& wentLive) {
    for (auto& batch : results) {
        m_nextCheck[batch.platform] = batch.retryAt;
        m_failures[batch.platform] = batch.failed ? m_failures[batch.platform] + 1 : 0;
        batch.replaced.reserve(batch.observations.size());
        for (const auto& creator : m_saved.creators) {
            if (creator.platform != batch.platform)
                continue;
            auto node = batch.observations.extract(creator.id); // each entry is read once
            if (!node.empty()) {
                storeObservation(creator, node, wentLive);
                if (!node.empty())
                    batch.replaced.push_back(std::move(node));
                continue;
            }
            Observation missing = Observation::make(LiveState::unknown, now, kResultTtl);
            missing.message = "No result was returned for this creator.";
            storeObservation(creator, missing, wentLive);
        }
    }
}

namespace {

// What a result lacks, it keeps from the creator's previous one.
void carryOver(Observation& previous, Observation& incoming) {
    if (!incoming.avatarURL)
        incoming.avatarURL = std::move(previous.avatarURL);
    if (!incoming.displayName)
        incoming.displayName = std::move(previous.displayName);
}

} // namespace

void LiveEngine::storeObservation(const Creator& creator, Observation& incoming,
                                  std::vector<CreatorSnapshot>& wentLive) {
    auto [slot, inserted] = m_observations.try_emplace(creator.id);
    if (!inserted)
        carryOver(slot->second, incoming);
    // Swapped, not assigned: the previous observation is freed by the caller, after the lock.
    std::swap(slot->second, incoming);
    recordSession(creator, slot->second, inserted ? nullptr : &incoming, wentLive);
}

void LiveEngine::storeObservation(const Creator& creator, ObservationMap::node_type& node,
                                  std::vector<CreatorSnapshot>& wentLive) {
    // The result's own entry moves into the table: nothing is copied or allocated.
    ObservationMap::node_type previous = m_observations.extract(creator.id);
    if (!previous.empty())
        carryOver(previous.mapped(), node.mapped());
    const auto slot = m_observations.insert(std::move(node)).position;
    node = std::move(previous);
    recordSession(creator, slot->second, node.empty() ? nullptr : &node.mapped(), wentLive);
}

void LiveEngine::recordSession(const Creator& creator, const Observation& stored, const Observation* previous,
                               std::vector<CreatorSnapshot>& wentLive) {
    shownChanged();
    if (stored.state != LiveState::live || !stored.sessionID)
        return;
    // Every live session stored here was recorded here: a creator still in the session of its
    // previous result needs no look-up in the saved sessions (a tree of long text keys).
    if (previous && previous->state == LiveState::live && previous->sessionID == stored.sessionID)
        return;
    const auto id = creator.id.chars();
    const std::string_view key(id.data(), id.size());
    auto recorded = m_saved.notifiedSessions.find(key);
    if (recorded != m_saved.notifiedSessions.end()) {
        if (recorded->second == *stored.sessionID)
            return;
        recorded->second = *stored.sessionID;
    } else {
        m_saved.notifiedSessions.emplace(std::string(key), *stored.sessionID);
    }
    if (creator.notifications)
        wentLive.push_back({creator, stored});
}

std::optional<std::string> LiveEngine::writeBoth(const Published& published, TimePoint at, const char* prefix,
                                                 bool newGeneratedAt) {
    try {
        m_files.save(m_saved);
        m_files.exportState(published.body, at, published.snapshot->schemaVersion, newGeneratedAt);
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(prefix) + e.what();
    }
}

void LiveEngine::acceptProgress(const Uuid& id, const Observation& value, int revision, PassState& pass,
                                const ProgressCallback& onProgress) {
    {
        std::lock_guard lock(m_mutex);
        if (m_revision != revision || pass.closed)
            return;
        auto position = m_positions.find(id);
        if (position == m_positions.end())
            return;
        const Creator& creator = m_saved.creators[position->second];
        Observation incoming = value;
        storeObservation(creator, incoming, pass.pendingLive);
        pass.pending = true;
        const double publishAt = pass.lastPublished + kProgressWindow;
        if (m_options.jobClock->seconds() < publishAt) {
            // Published with whatever else arrives until then, by the pass's own thread.
            std::lock_guard passLock(pass.mutex);
            pass.flushAt = std::min(pass.flushAt, publishAt);
            pass.finishedChanged.notify_all();
            return;
        }
    }
    publishProgress(pass, onProgress);
}

void LiveEngine::publishProgress(PassState& pass, const ProgressCallback& onProgress) {
    std::lock_guard order(pass.publishing);
    RefreshResult result;
    {
        std::lock_guard lock(m_mutex);
        if (!pass.pending || pass.closed)
            return;
        pass.pending = false;
        pass.lastPublished = m_options.jobClock->seconds();
        result.wentLive = std::move(pass.pendingLive);
        pass.pendingLive.clear();
        const TimePoint at = m_options.now();
        const Published& published = publishedLocked(at);
        result.snapshot = *published.snapshot;
        result.snapshot.generatedAt = at;
        result.storageError = writeBoth(published, at, "Could not save tracking: ", false);
    }
    onProgress(result);
}

} // namespace skyvane
