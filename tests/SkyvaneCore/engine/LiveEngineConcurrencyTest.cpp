/*
 * Drives a LiveEngine from several threads to pin down what happens when a refresh pass overlaps
 * other calls, another pass, a slow platform or its own timeout. Many tests start refresh through
 * std::async, wait at a Gate until the adapter's fetch is in flight, make their calls, then open
 * the gate and check the returned result, the progress callback and the stored files. Three times
 * are kept apart: the moment handed to refresh, the engine's clock fixed at 5 s, and the job clock
 * behind timeouts and publication windows. Where a virtual job clock is used, the adapter itself
 * moves it from inside its fetch.
 */
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/http/Cancellation.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/StorageError.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/Gate.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualJobClock.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <unistd.h>

using namespace skyvane;
using namespace std::chrono_literals;
using skyvane::test::answerAll;
using skyvane::test::FakeAdapter;
using skyvane::test::Gate;

namespace {

const TimePoint kT0 = *parseIsoDate("2026-06-01T12:00:00Z");
TimePoint at(double seconds) {
    return addSeconds(kT0, seconds);
}

// The last argument turns alerts on. The tests that count wentLive depend on it, since a creator
// with alerts off goes live without being announced.
Creator creator(Platform p, const std::string& handle) {
    return Creator::create(Uuid::random(), p, handle, "", true);
}

// Throws when the creator is missing, so a snapshot that lost one fails the test instead of
// comparing against a default observation.
Observation observationOf(const Snapshot& s, const Creator& c) {
    for (const auto& cs : s.creators)
        if (cs.creator.id == c.id)
            return cs.observation;
    throw std::runtime_error("creator not in snapshot");
}

// Answers live with session "s" once the gate opens.
std::shared_ptr<FakeAdapter> gated(Platform p, Gate& gate) {
    // The gate is captured by reference, so it has to outlive every fetch of this adapter. The 60
    // is the check interval in seconds: after a pass at 0 s the platform is due again at 60 s.
    return std::make_shared<FakeAdapter>(p, 60, [&gate](auto& creators, TimePoint now, auto stop) {
        gate.arriveAndWait();
        return answerAll(LiveState::live, [] { return "s"; })(creators, now, stop);
    });
}

// Reports each creator through the callback, waiting at the gate before each report; with a job
// clock, each report comes a second after the one before, too far apart to be published together.
class SteppingAdapter : public ProgressivePlatformAdapter {
public:
    // `gates` points to the first of an array with at least one gate per creator, since creator i
    // waits at gate i. Neither the gates nor the clock is owned here.
    explicit SteppingAdapter(Gate* gates, test::VirtualJobClock* clock = nullptr)
        : m_gates(gates), m_clock(clock) {}
    Platform platform() const override { return Platform::whatnot; }
    double interval() const override { return 120; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                         std::stop_token stop) const override {
        return fetch(
            creators, now, [](const Uuid&, const Observation&) {}, stop);
    }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token) const override {
        ObservationMap all;
        for (size_t i = 0; i < creators.size(); ++i) {
            m_gates[i].arriveAndWait();
            // The clock moves after the gate and before the report, so the reports fall at 1 s, 2
            // s and 3 s of job time. That is more than the half-second window, and each is
            // published alone.
            if (m_clock)
                m_clock->advance(1);
            // The observation carries the pass's own moment, not the job clock, so a test can tell
            // from checkedAt which pass produced it.
            Observation o = Observation::make(LiveState::live, now, 300);
            o.sessionID = "show-" + std::to_string(i);
            onResult(creators[i].id, o);
            all[creators[i].id] = o;
        }
        return all;
    }

private:
    Gate* m_gates;
    test::VirtualJobClock* m_clock;
};

// Blocks until `done` holds, for at most ten seconds of real time.
template <class Predicate> bool eventually(Predicate done) {
    // Real time on purpose: a virtual job clock stands still while a test waits, so a limit
    // counted on it would never run out.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < limit) {
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// A page adapter in virtual time: reports one creator after another, each `gap` seconds after the
// one before. On its first fetch it may instead stall after `stallAfter` reports: the job clock
// passes the deadline and the adapter waits until it is told to stop.
class PacedAdapter : public ProgressivePlatformAdapter {
public:
    static constexpr double kDeadline = 120;

    PacedAdapter(test::VirtualJobClock& clock, double gap, std::optional<size_t> stallAfter = {})
        : m_clock(clock), m_gap(gap), m_stallAfter(stallAfter) {}
    Platform platform() const override { return Platform::whatnot; }
    double interval() const override { return 120; }
    ObservationMap fetch(const std::vector<Creator>& c, TimePoint now, std::stop_token s) const override {
        return fetch(
            c, now, [](const Uuid&, const Observation&) {}, s);
    }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token stop) const override {
        // The count goes up before anything else, so fetches() already includes a fetch that is
        // still stalled. It is atomic because the test thread reads it while a fetch may be
        // running.
        const bool first = ++m_fetches == 1;
        ObservationMap all;
        for (size_t i = 0; i < creators.size(); ++i) {
            // An empty m_stallAfter equals no index, so such an adapter never stalls. With 2,
            // creators 0 and 1 are reported and the stall comes before creator 2.
            if (first && m_stallAfter == i) {
                // One second past the deadline, counted from the last report: with a gap of 50 s
                // and two reports the clock goes from 100 s to 221 s.
                m_clock.advance(kDeadline + 1);
                // The outcome is stored before throwIfCancelled can leave the function; otherwise
                // stopped() would stay false for a job that was stopped properly.
                m_stopped = eventually([&] { return stop.stop_requested(); });
                throwIfCancelled(stop);
            }
            m_clock.advance(m_gap);
            Observation o = Observation::make(LiveState::live, now, 300);
            o.sessionID = "show-" + std::to_string(i);
            o.message = "Live on Whatnot.";
            onResult(creators[i].id, o);
            all[creators[i].id] = o;
        }
        return all;
    }
    int fetches() const { return m_fetches; }
    bool stopped() const { return m_stopped; }

private:
    test::VirtualJobClock& m_clock;
    double m_gap;
    std::optional<size_t> m_stallAfter;
    mutable std::atomic<int> m_fetches{0};
    mutable std::atomic<bool> m_stopped{false};
};

class LiveEngineConcurrencyTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Declared after `dir`, so the directory is there before the store uses it and is removed only
    // after the store is gone.
    TrackingStore store{dir.path() / "data"};
    std::unique_ptr<LiveEngine> make(LiveEngine::AdapterList adapters, double jobTimeout = 120,
                                     std::shared_ptr<const JobClock> clock = nullptr) {
        // The engine's clock reads 5 s at every call, whatever moment a pass is given. Page
        // adapters are scheduled from this clock: with an interval of 120 s the next check falls
        // at 125 s, not at 120 s.
        return std::make_unique<LiveEngine>(store, std::move(adapters),
                                            LiveEngine::Options{[] { return at(5); }, jobTimeout, clock});
    }
    // Adds the creators in list order, and the tests rely on the adapter receiving them in that
    // order: result i carries session "show-i" and is compared with creators[i].
    std::vector<Creator> whatnotCreators(LiveEngine& e, int count) {
        std::vector<Creator> list;
        for (int i = 0; i < count; ++i) {
            list.push_back(creator(Platform::whatnot, "seller" + std::to_string(i)));
            e.add(list.back());
        }
        return list;
    }
};

} // namespace

TEST_F(LiveEngineConcurrencyTest, CallsProceedWhileAPassWaitsAndStaleResultsAreDropped) {
    Gate gate;
    auto twitch = gated(Platform::twitch, gate);
    auto e = make({twitch});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);

    auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false); });
    // Only once the fetch has arrived is the pass known to be under way; without this wait the
    // calls below could run before it and overlap nothing.
    ASSERT_TRUE(gate.waitForArrivals(1));
    EXPECT_TRUE(e->refreshing());
    // The gate is still closed here, so a second refresh that waited for the running fetch would
    // hang the test. It must return an unchanged snapshot stamped with its own moment, even though
    // it is forced.
    const auto second = e->refresh(at(1), true); // returns at once
    EXPECT_TRUE(second.wentLive.empty());
    EXPECT_EQ(second.snapshot.generatedAt, at(1));
    e->heartbeat(at(1));
    // Switching alerts off and on again leaves the flag as it was, so the announcement expected
    // from the last refresh is still due.
    e->setNotifications(false, a.id);
    e->setNotifications(true, a.id);
    const auto b = creator(Platform::kick, "b");
    e->add(b); // makes the pass stale
    gate.open();
    const auto result = pass.get();

    EXPECT_FALSE(e->refreshing());
    EXPECT_TRUE(result.wentLive.empty());
    // The fetch did answer live, but the answer was dropped as a whole: the observation still has
    // its initial text and no session was recorded as notified.
    EXPECT_EQ(observationOf(result.snapshot, a).message, "Waiting for the first check.");
    EXPECT_EQ(result.snapshot.creators.size(), 2u);
    EXPECT_TRUE(store.load().notifiedSessions.empty());
    // Nothing of the stale pass was kept: Twitch is still due.
    const auto again = e->refresh(at(2), false);
    // Had the stale pass kept its schedule, Twitch would not be due before 60 s and this pass at 2
    // s would fetch nothing. The session is announced now because the dropped pass never announced
    // it.
    EXPECT_EQ(twitch->fetches(), 2);
    EXPECT_EQ(again.wentLive.size(), 1u);
}

TEST_F(LiveEngineConcurrencyTest, RemoveAndInvalidateDuringAPassDropItsResults) {
    // Variant 0 removes one creator, variant 1 invalidates the platform; both must make the
    // running pass stale.
    for (int variant = 0; variant < 2; ++variant) {
        // Each round gets its own directory, so creators and sessions saved in the first cannot
        // show up in the second. The previous engine is local to the loop body and already gone.
        store = TrackingStore(dir.path() / ("variant" + std::to_string(variant)));
        Gate gate;
        auto twitch = gated(Platform::twitch, gate);
        auto e = make({twitch});
        const auto a = creator(Platform::twitch, "a");
        const auto b = creator(Platform::twitch, "b");
        e->add(a);
        e->add(b);
        auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false); });
        ASSERT_TRUE(gate.waitForArrivals(1));
        if (variant == 0)
            e->remove(a.id);
        else
            e->invalidate(Platform::twitch);
        gate.open();
        const auto result = pass.get();
        EXPECT_TRUE(result.wentLive.empty());
        EXPECT_EQ(result.snapshot.creators.size(), variant == 0 ? 1u : 2u);
        // b was not touched in variant 0, yet its result goes too: removing a drops what the pass
        // brought for the whole platform.
        EXPECT_EQ(observationOf(result.snapshot, b).message, "Waiting for the first check.");
        // The file on disk must match what the caller got, so a dropped result may not linger in
        // the saved state.
        EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())), result.snapshot);
    }
}

// Alerts changed while a pass waits leave its results current; the merge reads the new flag.
TEST_F(LiveEngineConcurrencyTest, SetNotificationsDuringAPassKeepsItsResults) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "turned on" : "turned off");
        store = TrackingStore(dir.path() / (on ? "on" : "off"));
        Gate gate;
        auto twitch = gated(Platform::twitch, gate);
        auto e = make({twitch});
        // Starts with the opposite of `on`, so the call during the pass really changes the flag
        // and the merge cannot pass the test with the value it saw at the start.
        const auto a = Creator::create(Uuid::random(), Platform::twitch, "a", "", !on);
        e->add(a);
        auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false); });
        ASSERT_TRUE(gate.waitForArrivals(1));
        e->setNotifications(on, a.id);
        gate.open();
        const auto result = pass.get();
        EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::live);
        EXPECT_EQ(result.wentLive.size(), on ? 1u : 0u);
        const auto saved = store.load();
        EXPECT_EQ(saved.creators.at(0).notifications, on);
        // The session is recorded in both rounds, also when alerts are off and nothing was
        // announced.
        EXPECT_EQ(saved.notifiedSessions.at(a.id.string()), "s");
        e->refresh(at(30), false); // the pass's schedule was kept: not due yet
        EXPECT_EQ(twitch->fetches(), 1);
    }
}

TEST_F(LiveEngineConcurrencyTest, PlatformsAreCheckedAtTheSameTime) {
    Gate both;
    auto twitch = gated(Platform::twitch, both);
    auto kick = gated(Platform::kick, both);
    auto e = make({twitch, kick});
    e->add(creator(Platform::twitch, "a"));
    e->add(creator(Platform::kick, "b"));
    auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false); });
    // With fetches run one after the other, the first would sit at the closed gate and the second
    // would never arrive, so two arrivals prove they overlap.
    EXPECT_TRUE(both.waitForArrivals(2)); // both fetches are in flight together
    both.open();
    EXPECT_EQ(pass.get().wentLive.size(), 2u);
}

// Every pass checks both platforms at the same time, and later passes run on the threads the
// first one started (told apart by their kernel thread IDs, which are not handed out again soon).
TEST_F(LiveEngineConcurrencyTest, PassesRunOnTheThreadsOfEarlierPasses) {
    std::mutex mutex;
    std::set<pid_t> fetchers;
    // One gate per round, because a gate that has been opened no longer holds anyone. Both fetches
    // of a round meet at the same gate, which keeps one thread from serving both platforms in
    // turn.
    Gate gates[6];
    std::atomic<int> round{0};
    auto answer = [&](const std::vector<Creator>& creators, TimePoint now, std::stop_token stop) {
        {
            // The two fetches of a round insert at the same time, so the set needs the lock.
            std::lock_guard lock(mutex);
            fetchers.insert(::gettid());
        }
        gates[round.load()].arriveAndWait();
        return answerAll(LiveState::offline)(creators, now, stop);
    };
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60, answer);
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answer);
    auto e = make({twitch, kick});
    e->add(creator(Platform::twitch, "a"));
    e->add(creator(Platform::kick, "b"));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Set before the pass starts, since both fetches read it to choose their gate. The
        // previous round's fetches have finished by then because pass.get() waited for them.
        round = i;
        // The passes are exactly one 60 s interval apart, so both platforms are due in each
        // unforced pass; a shorter step would leave the gate waiting for arrivals that never come.
        auto pass = std::async(std::launch::async, [&] { return e->refresh(at(60.0 * i), false); });
        EXPECT_TRUE(gates[i].waitForArrivals(2)) << "both fetches are in flight together";
        gates[i].open();
        pass.get();
    }
    EXPECT_EQ(twitch->fetches() + kick->fetches(), 12);
    std::lock_guard lock(mutex);
    // Six rounds make twelve fetches. A fresh pair of threads per pass would leave up to twelve
    // IDs in the set; reuse leaves two.
    EXPECT_EQ(fetchers.size(), 2u);
}

TEST_F(LiveEngineConcurrencyTest, ProgressiveResultsArePublishedOneByOne) {
    Gate gates[3];
    auto clock = std::make_shared<test::VirtualJobClock>();
    auto adapter = std::make_shared<SteppingAdapter>(gates, clock.get());
    auto e = make({adapter}, 120, clock);
    std::vector<Creator> creators = {creator(Platform::whatnot, "a"), creator(Platform::whatnot, "b"),
                                     creator(Platform::whatnot, "c")};
    for (const auto& c : creators)
        e->add(c);

    std::mutex mutex;
    std::vector<RefreshResult> progress;
    auto onProgress = [&](const RefreshResult& r) {
        std::lock_guard lock(mutex);
        progress.push_back(r);
    };
    auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false, onProgress); });
    // Opens the gates if an ASSERT below returns early. A future from std::async waits for its
    // task when destroyed, so a closed gate would then hang the test; being declared after `pass`,
    // this object is destroyed first and frees the task in time.
    const test::OpenAtExit release(gates);
    gates[0].open();
    // Arrival at the second gate means that onResult has returned for the first creator, so its
    // publication can be checked while the pass is still held.
    ASSERT_TRUE(gates[1].waitForArrivals(1));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0].wentLive.size(), 1u);
        EXPECT_EQ(observationOf(progress[0].snapshot, creators[0]).state, LiveState::live);
        EXPECT_EQ(observationOf(progress[0].snapshot, creators[1]).message, "Waiting for the first check.");
        EXPECT_EQ(progress[0].snapshot.generatedAt, at(5)); // the current moment
    }
    // The partial result is on disk as well, before the pass has ended.
    EXPECT_EQ(observationOf(decodeSnapshot(readWholeFile(store.stateFile())), creators[0]).state,
              LiveState::live);
    gates[1].open();
    // The second result has to be published before the invalidation, or it would be stale too and
    // the counts of two below would not hold.
    ASSERT_TRUE(gates[2].waitForArrivals(1));
    e->invalidate(Platform::whatnot); // the third result arrives stale
    gates[2].open();
    const auto result = pass.get();
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(result.wentLive.empty()); // announced already, or stale
    // a and b were recorded when they were published; the stale third leaves no session behind.
    EXPECT_EQ(store.load().notifiedSessions.size(), 2u);
}

// Page results that come close together are published together: one that arrives within half a
// second of the last publication waits for the window's end, and is published then even if no
// other result follows; one still waiting when the pass ends goes out with the pass's result.
// Every announcement is made once.
TEST_F(LiveEngineConcurrencyTest, PageResultsCloseTogetherArePublishedTogetherAtTheWindowsEnd) {
    auto clock = std::make_shared<test::VirtualJobClock>();
    std::mutex mutex;
    std::vector<RefreshResult> progress;
    auto published = [&] {
        std::lock_guard lock(mutex);
        return progress.size();
    };
    // Set inside the fetch and read by the test after refresh returns. The checks sit in the fetch
    // because they concern what is published while it is still running.
    std::atomic<bool> heldWithinWindow{false}, publishedAfterWindow{false};
    auto live = [](TimePoint now, int i) {
        Observation o = Observation::make(LiveState::live, now, 300);
        o.sessionID = "show-" + std::to_string(i);
        return o;
    };
    auto pages = std::make_shared<test::FakeProgressiveAdapter>(
        Platform::whatnot, 120,
        [&](const std::vector<Creator>& creators, TimePoint now,
            const ProgressivePlatformAdapter::ResultCallback& onResult, std::stop_token) {
            // Job time runs 0, 0.1, 0.4, 0.6 s. The first result goes out at 0 and opens a window
            // up to 0.5 s; the second arrives at 0.1, is still held at 0.4 and goes out once the
            // clock reads 0.6.
            onResult(creators[0].id, live(now, 0)); // published at once
            clock->advance(0.1);
            onResult(creators[1].id, live(now, 1)); // held
            clock->advance(0.3);
            // The clock alone would not show a premature publication made on another thread; this
            // short real pause gives one the chance to appear before the count is read.
            std::this_thread::sleep_for(50ms);
            heldWithinWindow = published() == 1;
            clock->advance(0.2); // the window has passed
            // The fetch reports nothing while it waits here, so the held result must go out
            // without a further onResult to trigger it.
            publishedAfterWindow = eventually([&] { return published() == 2; });
            onResult(creators[2].id, live(now, 2)); // held until the pass ends
            ObservationMap all;
            for (int i = 0; i < 3; ++i)
                all[creators[i].id] = live(now, i);
            return all;
        });
    auto e = make({pages}, 120, clock);
    const auto creators = whatnotCreators(*e, 3);
    const auto result = e->refresh(at(0), false, [&](const RefreshResult& r) {
        std::lock_guard lock(mutex);
        progress.push_back(r);
    });
    EXPECT_TRUE(heldWithinWindow);
    EXPECT_TRUE(publishedAfterWindow);
    // Two progress calls, not three: the last result is announced by the pass's own return value
    // and nowhere else.
    ASSERT_EQ(progress.size(), 2u);
    ASSERT_EQ(progress[0].wentLive.size(), 1u);
    EXPECT_EQ(progress[0].wentLive[0].creator.id, creators[0].id);
    ASSERT_EQ(progress[1].wentLive.size(), 1u);
    EXPECT_EQ(progress[1].wentLive[0].creator.id, creators[1].id);
    EXPECT_EQ(observationOf(progress[1].snapshot, creators[1]).state, LiveState::live);
    EXPECT_EQ(observationOf(progress[1].snapshot, creators[2]).message, "Waiting for the first check.");
    ASSERT_EQ(result.wentLive.size(), 1u);
    EXPECT_EQ(result.wentLive[0].creator.id, creators[2].id);
    EXPECT_EQ(store.load().notifiedSessions.size(), 3u);
}

TEST_F(LiveEngineConcurrencyTest, APlatformThatNeverAnswersFailsAfterTheJobTimeout) {
    // Waits for the stop request instead of sleeping, so the test also proves that the engine
    // sends one. The empty map comes too late to matter: the platform already counts as failed.
    auto stuck =
        std::make_shared<FakeAdapter>(Platform::twitch, 60, [](auto&, TimePoint, std::stop_token stop) {
            EXPECT_TRUE(eventually([&] { return stop.stop_requested(); })) << "the job was never stopped";
            return ObservationMap{};
        });
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    // The timeout is 0.2 s, far below the ten seconds that the stuck fetch is ready to wait.
    auto e = make({stuck, kick}, 0.2);
    const auto a = creator(Platform::twitch, "a");
    const auto b = creator(Platform::kick, "b");
    e->add(a);
    e->add(b);
    const auto result = e->refresh(at(0), false);
    EXPECT_FALSE(e->refreshing());
    EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::error);
    EXPECT_EQ(observationOf(result.snapshot, a).message,
              "Could not reach the platform. Retrying automatically.");
    // Kick answered in time, so the failure of Twitch must not spill over to it.
    EXPECT_EQ(observationOf(result.snapshot, b).state, LiveState::offline);
    // After a success Twitch would be due again at 60 s. That it is not fetched shows that the
    // failure pushed the next check further out.
    e->refresh(at(60), false); // backing off: not asked again yet
    EXPECT_EQ(stuck->fetches(), 1);
}

TEST_F(LiveEngineConcurrencyTest, AProgressivePassKeepsItsResultsAndAnnouncesEachSessionOnce) {
    Gate gates[3];
    // Opened beforehand, so the fetch runs through without stopping; only the one-second steps of
    // the job clock matter here.
    for (auto& g : gates)
        g.open();
    // Reports all three, but its final answer leaves out the last one.
    class Forgetful : public SteppingAdapter {
    public:
        using SteppingAdapter::SteppingAdapter;
        ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                             const ResultCallback& onResult, std::stop_token stop) const override {
            auto all = SteppingAdapter::fetch(creators, now, onResult, stop);
            // The creator has already gone through onResult as live, so its report and the final
            // answer now disagree.
            all.erase(creators.back().id);
            return all;
        }
    };
    auto clock = std::make_shared<test::VirtualJobClock>();
    auto e = make({std::make_shared<Forgetful>(gates, clock.get())}, 120, clock);
    std::vector<Creator> creators = {creator(Platform::whatnot, "a"), creator(Platform::whatnot, "b"),
                                     creator(Platform::whatnot, "c")};
    for (const auto& c : creators)
        e->add(c);
    std::atomic<int> announced{0};
    const auto result =
        e->refresh(at(0), false, [&](const RefreshResult& r) { announced += int(r.wentLive.size()); });
    EXPECT_EQ(announced, 3);
    EXPECT_TRUE(result.wentLive.empty()); // the merge does not announce them again
    EXPECT_EQ(result.snapshot.generatedAt, at(5));
    // The final answer wins: c was announced as live, but left out of the returned map it reads as
    // having no result.
    EXPECT_EQ(observationOf(result.snapshot, creators[2]).message,
              "No result was returned for this creator.");
    // Next check: the moment the fetch returned (the clock says 5 s) plus the interval.
    e->refresh(at(124), false);
    // checkedAt is the moment of the pass that fetched, so 0 s shows that the pass at 124 s did
    // not reach the adapter and 125 s that the next one did.
    EXPECT_EQ(observationOf(e->snapshot(at(124)), creators[0]).checkedAt, at(0));
    e->refresh(at(125), false);
    EXPECT_EQ(observationOf(e->snapshot(at(125)), creators[0]).checkedAt, at(125));
}

TEST_F(LiveEngineConcurrencyTest, AFailedAddDuringAPassLeavesThePassCurrent) {
    Gate gate;
    auto twitch = gated(Platform::twitch, gate);
    auto e = make({twitch});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);
    auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false); });
    ASSERT_TRUE(gate.waitForArrivals(1));
    std::filesystem::remove(store.trackingFile());
    // A directory in the place of the file makes the save fail whatever the user's permissions
    // are, so this works for root too.
    std::filesystem::create_directories(store.trackingFile()); // the write fails
    // Both changes fail to save and so must not count as made. If they marked the pass stale
    // before saving, its good result would be lost for a change that never happened.
    EXPECT_THROW(e->add(creator(Platform::twitch, "b")), StorageError);
    EXPECT_THROW(e->remove(a.id), StorageError);
    gate.open();
    const auto result = pass.get();
    EXPECT_EQ(result.wentLive.size(), 1u);
    EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::live);
}

TEST_F(LiveEngineConcurrencyTest, APlatformStillRunningAfterItsTimeoutIsNotFetchedTwice) {
    // The gate and the counters are declared before the engine and so outlive it; the adapter
    // holds references to them and its fetch runs on past the end of a pass.
    Gate release;
    std::atomic<int> inFlight{0}, most{0};
    class Stubborn : public ProgressivePlatformAdapter {
    public:
        Stubborn(Gate& g, std::atomic<int>& in, std::atomic<int>& most) : m_gate(g), m_in(in), m_most(most) {}
        Platform platform() const override { return Platform::whatnot; }
        double interval() const override { return 120; }
        ObservationMap fetch(const std::vector<Creator>& c, TimePoint now, std::stop_token s) const override {
            return fetch(
                c, now, [](const Uuid&, const Observation&) {}, s);
        }
        ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                             const ResultCallback& onResult, std::stop_token) const override {
            // Counts the fetches now inside and keeps the highest number seen. A second fetch
            // started beside the first would raise it to 2.
            m_most = std::max(m_most.load(), ++m_in);
            m_gate.arriveAndWait(); // ignores the stop request
            onResult(creators[0].id, Observation::make(LiveState::live, now, 180));
            // Lowered after onResult, so once the test sees 0 the late report has already been
            // handed in and the check that it caused no progress means something.
            --m_in;
            return {};
        }

    private:
        Gate& m_gate;
        std::atomic<int>& m_in;
        std::atomic<int>& m_most;
    };
    auto e = make({std::make_shared<Stubborn>(release, inFlight, most)}, 0.1);
    const auto a = creator(Platform::whatnot, "a");
    e->add(a);
    std::atomic<int> progress{0};
    auto onProgress = [&](const RefreshResult&) { ++progress; };
    EXPECT_EQ(observationOf(e->refresh(at(0), false, onProgress).snapshot, a).state, LiveState::error);
    // With the platform due and the next pass forced, the fetch still running is the one thing
    // left that can keep it from being asked again.
    e->invalidate(Platform::whatnot); // due again while the first fetch still runs
    e->refresh(at(1), true, onProgress);
    EXPECT_EQ(most, 1);
    release.open();
    ASSERT_TRUE(eventually([&] { return inFlight == 0; })) << "the late fetch never ended";
    EXPECT_EQ(progress, 0); // the late result belongs to a pass that has ended
    // The gate is open now, so this fetch passes straight through and its report belongs to a live
    // pass: exactly one progress call.
    e->refresh(at(2), false, onProgress);
    EXPECT_EQ(progress, 1); // reaped: the platform is fetched again
}

// A long page pass that keeps reporting is not cut off: 8 results 50 s apart take 400 s of job time.
TEST_F(LiveEngineConcurrencyTest, AProgressivePassThatKeepsReportingOutlivesTheDeadline) {
    auto clock = std::make_shared<test::VirtualJobClock>();
    auto pages = std::make_shared<PacedAdapter>(*clock, 50);
    // Each gap of 50 s is under the 120 s deadline while the total of 400 s is far over it, so the
    // pass can finish only if every report restarts the count.
    auto e = make({pages}, PacedAdapter::kDeadline, clock);
    const auto creators = whatnotCreators(*e, 8);
    std::atomic<int> progress{0}, announced{0};
    const auto result = e->refresh(at(0), false, [&](const RefreshResult& r) {
        ++progress;
        announced += int(r.wentLive.size());
    });
    EXPECT_FALSE(pages->stopped());
    EXPECT_EQ(clock->seconds(), 400);
    // The results are 50 s apart, well outside the publication window, so none are joined.
    EXPECT_EQ(progress, 8);
    EXPECT_EQ(announced, 8);
    for (size_t i = 0; i < creators.size(); ++i) {
        const auto o = observationOf(result.snapshot, creators[i]);
        EXPECT_EQ(o.state, LiveState::live) << i;
        EXPECT_EQ(o.sessionID, "show-" + std::to_string(i));
    }
    EXPECT_EQ(store.load().notifiedSessions.size(), 8u);
    // A success: the next check is one interval after the moment the fetch returned (5 s).
    e->refresh(at(124), false);
    EXPECT_EQ(pages->fetches(), 1);
    e->refresh(at(125), false);
    EXPECT_EQ(pages->fetches(), 2);
}

// A page pass that stops reporting fails at the deadline counted from its last result; what it
// reported stands, the creators it never reached read as unreachable, and Whatnot does not back off.
TEST_F(LiveEngineConcurrencyTest, AProgressivePassThatStallsKeepsWhatItReportedAndDoesNotBackOff) {
    auto clock = std::make_shared<test::VirtualJobClock>();
    auto pages = std::make_shared<PacedAdapter>(*clock, 50, 2);
    auto e = make({pages}, PacedAdapter::kDeadline, clock);
    const auto creators = whatnotCreators(*e, 4);
    std::atomic<int> progress{0};
    const auto result = e->refresh(at(0), false, [&](const RefreshResult&) { ++progress; });
    // refresh returns at the timeout without waiting for the fetch to end, so the adapter may
    // notice the stop a little later.
    ASSERT_TRUE(eventually([&] { return pages->stopped(); }));
    EXPECT_EQ(progress, 2);
    EXPECT_FALSE(result.storageError);
    for (size_t i = 0; i < creators.size(); ++i) {
        const auto o = observationOf(result.snapshot, creators[i]);
        if (i < 2) {
            EXPECT_EQ(o.state, LiveState::live) << i;
            EXPECT_EQ(o.sessionID, "show-" + std::to_string(i));
        } else {
            EXPECT_EQ(o.state, LiveState::error) << i;
            EXPECT_EQ(o.message, "Could not reach the platform. Retrying automatically.");
        }
    }
    // The saved state must hold the mix of live results and errors too, not just the last progress
    // publication.
    EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())).creators, result.snapshot.creators);
    EXPECT_EQ(store.load().notifiedSessions.size(), 2u);
    // Not backing off: a forced pass checks again as soon as the stalled fetch has ended.
    EXPECT_TRUE(eventually([&] {
        e->refresh(at(10), true);
        return pages->fetches() == 2;
    }));
    // Only the first fetch stalls; the second reaches the creators that the first never did.
    EXPECT_EQ(observationOf(e->snapshot(at(10)), creators[3]).state, LiveState::live);
}

// A page job that times out is due again one interval after the timeout (the engine's clock says
// 5 s then), not at once: its creators are not read again before 125 s.
TEST_F(LiveEngineConcurrencyTest, APageJobThatTimedOutIsDueOneIntervalAfterTheTimeout) {
    // Reports one creator, then stalls until told to stop; `ended` once its fetch has returned.
    class Stalling : public ProgressivePlatformAdapter {
    public:
        explicit Stalling(test::VirtualJobClock& clock) : m_clock(clock) {}
        Platform platform() const override { return Platform::whatnot; }
        double interval() const override { return 120; }
        ObservationMap fetch(const std::vector<Creator>& c, TimePoint now, std::stop_token s) const override {
            return fetch(
                c, now, [](const Uuid&, const Observation&) {}, s);
        }
        ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now,
                             const ResultCallback& onResult, std::stop_token stop) const override {
            // Sets the flag in a destructor so that it also rises when throwIfCancelled leaves by
            // an exception, which a plain assignment at the end would miss.
            struct Ended {
                std::atomic<bool>& flag;
                ~Ended() { flag = true; }
            } ended{m_ended};
            // Later fetches answer offline at once and leave the clock alone, so only the first
            // one can time out.
            if (++m_fetches > 1)
                return answerAll(LiveState::offline)(creators, now, stop);
            onResult(creators[0].id, Observation::make(LiveState::live, now, 300));
            m_clock.advance(PacedAdapter::kDeadline + 1);
            EXPECT_TRUE(eventually([&] { return stop.stop_requested(); }))
                << "the timed-out job was not stopped";
            throwIfCancelled(stop);
            return {};
        }
        int fetches() const { return m_fetches; }
        bool ended() const { return m_ended; }

    private:
        test::VirtualJobClock& m_clock;
        mutable std::atomic<int> m_fetches{0};
        mutable std::atomic<bool> m_ended{false};
    };
    auto clock = std::make_shared<test::VirtualJobClock>();
    auto pages = std::make_shared<Stalling>(*clock);
    auto e = make({pages}, PacedAdapter::kDeadline, clock);
    const auto creators = whatnotCreators(*e, 2);
    const auto result = e->refresh(at(0), false, [](const RefreshResult&) {});
    EXPECT_EQ(observationOf(result.snapshot, creators[0]).state, LiveState::live);
    EXPECT_EQ(observationOf(result.snapshot, creators[1]).state, LiveState::error);
    // Needed before the checks below: while the stalled fetch runs the platform is not asked again
    // anyway, and a count of 1 would say nothing about the schedule.
    ASSERT_TRUE(eventually([&] { return pages->ended(); })) << "the stalled fetch never returned";

    // Its thread is reaped within moments; until 125 s no pass reads the pages again.
    const auto settle = std::chrono::steady_clock::now() + 200ms;
    // Repeated for 200 ms because the flag rises slightly before the engine can reap the thread. A
    // single pass might be skipped for that reason and hide a platform that is due too early.
    while (std::chrono::steady_clock::now() < settle) {
        e->refresh(at(124), false);
        ASSERT_EQ(pages->fetches(), 1) << "due again before one interval had passed";
        std::this_thread::sleep_for(5ms);
    }
    // The same unforced pass one second later must fetch: 5 s on the engine's clock plus the
    // interval of 120 s makes 125 s.
    EXPECT_TRUE(eventually([&] {
        e->refresh(at(125), false);
        return pages->fetches() == 2;
    })) << "not due one interval after the timeout";
}
