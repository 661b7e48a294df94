/*
 * Runs LiveEngine passes on a second thread and holds them inside an adapter's fetch with gates,
 * so that a test can act on the engine at a known point of a pass. The usual order is to add
 * creators, start refresh through std::async, wait for an arrival at the gate, change something,
 * open the gate and read the future. A change that makes the pass stale must leave no announcement
 * and no stored result of it. Times given to the engine are seconds after kT0, while its own clock
 * stands at 5 s, which shows where a timestamp came from.
 */
#include "IsoDate.h"
#include "LiveEngine.h"
#include "ModelJson.h"
#include "StorageError.h"
#include "ProgressivePlatformAdapter.h"
#include "support/FakeAdapter.h"
#include "support/Gate.h"
#include "support/TempDir.h"

#include <filesystem>
#include <future>
#include <gtest/gtest.h>

using namespace skyvane;
using namespace std::chrono_literals;
using skyvane::test::answerAll;
using skyvane::test::FakeAdapter;
using skyvane::test::Gate;

namespace {

const TimePoint kT0 = *parseIsoDate("2026-06-01T12:00:00Z");
TimePoint at(double seconds) { return addSeconds(kT0, seconds); }

Creator creator(Platform p, const std::string& handle) { return Creator::create(Uuid::random(), p, handle, "", true); }

Observation observationOf(const Snapshot& s, const Creator& c) {
    for (const auto& cs : s.creators)
        if (cs.creator.id == c.id)
            return cs.observation;
    // Throwing ends the test with a reason, where a default observation could pass for a real one.
    throw std::runtime_error("creator not in snapshot");
}

// Answers live with session "s" once the gate opens.
std::shared_ptr<FakeAdapter> gated(Platform p, Gate& gate) {
    // Holds the gate by reference, so the gate must outlive the engine's fetches; the tests
    // declare it before the engine. Once opened it stays open, and later refreshes pass straight
    // through.
    return std::make_shared<FakeAdapter>(p, 60, [&gate](auto& creators, TimePoint now, auto stop) {
        gate.arriveAndWait();
        return answerAll(LiveState::live, [] { return "s"; })(creators, now, stop);
    });
}

// Reports each creator through the callback, waiting at the gate before each report.
class SteppingAdapter : public ProgressivePlatformAdapter {
public:
    // Gate i guards creator i, so the array needs at least as many gates as there are creators in
    // the fetch.
    explicit SteppingAdapter(Gate* gates) : m_gates(gates) {}
    Platform platform() const override { return Platform::whatnot; }
    double interval() const override { return 120; }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, std::stop_token stop) const override {
        // The plain form runs the same steps with a callback that does nothing, so it waits at the
        // gates as well.
        return fetch(creators, now, [](const Uuid&, const Observation&) {}, stop);
    }
    ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                         std::stop_token) const override {
        ObservationMap all;
        for (size_t i = 0; i < creators.size(); ++i) {
            m_gates[i].arriveAndWait();
            Observation o = Observation::make(LiveState::live, now, 300);
            o.sessionID = "show-" + std::to_string(i);
            // Reported before it is added to the final answer, so the engine gets each result
            // twice and has to recognise the second one.
            onResult(creators[i].id, o);
            all[creators[i].id] = o;
        }
        return all;
    }

private:
    Gate* m_gates;
};

class LiveEngineConcurrencyTest : public ::testing::Test {
protected:
    test::TempDir dir;
    TrackingStore store{dir.path() / "data"};
    std::unique_ptr<LiveEngine> make(LiveEngine::AdapterList adapters, double jobTimeout = 120) {
        // The clock doesn't move, whatever time a test passes to refresh. The timeout is in real
        // seconds; the default of 120 is far beyond the length of a normal test, so only tests
        // that pass a small value run into it.
        return std::make_unique<LiveEngine>(store, std::move(adapters),
                                            LiveEngine::Options{[] { return at(5); }, jobTimeout});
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
    // Proves that the pass is inside fetch. Without this wait the calls below might run before the
    // pass had begun.
    ASSERT_TRUE(gate.waitForArrivals(1));
    EXPECT_TRUE(e->refreshing());
    const auto second = e->refresh(at(1), true); // returns at once
    EXPECT_TRUE(second.wentLive.empty());
    EXPECT_EQ(second.snapshot.generatedAt, at(1));
    // The gate opens only after these calls, so an engine that held a lock throughout the fetch
    // would hang here.
    e->heartbeat(at(1));
    e->setNotifications(false, a.id);
    e->setNotifications(true, a.id);
    const auto b = creator(Platform::kick, "b");
    // The new creator is on Kick, which has no adapter in this test, yet the Twitch result is
    // dropped: staleness covers the pass as a whole, not one platform.
    e->add(b); // makes the pass stale
    gate.open();
    const auto result = pass.get();

    EXPECT_FALSE(e->refreshing());
    EXPECT_TRUE(result.wentLive.empty());
    EXPECT_EQ(observationOf(result.snapshot, a).message, "Waiting for the first check.");
    EXPECT_EQ(result.snapshot.creators.size(), 2u);
    EXPECT_TRUE(store.load().notifiedSessions.empty());
    // Nothing of the stale pass was kept: Twitch is still due.
    const auto again = e->refresh(at(2), false);
    // One fetch for the dropped pass and one for this refresh. The forced refresh at 1 s added
    // none, and a kept pass would have put Twitch off for its interval of 60 s.
    EXPECT_EQ(twitch->fetches(), 2);
    EXPECT_EQ(again.wentLive.size(), 1u);
}

TEST_F(LiveEngineConcurrencyTest, RemoveAndInvalidateDuringAPassDropItsResults) {
    // Variant 0 removes a creator, variant 1 invalidates the platform. In both, b keeps its place
    // but must still be unchecked.
    for (int variant = 0; variant < 2; ++variant) {
        // A directory of its own for each variant, so the second engine doesn't load the creators
        // of the first.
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
        EXPECT_EQ(observationOf(result.snapshot, b).message, "Waiting for the first check.");
        // The drop must hold on disk too, not just in the returned value.
        EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())), result.snapshot);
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
    // Both adapters wait at one gate that is still closed, so a second arrival is possible only
    // when the fetches overlap. EXPECT, not ASSERT, so that the gate is opened and the pass can
    // end even after a failure.
    EXPECT_TRUE(both.waitForArrivals(2)); // both fetches are in flight together
    both.open();
    EXPECT_EQ(pass.get().wentLive.size(), 2u);
}

TEST_F(LiveEngineConcurrencyTest, ProgressiveResultsArePublishedOneByOne) {
    Gate gates[3];
    auto adapter = std::make_shared<SteppingAdapter>(gates);
    auto e = make({adapter});
    std::vector<Creator> creators = {creator(Platform::whatnot, "a"), creator(Platform::whatnot, "b"),
                                     creator(Platform::whatnot, "c")};
    for (const auto& c : creators)
        e->add(c);

    // Guards progress while the pass may be adding to it from another thread. After pass.get() no
    // more reports come, and the vector is read without the lock.
    std::mutex mutex;
    std::vector<RefreshResult> progress;
    auto onProgress = [&](const RefreshResult& r) {
        std::lock_guard lock(mutex);
        progress.push_back(r);
    };
    auto pass = std::async(std::launch::async, [&] { return e->refresh(at(0), false, onProgress); });
    gates[0].open();
    // The adapter reaches gate 1 only after its report on creator 0 has returned, so exactly one
    // result has been published by now.
    ASSERT_TRUE(gates[1].waitForArrivals(1));
    {
        // The lock ends with this block, before the next gate opens; the progress callback needs
        // the same mutex.
        std::lock_guard lock(mutex);
        ASSERT_EQ(progress.size(), 1u);
        EXPECT_EQ(progress[0].wentLive.size(), 1u);
        EXPECT_EQ(observationOf(progress[0].snapshot, creators[0]).state, LiveState::live);
        EXPECT_EQ(observationOf(progress[0].snapshot, creators[1]).message, "Waiting for the first check.");
        EXPECT_EQ(progress[0].snapshot.generatedAt, at(5)); // the current moment
    }
    // The state file already holds the first result while the pass is still running.
    EXPECT_EQ(observationOf(decodeSnapshot(readWholeFile(store.stateFile())), creators[0]).state, LiveState::live);
    gates[1].open();
    ASSERT_TRUE(gates[2].waitForArrivals(1));
    e->invalidate(Platform::whatnot); // the third result arrives stale
    gates[2].open();
    const auto result = pass.get();
    // Of three reports the last one came after the invalidation, which leaves two progress calls
    // and two remembered sessions.
    EXPECT_EQ(progress.size(), 2u);
    EXPECT_TRUE(result.wentLive.empty()); // announced already, or stale
    EXPECT_EQ(store.load().notifiedSessions.size(), 2u);
}

TEST_F(LiveEngineConcurrencyTest, APlatformThatNeverAnswersFailsAfterTheJobTimeout) {
    auto stuck = std::make_shared<FakeAdapter>(Platform::twitch, 60, [](auto&, TimePoint, std::stop_token stop) {
        // Leaves the loop only on the stop request, so the thread can end once the engine has
        // given up on the platform.
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
        return ObservationMap{};
    });
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    auto e = make({stuck, kick}, 0.2);
    const auto a = creator(Platform::twitch, "a");
    const auto b = creator(Platform::kick, "b");
    e->add(a);
    e->add(b);
    // Runs on the test's own thread and returns after the 0.2 s timeout. The stuck platform gets
    // an error while the Kick result is kept.
    const auto result = e->refresh(at(0), false);
    EXPECT_FALSE(e->refreshing());
    EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::error);
    EXPECT_EQ(observationOf(result.snapshot, a).message, "Could not reach the platform. Retrying automatically.");
    EXPECT_EQ(observationOf(result.snapshot, b).state, LiveState::offline);
    e->refresh(at(60), false); // backing off: not asked again yet
    EXPECT_EQ(stuck->fetches(), 1);
}

TEST_F(LiveEngineConcurrencyTest, AProgressivePassKeepsItsResultsAndAnnouncesEachSessionOnce) {
    Gate gates[3];
    // With all gates open beforehand the pass never pauses, so refresh can be called on this
    // thread.
    for (auto& g : gates)
        g.open();
    // Reports all three, but its final answer leaves out the last one.
    class Forgetful : public SteppingAdapter {
    public:
        using SteppingAdapter::SteppingAdapter;
        ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                             std::stop_token stop) const override {
            auto all = SteppingAdapter::fetch(creators, now, onResult, stop);
            // Takes out a creator whose result has already gone through the callback, which makes
            // the two accounts disagree. back() needs a list that isn't empty.
            all.erase(creators.back().id);
            return all;
        }
    };
    auto e = make({std::make_shared<Forgetful>(gates)});
    std::vector<Creator> creators = {creator(Platform::whatnot, "a"), creator(Platform::whatnot, "b"),
                                     creator(Platform::whatnot, "c")};
    for (const auto& c : creators)
        e->add(c);
    // Atomic because the callback may run on a thread of the engine.
    std::atomic<int> announced{0};
    const auto result = e->refresh(at(0), false, [&](const RefreshResult& r) { announced += int(r.wentLive.size()); });
    EXPECT_EQ(announced, 3);
    EXPECT_TRUE(result.wentLive.empty()); // the merge does not announce them again
    EXPECT_EQ(result.snapshot.generatedAt, at(5));
    // The final answer wins over the earlier report: this creator was announced as live, yet ends
    // without a result.
    EXPECT_EQ(observationOf(result.snapshot, creators[2]).message, "No result was returned for this creator.");
    // Next check: the moment the fetch returned (the clock says 5 s) plus the interval.
    e->refresh(at(124), false);
    // The interval of 120 s counted from 5 s gives 125 s, so nothing is fetched at 124 s. Counted
    // from the 0 s passed to refresh, the check would already have been due.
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
    // A directory in the place of the file makes writing fail.
    std::filesystem::create_directories(store.trackingFile()); // the write fails
    // A change that couldn't be saved must not count as one: a stays tracked and the running pass
    // stays current, so its result is announced below.
    EXPECT_THROW(e->add(creator(Platform::twitch, "b")), StorageError);
    EXPECT_THROW(e->remove(a.id), StorageError);
    gate.open();
    const auto result = pass.get();
    EXPECT_EQ(result.wentLive.size(), 1u);
    EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::live);
}

TEST_F(LiveEngineConcurrencyTest, APlatformStillRunningAfterItsTimeoutIsNotFetchedTwice) {
    Gate release;
    std::atomic<int> inFlight{0}, most{0};
    class Stubborn : public ProgressivePlatformAdapter {
    public:
        Stubborn(Gate& g, std::atomic<int>& in, std::atomic<int>& most) : m_gate(g), m_in(in), m_most(most) {}
        Platform platform() const override { return Platform::whatnot; }
        double interval() const override { return 120; }
        ObservationMap fetch(const std::vector<Creator>& c, TimePoint now, std::stop_token s) const override {
            return fetch(c, now, [](const Uuid&, const Observation&) {}, s);
        }
        ObservationMap fetch(const std::vector<Creator>& creators, TimePoint now, const ResultCallback& onResult,
                             std::stop_token) const override {
            // Counts itself in before it waits, so an overlapping second fetch would raise the
            // maximum to 2.
            m_most = std::max(m_most.load(), ++m_in);
            m_gate.arriveAndWait(); // ignores the stop request
            onResult(creators[0].id, Observation::make(LiveState::live, now, 180));
            // Counted out only after the report, so a count of zero tells the test below that the
            // late result has been delivered.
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
    // The timeout of 0.1 s ends this refresh with an error while the fetch is still waiting at the
    // closed gate.
    EXPECT_EQ(observationOf(e->refresh(at(0), false, onProgress).snapshot, a).state, LiveState::error);
    e->invalidate(Platform::whatnot); // due again while the first fetch still runs
    // Forced and due, yet the platform must be passed over because its earlier fetch hasn't
    // returned.
    e->refresh(at(1), true, onProgress);
    EXPECT_EQ(most, 1);
    release.open();
    while (inFlight > 0)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(progress, 0); // the late result belongs to a pass that has ended
    // The gate is open by now, so this fetch runs through and its single report is counted.
    e->refresh(at(2), false, onProgress);
    EXPECT_EQ(progress, 1); // reaped: the platform is fetched again
}
