/*
 * Keeps the tracked creators, their latest observations and the per-platform check state behind
 * one mutex. Changes to the list are made on a copy, saved, and only then put in memory, so a save
 * that throws leaves the engine as it was. Snapshots join the list with the observations, and a
 * creator without one gets a placeholder.
 */
#include "LiveEngine.h"

#include "InputError.h"
#include "UnsupportedAdapter.h"

#include <algorithm>

namespace skyvane {

LiveEngine::LiveEngine(TrackingStore store, AdapterList adapters, Options options)
    : m_saved(store.load()), m_store(std::move(store)), m_options(std::move(options)) {
    for (auto& adapter : adapters) {
        if (!adapter || m_adapters.count(adapter->platform()))
            continue; // the first of a platform wins
        // Read while the pointer is still held here, since the next line moves it into the map.
        m_quotaBound[adapter->platform()] = adapter->quotaBound();
        m_adapters.emplace(adapter->platform(), std::move(adapter));
    }
    if (!m_options.now)
        m_options.now = systemNow;
    if (!m_options.jobClock)
        m_options.jobClock = steadyJobClock();
}

LiveEngine::~LiveEngine() {
    // Declared outside the locked block, so the joins happen after the mutex is released and a
    // thread that needs it can still finish.
    std::vector<Abandoned> abandoned;
    {
        std::lock_guard lock(m_mutex);
        abandoned.swap(m_abandoned);
    }
    // All threads are asked to stop before the first join, so they wind down together.
    for (auto& a : abandoned)
        a.thread.request_stop();
    // jthread's destructor joins; a transfer ends within moments of its stop request.
}

void LiveEngine::add(const Creator& creator) {
    std::lock_guard lock(m_mutex);
    const auto& list = m_saved.creators;
    // Two channels pass and a third is refused. This comes before the duplicate check, so with two
    // saved, re-adding one reports the limit.
    if (creator.platform == Platform::youtube &&
        std::count_if(list.begin(), list.end(),
                      [](const Creator& c) { return c.platform == Platform::youtube; }) >= 2)
        throw InputError::invalid(
            "The MVP limits YouTube to two channels to conserve daily API search quota.");
    if (std::any_of(list.begin(), list.end(), [&](const Creator& c) {
            return c.platform == creator.platform && c.handle == creator.handle;
        }))
        throw InputError::duplicate();
    SavedTracking copy = m_saved;
    copy.creators.push_back(creator);
    m_store.save(copy);
    m_saved = std::move(copy);
    ++m_revision;
    // Drops the time set for the platform's next check, so the newcomer is not held to it.
    m_nextCheck.erase(creator.platform);
}

void LiveEngine::remove(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    SavedTracking copy = m_saved;
    std::erase_if(copy.creators, [&](const Creator& c) { return c.id == id; });
    // The notified sessions are keyed by the ID's text, unlike the observations below, and go in
    // the same save as the creator.
    copy.notifiedSessions.erase(id.string());
    m_store.save(copy);
    m_saved = std::move(copy);
    m_observations.erase(id);
    ++m_revision;
}

void LiveEngine::setNotifications(bool on, const Uuid& id) {
    std::lock_guard lock(m_mutex);
    SavedTracking copy = m_saved;
    auto it = std::find_if(copy.creators.begin(), copy.creators.end(),
                           [&](const Creator& c) { return c.id == id; });
    // An unknown ID changes nothing, though the list is still saved.
    if (it != copy.creators.end())
        it->notifications = on;
    m_store.save(copy);
    m_saved = std::move(copy);
}

// Forgets what was learned about a platform but keeps its creators: the failure count restarts,
// and snapshots show the placeholder until a new observation arrives. Nothing is written to the
// store.
void LiveEngine::invalidate(Platform platform) {
    std::lock_guard lock(m_mutex);
    m_nextCheck.erase(platform);
    m_failures[platform] = 0;
    ++m_revision;
    for (const auto& c : m_saved.creators)
        if (c.platform == platform)
            m_observations.erase(c.id);
}

Snapshot LiveEngine::snapshot(TimePoint now) const {
    std::lock_guard lock(m_mutex);
    return snapshotLocked(now);
}

// The caller must hold m_mutex. heartbeat() relies on this split, as locking a std::mutex twice on
// one thread is not allowed.
Snapshot LiveEngine::snapshotLocked(TimePoint now) const {
    Snapshot snap;
    snap.generatedAt = now;
    snap.creators.reserve(m_saved.creators.size());
    for (const auto& creator : m_saved.creators) {
        auto it = m_observations.find(creator.id);
        if (it != m_observations.end()) {
            // The observation is evaluated for `now` on each call; the stored one is not changed.
            snap.creators.push_back({creator, it->second.effective(now)});
            continue;
        }
        Observation placeholder = Observation::make(LiveState::unknown, now, 180);
        placeholder.avatarURL = creator.avatarURL;
        placeholder.message = "Waiting for the first check.";
        snap.creators.push_back({creator, std::move(placeholder)});
    }
    return snap;
}

Snapshot LiveEngine::heartbeat(TimePoint now) {
    std::lock_guard lock(m_mutex);
    Snapshot snap = snapshotLocked(now);
    // Exported under the lock, so no change to the list can come between taking the snapshot and
    // writing it.
    m_store.exportSnapshot(snap);
    return snap;
}

std::vector<Creator> LiveEngine::creators() const {
    std::lock_guard lock(m_mutex);
    return m_saved.creators;
}

bool LiveEngine::refreshing() const {
    std::lock_guard lock(m_mutex);
    return m_refreshing;
}

// Does not return null: a platform without an adapter gets a new UnsupportedAdapter on each call.
// It takes no lock itself.
std::shared_ptr<const PlatformAdapter> LiveEngine::adapterFor(Platform platform) const {
    auto it = m_adapters.find(platform);
    if (it != m_adapters.end())
        return it->second;
    return std::make_shared<UnsupportedAdapter>(platform, 3600);
}

} // namespace skyvane
