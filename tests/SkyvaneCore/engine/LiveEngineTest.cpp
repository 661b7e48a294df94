/*
 * Runs a LiveEngine against a real TrackingStore in a temporary folder, with scripted adapters in
 * place of platform calls, and checks what it keeps in memory, in tracking.json and in state.json.
 * A test adds creators, calls refresh at chosen times, then reads the snapshot, the adapters'
 * fetch counts or the files. Time is passed in as an argument, so back-off and expiry are checked
 * to the second without waiting. GoogleTest builds a new fixture for each test, so no folder or
 * creator carries over. Tests that change an adapter's answers midway do so through local
 * variables its lambda captures by reference, which must therefore outlive the engine's last pass.
 */
#include "SkyvaneCore/engine/LiveEngine.h"

#include "SkyvaneCore/base/DecodeError.h"
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/http/AdapterError.h"
#include "SkyvaneCore/model/InputError.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "SkyvaneCore/store/StorageError.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace skyvane;
using skyvane::test::answerAll;
using skyvane::test::FakeAdapter;

namespace {

// A fixed start keeps the checks independent of the machine's clock. Times in the tests are
// offsets from it: at(60) is 12:01:00.
const TimePoint kT0 = *parseIsoDate("2026-06-01T12:00:00Z");
TimePoint at(double seconds) {
    return addSeconds(kT0, seconds);
}

// Each call draws a new ID, so two creators with the same handle are still different creators.
// Keep the returned object: results and removals are looked up by its ID.
Creator creator(Platform p, const std::string& handle, bool alerts = true) {
    return Creator::create(Uuid::random(), p, handle, "", alerts);
}

class LiveEngineTest : public ::testing::Test {
protected:
    // Must stay above the store, whose initializer reads dir.path(); members are built in
    // declaration order and destroyed in reverse.
    test::TempDir dir;
    TrackingStore store{dir.path() / "data"};

    // The engine's own clock stays at kT0 here, so the moments that matter are those given to
    // refresh, snapshot and heartbeat. The constructor reads tracking.json, so a second call over
    // the same store acts as a restart.
    std::unique_ptr<LiveEngine> engine(std::vector<std::shared_ptr<const PlatformAdapter>> adapters = {}) {
        return std::make_unique<LiveEngine>(store, std::move(adapters),
                                            LiveEngine::Options{[] { return kT0; }, 120});
    }
    // Makes the next tracking.json write fail: a folder stands where the file goes.
    void breakTrackingFile() {
        // The file has to go first, because create_directories cannot turn an existing file into a
        // folder. If there is no file, remove just returns false.
        std::filesystem::remove(store.trackingFile());
        std::filesystem::create_directories(store.trackingFile());
    }
};

// Searches by ID and returns a copy, so it can be used on a temporary snapshot. A missing creator
// throws and so fails the test, instead of passing a default observation on to the checks.
Observation observationOf(const Snapshot& s, const Creator& c) {
    for (const auto& cs : s.creators)
        if (cs.creator.id == c.id)
            return cs.observation;
    throw std::runtime_error("creator not in snapshot");
}

} // namespace

// The third YouTube channel repeats the first one's handle, so it breaks both rules at once. The
// message that comes back shows which rule is tested first.
TEST_F(LiveEngineTest, AddChecksTheYouTubeLimitBeforeDuplicates) {
    auto e = engine();
    const auto yt1 = Creator::create(Uuid::random(), Platform::youtube, "UCaaaaaaaaaaaaaaaaaaaaaa", "", true);
    const auto yt2 = Creator::create(Uuid::random(), Platform::youtube, "UCbbbbbbbbbbbbbbbbbbbbbb", "", true);
    e->add(yt1);
    e->add(yt2);
    // The message matters as well as the type, hence try and catch. FAIL() is reached only if add
    // accepts the creator.
    try {
        e->add(Creator::create(Uuid::random(), Platform::youtube, "UCaaaaaaaaaaaaaaaaaaaaaa", "", true));
        FAIL();
    } catch (const InputError& err) {
        EXPECT_STREQ(err.what(),
                     "The MVP limits YouTube to two channels to conserve daily API search quota.");
    }
    // Handles on one platform are compared without regard to case: "SAME" counts as a duplicate of
    // "same" although its ID is new.
    const auto twitch = creator(Platform::twitch, "same");
    e->add(twitch);
    try {
        e->add(creator(Platform::twitch, "SAME"));
        FAIL();
    } catch (const InputError& err) {
        EXPECT_EQ(err.kind(), InputError::Kind::duplicate);
        EXPECT_STREQ(err.what(), "You already track that creator.");
    }
    // The duplicate rule works per platform, so the same handle on Kick is accepted. The four
    // saved creators are two YouTube channels, one Twitch and one Kick; the two refused adds left
    // nothing on disk.
    e->add(creator(Platform::kick, "same"));
    EXPECT_EQ(store.load().creators.size(), 4u);
}

// A user change must be saved before it takes effect in memory. Otherwise the list the user sees
// would differ from the one a restart loads.
TEST_F(LiveEngineTest, FailedWritesChangeNothing) {
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60, answerAll(LiveState::offline));
    auto e = engine({twitch});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);
    // This fetch at 0 s makes Twitch due again at 60 s, which the pass at 30 s below depends on.
    e->refresh(at(0), false);
    breakTrackingFile();

    // All three edits report the failed write by throwing. Afterwards the list must still hold
    // only the first creator, with its alerts on.
    EXPECT_THROW(e->add(creator(Platform::twitch, "b")), StorageError);
    EXPECT_THROW(e->remove(a.id), StorageError);
    EXPECT_THROW(e->setNotifications(false, a.id), StorageError);
    ASSERT_EQ(e->creators().size(), 1u);
    EXPECT_TRUE(e->creators()[0].notifications);
    // The schedule was not reset by the failed add: Twitch is not due yet.
    const auto result = e->refresh(at(30), false);
    // A successful add makes its platform due at once, so a second fetch here would mean the
    // failed add had touched the schedule.
    EXPECT_EQ(twitch->fetches(), 1);
    // A pass does not throw when a write fails. It returns the error beside a usable snapshot, so
    // the result fetched at 0 s can still be shown.
    ASSERT_TRUE(result.storageError);
    EXPECT_TRUE(
        result.storageError->starts_with("Could not save tracking or share status with Stream Deck: "));
    EXPECT_EQ(observationOf(result.snapshot, a).state, LiveState::offline);
}

TEST_F(LiveEngineTest, AddMakesItsPlatformDueAndRemoveDropsCreatorAndSession) {
    // The counter gives each call a new session ID, so the fetch at 10 s reports a session that
    // was not seen before.
    int session = 0;
    auto twitch = std::make_shared<FakeAdapter>(
        Platform::twitch, 60, answerAll(LiveState::live, [&] { return std::to_string(++session); }));
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    auto e = engine({twitch, kick});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);
    e->add(creator(Platform::kick, "k"));
    e->refresh(at(0), false);
    // Adding to Twitch makes only Twitch due. At 10 s neither 60-second interval has passed, so
    // Twitch reaches two fetches while Kick stays at one.
    e->add(creator(Platform::twitch, "b"));
    e->refresh(at(10), false);
    EXPECT_EQ(twitch->fetches(), 2);
    EXPECT_EQ(kick->fetches(), 1);
    EXPECT_EQ(store.load().notifiedSessions.count(a.id.string()), 1u);

    // The session record is keyed by creator ID and must go with the creator, or tracking.json
    // would collect entries for creators nobody tracks.
    e->remove(a.id);
    const auto saved = store.load();
    EXPECT_EQ(saved.creators.size(), 2u);
    EXPECT_EQ(saved.notifiedSessions.count(a.id.string()), 0u);
    EXPECT_EQ(e->snapshot(at(11)).creators.size(), 2u);
}

// A file that repeats a creator ID (hand-edited or merged) is loaded with the first entry of each;
// the next write of tracking.json, after a pass or after a user change, holds the cleaned list.
TEST_F(LiveEngineTest, ARepeatedCreatorIdIsLoadedOnceAndTheNextSaveWritesItOnce) {
    const auto a = creator(Platform::twitch, "streamer");
    const auto k = creator(Platform::kick, "kicker");
    // The twin shares the first creator's ID but sits on another platform. If it were kept, Kick's
    // answer could land under the Twitch creator's ID.
    const Creator twin = Creator::create(a.id, Platform::kick, "someone", "", true);
    const SavedTracking onDisk{{a, k, twin}, {{a.id.string(), "old"}}};
    // Each result carries the profile link and handle of the creator that was asked about, so a
    // result filed under the wrong creator can be recognised.
    auto linked = [](const std::vector<Creator>& creators, TimePoint now, std::stop_token) {
        ObservationMap map;
        for (const auto& c : creators) {
            Observation o = Observation::make(LiveState::live, now, 180);
            o.streamURL = c.profileURL();
            o.sessionID = "s-" + c.handle;
            map[c.id] = o;
        }
        return map;
    };
    // Two separate paths lead to a write of tracking.json, and the cleaned list has to reach the
    // disk through both.
    const std::function<void(LiveEngine&)> nextSaves[] = {
        [](LiveEngine& e) { e.refresh(at(0), false); },
        [&](LiveEngine& e) { e.setNotifications(false, k.id); },
    };
    for (size_t variant = 0; variant < std::size(nextSaves); ++variant) {
        SCOPED_TRACE(variant == 0 ? "a pass" : "a user change");
        store = TrackingStore(dir.path() / ("variant" + std::to_string(variant)));
        std::filesystem::create_directories(store.directory());
        // The unnamed stream closes at the end of this statement, so the whole file is on disk
        // before the engine reads it.
        std::ofstream(store.trackingFile()) << encodeSavedTracking(onDisk);
        auto e = engine({std::make_shared<FakeAdapter>(Platform::twitch, 60, linked),
                         std::make_shared<FakeAdapter>(Platform::kick, 60, linked)});
        ASSERT_EQ(e->creators().size(), 2u);
        // The first entry wins: the Twitch creator is kept whole and the later twin is dropped,
        // with the order of the rest unchanged.
        EXPECT_EQ(e->creators()[0], a);
        EXPECT_EQ(e->creators()[1].id, k.id);

        nextSaves[variant](*e);
        const std::string written = readWholeFile(store.trackingFile());
        size_t entries = 0;
        // The loop variable hides the at() helper inside this loop. Stepping on by one character
        // after a match keeps find from returning the same place again.
        for (auto at = written.find(a.id.string()); at != std::string::npos;
             at = written.find(a.id.string(), at + 1))
            ++entries;
        EXPECT_EQ(entries, 2u) << written; // its creator entry and its session
        EXPECT_EQ(decodeSavedTracking(written).creators, e->creators());
    }
    // The pass published each creator once, with its own platform's result.
    const auto snap = decodeSnapshot(readWholeFile(TrackingStore(dir.path() / "variant0").stateFile()));
    // This reads the first variant's folder, since the store has moved on to the second. Had the
    // twin been polled too, Kick's answer could have replaced the link and session checked here.
    ASSERT_EQ(snap.creators.size(), 2u);
    EXPECT_EQ(observationOf(snap, a).streamURL, a.profileURL());
    EXPECT_EQ(observationOf(snap, a).sessionID, "s-streamer");
}

TEST_F(LiveEngineTest, SnapshotShowsPlaceholdersAndAgesResults) {
    auto twitch =
        std::make_shared<FakeAdapter>(Platform::twitch, 60, answerAll(LiveState::live, [] { return "s"; }));
    auto e = engine({twitch});
    auto a = creator(Platform::twitch, "a");
    // Set before add, so that the engine's copy holds it and the placeholder can show a picture
    // before any check has run.
    a.avatarURL = "https://cdn.example.test/a.png";
    e->add(a);
    const Observation waiting = observationOf(e->snapshot(at(0)), a);
    EXPECT_EQ(waiting.state, LiveState::unknown);
    EXPECT_EQ(waiting.message, "Waiting for the first check.");
    EXPECT_EQ(waiting.avatarURL, a.avatarURL);

    e->refresh(at(0), false);
    // Results age when a snapshot is taken, with no new pass. One fetched at 0 s still counts at
    // 180 s and is expired at 181 s.
    EXPECT_EQ(observationOf(e->snapshot(at(180)), a).state, LiveState::live);
    EXPECT_EQ(observationOf(e->snapshot(at(181)), a).message,
              "Last check expired. Waiting for a fresh result.");
    // The heartbeat hands back the same content it exports, so a reader of state.json and a caller
    // in the process see the same thing.
    const Snapshot beat = *e->heartbeat(at(181));
    EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())), beat);
}

TEST_F(LiveEngineTest, InvalidateDropsResultsAndClearsBackOff) {
    // Captured by reference, so changing it between passes changes what the next fetch does.
    bool fail = true;
    auto twitch =
        std::make_shared<FakeAdapter>(Platform::twitch, 60, [&](auto& creators, TimePoint now, auto stop) {
            if (fail)
                throw AdapterError::service(500);
            return answerAll(LiveState::offline)(creators, now, stop);
        });
    auto e = engine({twitch});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);
    // This failure starts a back-off that would hold Twitch until 120 s.
    e->refresh(at(0), false);
    EXPECT_EQ(observationOf(e->snapshot(at(1)), a).message,
              "The platform could not complete the check (HTTP 500).");
    e->invalidate(Platform::twitch);
    EXPECT_EQ(observationOf(e->snapshot(at(1)), a).message, "Waiting for the first check.");
    e->refresh(at(2), false); // due again despite the back-off
    EXPECT_EQ(twitch->fetches(), 2);
    // The failure count started again from 0: the next retry is the first back-off step.
    e->refresh(at(2 + 119), false);
    // The failure at 2 s is held for 120 s, so 121 s is too early and 122 s is due. Had the
    // earlier failure still counted, this one would wait 240 s, until 242 s.
    EXPECT_EQ(twitch->fetches(), 2);
    fail = false;
    e->refresh(at(2 + 120), false);
    EXPECT_EQ(twitch->fetches(), 3);
    EXPECT_EQ(observationOf(e->snapshot(at(123)), a).state, LiveState::offline);
}

TEST_F(LiveEngineTest, BackOffDoublesToHalfAnHourAndSuccessResetsIt) {
    bool fail = true;
    auto twitch =
        std::make_shared<FakeAdapter>(Platform::twitch, 60, [&](auto& creators, TimePoint now, auto stop) {
            if (fail)
                throw std::runtime_error("socket closed");
            return answerAll(LiveState::offline)(creators, now, stop);
        });
    auto e = engine({twitch});
    const auto a = creator(Platform::twitch, "a");
    e->add(a);
    double t = 0;
    int fetches = 0;
    e->refresh(at(t), false);
    const Observation failed = observationOf(e->snapshot(at(t)), a);
    EXPECT_EQ(failed.state, LiveState::error);
    EXPECT_EQ(failed.message, "Could not reach the platform. Retrying automatically.");
    // Each round starts just after a failed fetch, shows that one second before the wait ends
    // nothing is fetched, then fetches on time. Doubling 960 would give 1920, so the wait stops at
    // 1800 and stays there.
    for (double wait : {120.0, 240.0, 480.0, 960.0, 1800.0, 1800.0}) {
        ++fetches;
        ASSERT_EQ(twitch->fetches(), fetches);
        e->refresh(at(t + wait - 1), false);
        e->refresh(at(t + wait - 1), true); // forcing does not break a back-off
        ASSERT_EQ(twitch->fetches(), fetches) << wait;
        t += wait;
        // The sixth wait is the last one, so the fetch that ends it, the seventh, succeeds.
        if (wait == 1800.0 && fetches == 6)
            fail = false;
        e->refresh(at(t), false);
    }
    EXPECT_EQ(twitch->fetches(), 7);
    // After a success the adapter's own 60-second interval applies again: nothing at 59 s, a fetch
    // at 60 s.
    e->refresh(at(t + 59), false);
    EXPECT_EQ(twitch->fetches(), 7);
    e->refresh(at(t + 60), false);
    EXPECT_EQ(twitch->fetches(), 8);
    // The success reset the failure count: "Check now" checks early again, and the next failure
    // backs off by the first step.
    e->refresh(at(t + 70), true);
    EXPECT_EQ(twitch->fetches(), 9);
    fail = true;
    // This failure comes at t + 80, so the next try is due at t + 200. Without the reset the wait
    // would still be 1800 s.
    e->refresh(at(t + 80), true);
    EXPECT_EQ(twitch->fetches(), 10);
    e->refresh(at(t + 80 + 119), false);
    EXPECT_EQ(twitch->fetches(), 10);
    e->refresh(at(t + 80 + 120), false);
    EXPECT_EQ(twitch->fetches(), 11);
}

TEST_F(LiveEngineTest, HeartbeatReportsAFailedExportAndTheNextOneWritesAgain) {
    auto e = engine();
    e->add(creator(Platform::twitch, "a"));
    // A good export first, so that the engine has already written state.json once when the next
    // attempt fails.
    e->heartbeat(at(0));
    std::filesystem::remove(store.stateFile());
    std::filesystem::create_directories(store.stateFile() / "in-the-way"); // the export cannot replace it
    // Unlike a pass, which returns a storage error, a heartbeat throws it. The failed export must
    // not count as written, or the next heartbeat could skip the file.
    EXPECT_THROW(e->heartbeat(at(10)), StorageError);
    std::filesystem::remove_all(store.stateFile());
    const Snapshot beat = *e->heartbeat(at(20));
    EXPECT_EQ(beat.generatedAt, at(20));
    EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())), beat);
}

TEST_F(LiveEngineTest, RateLimitResetHoldsTheNextCheck) {
    auto twitch =
        std::make_shared<FakeAdapter>(Platform::twitch, 60, [](auto&, TimePoint now, auto) -> ObservationMap {
            // The reset time is 600 s away, later than the 120 s of a first back-off step. The
            // retry must wait for the platform's time: not at 599 s, but at 600 s.
            throw AdapterError::rateLimited(addSeconds(now, 600));
        });
    auto e = engine({twitch});
    e->add(creator(Platform::twitch, "a"));
    e->refresh(at(0), false);
    e->refresh(at(599), false);
    EXPECT_EQ(twitch->fetches(), 1);
    e->refresh(at(600), false);
    EXPECT_EQ(twitch->fetches(), 2);
}

TEST_F(LiveEngineTest, ForcedPassesCheckEarlyExceptQuotaBoundPlatforms) {
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60, answerAll(LiveState::offline));
    // The last argument marks the adapter as bound by a quota. A forced pass then leaves it alone
    // until its 1800-second interval is over, while Twitch is fetched early at 10 s.
    auto youtube =
        std::make_shared<FakeAdapter>(Platform::youtube, 1800, answerAll(LiveState::offline), true);
    auto e = engine({twitch, youtube});
    e->add(creator(Platform::twitch, "a"));
    e->add(Creator::create(Uuid::random(), Platform::youtube, "UCaaaaaaaaaaaaaaaaaaaaaa", "", true));
    e->refresh(at(0), false);
    e->refresh(at(10), false);
    EXPECT_EQ(twitch->fetches(), 1);
    e->refresh(at(10), true);
    EXPECT_EQ(twitch->fetches(), 2);
    EXPECT_EQ(youtube->fetches(), 1);
    e->refresh(at(1800), true);
    EXPECT_EQ(youtube->fetches(), 2);
}

TEST_F(LiveEngineTest, EachLiveSessionIsAnnouncedOnce) {
    std::string session = "s1";
    auto twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60,
                                                answerAll(LiveState::live, [&] { return session; }));
    auto kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::live));
    auto e = engine({twitch, kick});
    const auto a = creator(Platform::twitch, "a");
    // Alerts are off for this creator, so its live session is recorded without being announced.
    const auto muted = creator(Platform::twitch, "m", false);
    e->add(a);
    e->add(muted);
    e->add(creator(Platform::kick, "nosession"));

    // Three creators are live but one is announced: one is muted, and the Kick result has no
    // session ID by which to tell a new session from an old one.
    auto first = e->refresh(at(0), false);
    ASSERT_EQ(first.wentLive.size(), 1u);
    EXPECT_EQ(first.wentLive[0].creator.id, a.id);
    EXPECT_EQ(first.wentLive[0].observation.sessionID, "s1");
    e->setNotifications(true, muted.id); // same session: nothing to announce later
    EXPECT_TRUE(e->refresh(at(60), false).wentLive.empty());

    // A restart keeps the recorded sessions.
    e.reset();
    e = engine({twitch, kick});
    EXPECT_TRUE(e->refresh(at(120), false).wentLive.empty());
    // A new session ID is what makes a creator newly live. Both Twitch creators now have alerts
    // on, so two are announced; Kick still has no session.
    session = "s2";
    EXPECT_EQ(e->refresh(at(180), false).wentLive.size(), 2u);
}

TEST_F(LiveEngineTest, AdapterAnswersAreReadPerCreator) {
    const auto a = creator(Platform::twitch, "a");
    const auto b = creator(Platform::twitch, "b");
    // Never added to the engine, but present in the adapter's answers. Such extra results must not
    // put a creator into the snapshot.
    const auto stranger = creator(Platform::twitch, "stranger");
    int call = 0;
    auto twitch = std::make_shared<FakeAdapter>(
        Platform::twitch, 60, [&](auto&, TimePoint now, auto) -> ObservationMap {
            ++call;
            if (call == 3)
                throw AdapterError::unauthorized();
            // The script has three steps: an answer with picture and name, the same without them,
            // then a refusal. The second creator is left out of the answers throughout.
            Observation o = Observation::make(LiveState::offline, now, 180);
            if (call == 1) {
                o.avatarURL = "https://cdn.example.test/a.png";
                o.displayName = "A";
            }
            return {{a.id, o}, {stranger.id, o}};
        });
    auto e = engine({twitch});
    e->add(a);
    e->add(b);
    e->refresh(at(0), false);
    auto snap = e->snapshot(at(0));
    EXPECT_EQ(snap.creators.size(), 2u);
    // A creator missing from an otherwise good answer becomes unknown, not offline, because
    // nothing was learned about it.
    EXPECT_EQ(observationOf(snap, b).message, "No result was returned for this creator.");
    EXPECT_EQ(observationOf(snap, b).state, LiveState::unknown);

    e->refresh(at(60), false); // success: no back-off from missing entries
    EXPECT_EQ(call, 2);
    // The second answer had no picture, so the one from the first is carried over.
    EXPECT_EQ(observationOf(e->snapshot(at(60)), a).avatarURL, "https://cdn.example.test/a.png");
    e->refresh(at(120), false);
    const Observation denied = observationOf(e->snapshot(at(120)), a);
    EXPECT_EQ(denied.state, LiveState::notConnected);
    EXPECT_EQ(denied.message, "Access expired or was denied. Reconnect in Settings.");
    EXPECT_EQ(denied.displayName, "A"); // kept from earlier results
}

// With no adapter there is nothing to fetch, yet the creator still gets a definite state and the
// pass still writes both files.
TEST_F(LiveEngineTest, PlatformsWithoutAnAdapterAreProfileOnlyAndAPassWithNothingDueRestoresMissingFiles) {
    auto e = engine();
    const auto p = creator(Platform::poshmark, "closet");
    e->add(p);
    auto result = e->refresh(at(0), false);
    EXPECT_EQ(observationOf(result.snapshot, p).state, LiveState::unsupported);
    EXPECT_EQ(result.snapshot.generatedAt, at(0));
    std::filesystem::remove(store.stateFile());
    std::filesystem::remove(store.trackingFile());
    // Nothing is due at 10 s, but the pass notices that the files are gone and writes them again
    // from memory.
    result = e->refresh(at(10), false);
    EXPECT_FALSE(result.storageError);
    EXPECT_TRUE(std::filesystem::exists(store.stateFile()));
    EXPECT_EQ(store.load().creators.size(), 1u);
}

TEST_F(LiveEngineTest, UnreadableTrackingFileStopsTheEngineAndIsKept) {
    std::filesystem::create_directories(store.directory());
    // Valid JSON whose creator cannot be decoded. The constructor has to throw: starting with an
    // empty list would let the next save wipe out the user's data.
    const std::string bad = R"({"creators":[{"id":"x"}],"notifiedSessions":{}})";
    { std::ofstream(store.trackingFile()) << bad; }
    EXPECT_THROW(engine(), DecodeError);
    EXPECT_EQ(readWholeFile(store.trackingFile()), bad);
}
