/*
 * Holds the watchlist and the latest observations under one mutex and serves snapshots of them.
 * Watchlist changes share one order: alter a copy, save it, then move it into place, so a failed
 * save leaves memory untouched. Whatever a snapshot could show differently raises m_shownVersion,
 * against which heartbeat's cached snapshot is tested. m_revision rises only with add, remove and
 * invalidate here, and m_positions must keep matching the order of m_saved.creators.
 */
#include "SkyvaneCore/engine/LiveEngine.h"

#include "SkyvaneCore/engine/UnsupportedAdapter.h"
#include "SkyvaneCore/model/InputError.h"
#include "SkyvaneCore/model/ModelJson.h"

#include <algorithm>

namespace skyvane {

LiveEngine::LiveEngine(TrackingStore store, AdapterList adapters, Options options)
    : m_files(std::move(store)), m_options(std::move(options)) {
    m_files.store().removeStaleTemporaries();
    m_saved = m_files.load();
    indexWatchlist();
    for (auto& adapter : adapters) {
        if (!adapter || m_adapters.count(adapter->platform()))
            continue; // the first of a platform wins
        m_quotaBound[adapter->platform()] = adapter->quotaBound();
        // std::move is only a cast here: the pointer is emptied inside emplace, after platform()
        // has been called for the key.
        m_adapters.emplace(adapter->platform(), std::move(adapter));
    }
    if (!m_options.now)
        m_options.now = systemNow;
    if (!m_options.jobClock)
        m_options.jobClock = steadyJobClock();
}

LiveEngine::~LiveEngine() {
    std::vector<Abandoned> abandoned;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so that the stop requests run without the lock; request_stop runs registered
        // callbacks on this thread.
        abandoned.swap(m_abandoned);
    }
    for (auto& a : abandoned)
        a.stop.request_stop();
    // The pool's destructor then waits for its jobs; a transfer ends within moments of its stop
    // request.
}

void LiveEngine::add(const Creator& creator) {
    std::lock_guard lock(m_mutex);
    const auto& list = m_saved.creators;
    // Tested before duplicates, so adding a known creator to a full platform reports the limit.
    // With most at 3, the fourth is refused.
    if (const WatchLimit& limit = watchLimit(creator.platform); limit.most != WatchLimit::kNone) {
        const auto same = std::count_if(list.begin(), list.end(),
                                        [&](const Creator& c) { return c.platform == creator.platform; });
        if (static_cast<std::size_t>(same) >= limit.most)
            throw InputError::invalid(std::string(limit.refusal));
    }
    // A duplicate is the same handle on the same platform; the IDs are not compared.
    if (std::any_of(list.begin(), list.end(), [&](const Creator& c) {
            return c.platform == creator.platform && c.handle == creator.handle;
        }))
        throw InputError::duplicate();
    SavedTracking copy = m_saved;
    copy.creators.push_back(creator);
    m_files.save(copy);
    m_saved = std::move(copy);
    // Appending moves no other creator, so one new entry is enough and no index rebuild is needed.
    m_positions.emplace(creator.id, m_saved.creators.size() - 1);
    shownChanged();
    ++m_revision;
    // Drops the platform's scheduled check, as invalidate does, so the new creator need not wait
    // for it.
    m_nextCheck.erase(creator.platform);
}

// An unknown ID removes nothing, but the save and both counters still go ahead.
void LiveEngine::remove(const Uuid& id) {
    std::lock_guard lock(m_mutex);
    SavedTracking copy = m_saved;
    std::erase_if(copy.creators, [&](const Creator& c) { return c.id == id; });
    copy.notifiedSessions.erase(id.string());
    m_files.save(copy);
    m_saved = std::move(copy);
    // Erasing shifts every later creator down by one place, so all positions are computed again.
    indexWatchlist();
    m_observations.erase(id);
    shownChanged();
    ++m_revision;
}

void LiveEngine::setNotifications(bool on, const Uuid& id) {
    std::lock_guard lock(m_mutex);
    SavedTracking copy = m_saved;
    auto it = std::find_if(copy.creators.begin(), copy.creators.end(),
                           [&](const Creator& c) { return c.id == id; });
    if (it != copy.creators.end())
        it->notifications = on;
    m_files.save(copy);
    m_saved = std::move(copy);
    // m_revision stays as it is: the switch alters what is shown but no observation.
    shownChanged();
}

void LiveEngine::invalidate(Platform platform) {
    std::lock_guard lock(m_mutex);
    m_nextCheck.erase(platform);
    // The run of failures starts over along with the schedule.
    m_failures[platform] = 0;
    ++m_revision;
    shownChanged();
    // Creators whose observation goes here show the waiting placeholder in the next snapshot.
    for (const auto& c : m_saved.creators)
        if (c.platform == platform)
            m_observations.erase(c.id);
}

void LiveEngine::indexWatchlist() {
    m_positions.clear();
    for (size_t i = 0; i < m_saved.creators.size(); ++i)
        m_positions.emplace(m_saved.creators[i].id, i); // the first of an ID stands
}

Snapshot LiveEngine::snapshot(TimePoint now) const {
    std::lock_guard lock(m_mutex);
    return snapshotLocked(now);
}

// The caller must hold m_mutex. When window is given, it also collects the span of moments for
// which this snapshot would look the same.
Snapshot LiveEngine::snapshotLocked(TimePoint now, Published* window) const {
    Snapshot snap;
    snap.generatedAt = now;
    snap.creators.reserve(m_saved.creators.size());
    for (const auto& creator : m_saved.creators) {
        auto it = m_observations.find(creator.id);
        if (it != m_observations.end()) {
            const Observation& o = it->second;
            if (window && o.ages()) {
                // A result is still current at exactly expiresAt; shows relies on the same
                // boundary.
                if (now > o.expiresAt)
                    window->agedUpTo = std::max(window->agedUpTo, o.expiresAt);
                else
                    window->nextExpiry = std::min(window->nextExpiry, o.expiresAt);
            }
            snap.creators.push_back({creator, o.effective(now)});
            continue;
        }
        // Made with now as its time, so it differs from one moment to the next; the placeholders
        // flag below records that.
        Observation placeholder = Observation::make(LiveState::unknown, now, 180);
        placeholder.avatarURL = creator.avatarURL;
        placeholder.message = "Waiting for the first check.";
        snap.creators.push_back({creator, std::move(placeholder)});
        if (window)
            window->placeholders = true;
    }
    return snap;
}

bool LiveEngine::Published::shows(std::uint64_t current, TimePoint now) const {
    if (version != current)
        return false;
    // With expiries at 100 and 200 and a build at 150, the snapshot holds for moments after 100 up
    // to and including 200. With placeholders it holds only for the moment it was built.
    return placeholders ? now == builtAt : agedUpTo < now && now <= nextExpiry;
}

// The caller must hold m_mutex, and the reference is good only until the next build replaces
// m_published.
const LiveEngine::Published& LiveEngine::publishedLocked(TimePoint now) {
    if (m_published.shows(m_shownVersion, now))
        return m_published;
    // Filled completely before it replaces m_published, so an exception while building or encoding
    // keeps the old one.
    Published fresh;
    fresh.version = m_shownVersion;
    fresh.builtAt = now;
    auto snap = std::make_shared<const Snapshot>(snapshotLocked(now, &fresh));
    auto body = std::make_shared<const std::string>(encodeSnapshotBody(*snap));
    // The same body keeps its identity, so writers see at once that the file already shows it.
    fresh.body = m_published.body && *m_published.body == *body ? m_published.body : std::move(body);
    fresh.snapshot = std::move(snap);
    m_published = std::move(fresh);
    return m_published;
}

SharedSnapshot LiveEngine::heartbeat(TimePoint now) {
    std::lock_guard lock(m_mutex);
    const Published& published = publishedLocked(now);
    m_files.exportState(published.body, now, published.snapshot->schemaVersion, true);
    // Returns a shared pointer, so the caller's snapshot outlives a later rebuild.
    return published.snapshot;
}

std::vector<Creator> LiveEngine::creators() const {
    std::lock_guard lock(m_mutex);
    return m_saved.creators;
}

bool LiveEngine::refreshing() const {
    std::lock_guard lock(m_mutex);
    return m_refreshing;
}

// Never null: the constructor skips null adapters, and a platform without one gets an
// UnsupportedAdapter made for this call.
std::shared_ptr<const PlatformAdapter> LiveEngine::adapterFor(Platform platform) const {
    auto it = m_adapters.find(platform);
    if (it != m_adapters.end())
        return it->second;
    return std::make_shared<UnsupportedAdapter>(platform, 3600);
}

} // namespace skyvane
