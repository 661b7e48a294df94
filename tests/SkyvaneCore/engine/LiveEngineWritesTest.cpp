// What the engine writes, told by the files themselves: every write replaces its file with a new
// inode, so an unchanged inode means the file was not written (and, for tracking.json, not synced).
#include "SkyvaneCore/base/IsoDate.h"
#include "SkyvaneCore/engine/LiveEngine.h"
#include "SkyvaneCore/engine/ProgressivePlatformAdapter.h"
#include "SkyvaneCore/model/ModelJson.h"
#include "tests/support/FakeAdapter.h"
#include "tests/support/FileReplacements.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualJobClock.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace skyvane;
using skyvane::test::answerAll;
using skyvane::test::FakeAdapter;
using skyvane::test::FakeProgressiveAdapter;
namespace fs = std::filesystem;

namespace {

// Times in these tests are whole or half seconds counted from this moment, so expected timestamps
// can be computed exactly.
const TimePoint kT0 = *parseIsoDate("2026-06-01T12:00:00Z");
TimePoint at(double seconds) {
    return addSeconds(kT0, seconds);
}

Creator creator(Platform p, const std::string& handle) {
    return Creator::create(Uuid::random(), p, handle, "", true);
}

// Gives 0 when the file cannot be read by stat, so a file that appears or disappears also shows up
// as a change. The word struct is needed because the function stat hides the type of the same
// name.
ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Reports every creator offline through the callback, `gap` seconds of job time apart, then
// returns the same results.
FakeProgressiveAdapter::Report reportAllOffline(std::shared_ptr<test::VirtualJobClock> clock,
                                                std::shared_ptr<double> gap) {
    // Both pointers are captured by value, so they stay valid for as long as the adapter does. The
    // gap is read at each report, so a test may set it after the adapter was made.
    return [clock, gap](const std::vector<Creator>& creators, TimePoint now,
                        const ProgressivePlatformAdapter::ResultCallback& onResult, std::stop_token) {
        ObservationMap all;
        for (const auto& c : creators) {
            // The clock moves before the report, so with a gap of 1 the results arrive at 1, 2 and
            // 3 seconds of job time. The observations themselves are stamped with the pass's own
            // time.
            clock->advance(*gap);
            Observation o = Observation::make(LiveState::offline, now, 300);
            o.noLiveShowDetected = true;
            onResult(c.id, o);
            all[c.id] = o;
        }
        return all;
    };
}

class LiveEngineWritesTest : public ::testing::Test {
public: // the cases' lambdas act on the fixture
    test::TempDir dir;
    TrackingStore store{dir.path() / "data"};
    // What the engine takes for the current moment. Its clock callback reads this member at each
    // call, so a test can let a pass end later than it began.
    TimePoint clock = kT0;
    // Read at fetch time through the lambda below; changing it makes the next Twitch answer report
    // a new live session.
    std::string twitchSession = "s1";
    std::shared_ptr<FakeAdapter> twitch = std::make_shared<FakeAdapter>(
        Platform::twitch, 60, answerAll(LiveState::live, [this] { return twitchSession; }));
    std::shared_ptr<FakeAdapter> kick =
        std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    // Declared after the store, clock and adapters, so it is destroyed before them.
    std::unique_ptr<LiveEngine> engine;
    Creator a = creator(Platform::twitch, "a");
    Creator k = creator(Platform::kick, "k");
    Creator w = creator(Platform::whatnot, "w");
    // Filled by the callback in refresh. It keeps growing across cases unless a test clears it.
    std::vector<std::string> progressFiles; // state.json as each progressive result left it
    std::shared_ptr<test::VirtualJobClock> jobClock = std::make_shared<test::VirtualJobClock>();
    std::shared_ptr<double> reportGap = std::make_shared<double>(0); // job time between page results

    // Builds an engine over whatever the store points to now, so a case must choose its folder
    // first. The Twitch and Kick adapters are shared with the test for counting fetches; the
    // Whatnot adapter is made anew here.
    void open() {
        engine = std::make_unique<LiveEngine>(
            store,
            LiveEngine::AdapterList{twitch, kick,
                                    std::make_shared<FakeProgressiveAdapter>(
                                        Platform::whatnot, 120, reportAllOffline(jobClock, reportGap))},
            LiveEngine::Options{[this] { return clock; }, 120, jobClock});
    }
    // One turn of the model's loop at `seconds`: heartbeat, then an unforced pass with progress.
    void heartbeat(double seconds) {
        // The clock is set before the call, so the engine's own reading of the time agrees with
        // the argument.
        clock = at(seconds);
        engine->heartbeat(clock);
    }
    RefreshResult refresh(double seconds) {
        clock = at(seconds);
        // The callback reads the file from disk instead of looking at the result it is given, so
        // it shows what another process would see at that moment.
        return engine->refresh(clock, false, [this](const RefreshResult&) {
            progressFiles.push_back(readWholeFile(store.stateFile()));
        });
    }
    void turn(double seconds) {
        heartbeat(seconds);
        refresh(seconds);
    }
    // state.json holds exactly what a snapshot built afresh at that moment shows.
    void expectStateFileShows(double seconds) {
        // Compares bytes, so a difference in time, order or layout counts as well as one in the
        // results.
        EXPECT_EQ(readWholeFile(store.stateFile()), encodeSnapshot(engine->snapshot(at(seconds))));
    }
};

} // namespace

TEST_F(LiveEngineWritesTest, IdleTurnsWriteStateJsonOncePerHeartbeatAndTrackingJsonNever) {
    struct Case {
        const char* name;
        std::vector<Creator> watchlist;
    };
    // The three lists cover an empty file, results from ordinary adapters, and results that arrive
    // through the progress callback.
    const std::vector<Case> cases = {
        {"no creators", {}},
        {"offline and live creators", {a, k}},
        {"page-read creators", {w}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so files written by an earlier case cannot hide or cause a
        // write.
        store = TrackingStore(dir.path() / c.name);
        open();
        for (const auto& cr : c.watchlist)
            engine->add(cr);
        // The first turn does the fetching and writes both files. What follows is measured against
        // that settled state.
        turn(0);
        const int fetches = twitch->fetches() + kick->fetches();
        ino_t tracking = inodeOf(store.trackingFile());
        // Stops at 50 s, because at 60 s Twitch and Kick would be due and would rightly write
        // fresh results.
        for (double t = 10; t < 60; t += 10) {
            SCOPED_TRACE(t);
            const ino_t before = inodeOf(store.stateFile());
            heartbeat(t);
            // The second heartbeat in the same second would produce identical bytes, and the pass
            // adds nothing new, so this inode must survive both.
            const ino_t beat = inodeOf(store.stateFile());
            EXPECT_NE(beat, before) << "a heartbeat writes state.json";
            EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())).generatedAt, at(t));
            heartbeat(t);
            EXPECT_EQ(inodeOf(store.stateFile()), beat) << "the same bytes again";
            refresh(t);
            EXPECT_EQ(inodeOf(store.stateFile()), beat) << "the pass showed nothing new";
            EXPECT_EQ(inodeOf(store.trackingFile()), tracking) << "tracking.json unchanged";
            expectStateFileShows(t);
        }
        EXPECT_EQ(twitch->fetches() + kick->fetches(), fetches); // nothing was due
        // New adapters start counting from zero, and the next call to open() hands them to the
        // next engine.
        twitch = std::make_shared<FakeAdapter>(Platform::twitch, 60,
                                               answerAll(LiveState::live, [] { return "s1"; }));
        kick = std::make_shared<FakeAdapter>(Platform::kick, 60, answerAll(LiveState::offline));
    }
}

// A turn as the model runs it: a heartbeat unless a pass is due, then the pass, which may end in a
// later second than the turn began. Each turn replaces state.json exactly once.
TEST_F(LiveEngineWritesTest, ATurnReplacesStateJsonOnceWhetherOrNotAPassIsDue) {
    struct Case {
        const char* name;
        // The time given to the engine as the start of the turn, while the field after it is what
        // the engine's clock says during the pass.
        double turnAt;
        double passEndsAt; // "the current moment" when the pass finishes
        bool due;
    };
    const std::vector<Case> cases = {
        {"first turn, every platform due", 0, 0, true},
        {"due pass ending a second later", 0, 1, true},
        {"nothing due", 10, 10, false},
        {"nothing due, the pass a second later", 10, 11, false},
        {"nothing due, the pass seconds later", 20, 25, false},
        {"due again after the interval", 60, 60, true},
        {"due again, the pass a second later", 60, 61, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = TrackingStore(dir.path() / c.name);
        open();
        engine->add(a);
        engine->add(k);
        // The later cases need results already in place. Without this pass the creators would
        // still be due and no turn could be idle.
        if (c.turnAt > 0) {
            EXPECT_TRUE(engine->passDue(at(0)));
            refresh(0);
        }
        // Created after the setup, so only replacements made by the turn itself are counted.
        test::FileReplacements writes(store.stateFile());
        const TimePoint turn = at(c.turnAt);
        clock = at(c.passEndsAt);
        EXPECT_EQ(engine->passDue(turn), c.due);
        // Skipping the heartbeat is what keeps a due turn to one write: the pass will export the
        // file anyway, and a heartbeat before it would be a second replacement.
        if (!engine->passDue(turn))
            engine->heartbeat(turn);
        const int fetches = twitch->fetches();
        engine->refresh(turn, false, [](const RefreshResult&) {});
        // Counts from just before the pass, since the setup may already have fetched once.
        EXPECT_EQ(twitch->fetches() - fetches, c.due ? 1 : 0);
        EXPECT_EQ(writes.take(), 1);
        // A due pass stamps the file with the moment it ends. Otherwise the heartbeat's time
        // stays: in the case that begins at 20 s and ends at 25 s the file still says 20, because
        // the pass had nothing new to show.
        EXPECT_EQ(decodeSnapshot(readWholeFile(store.stateFile())).generatedAt,
                  c.due ? at(c.passEndsAt) : at(c.turnAt));
    }
}

TEST_F(LiveEngineWritesTest, WhatChangesIsWrittenAtOnceAndOnlyThat) {
    struct Case {
        const char* name;
        std::function<void(LiveEngineWritesTest&)> change; // at 60 s
        bool trackingWritten;
        bool stateWritten; // by the change itself, before any heartbeat
    };
    // User changes go to tracking.json at once but reach state.json only with the next heartbeat.
    // A pass writes state.json itself, and tracking.json only when there is a new session to
    // record. Calls that alter nothing saved, such as setting alerts to the value they already
    // have, leave both files alone.
    const std::vector<Case> cases = {
        {"a pass with fresh results", [](auto& f) { f.refresh(60); }, false, true},
        {"a new live session",
         [](auto& f) {
             f.twitchSession = "s2";
             f.refresh(60);
         },
         true, true},
        {"adding a creator", [](auto& f) { f.engine->add(creator(Platform::kick, "new")); }, true, false},
        {"muting a creator", [](auto& f) { f.engine->setNotifications(false, f.a.id); }, true, false},
        {"muting a muted creator", [](auto& f) { f.engine->setNotifications(true, f.a.id); }, false, false},
        {"removing a creator", [](auto& f) { f.engine->remove(f.k.id); }, true, false},
        {"removing an unknown creator", [](auto& f) { f.engine->remove(Uuid::random()); }, false, false},
        {"invalidating a platform", [](auto& f) { f.engine->invalidate(Platform::kick); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = TrackingStore(dir.path() / c.name);
        // One of the cases switches the session to "s2", so it is put back before each engine
        // starts.
        twitchSession = "s1";
        open();
        engine->add(a);
        engine->add(k);
        turn(0);
        // Leaves state.json up to date at 40 s, so that a new inode afterwards can only come from
        // the change under test.
        heartbeat(40);
        const ino_t tracking = inodeOf(store.trackingFile());
        const ino_t state = inodeOf(store.stateFile());
        c.change(*this);
        EXPECT_EQ(inodeOf(store.trackingFile()) != tracking, c.trackingWritten);
        EXPECT_EQ(inodeOf(store.stateFile()) != state, c.stateWritten);
        // The file must be exactly what encoding its own content gives, and must hold the same
        // list as the engine, whether or not this case wrote it.
        EXPECT_EQ(readWholeFile(store.trackingFile()), encodeSavedTracking(store.load()));
        EXPECT_EQ(store.load().creators, engine->creators());
        // The next heartbeat shows the change, built from the engine's state as it is now.
        heartbeat(61);
        expectStateFileShows(61);
    }
}

// Page results a second apart each reach state.json as they arrive; results closer together are
// written together, here by the pass's own write.
TEST_F(LiveEngineWritesTest, ProgressiveResultsReachStateJsonAsTheyArrive) {
    struct Case {
        const char* name;
        double gap;
        size_t progressWrites;
        int writes; // in all: the pass writes only when it shows more than the last result did
    };
    // A second apart, all three results are written as they come and the final pass has nothing to
    // add: 3 writes. All at once, the first is written and the other two wait for the pass: 1 + 1
    // = 2 writes.
    const std::vector<Case> cases = {{"a second apart", 1, 3, 3}, {"all at once", 0, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = TrackingStore(dir.path() / c.name);
        // Copies from the previous case would otherwise be counted and compared with this one.
        progressFiles.clear();
        *reportGap = c.gap;
        open();
        const std::vector<Creator> pages = {w, creator(Platform::whatnot, "w2"),
                                            creator(Platform::whatnot, "w3")};
        for (const auto& p : pages)
            engine->add(p);
        // Starts after the adds, so the count covers the pass alone.
        test::FileReplacements writes(store.stateFile());
        refresh(0);
        // Has to stop the test on a mismatch, because the loop below pairs each saved file with
        // one result.
        ASSERT_EQ(progressFiles.size(), c.progressWrites);
        for (size_t i = 0; i < progressFiles.size(); ++i) {
            const Snapshot shown = decodeSnapshot(progressFiles[i]);
            // File i must show results for creators 0 to i and placeholders for the rest; in the
            // first of three files, creators 1 and 2 are still waiting. The index hides the
            // fixture member k.
            for (size_t k = 0; k < pages.size(); ++k)
                EXPECT_EQ(shown.creators[k].observation.message == "Waiting for the first check.", k > i)
                    << i << " " << k;
        }
        EXPECT_EQ(writes.take(), c.writes);
        // However the results were grouped on the way, the finished file must hold the answer for
        // every creator.
        for (const auto& entry : decodeSnapshot(readWholeFile(store.stateFile())).creators)
            EXPECT_EQ(entry.observation.noLiveShowDetected, true);
    }
}

TEST_F(LiveEngineWritesTest, AgedResultsAndPlaceholdersAreNeverShownStale) {
    open();
    engine->add(a);
    // Placeholders carry the moment they are shown.
    for (double t : {0.0, 1.0, 1.5})
        EXPECT_EQ(engine->heartbeat(at(t))->creators, engine->snapshot(at(t)).creators) << t;
    // One result with a known end is enough here: no further pass runs, so what changes below
    // comes from age alone.
    refresh(0); // live until 180 s, and from then on expired
    // Around the expiry, and back again as a clock set back would.
    for (double t : {100.0, 179.0, 180.0, 180.5, 181.0, 182.0, 100.0, 180.0, 181.0}) {
        // The times go back from 182 s to 100 s, so an engine that only looked for expiry moving
        // forward would go on showing the expired text.
        SCOPED_TRACE(t);
        // The heartbeat may reuse an earlier snapshot, while snapshot() serves as the freshly
        // built reference. The two must agree at each of these times.
        const SharedSnapshot beat = engine->heartbeat(at(t));
        EXPECT_EQ(beat->creators, engine->snapshot(at(t)).creators);
        expectStateFileShows(t);
    }
}

TEST_F(LiveEngineWritesTest, HandedOutSnapshotsAreSharedAndNeverChange) {
    open();
    engine->add(a);
    refresh(0);
    const SharedSnapshot first = engine->heartbeat(at(10));
    // A deep copy, kept to prove later that the shared object was not edited in place.
    const Snapshot copy = *first;
    // Compares pointers, not contents. Holders can therefore tell that nothing changed by identity
    // alone, even though ten seconds have passed.
    EXPECT_EQ(engine->heartbeat(at(20)), first) << "nothing changed: the same snapshot";
    engine->setNotifications(false, a.id);
    const SharedSnapshot second = engine->heartbeat(at(30));
    // A change has to produce a new object, since others may still be reading the old one.
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->creators[0].creator.notifications);
    EXPECT_EQ(*first, copy) << "the snapshot given out before the change is untouched";
    // A reused snapshot can carry the time of an earlier heartbeat while the file gets the current
    // one, so the expected text is built from a copy with its time set to 30 s.
    EXPECT_EQ(readWholeFile(store.stateFile()), [&] {
        Snapshot s = *second;
        s.generatedAt = at(30);
        return encodeSnapshot(s);
    }());
}

TEST_F(LiveEngineWritesTest, TrackingJsonAsLoadedCountsAsWrittenOnlyWhenItsBytesAreOurs) {
    SavedTracking saved;
    saved.creators = {k};
    // The engine's own encoding is the yardstick: a loaded file counts as already written only if
    // it matches this byte for byte and has the right permissions.
    const std::string canonical = encodeSavedTracking(saved);
    struct Case {
        const char* name;
        std::string onDisk;
        fs::perms mode;
        bool rewritten;
    };
    // Read and write for the owner and nothing for anyone else, the mode the engine gives its
    // files.
    const auto ours = fs::perms::owner_read | fs::perms::owner_write;
    // The altered texts still decode to the same watchlist. The unknown key is put in by cutting
    // off the closing brace and adding it again after the new entry; the other text only gains
    // white space.
    const std::vector<Case> cases = {
        {"as we write it", canonical, ours, false},
        {"with an unknown key", canonical.substr(0, canonical.size() - 1) + R"(,"note":"hand-edited"})", ours,
         true},
        {"laid out by hand", "{\n  " + canonical.substr(1), ours, true},
        {"our bytes, readable by others", canonical, ours | fs::perms::group_read | fs::perms::others_read,
         true},
        {"our bytes, owner read only", canonical, fs::perms::owner_read, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store = TrackingStore(dir.path() / c.name);
        fs::create_directories(store.directory());
        std::ofstream(store.trackingFile(), std::ios::binary) << c.onDisk;
        // Set after writing, since the process's file mask affects the mode at creation and a
        // read-only file could not be opened for writing.
        fs::permissions(store.trackingFile(), c.mode);
        const ino_t before = inodeOf(store.trackingFile());
        open();
        ASSERT_EQ(engine->creators(), saved.creators);
        // Nothing in the saved data changes, so a write here can only come from the bytes or the
        // mode found at load.
        refresh(0); // Kick answers offline: the watchlist and sessions stay as loaded
        EXPECT_EQ(inodeOf(store.trackingFile()) != before, c.rewritten);
        // A file that did not match ends up in the engine's form with private permissions; one
        // that did keeps its bytes, mode and inode.
        EXPECT_EQ(readWholeFile(store.trackingFile()), c.rewritten ? canonical : c.onDisk);
        EXPECT_EQ(fs::status(store.trackingFile()).permissions(), c.rewritten ? ours : c.mode);
    }
}

TEST_F(LiveEngineWritesTest, FilesReplacedOrRemovedByOthersAreWrittenAgain) {
    open();
    engine->add(a);
    engine->add(k);
    turn(0);
    // Taken while both files are as the engine wrote them, to compare with what it restores later.
    const std::string tracking = readWholeFile(store.trackingFile());
    const std::string state = readWholeFile(store.stateFile());

    // An older copy put back over tracking.json, and state.json gone.
    SavedTracking older;
    older.creators = {a};
    // Truncating writes into the existing file instead of replacing it. The old copy lacks the
    // Kick creator, who now exists only in the engine's memory.
    std::ofstream(store.trackingFile(), std::ios::binary | std::ios::trunc) << encodeSavedTracking(older);
    fs::remove(store.stateFile());
    // At 10 s no platform is due, so it is the state of the files, not new results, that makes
    // this pass write.
    refresh(10);
    EXPECT_EQ(readWholeFile(store.trackingFile()), tracking);
    // The creators come before the time in the file, so everything up to that key must be as
    // before. Only the time moves, from 0 s to 10 s.
    EXPECT_EQ(readWholeFile(store.stateFile()), state.substr(0, state.find("\"generatedAt\"")) +
                                                    "\"generatedAt\": \"" + formatIsoDate(at(10)) +
                                                    "\",\n  \"schemaVersion\": 1\n}");

    // Both opened to others by hand: the next pass makes them private again, bytes unchanged.
    const std::string stateNow = readWholeFile(store.stateFile());
    const auto ours = fs::perms::owner_read | fs::perms::owner_write;
    for (const auto& file : {store.trackingFile(), store.stateFile()})
        fs::permissions(file, ours | fs::perms::group_read | fs::perms::others_read);
    // Run at the same second as the pass before, so the content to write is identical and only the
    // permissions call for a new write.
    refresh(10);
    for (const auto& file : {store.trackingFile(), store.stateFile()})
        EXPECT_EQ(fs::status(file).permissions(), ours) << file;
    EXPECT_EQ(readWholeFile(store.trackingFile()), tracking);
    EXPECT_EQ(readWholeFile(store.stateFile()), stateNow);
}
